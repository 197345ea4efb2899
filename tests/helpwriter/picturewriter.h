// Writer of help-file pictures for the tests: SHG/MRB containers of
// device-dependent and device-independent bitmaps and metafiles, in every
// packing, with a field override for each header field; and the operands
// of the picture codes that name them. A container goes into a help file
// as hw::HelpFile().addFile("|bm1", container.bytes()).
//
//   hw::BitmapPicture b;                       // a DIB, LZ77-packed
//   b.image = hw::testImage(33, 7, 4);         // 4 bits, rows need padding
//   hw::PictureFile shg;
//   shg.add(b);
//   Bytes file = shg.bytes();
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "helpwriter.h"

namespace hw {

// The compressed signed long of picture codes: 2 bytes (x + 0x4000) * 2
// for -16384 <= x < 16384, else 4 bytes (x + 0x40000000) * 2 + 1.
Bytes compLong(int32_t x);

// A picture as it looks: rows top first; a pixel is a palette index (1, 4
// and 8 bits) or 0xRRGGBB (24 bits).
struct Image {
    uint32_t width = 0, height = 0;
    uint16_t bitCount = 8;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint32_t> pixels;   // width x height
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
    // The colour a viewer shows: an index through the palette (black past
    // its end), a colour as it is.
    uint32_t rgb(uint32_t x, uint32_t y) const;
};

// An image whose pixels and palette differ with x, y and seed, using every
// colour of the palette (1 << bitCount colours, or `colours` if given).
Image testImage(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t seed = 1, uint32_t colours = 0);

// The standard palettes of device-dependent bitmaps: black and white for 1
// bit, the 16 standard colours for 4 bits.
std::vector<uint32_t> standardPalette(uint16_t bitCount);

// The stored rows: bottom row first, each padded with zeros to a multiple
// of `align` bytes, pixels packed high bits first, 24 bits as blue, green, red.
Bytes imageRows(const Image& im, int align);

// The run-length form: runs of three or more equal bytes as (count, byte),
// other bytes as (0x80 | count, bytes...), counts up to 127.
Bytes rlePack(const Bytes& data);
// Stored form for a packing: 0 as is, 1 run-length, 2 LZ77, 3 LZ77 of the
// run-length form.
Bytes packPicture(uint8_t packing, const Bytes& data);

// One bitmap: type 5 (DDB) or 6 (DIB). The header is written from the
// image; every optional field replaces what would be written.
struct BitmapPicture {
    uint8_t type = 6;
    uint8_t packing = 2;
    Image image;
    uint32_t xDpi = 96, yDpi = 96;
    int ddbAlign = 2;                   // row alignment of a DDB (2 or 4); a DIB's is 4
    uint32_t colorsImportant = 0;
    // ColorsUsed: by default the palette's length when it is shorter than
    // the depth allows, else 0; the DIB palette has that many entries.
    std::optional<uint32_t> colorsUsed;
    bool longNumbers = false;           // every compressed number in its long form
    Bytes hotspots;                     // a hotspot map, after the data

    // Damage.
    std::optional<uint8_t> typeByte, packingByte;
    std::optional<uint32_t> planes, bitCount, width, height;
    std::optional<uint32_t> compressedSize, hotspotSize, compressedOffset, hotspotOffset;
    std::optional<Bytes> paletteBytes;  // in place of the palette
    std::optional<Bytes> rows;          // unpacked data in place of imageRows
    std::optional<Bytes> packed;        // stored data in place of the packed rows
    size_t gapBeforeData = 0;           // zero bytes between palette and data
    bool cutHeader = false;             // the picture ends in the middle of its header
};

// One metafile (type 8).
struct MetafilePicture {
    uint8_t packing = 2;
    uint16_t mappingMode = 8;
    uint16_t width = 2540, height = 1270;  // in the mapping mode's unit
    Bytes metafile;                        // the unpacked metafile
    bool longNumbers = false;
    Bytes hotspots;

    std::optional<uint32_t> decompressedSize, compressedSize, hotspotSize, compressedOffset, hotspotOffset;
    std::optional<Bytes> packed;
};

// A small metafile: METAHEADER, then SETWINDOWORG and SETWINDOWEXT when
// windowExt is set, a rectangle and the end record. mtSize may be forced.
Bytes metafileBytes(bool windowExt = true, int16_t extX = 400, int16_t extY = 200, int16_t orgX = 0,
                    int16_t orgY = 0, std::optional<uint32_t> sizeWords = {});

// The container: magic 0x506C, the picture count, an offset for each
// picture, the pictures back to back.
class PictureFile {
public:
    PictureFile& add(const BitmapPicture& b);
    PictureFile& add(const MetafilePicture& m);
    PictureFile& magic(uint16_t m);
    PictureFile& count(uint16_t n);              // the count written
    PictureFile& offset(size_t k, uint32_t at);  // offset k as written
    Bytes bytes() const;

private:
    std::vector<std::variant<BitmapPicture, MetafilePicture>> pictures_;
    uint16_t magic_ = 0x506C;
    std::optional<uint16_t> count_;
    std::vector<std::pair<size_t, uint32_t>> offsets_;
};

// Picture code operands, from the type byte on (hw::Text::pictureRaw takes
// what follows the type byte). PictureSize counts the payload; the hotspot
// count is written for type 0x22.
Bytes pictureFileRef(uint16_t n, uint8_t type = 0x22, unsigned hotspots = 1);
Bytes pictureInlineRef(const Bytes& container, uint8_t type = 0x22, unsigned hotspots = 1);
Bytes pictureWindowRef(std::string_view text);
// A picture code with its operand, for hw::Text::code: the layout of real
// files, where hw::Text::picture writes the one the .DOC converter skips.
Bytes pictureCode(uint8_t code, const Bytes& operand);

}  // namespace hw

namespace hw {

// An MRB whose `entries` offsets all name one 8-bit bitmap of 4096 x
// `rows` pixels, whose LZ77 data unpack to 840 bytes fewer than its rows
// need, though their length could hold them: every entry is tried, and
// each unpacks nearly the whole picture.
Bytes amplifyingPicture(uint32_t rows = 4096, unsigned entries = 8);

// A help file of one topic whose picture codes name |bm0 to |bmN-1 (codes
// of them), all one amplifyingPicture under as many directory entries.
Bytes amplifyingHelpFile(unsigned codes, uint32_t rows = 4096, unsigned entries = 8);

}  // namespace hw
