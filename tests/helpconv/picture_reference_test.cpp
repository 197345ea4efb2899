// Picture codes 0x86-0x88: the operand names a picture file, holds a
// container inline, or an embedded window; read within the bytes given.
#include <gtest/gtest.h>

#include "helpwriter.h"
#include "picturewriter.h"
#include "pictures/pictures.h"

using hw::Bytes;
using pictures::ParseReference;
using pictures::Placement;
using pictures::Reference;
using pictures::Refusal;

namespace {

// Takes a by value, so calls can be nested to build an operand piece by piece and the argument
// given for a is left as it was.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Each row is parsed with two foreign bytes behind it, so a length that runs to the end of the
// buffer instead of the operand's own end fails.
TEST(PictureReference, WhatTheOperandNames) {
    // Ten bytes, which makes the expected lengths of the two inline rows 4 + 2 + 10 = 16 and 3 + 2
    // + 10 = 15.
    const Bytes container = {0x6C, 0x50, 1, 0, 8, 0, 0, 0, 6, 2};
    struct Case {
        const char* what;
        uint8_t code;
        Bytes operand;
        Reference::Kind kind;
        Placement placement;
        uint8_t type;
        uint16_t number, hotspots;
        // Counts the type byte, two bytes of PictureSize, the hotspot count and the payload. For
        // 22 08 80 02 00 00 07 00 that is 1 + 2 + 1 + 4 = 8: 08 80 reads as size 4, and 02 is
        // halved to 1 hotspot. A count of 200 takes two bytes, hence 9; type 3 has no count, hence
        // 7. The window row adds three words and 19 characters with their zero to the 3 bytes of
        // its head.
        size_t length;
    } cases[] = {
        // The layout of every picture code in the real files: 22 08 80 02 00 00 N N.
        {"3.1 file, as a character", 0x86, {0x22, 0x08, 0x80, 0x02, 0x00, 0x00, 0x07, 0x00}, Reference::Kind::File,
         Placement::Inline, 0x22, 7, 1, 8},
        {"3.1 file, left", 0x87, hw::pictureFileRef(300), Reference::Kind::File, Placement::Left, 0x22, 300, 1, 8},
        {"3.1 file, right, 200 hotspots", 0x88, hw::pictureFileRef(2, 0x22, 200), Reference::Kind::File,
         Placement::Right, 0x22, 2, 200, 9},
        {"3.0 file: no hotspot count", 0x86, hw::pictureFileRef(65535, 3), Reference::Kind::File, Placement::Inline, 3,
         65535, 0, 7},
        {"long form of PictureSize", 0x86, Cat(Cat({0x22}, hw::compLong(4)), {0x02, 0, 0, 9, 0}), Reference::Kind::File,
         Placement::Inline, 0x22, 9, 1, 8},
        {"inline container", 0x86, hw::pictureInlineRef(container), Reference::Kind::Inline, Placement::Inline, 0x22, 0,
         1, 4 + 2 + container.size()},
        {"inline container, 3.0", 0x87, hw::pictureInlineRef(container, 3), Reference::Kind::Inline, Placement::Left, 3,
         0, 0, 3 + 2 + container.size()},
        {"embedded window", 0x86, hw::pictureWindowRef("!Button,JumpId(`x')"), Reference::Kind::Window,
         Placement::Inline, 5, 0, 0, 3 + 6 + 20},
    };
    for (const Case& c : cases) {
        // The format codes that follow are not the operand's.
        const Bytes operand = Cat(c.operand, {0x82, 0xFF});
        // The operand needs a name that outlives r, because r.container points into its bytes and
        // is compared further down.
        const Reference r = ParseReference(c.code, operand);
        SCOPED_TRACE(c.what);
        ASSERT_EQ(r.refusal, Refusal::None);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.placement, c.placement);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.hotspots, c.hotspots);
        EXPECT_EQ(r.length, c.length);
        if (c.kind == Reference::Kind::Inline) {
            EXPECT_EQ(Bytes(r.container.begin(), r.container.end()), container);
            // The container must end where the operand ends: in the 0x22 row it starts at 16 - 10
            // = 6, in the type 3 row at 15 - 10 = 5. Equal bytes alone would also pass for a copy.
            EXPECT_EQ(r.container.data(), operand.data() + r.length - container.size()) << "a view into the operand";
        }
    }
}

TEST(PictureReference, WindowText) {
    EXPECT_EQ(ParseReference(0x86, hw::pictureWindowRef("DLL,class,data")).window, "DLL,class,data");
    EXPECT_EQ(ParseReference(0x86, hw::pictureWindowRef("*0,1,clip.avi")).window, "*0,1,clip.avi");
    // No zero within PictureSize: the text is what there is; shorter than the
    // three words: no text.
    const Bytes noZero = Cat(Cat({5}, hw::compLong(9)), {1, 0, 2, 0, 3, 0, 'a', 'b', 'c', 0x82});
    const Reference r = ParseReference(0x86, noZero);
    EXPECT_EQ(r.window, "abc");
    // 1 type byte, 2 of size and the 9 that PictureSize covers; the 0x82 behind them belongs
    // neither to the length nor to the text.
    EXPECT_EQ(r.length, 12u);
    // A size of 2 leaves room for one of the three words. That is still an accepted reference with
    // an empty text, not a refusal.
    const Reference tiny = ParseReference(0x86, Cat(Cat({5}, hw::compLong(2)), {1, 0}));
    EXPECT_EQ(tiny.refusal, Refusal::None);
    EXPECT_EQ(tiny.window, "");
}

TEST(PictureReference, OperandsThatCannotBeRead) {
    const Bytes full = hw::pictureFileRef(3);
    // Cut stands for bytes that run out, whether the buffer ends early or PictureSize is too small
    // for the flag or number it should hold; a negative size counts as Cut too. Type stands for a
    // value that is present but unknown, either the type byte or the payload's flag. With size 3
    // the payload 0, 0, 7 has its flag and only half of the number, so it is Cut.
    struct Case {
        const char* what;
        Bytes operand;
        Refusal why;
    } cases[] = {
        {"nothing", {}, Refusal::Cut},
        {"unknown type", {0x23, 0x08, 0x80, 0x02, 0, 0, 1, 0}, Refusal::Type},
        {"size cut", {0x22, 0x08}, Refusal::Cut},
        {"hotspot count cut", {0x22, 0x08, 0x80}, Refusal::Cut},
        {"PictureSize past the bytes", Cat(Cat({0x22}, hw::compLong(50)), {0x02, 0, 0, 1, 0}), Refusal::Cut},
        {"negative PictureSize", Cat(Cat({0x22}, hw::compLong(-4)), {0x02, 0, 0, 1, 0}), Refusal::Cut},
        {"huge PictureSize", Cat(Cat({0x22}, hw::compLong(0x3FFFFFFF)), {0x02, 0, 0, 1, 0}), Refusal::Cut},
        {"payload without its flag", Cat(Cat({0x22}, hw::compLong(1)), {0x02, 0}), Refusal::Cut},
        {"flag 0 without the number", Cat(Cat({0x22}, hw::compLong(3)), {0x02, 0, 0, 7}), Refusal::Cut},
        {"unknown flag", Cat(Cat({0x22}, hw::compLong(4)), {0x02, 2, 0, 1, 0}), Refusal::Type},
        {"window size past the bytes", Cat(Cat({5}, hw::compLong(40)), {1, 0, 2, 0, 3, 0, 'x', 0}), Refusal::Cut},
    };
    for (const Case& c : cases) {
        const Reference r = ParseReference(0x86, c.operand);
        EXPECT_EQ(r.refusal, c.why) << c.what;
        EXPECT_EQ(r.length, 0u) << c.what;
    }
    // Every prefix of a good operand is refused, none read past its end.
    for (size_t n = 0; n < full.size(); ++n) {
        // The copy holds exactly n bytes, 0 to 7 of the 8, so a read past its end leaves the
        // vector instead of quietly finding the rest of full.
        const Bytes cut(full.begin(), full.begin() + ptrdiff_t(n));
        EXPECT_NE(ParseReference(0x86, cut).refusal, Refusal::None) << n << " bytes";
    }
}

// A refused operand still gives its head as far as the bytes hold it: the
// topic walk counts the hotspots and the documents show a 0x22 picture's
// bullet whatever its payload.
TEST(PictureReference, ARefusedOperandKeepsItsHead) {
    struct Case {
        const char* what;
        uint8_t code;
        Bytes operand;
        uint8_t type;
        // Signed, and expected as it was read: 50 stays 50 with four bytes there, and -4 stays -4.
        int32_t size;
        uint16_t hotspots;
        // The bytes after the head, limited by both PictureSize and the end of the operand. Type
        // 0x23 has no hotspot count read, so its payload begins at the 02 and stops after four
        // bytes. A negative size gives none, although a 7 follows.
        Bytes payload;
    } cases[] = {
        {"PictureSize past the bytes", 0x87, Cat(Cat({0x22}, hw::compLong(50)), {0x02, 0, 0, 1, 0}), 0x22, 50, 1,
         {0, 0, 1, 0}},
        {"unknown type", 0x88, {0x23, 0x08, 0x80, 0x02, 0, 0, 1, 0}, 0x23, 4, 0, {0x02, 0, 0, 1}},
        {"negative PictureSize", 0x86, Cat(Cat({0x22}, hw::compLong(-4)), {0x04, 7}), 0x22, -4, 2, {}},
        {"hotspot count cut", 0x86, {0x22, 0x08, 0x80, 0x81}, 0x22, 4, 0x40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reference r = ParseReference(c.code, c.operand);
        EXPECT_NE(r.refusal, Refusal::None);
        EXPECT_EQ(r.placement, c.code == 0x87 ? Placement::Left : c.code == 0x88 ? Placement::Right : Placement::Inline);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.size, c.size);
        // An odd first byte announces a second one. In the cut row 0x81 stands alone, and its
        // upper seven bits still give 0x40.
        EXPECT_EQ(r.hotspots, c.hotspots);
        EXPECT_EQ(Bytes(r.payload.begin(), r.payload.end()), c.payload);
    }
}
