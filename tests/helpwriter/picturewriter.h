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

#include <array>
#include <cstdint>
#include <string>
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

// A metafile record by record: each call writes one record, its
// parameters given in the order of the drawing call's arguments (the record
// holds them reversed, as the format does). bytes() adds METAHEADER (the
// object count as given, the largest record counted) and the end record.
//
//   hw::Metafile m;
//   m.windowExt(400, 200).pen(0, 1, 0x0000FF).select(0).rectangle(10, 10, 390, 190);
//   hw::MetafilePicture pic;
//   pic.metafile = m.bytes();
struct Point16 {
    int16_t x = 0, y = 0;
};
struct MetafileFont {
    int16_t height = -16, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strike = false;
    uint8_t charset = 0, pitchAndFamily = 0;
    std::string face = "Arial";  // bytes, in the font's character set
};
class Metafile {
public:
    Metafile& record(uint16_t function, const Bytes& params);  // any record
    Metafile& windowOrg(int16_t x, int16_t y);
    Metafile& windowExt(int16_t x, int16_t y);
    Metafile& viewportOrg(int16_t x, int16_t y);
    Metafile& viewportExt(int16_t x, int16_t y);
    Metafile& mapMode(uint16_t mode);
    Metafile& intersectClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom);
    Metafile& moveTo(int16_t x, int16_t y);
    Metafile& lineTo(int16_t x, int16_t y);
    Metafile& polyline(const std::vector<Point16>& points);
    Metafile& polygon(const std::vector<Point16>& points);
    Metafile& polyPolygon(const std::vector<std::vector<Point16>>& polygons);
    Metafile& rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
    Metafile& roundRect(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t width, int16_t height);
    Metafile& ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
    // Arc (0x0817), Chord (0x0830) or Pie (0x081A).
    Metafile& arc(uint16_t function, int16_t left, int16_t top, int16_t right, int16_t bottom, Point16 start, Point16 end);
    Metafile& textOut(int16_t x, int16_t y, std::string_view bytes);
    // With options 2 (opaque) or 4 (clipped) the rectangle is written; dx
    // the advances, when given.
    Metafile& extTextOut(int16_t x, int16_t y, uint16_t options, std::array<int16_t, 4> rect, std::string_view bytes,
                         const std::vector<int16_t>& dx = {});
    Metafile& pen(uint16_t style, int16_t width, uint32_t colour);  // colour 0x00BBGGRR
    Metafile& brush(uint16_t style, uint32_t colour, uint16_t hatch = 0);
    Metafile& font(const MetafileFont& f);
    Metafile& select(uint16_t object);
    Metafile& deleteObject(uint16_t object);
    Metafile& saveDc();
    Metafile& restoreDc(int16_t n);
    Metafile& textColour(uint32_t colour);
    Metafile& bkColour(uint32_t colour);
    Metafile& bkMode(uint16_t mode);
    Metafile& textAlign(uint16_t align);
    Metafile& polyFillMode(uint16_t mode);
    // StretchDIBits of the whole image into the destination rectangle.
    Metafile& stretchDib(int16_t x, int16_t y, int16_t width, int16_t height, const Image& image,
                         uint32_t rop = 0x00CC0020);
    Metafile& dibStretchBlt(int16_t x, int16_t y, int16_t width, int16_t height, const Image& image,
                            uint32_t rop = 0x00CC0020);
    Metafile& setDibToDev(int16_t x, int16_t y, const Image& image);
    Metafile& objects(uint16_t n);  // the object count of the header (default 16)

    // The whole metafile; sizeWords replaces the size the header gives.
    Bytes bytes(std::optional<uint32_t> sizeWords = {}) const;

private:
    Bytes records_;
    uint32_t largest_ = 3;
    uint16_t objects_ = 16;
};

// A metafile of every kind of record a help file's drawings hold: window
// and viewport, map modes, a clip, pens, solid, hollow and hatched brushes,
// saved states, lines and shapes, arcs, text in faces of several character sets
// (bytes of Windows-1252, 1251 and Symbol), a DIB in two kinds of record.
Bytes drawingMetafile();

// The DIB of an image: BITMAPINFOHEADER, its palette as RGBQUADs, its rows
// 4-byte aligned bottom-up.
Bytes dibBytes(const Image& image);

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
