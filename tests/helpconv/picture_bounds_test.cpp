// Damaged pictures are refused with the reason, never read outside their
// bytes: counts, offsets, sizes, depths, palettes and packed data that end
// early or run long, for bitmaps and metafiles alike.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "picture_support.h"
#include "pictures/pictures.h"

using hw::Bytes;
using picfx::Container;
using pictures::Refusal;

namespace {

// An 8-bit DIB of 20 x 10 pixels: 200 bytes of rows.
hw::BitmapPicture Dib(std::function<void(hw::BitmapPicture&)> damage = {}) {
    // The struct only describes the picture; Container turns it into bytes later. So damage runs
    // once the image is set and can overwrite single header fields while the rest stays a sound
    // picture, which keeps the reason for the refusal clear.
    hw::BitmapPicture b;
    b.image = hw::testImage(20, 10, 8);
    if (damage) damage(b);
    return b;
}

hw::MetafilePicture Wmf(std::function<void(hw::MetafilePicture&)> damage = {}) {
    hw::MetafilePicture m;
    m.metafile = hw::metafileBytes();
    if (damage) damage(m);
    return m;
}

// A damaged bitmap and the refusal it must meet.
struct BitmapCase {
    const char* what;
    hw::BitmapPicture picture;
    Refusal why;
};

// Checks with EXPECT rather than ASSERT, so one wrong refusal does not hide the results of the
// cases after it. The reason itself must match: a picture refused for something other than the
// planted damage fails too.
void ExpectRefused(const std::vector<BitmapCase>& cases) {
    for (const BitmapCase& c : cases)
        EXPECT_EQ(pictures::DecodeContainer(Container(c.picture)).refusal, c.why) << c.what;
}

// 200 bytes of rows and n more (or fewer).
Bytes Rows(int more) {
    // Twenty 8-bit pixels fill 20 bytes, already a multiple of 4, so ten rows take 200 without
    // padding. The sum is done in int because more may be negative: Rows(-3) gives 197 bytes. Only
    // added bytes get 0x5A.
    Bytes r = hw::imageRows(hw::testImage(20, 10, 8), 4);
    r.resize(size_t(int(r.size()) + more), 0x5A);
    return r;
}

}  // namespace

TEST(PictureBounds, ContainerAndHeader) {
    hw::PictureFile none;
    none.count(0);
    hw::PictureFile cutTable;
    cutTable.add(Dib()).count(1000);
    hw::PictureFile far;
    far.add(Dib()).offset(0, 5000);
    hw::PictureFile farthest;
    // The largest 32-bit offset: adding even one byte to it in 32 bits wraps to 0, which a bounds
    // check made on the sum would let through. Offset 5000 above is the plain case.
    farthest.add(Dib()).offset(0, 0xFFFFFFFF);
    struct Case {
        const char* what;
        Bytes container;
        Refusal why;
    } cases[] = {
        {"nothing", {}, Refusal::Cut},
        {"count cut", {0x6C, 0x50, 1}, Refusal::Cut},
        {"no pictures", none.bytes(), Refusal::NoPicture},
        {"offset table cut", cutTable.bytes(), Refusal::Cut},
        {"offset past the end", far.bytes(), Refusal::Offset},
        {"offset 0xFFFFFFFF", farthest.bytes(), Refusal::Offset},
        {"unknown type", Container(Dib([](auto& b) { b.typeByte = 7; })), Refusal::Type},
        {"unknown packing", Container(Dib([](auto& b) { b.packingByte = 4; })), Refusal::Type},
        {"header cut", Container(Dib([](auto& b) { b.cutHeader = true; })), Refusal::Cut},
    };
    for (const Case& c : cases) EXPECT_EQ(pictures::DecodeContainer(c.container).refusal, c.why) << c.what;
}

TEST(PictureBounds, Bitmaps) {
    // Sizes are weighed against the data: 4000 by 4000 at 8 bits needs 16,000,000 bytes, far more
    // than this small packed picture could give, and with packing 0 an eleventh row needs 220
    // bytes where 200 are stored. Both are Size rather than EndsEarly.
    ExpectRefused({
        {"2 bits", Dib([](auto& b) { b.bitCount = 2; }), Refusal::Depth},
        {"16 bits", Dib([](auto& b) { b.bitCount = 16; }), Refusal::Depth},
        {"32 bits", Dib([](auto& b) { b.bitCount = 32; }), Refusal::Depth},
        {"DDB of 4 planes", Dib([](auto& b) { b.type = 5, b.planes = 4; }), Refusal::Depth},
        {"DDB of 8 bits: no palette", Dib([](auto& b) { b.type = 5; }), Refusal::Depth},
        {"width 0", Dib([](auto& b) { b.width = 0; }), Refusal::Size},
        {"height 0", Dib([](auto& b) { b.height = 0; }), Refusal::Size},
        {"beyond the cap", Dib([](auto& b) { b.width = 100000, b.height = 100000; }), Refusal::Size},
        {"more than its data can hold", Dib([](auto& b) { b.width = 4000, b.height = 4000; }), Refusal::Size},
        {"more than plain data hold", Dib([](auto& b) { b.packing = 0, b.height = 11; }), Refusal::Size},
        {"300 colours of 8 bits", Dib([](auto& b) { b.colorsUsed = 300; }), Refusal::Palette},
        {"17 colours of 4 bits",
         [] {
             hw::BitmapPicture b;
             b.image = hw::testImage(20, 10, 4);
             b.colorsUsed = 17;
             return b;
         }(),
         Refusal::Palette},
        {"ColorsUsed 0 but 5 colours written", Dib([](auto& b) { b.paletteBytes = Bytes(20, 1); }), Refusal::Palette},
        {"palette running into the data", Dib([](auto& b) { b.compressedOffset = 100; }), Refusal::Palette},
        {"data offset past the end", Dib([](auto& b) { b.compressedOffset = 50000; }), Refusal::Offset},
        {"data offset 0xFFFFFFFF", Dib([](auto& b) { b.compressedOffset = 0xFFFFFFFF; }), Refusal::Offset},
        {"data size past the end", Dib([](auto& b) { b.compressedSize = 5000; }), Refusal::Offset},
    });
}

// (Data that give more than the rows need are used: PictureDecode.)
TEST(PictureBounds, PackedDataThatEndEarly) {
    // With packing 0 the shortfall shows from the sizes alone and is refused as Size. The packed
    // kinds reveal it only when the unpacked bytes run out before 200, hence EndsEarly.
    ExpectRefused({
        {"plain, a byte short", Dib([](auto& b) { b.packing = 0, b.rows = Rows(-1); }), Refusal::Size},
        {"run-length, a byte short", Dib([](auto& b) { b.packing = 1, b.rows = Rows(-1); }), Refusal::EndsEarly},
        {"run-length, a run past the rows then cut",
         Dib([](auto& b) {
             b.packing = 1;
             // The sound packed form of 197 bytes leaves three to go. 0x8A announces ten literal
             // bytes, which would pass the end of the rows, but the two present bring the total to
             // 199, one short.
             b.packed = hw::rlePack(Rows(-3));
             b.packed->insert(b.packed->end(), {0x8A, 1, 2});  // 3 bytes would do, 2 are there
         }),
         Refusal::EndsEarly},
        {"run-length, literals cut",
         Dib([](auto& b) {
             b.packing = 1;
             b.packed = hw::rlePack(Rows(-3));
             b.packed->insert(b.packed->end(), {0x85, 1, 2});
         }),
         Refusal::EndsEarly},
        {"run-length, a run without its byte",
         Dib([](auto& b) {
             b.packing = 1;
             b.packed = hw::rlePack(Rows(-3));
             // With its high bit clear the byte starts a run of three, exactly what 197 bytes
             // lack, so accepting the count without its value byte would make the rows look
             // complete.
             b.packed->push_back(0x03);
         }),
         Refusal::EndsEarly},
        {"LZ77, a byte short", Dib([](auto& b) { b.rows = Rows(-1); }), Refusal::EndsEarly},
        {"LZ77 then run-length, short", Dib([](auto& b) { b.packing = 3, b.rows = Rows(-1); }), Refusal::EndsEarly},
        {"LZ77 then run-length, runs of nothing",
         Dib([](auto& b) {
             b.packing = 3;
             // Unpacking LZ77 gives 5000 zero bytes, plenty by length, but read as run-length data
             // they are 2500 runs of length 0. Nothing comes out, so the length that counts is
             // that of the final rows, not of the middle stage.
             b.packed = hw::lzCompress(Bytes(5000, 0x00));
         }),
         Refusal::EndsEarly},
    });

    // A DDB's rows are 2-aligned or 4-aligned: 24 bits, 2 pixels, 10 rows
    // take 60 or 80 bytes; exactly 80 are 4-aligned rows, any other length
    // from 60 on 2-aligned rows and more.
    for (auto [length, why] : {std::pair{59, Refusal::EndsEarly}, {60, Refusal::None}, {70, Refusal::None},
                               {80, Refusal::None}, {81, Refusal::None}}) {
        hw::BitmapPicture b;
        b.type = 5;
        b.image = hw::testImage(2, 10, 24);
        // The filler is the same byte throughout, so only the length can decide. Packing is left
        // at its default, LZ77, so 59 bytes are found short after unpacking and give EndsEarly; 70
        // lies between the two row sizes and counts as 2-aligned rows with ten bytes left over.
        b.rows = Bytes(size_t(length), 0x33);
        EXPECT_EQ(pictures::DecodeContainer(Container(b)).refusal, why) << length << " bytes";
    }
}

TEST(PictureBounds, Metafiles) {
    // Edits are made to the metafile's own bytes, inside an otherwise sound container. METAHEADER
    // is 18 bytes long: the type is at byte 0, the header size in words at 2, the version's high
    // byte at 5, and the first record's 32-bit size in words follows at 18.
    const auto edited = [](std::function<void(Bytes&)> edit) {
        return Wmf([edit](hw::MetafilePicture& m) { edit(m.metafile); });
    };
    // A stated DecompressedSize must match what unpacking gives: four bytes more is EndsEarly, two
    // bytes fewer is RunsLong, unlike bitmap rows, where surplus data are accepted.
    struct Case {
        const char* what;
        hw::MetafilePicture picture;
        Refusal why;
    } cases[] = {
        {"METAHEADER type 3", edited([](Bytes& m) { m[0] = 3; }), Refusal::Metafile},
        {"METAHEADER of 8 words", edited([](Bytes& m) { m[2] = 8; }), Refusal::Metafile},
        {"version 0x200", edited([](Bytes& m) { m[5] = 2; }), Refusal::Metafile},
        {"mtSize past the data", Wmf([](auto& m) { m.metafile = hw::metafileBytes(true, 400, 200, 0, 0, 1000); }),
         Refusal::Metafile},
        {"mtSize inside the header", Wmf([](auto& m) { m.metafile = hw::metafileBytes(true, 400, 200, 0, 0, 4); }),
         Refusal::Metafile},
        {"a record of no words", edited([](Bytes& m) { hw::put32(m, 18, 0); }), Refusal::Metafile},
        {"a record past the end", edited([](Bytes& m) { hw::put32(m, 18, 500); }), Refusal::Metafile},
        {"too short for METAHEADER", Wmf([](auto& m) { m.metafile.resize(16); }), Refusal::Metafile},
        {"DecompressedSize over the data", Wmf([](auto& m) { m.decompressedSize = uint32_t(m.metafile.size() + 4); }),
         Refusal::EndsEarly},
        {"DecompressedSize under the data", Wmf([](auto& m) { m.decompressedSize = uint32_t(m.metafile.size() - 2); }),
         Refusal::RunsLong},
        {"DecompressedSize beyond the cap", Wmf([](auto& m) { m.decompressedSize = 0x7FFFFFFF; }), Refusal::Size},
        {"data offset past the end", Wmf([](auto& m) { m.compressedOffset = 9999; }), Refusal::Offset},
        {"data size past the end", Wmf([](auto& m) { m.compressedSize = 9999; }), Refusal::Offset},
        {"no size and no window", Wmf([](auto& m) { m.width = 0, m.metafile = hw::metafileBytes(false); }),
         Refusal::Size},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures::DecodeContainer(Container(c.picture)).refusal, c.why) << c.what;
}

TEST(PictureBounds, EveryCutAndEveryByteDamaged) {
    // Containers of each kind, cut at every length and with every byte
    // inverted: refused or decoded, nothing read outside.
    std::vector<Bytes> containers;
    for (int packing = 0; packing <= 3; ++packing) {
        hw::BitmapPicture dib;
        dib.packing = uint8_t(packing);
        dib.image = hw::testImage(19, 5, packing == 3 ? 24 : 4);
        hw::BitmapPicture ddb = dib;
        ddb.type = 5;
        ddb.image.palette = hw::standardPalette(ddb.image.bitCount);
        hw::MetafilePicture wmf;
        wmf.packing = uint8_t(packing);
        wmf.metafile = hw::metafileBytes();
        hw::PictureFile mrb;
        mrb.add(dib).add(wmf).add(ddb);
        containers.push_back(Container(dib));
        containers.push_back(Container(ddb));
        containers.push_back(Container(wmf));
        containers.push_back(mrb.bytes());
    }
    size_t decoded = 0, tried = 0;
    for (const Bytes& full : containers) {
        ASSERT_TRUE(pictures::DecodeContainer(full).ok());
        for (size_t n = 0; n < full.size(); ++n) {
            // Exactly sized, so that a read past the end is one the sanitizers see.
            const Bytes cut(full.begin(), full.begin() + ptrdiff_t(n));
            decoded += pictures::DecodeContainer(cut).ok();
            Bytes flipped = full;
            flipped[n] ^= 0xFF;
            decoded += pictures::DecodeContainer(flipped).ok();
            tried += 2;
        }
    }
    // No exact count is asked for: with packing 0 an inverted row byte is merely two other 4-bit
    // pixels and still decodes. The main check is that the loop finishes without a bad read.
    EXPECT_LT(decoded, tried);
}
