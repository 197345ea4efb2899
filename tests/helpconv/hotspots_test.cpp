// Context-string hashes, hotspot operands, |SYSTEM window names and the
// title and macros of a topic header's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/contexts.h"
#include "container/jumps.h"
#include "container/titles.h"
#include "treewriter.h"

namespace {

using hlp::HotspotTarget;
using Kind = HotspotTarget::Kind;

// A value is the character less '0', so 'A' (65 - 48) gives 17 and 'Z' gives 42. Lower case takes
// the value of its capital. The digit '0' is an exception at 10; with value 0, leading zeros would
// leave a hash unchanged.
TEST(ContextHash, LegalCharactersTakeTheCompilersValues) {
    struct Case {
        char c;
        int32_t v;
    };
    const std::vector<Case> table = {{'1', 1}, {'5', 5}, {'9', 9}, {'0', 10}, {'.', 12}, {'_', 13},
                                     {'A', 17}, {'a', 17}, {'M', 29}, {'m', 29}, {'Z', 42}, {'z', 42}};
    for (const Case& c : table) EXPECT_EQ(hlp::ContextHashValue(uint8_t(c.c)), c.v) << c.c;
    // Whole names: h * 43 + v, wrapping in 32 bits, signed.
    EXPECT_EQ(hlp::ContextHash(""), 1);
    // T, o and p are 36, 31 and 32, which makes 67929. The 1 of the empty name is a special case
    // and not a starting value: a seed of 1 would add 43 * 43 * 43 here.
    EXPECT_EQ(hlp::ContextHash("Top"), 36 * 43 * 43 + 31 * 43 + 32);
    EXPECT_EQ(hlp::ContextHash("TOP"), hlp::ContextHash("top"));
    // The names have eight characters or more, so their sums run past 32 bits and both hash
    // functions must wrap alike.
    for (const char* name : {"t00000000", "t0000000a", "contents", "IDH_Main.Window_1", "a_very_long_context_name_2"})
        EXPECT_EQ(hlp::ContextHash(name), hw::hashOf(name)) << name;
    // The sum first passes 2^32 at the sixth character, where 4688910343 becomes 393943047. It
    // ends at 2551221821, which is this value when read as signed.
    EXPECT_EQ(hlp::ContextHash("overview"), -1743745475);  // wraps into the negative half
}

TEST(ContextHash, OtherBytesFollowTheSameTable) {
    // The table goes on past the legal characters: (c - '0') as a signed
    // byte, with its own exceptions, so such names stay apart.
    struct Case {
        uint8_t c;
        int32_t v;
    };
    // The plain rule gives 0x20 - 0x30 = -16 and 0xAF - 0x30 = 127, and 0xB0 turns over to -128.
    // The rows from 0x5B to 0x7F are 32 lower, as for small letters: 0x7B gives 75 - 32 = 43. The
    // bytes 0x00, 0x21 and 0xB4 fit neither rule.
    const std::vector<Case> table = {{0x00, 0},  {0x20, -16}, {0x21, 11}, {0x2D, -3}, {0x2F, -1},
                                     {0x3A, 10}, {0x40, 16},  {0x5B, 11}, {0x5C, 12}, {0x5D, 13},
                                     {0x5E, 14}, {0x60, 16},  {0x7B, 43}, {0x7F, 47}, {0x80, 80},
                                     {0xAF, 127}, {0xB0, -128}, {0xB4, 11}, {0xFF, -49}};
    for (const Case& c : table) EXPECT_EQ(hlp::ContextHashValue(c.c), c.v) << int(c.c);
    // An illegal character is neither skipped nor refused. It still costs a multiplication by 43:
    // "a-b" gives (17 * 43 - 3) * 43 + 18 = 31322, while "ab" gives 749.
    EXPECT_NE(hlp::ContextHash("a-b"), hlp::ContextHash("ab"));
    EXPECT_EQ(hlp::ContextHash("a b"), int32_t(uint32_t(17 * 43 - 16) * 43 + 18));
}

// Builds the operand of a jump or popup with extra data. The leading length counts the kind byte,
// the four hash bytes and rest, but not its own two bytes, so an empty rest gives 5.
hw::Bytes External(uint8_t kind, int32_t hash, const hw::Bytes& rest) {
    hw::Buf inner;
    inner.u8(kind).i32(hash).raw(rest);
    hw::Buf b;
    b.u16(unsigned(inner.size())).raw(inner.b);
    return b.b;
}

// In the E0 to EF codes used here, a clear bit 0 means a popup and a set bit 2 means no font
// change. The macro codes share only the second rule: 0xC8 has bit 0 clear and is still no popup.
TEST(Hotspots, EachCodeNamesItsTarget) {
    struct Case {
        const char* name;
        uint8_t code;
        hw::Bytes operand;
        Kind kind;
        bool popup, fontChange;
        int32_t hash;
        uint32_t topicNumber;
        int32_t windowNumber;
        std::string window, file, macro;
    };
    // Macro text ends at its zero, its stated length or the end of the operand, whichever comes
    // first. An operand too short for its hash or length gives Kind::None, and so does an unknown
    // kind byte.
    const std::vector<Case> cases = {
        {"popup", 0xE2, hw::Buf().i32(-77).b, Kind::Context, true, true, -77, 0, -1, "", "", ""},
        {"jump", 0xE3, hw::Buf().i32(123456).b, Kind::Context, false, true, 123456, 0, -1, "", "", ""},
        {"invisible_popup", 0xE6, hw::Buf().i32(5).b, Kind::Context, true, false, 5, 0, -1, "", "", ""},
        {"invisible_jump", 0xE7, hw::Buf().i32(6).b, Kind::Context, false, false, 6, 0, -1, "", "", ""},
        {"v30_popup", 0xE0, hw::Buf().u32(17).b, Kind::TopicNumber, true, true, 0, 17, -1, "", "", ""},
        {"v30_jump", 0xE1, hw::Buf().u32(40).b, Kind::TopicNumber, false, true, 0, 40, -1, "", "", ""},
        {"macro", 0xC8, hw::Buf().u16(10).cstr("About()").zeros(2).b, Kind::Macro, false, true, 0, 0, -1, "", "",
         "About()"},
        {"macro_invisible", 0xCC, hw::Buf().u16(4).raw("Exit").b, Kind::Macro, false, false, 0, 0, -1, "", "",
         "Exit"},
        {"macro_cut", 0xC8, hw::Buf().u16(200).raw("Ab").b, Kind::Macro, false, true, 0, 0, -1, "", "", "Ab"},
        {"here_kind0", 0xEB, External(0, 9, {}), Kind::Context, false, true, 9, 0, -1, "", "", ""},
        {"window_number", 0xEF, External(1, 9, {2}), Kind::Context, false, false, 9, 0, 2, "", "", ""},
        {"other_file", 0xEA, External(4, -3, hw::Buf().cstr("OTHER.HLP").b), Kind::OtherFile, true, true, -3, 0, -1,
         "", "OTHER.HLP", ""},
        {"window_then_file", 0xEF, External(6, 11, hw::Buf().cstr("main").cstr("x.hlp").b), Kind::OtherFile, false,
         false, 11, 0, -1, "main", "x.hlp", ""},
        {"popup_other_file", 0xEE, External(4, 1, hw::Buf().cstr("a.hlp").b), Kind::OtherFile, true, false, 1, 0, -1,
         "", "a.hlp", ""},
        {"empty_file_is_this_one", 0xEB, External(4, 8, hw::Buf().u8(0).b), Kind::Context, false, true, 8, 0, -1, "",
         "", ""},
        {"unknown_kind", 0xEB, External(9, 8, {}), Kind::None, false, true, 8, 0, -1, "", "", ""},
        {"short_hash", 0xE3, {1, 2, 3}, Kind::None, false, true, 0, 0, -1, "", "", ""},
        {"short_external", 0xEB, hw::Buf().u16(9).u8(0).u8(1).b, Kind::None, false, true, 0, 0, -1, "", "", ""},
        {"no_length", 0xC8, {7}, Kind::None, false, true, 0, 0, -1, "", "", ""},
        {"not_a_hotspot", 0x80, {1, 0}, Kind::None, true, true, 0, 0, -1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HotspotTarget t = hlp::ReadHotspot(c.code, c.operand);
        EXPECT_EQ(t.kind, c.kind);
        // For Kind::None only the kind is promised, so the other columns of those rows are
        // placeholders that nothing compares.
        if (c.kind == Kind::None) continue;
        EXPECT_EQ(t.popup, c.popup);
        EXPECT_EQ(t.fontChange, c.fontChange);
        EXPECT_EQ(t.hash, c.hash);
        EXPECT_EQ(t.topicNumber, c.topicNumber);
        EXPECT_EQ(t.windowNumber, c.windowNumber);
        EXPECT_EQ(t.window, c.window);
        EXPECT_EQ(t.file, c.file);
        EXPECT_EQ(t.macro, c.macro);
    }
}

TEST(Hotspots, ExternalStringsStayWithinTheirLength) {
    // The length ends the operand before the file name's zero.
    hw::Bytes op = External(4, 1, hw::Buf().cstr("LONGNAME.HLP").b);
    // Five bytes for kind and hash plus four of the name. The rest of the name is still in the
    // buffer, so a reader that looked only for the zero would return all of it.
    hw::put16(op, 0, 5 + 4);
    const HotspotTarget t = hlp::ReadHotspot(0xEB, op);
    EXPECT_EQ(t.kind, Kind::OtherFile);
    EXPECT_EQ(t.file, "LONG");
}

TEST(WindowNames, NumberedInFileOrder) {
    // The empty name in the middle must keep its place, or "popup12" would move from number 2 to
    // number 1.
    const hw::Bytes sys = hw::systemWithWindows({"main", "", "popup12"});
    EXPECT_EQ(hlp::ReadWindowNames(sys), (std::vector<std::string>{"main", "", "popup12"}));
    // A name of nine bytes without a zero stops at the field.
    hw::Bytes nine = hw::systemWithWindows({"abcdefgh"});
    // From the end of the plain system file: 4 bytes of record header, 2 of flags, 10 up to the
    // name, then index 8, the last byte of the name field. This overwrites the only zero in it.
    nine[hw::systemFile().size() + 4 + 2 + 10 + 8] = 'i';
    EXPECT_EQ(hlp::ReadWindowNames(nine), (std::vector<std::string>{"abcdefghi"}));
    // Without the name flag the record still takes its number.
    hw::Bytes unflagged = hw::systemWithWindows({"x", "y"});
    // Clears the flags word of the first record only. Its name bytes are still there but must not
    // be reported.
    hw::put16(unflagged, hw::systemFile().size() + 4, 0);
    EXPECT_EQ(hlp::ReadWindowNames(unflagged), (std::vector<std::string>{"", "y"}));
    // Version 3.0 has no records; a record running past the file is cut.
    EXPECT_TRUE(hlp::ReadWindowNames(hw::systemFile(15, 0)).empty());
    hw::Bytes cut = hw::systemWithWindows({"main"});
    // The bytes lost lie after the name, so the name can still be read although the record's
    // stated size now exceeds the data.
    cut.resize(cut.size() - 60);
    EXPECT_EQ(hlp::ReadWindowNames(cut), (std::vector<std::string>{"main"}));
    EXPECT_TRUE(hlp::ReadWindowNames({}).empty());
}

TEST(HeaderText, TitleThenMacros) {
    struct Case {
        std::string text;
        std::string title;
        std::vector<std::string> macros;
    };
    // Texts with zero bytes need the explicit length, since a std::string made from the bare
    // literal would stop at the first one. Two zeros in a row enclose an empty string, which adds
    // no macro: the "T" row gives two macros, not three.
    const std::vector<Case> cases = {
        {"Plain title", "Plain title", {}},  // no zero byte at all
        {std::string("Title\0", 6), "Title", {}},
        {std::string("Title\0BrowseButtons()\0", 22), "Title", {"BrowseButtons()"}},
        {std::string("T\0M1\0\0M2", 8), "T", {"M1", "M2"}},  // an unended last macro
        {std::string("\0Macro()\0", 9), "", {"Macro()"}},   // untitled
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const hlp::HeaderText h = hlp::SplitHeaderText(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()));
        EXPECT_EQ(h.title, c.title);
        EXPECT_EQ(h.macros, c.macros);
    }
}

}  // namespace
