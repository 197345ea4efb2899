// Bitmaps and metafiles decoded back to exactly what was written: every
// type, packing and depth, rows that need padding, runs across rows, the
// palette rule, resolutions, transparency, and the choice among several.
#include <gtest/gtest.h>

#include <string>

#include "picture_support.h"
#include "pictures/metafile.h"
#include "pictures/pictures.h"

using hw::Bytes;
using picfx::Container;
using picfx::ExpectedDib;
using picfx::ExpectShows;
using picfx::FirstBitmap;
using pictures::Refusal;

namespace {

struct Size {
    uint32_t w, h;
};
// One pixel; a width whose rows need padding at every depth; rows long
// enough for runs and LZ77 references to cross from row to row.
constexpr Size kSizes[] = {{1, 1}, {33, 7}, {17, 3}, {150, 20}};

std::string Name(const char* kind, int packing, int bits, Size s, int align = 4) {
    return std::string(kind) + " packing " + std::to_string(packing) + ", " + std::to_string(bits) + " bits, " +
           std::to_string(s.w) + "x" + std::to_string(s.h) + ", rows of " + std::to_string(align);
}

}  // namespace

TEST(PictureDecode, DibsOfEveryPackingAndDepth) {
    // Sixty-four combinations, each checked twice: the decoded DIB byte by byte, then the finished
    // PNG by its size and pixels. A fault in unpacking fails both, one in the PNG step only the
    // second.
    for (int packing = 0; packing <= 3; ++packing)
        for (uint16_t bits : {1, 4, 8, 24})
            for (Size s : kSizes) {
                const std::string what = Name("DIB", packing, bits, s);
                hw::BitmapPicture b;
                b.packing = uint8_t(packing);
                b.image = hw::testImage(s.w, s.h, bits, uint32_t(packing * 7 + bits));
                // Set for one width out of four, so each packing and depth is decoded both with
                // and without it.
                b.longNumbers = s.w == 17;
                const Bytes container = Container(b);

                pictures::Bitmap dib;
                ASSERT_EQ(FirstBitmap(container, dib), Refusal::None) << what;
                EXPECT_EQ(pictures::DibBytes(dib), ExpectedDib(b.image, bits <= 8 ? 1u << bits : 0)) << what;

                const pictures::Decoded d = pictures::DecodeContainer(container);
                ASSERT_TRUE(d.ok()) << what << ": " << pictures::RefusalText(d.refusal);
                EXPECT_EQ(d.picture.format, pictures::Format::Png) << what;
                EXPECT_EQ(d.picture.width, s.w) << what;
                EXPECT_EQ(d.picture.height, s.h) << what;
                // At 96 dpi a pixel is 914400 / 96 = 9525 EMU, so 33 pixels are 314325.
                EXPECT_EQ(d.picture.widthEmu, int64_t(s.w) * 9525) << what;
                EXPECT_EQ(d.picture.heightEmu, int64_t(s.h) * 9525) << what;
                ExpectShows(d.picture.bytes, b.image, what);
            }
}

TEST(PictureDecode, DdbsOfEveryPackingAndRowAlignment) {
    // Eight bits are left out below: a DDB of that depth is refused, having no palette.
    for (int packing = 0; packing <= 3; ++packing)
        for (uint16_t bits : {1, 4, 24})
            for (int align : {2, 4})
                for (Size s : kSizes) {
                    const std::string what = Name("DDB", packing, bits, s, align);
                    hw::BitmapPicture b;
                    b.type = 5;
                    b.packing = uint8_t(packing);
                    // The decoder tells the alignment from the length of the unpacked data. At 33
                    // pixels of 1 bit a row is 5 bytes, padded to 6 or 8, so seven rows are 42 or
                    // 56; at 150 pixels of 1 bit both alignments give rows of 20.
                    b.ddbAlign = align;
                    b.image = hw::testImage(s.w, s.h, bits, uint32_t(s.w + bits));
                    b.image.palette = hw::standardPalette(bits);
                    const Bytes container = Container(b);

                    pictures::Bitmap dib;
                    ASSERT_EQ(FirstBitmap(container, dib), Refusal::None) << what;
                    EXPECT_EQ(pictures::DibBytes(dib), ExpectedDib(b.image, uint32_t(b.image.palette.size()))) << what;
                    const pictures::Decoded d = pictures::DecodeContainer(container);
                    ASSERT_TRUE(d.ok()) << what << ": " << pictures::RefusalText(d.refusal);
                    ExpectShows(d.picture.bytes, b.image, what);
                }
}

// Rows followed by more data than they need, as some files store them:
// the rows are used and the rest is ignored, in every packing, for DIBs
// and DDBs; one byte too few is still refused. (A DDB's data longer than
// its 2-aligned rows are read as those rows: only data of exactly the
// 4-aligned length are taken as 4-aligned rows.)
TEST(PictureDecode, DataLongerThanTheRowsAreUsedUpToWhatTheyNeed) {
    struct Kind {
        const char* name;
        uint8_t type;
        int align;
        uint16_t bits;
    } kinds[] = {{"DIB", 6, 4, 8}, {"DIB", 6, 4, 1}, {"DDB", 5, 2, 24}, {"DDB", 5, 2, 4}};
    // For 33 by 7 pixels the rows take 252, 56, 700 and 126 bytes. For the 4-bit DDB, 14 bytes
    // more would make exactly 140, the 4-aligned length, and be read with other row starts, so no
    // extra here is 14.
    for (int packing = 0; packing <= 3; ++packing)
        for (const Kind& k : kinds)
            for (int extra : {-1, 0, 2, 41, 42, 5000}) {
                const std::string what = Name(k.name, packing, k.bits, {33, 7}, k.align) + ", " +
                                         std::to_string(extra) + " bytes more";
                hw::BitmapPicture b;
                b.type = k.type;
                b.packing = uint8_t(packing);
                b.ddbAlign = k.align;
                b.image = hw::testImage(33, 7, k.bits, uint32_t(packing + extra));
                if (k.type == 5) b.image.palette = hw::standardPalette(k.bits);
                Bytes rows = hw::imageRows(b.image, k.align);
                const size_t exact = rows.size();
                rows.resize(size_t(int(exact) + extra));
                // The resize fills with zeros; the surplus is given changing values so that a row
                // read from the wrong place would show in the pixels.
                for (size_t i = exact; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + 1);  // not a row's bytes
                b.rows = rows;
                const pictures::Decoded d = pictures::DecodeContainer(Container(b));
                if (extra < 0) {
                    EXPECT_EQ(d.refusal, packing == 0 ? Refusal::Size : Refusal::EndsEarly) << what;
                    continue;
                }
                ASSERT_TRUE(d.ok()) << what << ": " << pictures::RefusalText(d.refusal);
                ExpectShows(d.picture.bytes, b.image, what);
            }
}

TEST(PictureDecode, PaletteRule) {
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t colours;        // palette entries of the image
        uint32_t indices;        // pixel values drawn from 0..indices-1
        // Left empty, the count follows the palette given to the image: 5, 3 or 1 entries below. A
        // value of 0 must be set outright, as it stands for the full 256 at 8 bits.
        std::optional<uint32_t> colorsUsed;
        uint32_t dibColours;     // entries the DIB holds
    } cases[] = {
        {"ColorsUsed 0: all the depth allows", 8, 256, 256, 0u, 256},
        {"ColorsUsed 5 of 256", 8, 5, 5, {}, 5},
        {"ColorsUsed 3 of 16, indices past it are black", 4, 3, 16, {}, 3},
        {"ColorsUsed 1 of 2", 1, 1, 2, {}, 1},
        {"24 bits with an unused palette of 7", 24, 0, 0, 7u, 7},
    };
    for (const Case& c : cases) {
        hw::BitmapPicture b;
        b.image = hw::testImage(21, 9, c.bits, 3, c.indices);
        // Cut only after the pixels are drawn, so they may point past the palette: with 3 colours
        // and 16 indices, values 3 to 15 have no entry and must show black.
        if (c.bits <= 8) b.image.palette.resize(c.colours);
        b.colorsUsed = c.colorsUsed;
        const Bytes container = Container(b);
        pictures::Bitmap dib;
        ASSERT_EQ(FirstBitmap(container, dib), Refusal::None) << c.what;
        // At 24 bits the pixels carry their own colours, yet the 7 stored entries are still
        // counted and kept in the DIB.
        EXPECT_EQ(dib.colours(), c.dibColours) << c.what;
        EXPECT_EQ(pictures::DibBytes(dib), ExpectedDib(b.image, c.dibColours)) << c.what;
        const pictures::Decoded d = pictures::DecodeContainer(container);
        ASSERT_TRUE(d.ok()) << c.what;
        ExpectShows(d.picture.bytes, b.image, c.what);
    }
}

TEST(PictureDecode, ResolutionGivesThePhysicalSize) {
    struct Case {
        uint32_t xDpi, yDpi;
        // A resolution of 0 or out of range gives way to 96, while 96 by 48 is kept as it is, so
        // the two axes need not agree.
        uint32_t wantX, wantY;
    } cases[] = {
        {96, 96, 96, 96},
        {0, 0, 96, 96},          // 4.0 compilers write 0
        {0, 101482, 96, 96},     // and a Ydpi that is no resolution
        {120, 120, 120, 120},
        {96, 48, 96, 48},        // made for a display of non-square pixels
        {2000, 96, 96, 96},
    };
    for (const Case& c : cases) {
        hw::BitmapPicture b;
        b.image = hw::testImage(240, 120, 4);
        b.xDpi = c.xDpi;
        b.yDpi = c.yDpi;
        const pictures::Decoded d = pictures::DecodeContainer(Container(b));
        const std::string what = std::to_string(c.xDpi) + " by " + std::to_string(c.yDpi);
        ASSERT_TRUE(d.ok()) << what;
        EXPECT_EQ(d.picture.xDpi, c.wantX) << what;
        EXPECT_EQ(d.picture.yDpi, c.wantY) << what;
        // An inch is 914400 EMU, so 240 pixels at 120 dpi are 1828800. At 96 by 48 the width of
        // 240 and the height of 120 both come to 2286000: the picture is shown square though its
        // pixel counts are not.
        EXPECT_EQ(d.picture.widthEmu, int64_t(240) * 914400 / c.wantX) << what;
        EXPECT_EQ(d.picture.heightEmu, int64_t(120) * 914400 / c.wantY) << what;
        const pngread::Image png = pngread::Decode(d.picture.bytes);
        // PNG gives resolution in pixels per metre. Adding 0.5 before the cast rounds to nearest:
        // 96 / 0.0254 is 3779.53 and becomes 3780, where truncation would give 3779.
        EXPECT_EQ(png.xPerMetre, uint32_t(c.wantX / 0.0254 + 0.5)) << what;
        EXPECT_EQ(png.yPerMetre, uint32_t(c.wantY / 0.0254 + 0.5)) << what;
    }
}

TEST(PictureDecode, ColorsImportantOneMakesTheLastColourTransparent) {
    // Only the value 1 turns transparency on: 0 and 16 are ordinary counts of important colours
    // and must leave the picture opaque.
    for (uint32_t important : {0u, 1u, 16u}) {
        hw::BitmapPicture b;
        b.image = hw::testImage(20, 4, 4, 9);
        b.colorsImportant = important;
        const pictures::Decoded d = pictures::DecodeContainer(Container(b));
        ASSERT_TRUE(d.ok());
        const pngread::Image png = pngread::Decode(d.picture.bytes);
        ASSERT_TRUE(png.ok);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 20; ++x) {
                // The last colour of a 4-bit picture is index 15, and only pixels of that index
                // get alpha 0; alpha is laid out row by row, 20 to a row.
                const bool clear = important == 1 && b.image.at(x, y) == 15;
                EXPECT_EQ(png.alpha[y * 20 + x], clear ? 0 : 255) << important << " at " << x << "," << y;
            }
        ExpectShows(d.picture.bytes, b.image, "ColorsImportant " + std::to_string(important));
    }
}

TEST(PictureDecode, TheMagicWordIsNotTrusted) {
    // Even a zero magic word must not stop decoding; what a picture is comes from its own type
    // byte, not from here.
    for (uint16_t magic : {0x506C, 0x706C, 0x0000}) {
        hw::BitmapPicture b;
        b.image = hw::testImage(5, 5, 8);
        hw::PictureFile f;
        f.add(b).magic(magic);
        EXPECT_TRUE(pictures::DecodeContainer(f.bytes()).ok()) << magic;
    }
}

TEST(PictureDecode, TheOneMadeForTheScreen) {
    // Each candidate has a width of its own, so the width tells which was taken.
    const auto bitmap = [](uint32_t width, uint32_t xDpi, uint32_t yDpi, uint16_t bits) {
        hw::BitmapPicture b;
        b.image = hw::testImage(width, 4, bits);
        b.xDpi = xDpi;
        b.yDpi = yDpi;
        return b;
    };
    hw::MetafilePicture wmf;
    wmf.metafile = hw::metafileBytes();
    // As 8 bits at 96 dpi this one would win in its case below, so the decoder has to take it up,
    // find the data short and go on to the next best instead of reporting the first refusal.
    hw::BitmapPicture damaged = bitmap(99, 96, 96, 8);
    damaged.packed = hw::LzTokens().lits(Bytes(60, 7)).bytes();  // 60 of its 400 bytes

    // The ranking the cases pin down: a bitmap at 96 dpi on both axes comes first, then a
    // metafile, then bitmaps by nearness to 96. Ties go to the greater depth, then to the earlier
    // picture. So 120 by 120 beats both 300 by 300 and 96 by 48.
    struct Case {
        const char* what;
        std::vector<std::variant<hw::BitmapPicture, hw::MetafilePicture>> pictures;
        uint32_t width;  // of the one taken
    } cases[] = {
        {"VGA among CGA, EGA and 8514", {bitmap(10, 96, 48, 4), bitmap(20, 96, 72, 4), bitmap(30, 96, 96, 4),
                                         bitmap(40, 120, 120, 4)}, 30},
        {"the most colours at the same resolution", {bitmap(10, 96, 96, 1), bitmap(20, 96, 96, 8), bitmap(30, 96, 96, 4)},
         20},
        {"the first of equals", {bitmap(10, 96, 96, 4), bitmap(20, 96, 96, 4)}, 10},
        {"nearest 96 dpi when none has it", {bitmap(10, 300, 300, 4), bitmap(20, 120, 120, 4), bitmap(30, 96, 48, 4)},
         20},
        {"a resolution the file does not give counts as 96", {bitmap(10, 120, 120, 8), bitmap(20, 0, 0, 4)}, 20},
        {"a metafile before bitmaps of other resolutions", {bitmap(10, 120, 120, 8), wmf}, 96},
        {"a bitmap at 96 dpi before a metafile", {wmf, bitmap(20, 96, 96, 1)}, 20},
        {"the next best when the best is damaged", {bitmap(10, 96, 48, 4), damaged, bitmap(30, 96, 96, 1)}, 30},
    };
    for (const Case& c : cases) {
        hw::PictureFile f;
        // Pictures are added in list order, which the case of equals relies on; visit picks the
        // right add for a bitmap or a metafile.
        for (const auto& p : c.pictures) std::visit([&f](const auto& x) { f.add(x); }, p);
        f.magic(0x706C);
        const pictures::Decoded d = pictures::DecodeContainer(f.bytes());
        ASSERT_TRUE(d.ok()) << c.what;
        EXPECT_EQ(d.picture.width, c.width) << c.what;
    }
    // All damaged: the refusal of the best.
    hw::PictureFile bad;
    bad.add(damaged).add(damaged);
    EXPECT_EQ(pictures::DecodeContainer(bad.bytes()).refusal, Refusal::EndsEarly);
}

TEST(PictureDecode, EqualPicturesHashEqual) {
    hw::BitmapPicture a;
    a.image = hw::testImage(30, 10, 8, 1);
    hw::BitmapPicture samePixelsOtherPacking = a;
    samePixelsOtherPacking.packing = 1;
    hw::BitmapPicture other = a;
    // Flipping the lowest bit gives one pixel the neighbouring colour index, a small change that
    // the hash must still notice.
    other.image.pixels[5] ^= 1;
    const pictures::Decoded da = pictures::DecodeContainer(Container(a));
    const pictures::Decoded db = pictures::DecodeContainer(Container(samePixelsOtherPacking));
    const pictures::Decoded dc = pictures::DecodeContainer(Container(other));
    // Checked first, as two refused pictures could compare equal without showing anything.
    ASSERT_TRUE(da.ok() && db.ok() && dc.ok());
    EXPECT_EQ(da.picture.hash, db.picture.hash);
    EXPECT_EQ(da.picture.bytes, db.picture.bytes);
    EXPECT_NE(da.picture.hash, dc.picture.hash);
}

TEST(PictureDecode, HotspotMapsAreLeftAlone) {
    // The hotspot regions are not mapped: with a map, the same picture.
    hw::BitmapPicture plain;
    plain.image = hw::testImage(12, 5, 4);
    hw::BitmapPicture mapped = plain;
    mapped.hotspots = hw::Buf().u8(1).u16(1).u32(0).u8(0xE3).u8(0).u8(0).u16(0).u16(0).u16(5).u16(5).u32(0x1234)
                          .cstr("hot").cstr("target").b;
    hw::MetafilePicture wmf;
    wmf.metafile = hw::metafileBytes();
    hw::MetafilePicture wmfMapped = wmf;
    wmfMapped.hotspots = mapped.hotspots;
    // The comparison alone would also hold for two empty results; the ok() check at the end rules
    // that out for the mapped bitmap.
    EXPECT_EQ(pictures::DecodeContainer(Container(plain)).picture.bytes,
              pictures::DecodeContainer(Container(mapped)).picture.bytes);
    EXPECT_EQ(pictures::DecodeContainer(Container(wmf)).picture.bytes,
              pictures::DecodeContainer(Container(wmfMapped)).picture.bytes);
    EXPECT_TRUE(pictures::DecodeContainer(Container(mapped)).ok());
}

TEST(PictureDecode, PaddingBitsDoNotReachThePng) {
    // The same pixels with junk in the rows' padding: the same PNG.
    hw::BitmapPicture clean;
    clean.image = hw::testImage(13, 3, 1);
    hw::BitmapPicture junk = clean;
    Bytes rows = hw::imageRows(clean.image, 4);
    for (size_t y = 0; y < 3; ++y) {
        // Thirteen 1-bit pixels fill the first byte and the top five bits of the second; a row is
        // 4 bytes long. The low three bits, 0x07, and what follows belong to no pixel, and if they
        // reached the PNG, equal pictures would differ in bytes.
        rows[y * 4 + 1] |= 0x07;  // the 3 bits after pixel 12
        rows[y * 4 + 3] = 0xAA;   // the padding bytes
    }
    junk.rows = rows;
    const pictures::Decoded a = pictures::DecodeContainer(Container(clean));
    const pictures::Decoded b = pictures::DecodeContainer(Container(junk));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.picture.bytes, b.picture.bytes);
}

TEST(PictureDecode, MetafilesWithTheirPlaceableHeader) {
    struct Case {
        const char* what;
        int packing;
        uint16_t mode, width, height;
        bool windowExt;
        int16_t extX, extY, orgX, orgY;
        // Expected: bounding box, units to the inch, size in pixels at 96 dpi.
        int16_t left, top, right, bottom;
        // Units to the inch are the window's width divided by the frame's width in inches: 5080
        // hundredths of a millimetre are 2 inches, so a window of 1000 units gives 500. In MM_TEXT
        // 48 pixels are half an inch, which gives 96.
        uint16_t inch;
        uint32_t px, py;
    } cases[] = {
        {"anisotropic, 0.01 mm", 2, 8, 2540, 1270, true, 400, 200, 0, 0, 0, 0, 400, 200, 400, 96, 48},
        {"isotropic, a window with an origin", 1, 7, 5080, 2540, true, 1000, 500, -50, 20, -50, 20, 950, 520, 500, 192, 96},
        {"twips, no window: the extent is the frame", 0, 6, 1440, 720, false, 0, 0, 0, 0, 0, 0, 1440, 720, 1440, 96, 48},
        {"MM_TEXT: pixels", 3, 1, 48, 24, false, 0, 0, 0, 0, 0, 0, 48, 24, 96, 48, 24},
        {"0.1 mm, y upwards: a negative window height", 2, 2, 254, 254, true, 100, -100, 0, 0, 0, -100, 100, 0, 100,
         96, 96},
        {"unknown mode: 0.01 mm", 2, 0, 2540, 2540, false, 0, 0, 0, 0, 0, 0, 2540, 2540, 2540, 96, 96},
        {"no size given: the window at 96 dpi", 2, 8, 0, 0, true, 192, 96, 0, 0, 0, 0, 192, 96, 96, 192, 96},
    };
    for (const Case& c : cases) {
        hw::MetafilePicture m;
        m.packing = uint8_t(c.packing);
        m.mappingMode = c.mode;
        m.width = c.width;
        m.height = c.height;
        // A window drawn upwards has a negative height: from origin 0 with -100 the box must run
        // from top -100 to bottom 0, with its corners in order. An origin of -50 and a width of
        // 1000 give -50 to 950.
        m.metafile = hw::metafileBytes(c.windowExt, c.extX, c.extY, c.orgX, c.orgY);
        hw::PictureFile f;
        f.add(m);
        const pictures::Decoded d = pictures::DecodeContainer(f.bytes());
        ASSERT_TRUE(d.ok()) << c.what << ": " << pictures::RefusalText(d.refusal);
        const Bytes& w = d.picture.bytes;
        EXPECT_EQ(d.picture.format, pictures::Format::Wmf) << c.what;
        // The output is a 22-byte placeable header followed by the metafile as it was; this is an
        // ASSERT because the reads below rely on that length.
        ASSERT_EQ(w.size(), 22 + m.metafile.size()) << c.what;
        EXPECT_EQ(hw::get32(w, 0), 0x9AC6CDD7u) << c.what;
        EXPECT_EQ(hw::get16(w, 4), 0u) << c.what;
        // Read as signed: -50 is stored as 0xFFCE, which unsigned would be 65486.
        EXPECT_EQ(int16_t(hw::get16(w, 6)), c.left) << c.what;
        EXPECT_EQ(int16_t(hw::get16(w, 8)), c.top) << c.what;
        EXPECT_EQ(int16_t(hw::get16(w, 10)), c.right) << c.what;
        EXPECT_EQ(int16_t(hw::get16(w, 12)), c.bottom) << c.what;
        EXPECT_EQ(hw::get16(w, 14), c.inch) << c.what;
        EXPECT_EQ(hw::get32(w, 16), 0u) << c.what;
        uint16_t x = 0;
        // The checksum is the XOR of the ten words before it, bytes 0 to 19, and stands in bytes
        // 20 and 21.
        for (size_t i = 0; i < 20; i += 2) x ^= hw::get16(w, i);
        EXPECT_EQ(hw::get16(w, 20), x) << c.what << ": checksum";
        EXPECT_EQ(Bytes(w.begin() + 22, w.end()), m.metafile) << c.what;
        EXPECT_EQ(d.picture.width, c.px) << c.what;
        EXPECT_EQ(d.picture.height, c.py) << c.what;
        EXPECT_EQ(d.picture.widthEmu, int64_t(c.px) * 9525) << c.what;
        EXPECT_EQ(d.picture.heightEmu, int64_t(c.py) * 9525) << c.what;
    }
}
