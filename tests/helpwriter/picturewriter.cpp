// Help-file pictures: images, their stored rows, packings, picture headers,
// containers and picture code operands.
#include "picturewriter.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace hw {

namespace {

// Entries are 0xRRGGBB, the layout that Image::rgb returns and layBitmap splits into bytes.
constexpr uint32_t kStandard16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Compressed unsigned numbers, short form unless told otherwise.
Bytes cu16(uint32_t x, bool longForm) {
    if (!longForm) return compUShort(x);
    // The set low bit marks the long form: 5 becomes the 16-bit value 11. Only 15 bits of x
    // survive the doubling.
    return Buf().u16((x * 2 + 1) & 0xFFFF).b;
}
Bytes cu32(uint32_t x, bool longForm) {
    if (!longForm) return compULong(x);
    return Buf().u32(x * 2 + 1).b;
}

// Scrambles bits with fixed constants and no state, so testImage gives the same pixels for the
// same arguments.
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// A picture laid out: header, palette, gap, packed data, hotspot map.
Bytes layBitmap(const BitmapPicture& p) {
    const Image& im = p.image;
    const bool ddb = p.type == 5;
    const bool lf = p.longNumbers;
    const uint32_t full = im.bitCount <= 8 ? 1u << im.bitCount : 0;
    // Zero stands for a full table. A 4-bit image with 10 palette entries stores 10, one with 16
    // stores 0, and the loop below then writes all 16. Type 5 gets no palette unless paletteBytes
    // supplies one.
    const uint32_t used = p.colorsUsed.value_or(!ddb && im.palette.size() < full ? uint32_t(im.palette.size()) : 0);

    Bytes palette;
    if (p.paletteBytes) {
        palette = *p.paletteBytes;
    } else if (!ddb) {
        const uint32_t n = used != 0 ? used : full;
        for (uint32_t i = 0; i < n; ++i) {
            // Entries past the end of the palette are written as black.
            const uint32_t c = i < im.palette.size() ? im.palette[i] : 0;
            palette.push_back(uint8_t(c));        // blue
            palette.push_back(uint8_t(c >> 8));   // green
            palette.push_back(uint8_t(c >> 16));  // red
            palette.push_back(0);
        }
    }
    // Given rows or packed bytes replace the computed ones, while the sizes and offsets below
    // still follow what is actually written.
    const Bytes rows = p.rows ? *p.rows : imageRows(im, ddb ? p.ddbAlign : 4);
    const Bytes packed = p.packed ? *p.packed : packPicture(p.packing, rows);

    Buf h;
    // The byte overrides change only what the header says. The layout itself follows type and
    // packing.
    h.u8(p.typeByte.value_or(p.type)).u8(p.packingByte.value_or(p.packing));
    h.raw(cu32(p.xDpi, lf)).raw(cu32(p.yDpi, lf));
    h.raw(cu16(p.planes.value_or(1), lf)).raw(cu16(p.bitCount.value_or(im.bitCount), lf));
    h.raw(cu32(p.width.value_or(im.width), lf)).raw(cu32(p.height.value_or(im.height), lf));
    h.raw(cu32(used, lf)).raw(cu32(p.colorsImportant, lf));
    h.raw(cu32(p.compressedSize.value_or(uint32_t(packed.size())), lf));
    h.raw(cu32(p.hotspotSize.value_or(uint32_t(p.hotspots.size())), lf));
    // The 8 covers the two offsets still to be written. This must come after the numbers above,
    // because their encoded lengths vary and shift the data.
    const size_t dataAt = h.size() + 8 + palette.size() + p.gapBeforeData;
    const size_t hotAt = p.hotspots.empty() ? 0 : dataAt + packed.size();
    if (p.cutHeader) {
        // Drops the last byte of the hotspot size and ends there, with no offsets, palette or
        // data.
        h.b.resize(h.size() - 1);
        return h.b;
    }
    h.u32(p.compressedOffset.value_or(uint32_t(dataAt)));
    h.u32(p.hotspotOffset.value_or(uint32_t(hotAt)));
    // The order must match the one assumed for dataAt and hotAt.
    h.raw(palette).zeros(p.gapBeforeData).raw(packed).raw(p.hotspots);
    return h.b;
}

// Mirrors layBitmap without palette or gap. Width and height are plain 16-bit fields even with
// long numbers, and the decompressed size comes from the metafile even when packed bytes are
// given.
Bytes layMetafile(const MetafilePicture& p) {
    const bool lf = p.longNumbers;
    const Bytes packed = p.packed ? *p.packed : packPicture(p.packing, p.metafile);
    Buf h;
    h.u8(8).u8(p.packing);
    h.raw(cu16(p.mappingMode, lf)).u16(p.width).u16(p.height);
    h.raw(cu32(p.decompressedSize.value_or(uint32_t(p.metafile.size())), lf));
    h.raw(cu32(p.compressedSize.value_or(uint32_t(packed.size())), lf));
    h.raw(cu32(p.hotspotSize.value_or(uint32_t(p.hotspots.size())), lf));
    const size_t dataAt = h.size() + 8;
    const size_t hotAt = p.hotspots.empty() ? 0 : dataAt + packed.size();
    h.u32(p.compressedOffset.value_or(uint32_t(dataAt)));
    h.u32(p.hotspotOffset.value_or(uint32_t(hotAt)));
    h.raw(packed).raw(p.hotspots);
    return h.b;
}

}  // namespace

// A bias makes the value non-negative and the low bit tells the width: 4 becomes the two bytes of
// 0x8008, 20000 the four bytes of 0x80009C41. The long form holds -0x40000000 to 0x3FFFFFFF.
Bytes compLong(int32_t x) {
    if (x >= -16384 && x < 16384) return Buf().u16(uint32_t(x + 0x4000) * 2).b;
    return Buf().u32(uint32_t(x + 0x40000000) * 2 + 1).b;
}

// Above 8 bits the pixel is the colour itself. Below that it is a palette index, and an index
// outside the palette reads as black.
uint32_t Image::rgb(uint32_t x, uint32_t y) const {
    const uint32_t v = at(x, y);
    if (bitCount > 8) return v & 0xFFFFFF;
    return v < palette.size() ? palette[v] : 0;
}

Image testImage(uint32_t width, uint32_t height, uint16_t bitCount, uint32_t seed, uint32_t colours) {
    Image im;
    im.width = width;
    im.height = height;
    im.bitCount = bitCount;
    if (bitCount <= 8) {
        // Zero colours asks for the full palette. Pixels are taken modulo n, so they always index
        // an existing entry.
        const uint32_t n = colours != 0 ? colours : 1u << bitCount;
        for (uint32_t i = 0; i < n; ++i) im.palette.push_back(mix(seed * 977 + i) & 0xFFFFFF);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                // Runs along a row with a change every few pixels, and rows that differ.
                im.pixels.push_back((x / 3 + y * 5 + seed + (mix(x * 31 + y) % 7 == 0 ? x : 0)) % n);
    } else {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // Of every twelve columns the first four are noise and the other eight a smooth
                // gradient, so packers meet both kinds of data.
                const uint32_t v = x / 4 % 3 == 0 ? mix(x + y * width + seed) : x * 0x010203u + y * 0x030100u;
                im.pixels.push_back(v & 0xFFFFFF);
            }
    }
    return im;
}

// Depths other than 1 and 4 get an empty palette.
std::vector<uint32_t> standardPalette(uint16_t bitCount) {
    if (bitCount == 1) return {0x000000, 0xFFFFFF};
    if (bitCount == 4) return std::vector<uint32_t>(std::begin(kStandard16), std::end(kStandard16));
    return {};
}

Bytes imageRows(const Image& im, int align) {
    const size_t rowBytes = (size_t(im.width) * im.bitCount + 7) / 8;
    // Rounds rows up to the alignment: 5 pixels of 4 bits take 3 bytes, and 4 with an alignment of
    // 4.
    const size_t stride = (rowBytes + size_t(align) - 1) / size_t(align) * size_t(align);
    // Must start zeroed, since narrow pixels are merged in with OR and the padding is never
    // written.
    Bytes out(stride * im.height, 0);
    for (uint32_t y = 0; y < im.height; ++y) {
        // Rows are stored bottom-up, so the top row of the image comes last.
        uint8_t* row = out.data() + size_t(im.height - 1 - y) * stride;
        for (uint32_t x = 0; x < im.width; ++x) {
            const uint32_t v = im.at(x, y);
            if (im.bitCount == 24) {
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v >> 16);
            } else {
                const size_t bit = size_t(x) * im.bitCount;
                // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and
                // pixel 1 by 0. The depth must divide eight so that no pixel crosses a byte.
                row[bit / 8] |= uint8_t(v << (8 - im.bitCount - bit % 8));
            }
        }
    }
    return out;
}

// A count below 0x80 repeats the next byte, and 0x80 plus a count introduces that many literal
// bytes. The input aaaab becomes 04 a 81 b.
Bytes rlePack(const Bytes& data) {
    Bytes out;
    size_t i = 0;
    Bytes literal;
    const auto flush = [&] {
        // Avoids writing a literal block with a count of zero.
        if (literal.empty()) return;
        out.push_back(uint8_t(0x80 | literal.size()));
        out.insert(out.end(), literal.begin(), literal.end());
        literal.clear();
    };
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && run < 127 && data[i + run] == data[i]) ++run;
        // A run of two stays literal, because a pair would take two bytes anyway and split the
        // literal block.
        if (run >= 3) {
            // Pending literals precede the run in the data, so they must go out first.
            flush();
            out.push_back(uint8_t(run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        literal.push_back(data[i++]);
        // The count shares its byte with the 0x80 flag, so 127 is the limit.
        if (literal.size() == 127) flush();
    }
    flush();
    return out;
}

Bytes packPicture(uint8_t packing, const Bytes& data) {
    switch (packing) {
    case 0: return data;
    case 1: return rlePack(data);
    case 2: return lzCompress(data);
    // Runs are packed first and the result is then compressed, so a reader must undo the two in
    // reverse order.
    case 3: return lzCompress(rlePack(data));
    // Pictures with prepared packed bytes never get here, so they may carry any packing number.
    default: throw std::invalid_argument("packing " + std::to_string(packing));
    }
}

Bytes metafileBytes(bool windowExt, int16_t extX, int16_t extY, int16_t orgX, int16_t orgY,
                    std::optional<uint32_t> sizeWords) {
    Buf r;  // the records
    if (windowExt) {
        // Record sizes count 16-bit words including the size itself: two for the size, one for the
        // function and two parameters make 5.
        r.u32(5).u16(0x020B).i16(orgY).i16(orgX);  // SETWINDOWORG: y, x
        r.u32(5).u16(0x020C).i16(extY).i16(extX);  // SETWINDOWEXT: y, x
    }
    r.u32(7).u16(0x041B).i16(extY / 2).i16(extX / 2).i16(orgY).i16(orgX);  // RECTANGLE: bottom, right, top, left
    r.u32(3).u16(0x0000);                                                  // end
    // The header takes 18 bytes. Without the window records there are 14 + 6 bytes of records, so
    // 38 bytes or 19 words.
    const uint32_t words = uint32_t((18 + r.size()) / 2);
    Buf m;
    // The 9 is the header length in words and the 7 the largest record, the rectangle. Both must
    // follow any change to the records.
    m.u16(1).u16(9).u16(0x0300).u32(sizeWords.value_or(words)).u16(0).u32(7).u16(0);
    m.raw(r.b);
    return m.b;
}

Metafile& Metafile::record(uint16_t function, const Bytes& params) {
    const uint32_t words = uint32_t(3 + (params.size() + 1) / 2);
    Buf r;
    r.u32(words).u16(function).raw(params);
    if (params.size() % 2) r.u8(0);
    records_.insert(records_.end(), r.b.begin(), r.b.end());
    largest_ = std::max(largest_, words);
    return *this;
}

Metafile& Metafile::windowOrg(int16_t x, int16_t y) { return record(0x020B, Buf().i16(y).i16(x).b); }
Metafile& Metafile::windowExt(int16_t x, int16_t y) { return record(0x020C, Buf().i16(y).i16(x).b); }
Metafile& Metafile::viewportOrg(int16_t x, int16_t y) { return record(0x020D, Buf().i16(y).i16(x).b); }
Metafile& Metafile::viewportExt(int16_t x, int16_t y) { return record(0x020E, Buf().i16(y).i16(x).b); }
Metafile& Metafile::mapMode(uint16_t mode) { return record(0x0103, Buf().u16(mode).b); }
Metafile& Metafile::intersectClipRect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return record(0x0416, Buf().i16(bottom).i16(right).i16(top).i16(left).b);
}
Metafile& Metafile::moveTo(int16_t x, int16_t y) { return record(0x0214, Buf().i16(y).i16(x).b); }
Metafile& Metafile::lineTo(int16_t x, int16_t y) { return record(0x0213, Buf().i16(y).i16(x).b); }

namespace {
Buf points16(const std::vector<Point16>& points) {
    Buf b;
    for (const Point16& p : points) b.i16(p.x).i16(p.y);
    return b;
}
}  // namespace

Metafile& Metafile::polyline(const std::vector<Point16>& points) {
    return record(0x0325, Buf().u16(unsigned(points.size())).raw(points16(points).b).b);
}
Metafile& Metafile::polygon(const std::vector<Point16>& points) {
    return record(0x0324, Buf().u16(unsigned(points.size())).raw(points16(points).b).b);
}
Metafile& Metafile::polyPolygon(const std::vector<std::vector<Point16>>& polygons) {
    Buf b;
    b.u16(unsigned(polygons.size()));
    for (const auto& p : polygons) b.u16(unsigned(p.size()));
    for (const auto& p : polygons) b.raw(points16(p).b);
    return record(0x0538, b.b);
}
Metafile& Metafile::rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return record(0x041B, Buf().i16(bottom).i16(right).i16(top).i16(left).b);
}
Metafile& Metafile::roundRect(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t width, int16_t height) {
    return record(0x061C, Buf().i16(height).i16(width).i16(bottom).i16(right).i16(top).i16(left).b);
}
Metafile& Metafile::ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return record(0x0418, Buf().i16(bottom).i16(right).i16(top).i16(left).b);
}
Metafile& Metafile::arc(uint16_t function, int16_t left, int16_t top, int16_t right, int16_t bottom, Point16 start,
                        Point16 end) {
    return record(function,
                  Buf().i16(end.y).i16(end.x).i16(start.y).i16(start.x).i16(bottom).i16(right).i16(top).i16(left).b);
}
Metafile& Metafile::textOut(int16_t x, int16_t y, std::string_view bytes) {
    Buf b;
    b.u16(unsigned(bytes.size())).raw(bytes);
    if (bytes.size() % 2) b.u8(0);
    return record(0x0521, b.i16(y).i16(x).b);
}
Metafile& Metafile::extTextOut(int16_t x, int16_t y, uint16_t options, std::array<int16_t, 4> rect,
                               std::string_view bytes, const std::vector<int16_t>& dx) {
    Buf b;
    b.i16(y).i16(x).u16(unsigned(bytes.size())).u16(options);
    if (options & 6)
        for (int16_t v : rect) b.i16(v);
    b.raw(bytes);
    if (bytes.size() % 2) b.u8(0);
    for (int16_t d : dx) b.i16(d);
    return record(0x0A32, b.b);
}
Metafile& Metafile::pen(uint16_t style, int16_t width, uint32_t colour) {
    return record(0x02FA, Buf().u16(style).i16(width).i16(0).u32(colour).b);
}
Metafile& Metafile::brush(uint16_t style, uint32_t colour, uint16_t hatch) {
    return record(0x02FC, Buf().u16(style).u32(colour).u16(hatch).b);
}
Metafile& Metafile::font(const MetafileFont& f) {
    Buf b;
    b.i16(f.height).i16(f.width).i16(f.escapement).i16(f.escapement).i16(f.weight);
    b.u8(f.italic).u8(f.underline).u8(f.strike).u8(f.charset).u8(0).u8(0).u8(0).u8(f.pitchAndFamily);
    Bytes face(32, 0);
    std::copy_n(f.face.begin(), std::min<size_t>(f.face.size(), 31), face.begin());
    return record(0x02FB, b.raw(face).b);
}
Metafile& Metafile::select(uint16_t object) { return record(0x012D, Buf().u16(object).b); }
Metafile& Metafile::deleteObject(uint16_t object) { return record(0x01F0, Buf().u16(object).b); }
Metafile& Metafile::saveDc() { return record(0x001E, {}); }
Metafile& Metafile::restoreDc(int16_t n) { return record(0x0127, Buf().i16(n).b); }
Metafile& Metafile::textColour(uint32_t colour) { return record(0x0209, Buf().u32(colour).b); }
Metafile& Metafile::bkColour(uint32_t colour) { return record(0x0201, Buf().u32(colour).b); }
Metafile& Metafile::bkMode(uint16_t mode) { return record(0x0102, Buf().u16(mode).b); }
Metafile& Metafile::textAlign(uint16_t align) { return record(0x012E, Buf().u16(align).b); }
Metafile& Metafile::polyFillMode(uint16_t mode) { return record(0x0106, Buf().u16(mode).b); }
Metafile& Metafile::stretchDib(int16_t x, int16_t y, int16_t width, int16_t height, const Image& image, uint32_t rop) {
    const int16_t w = int16_t(image.width), h = int16_t(image.height);
    return record(0x0F43, Buf().u32(rop).u16(0).i16(h).i16(w).i16(0).i16(0).i16(height).i16(width).i16(y).i16(x)
                              .raw(dibBytes(image)).b);
}
Metafile& Metafile::dibStretchBlt(int16_t x, int16_t y, int16_t width, int16_t height, const Image& image,
                                  uint32_t rop) {
    const int16_t w = int16_t(image.width), h = int16_t(image.height);
    return record(0x0B41, Buf().u32(rop).i16(h).i16(w).i16(0).i16(0).i16(height).i16(width).i16(y).i16(x)
                              .raw(dibBytes(image)).b);
}
Metafile& Metafile::setDibToDev(int16_t x, int16_t y, const Image& image) {
    const int16_t w = int16_t(image.width), h = int16_t(image.height);
    return record(0x0D33, Buf().u16(0).u16(unsigned(h)).u16(0).i16(0).i16(0).i16(h).i16(w).i16(y).i16(x)
                              .raw(dibBytes(image)).b);
}
Metafile& Metafile::objects(uint16_t n) {
    objects_ = n;
    return *this;
}

Bytes Metafile::bytes(std::optional<uint32_t> sizeWords) const {
    const uint32_t words = uint32_t((18 + records_.size() + 6) / 2);
    Buf m;
    m.u16(1).u16(9).u16(0x0300).u32(sizeWords.value_or(words)).u16(objects_).u32(largest_).u16(0);
    m.raw(records_);
    m.u32(3).u16(0x0000);
    return m.b;
}

Bytes drawingMetafile() {
    Metafile m;
    m.windowOrg(0, 600).windowExt(1000, -600).saveDc().intersectClipRect(0, 590, 1000, 10);
    m.pen(0, 8, 0x000080).pen(2, 1, 0x808080).brush(0, 0xC0FFC0).brush(2, 0xFF0000, 3).brush(1, 0);
    MetafileFont title;
    title.face = "Times New Roman";
    title.height = -60;
    title.weight = 700;
    title.pitchAndFamily = 0x12;
    MetafileFont cyrillic;
    cyrillic.face = "Arial Cyr";
    cyrillic.charset = 204;
    cyrillic.height = 40;
    cyrillic.italic = true;
    MetafileFont symbol;
    symbol.face = "Symbol";
    symbol.charset = 2;
    symbol.escapement = 450;
    m.font(title).font(cyrillic).font(symbol);
    m.select(0).select(2).rectangle(20, 580, 480, 320).roundRect(520, 580, 980, 320, 60, 40);
    m.select(3).polyFillMode(2).polygon({{40, 300}, {240, 40}, {440, 300}}).bkMode(1);
    m.polyPolygon({{{500, 300}, {700, 300}, {700, 100}}, {{550, 250}, {650, 250}, {650, 150}}});
    m.select(1).select(4).ellipse(720, 300, 980, 40).moveTo(0, 0).lineTo(1000, 600).polyline({{0, 600}, {500, 0}, {1000, 600}});
    m.arc(0x0817, 100, 500, 300, 300, {300, 400}, {200, 500}).arc(0x0830, 600, 500, 800, 300, {800, 400}, {600, 400});
    m.arc(0x081A, 820, 560, 980, 400, {900, 560}, {980, 480});
    m.select(5).textColour(0x800000).textAlign(6 | 24).textOut(500, 450, "Caf\xE9 & <tea>");
    m.select(6).textAlign(0).bkMode(2).bkColour(0xFFFF00).extTextOut(30, 120, 2, {{30, 120, 400, 60}}, "\xCF\xF0\xE8\xE2\xE5\xF2",
                                                                  {30, 30, 30, 30, 30, 30});
    m.select(7).textOut(600, 80, "abgd");
    m.restoreDc(-1).mapMode(8).viewportOrg(0, 0);
    Image im = testImage(12, 6, 24, 7);
    m.stretchDib(760, 200, 200, -100, im).dibStretchBlt(20, 50, 100, 40, testImage(8, 4, 4, 3));
    m.setDibToDev(400, 30, testImage(6, 3, 8, 2));
    m.deleteObject(0).deleteObject(3).pen(1, 3, 0x0000FF).select(0).lineTo(0, 0);
    return m.bytes();
}

Bytes dibBytes(const Image& image) {
    const size_t colours = image.bitCount <= 8 ? image.palette.size() : 0;
    Buf b;
    b.u32(40).i32(int32_t(image.width)).i32(int32_t(image.height)).u16(1).u16(image.bitCount).u32(0).u32(0)
        .u32(3780).u32(3780).u32(uint32_t(colours)).u32(0);
    for (size_t k = 0; k < colours; ++k) {
        const uint32_t c = image.palette[k];
        b.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF).u8(0);
    }
    return b.raw(imageRows(image, 4)).b;
}

PictureFile& PictureFile::add(const BitmapPicture& b) {
    pictures_.emplace_back(b);
    return *this;
}

PictureFile& PictureFile::add(const MetafilePicture& m) {
    pictures_.emplace_back(m);
    return *this;
}

PictureFile& PictureFile::magic(uint16_t m) {
    magic_ = m;
    return *this;
}

// Overrides only the stored count. The offset table and the pictures still cover all that were
// added.
PictureFile& PictureFile::count(uint16_t n) {
    count_ = n;
    return *this;
}

// Kept until bytes() runs, so an offset may be set before its picture is added.
PictureFile& PictureFile::offset(size_t k, uint32_t at) {
    offsets_.emplace_back(k, at);
    return *this;
}

Bytes PictureFile::bytes() const {
    std::vector<Bytes> laid;
    for (const auto& p : pictures_)
        laid.push_back(std::holds_alternative<BitmapPicture>(p) ? layBitmap(std::get<BitmapPicture>(p))
                                                               : layMetafile(std::get<MetafilePicture>(p)));
    Buf f;
    f.u16(magic_).u16(count_.value_or(uint16_t(laid.size())));
    std::vector<uint32_t> at;
    // Two bytes of magic, two of count and four per picture, so with two pictures the first starts
    // at 12.
    size_t pos = 4 + 4 * laid.size();
    for (const Bytes& b : laid) {
        at.push_back(uint32_t(pos));
        pos += b.size();
    }
    // Overrides are applied after the real positions are computed, so the pictures themselves do
    // not move. An index without a picture throws.
    for (const auto& [k, v] : offsets_) at.at(k) = v;
    for (uint32_t v : at) f.u32(v);
    for (const Bytes& b : laid) f.raw(b);
    return f.b;
}

Bytes pictureFileRef(uint16_t n, uint8_t type, unsigned hotspots) {
    Buf b;
    // The length of 4 covers the two 16-bit fields at the end, not the hotspot count that type
    // 0x22 puts in between.
    b.u8(type).raw(compLong(4));
    if (type == 0x22) b.raw(compUShort(hotspots));
    return b.u16(0).u16(n).b;
}

Bytes pictureInlineRef(const Bytes& container, uint8_t type, unsigned hotspots) {
    Buf b;
    // The extra 2 is the 16-bit field in front of the container. As above, the hotspot count is
    // left out of the length.
    b.u8(type).raw(compLong(int32_t(container.size() + 2)));
    if (type == 0x22) b.raw(compUShort(hotspots));
    return b.u16(1).raw(container).b;
}

Bytes pictureWindowRef(std::string_view text) {
    Buf b;
    // Three 16-bit fields, the text and its terminator: the text OK gives 6 + 2 + 1 = 9.
    b.u8(5).raw(compLong(int32_t(6 + text.size() + 1)));
    return b.u16(0x1234).u16(0x5678).u16(0x9ABC).cstr(text).b;
}

Bytes pictureCode(uint8_t code, const Bytes& operand) { return Buf().u8(code).raw(operand).b; }

}  // namespace hw

namespace hw {

Bytes amplifyingPicture(uint32_t rows, unsigned entries) {
    const size_t need = size_t(4096) * rows, gives = need - 1000;
    LzTokens t;
    t.lit(1).lit(2).lit(3);
    for (size_t k = 0; k < (gives - 3) / 18; ++k) t.ref(3, 18);
    // Literals at the end: stored bytes that would hold more references,
    // so that no header check tells the data end early.
    for (int k = 0; k < 160; ++k) t.lit(uint8_t(k));
    BitmapPicture big;
    big.image = testImage(1, 1, 8);
    big.width = 4096;
    big.height = rows;
    big.rows = Bytes();
    big.packed = t.bytes();
    PictureFile mrb;
    mrb.add(big);
    BitmapPicture tiny;
    tiny.image = testImage(1, 1, 1);
    for (unsigned k = 1; k < entries; ++k) mrb.add(tiny);
    for (unsigned k = 1; k < entries; ++k) mrb.offset(k, 4 + 4 * entries);  // the first picture, again
    return mrb.bytes();
}

Bytes amplifyingHelpFile(unsigned codes, uint32_t rows, unsigned entries) {
    TopicFile topic;
    topic.topic(1, "Amplified");
    for (unsigned k = 0; k < codes; ++k)
        topic.text(Para(), Text().text("Picture " + std::to_string(k) + " ")
                               .code(pictureCode(0x86, pictureFileRef(uint16_t(k)))).parEnd());
    HelpFile f;
    f.system(21, 4).topic(topic).addFile("|bm0", amplifyingPicture(rows, entries));
    // Every other name at the first one's FILEHEADER, once the entries are
    // in the directory (which may move the files).
    uint32_t at = f.build().offset.at("|bm0");
    for (int pass = 0; pass < 4; ++pass) {
        HelpFile g = f;
        for (unsigned k = 1; k < codes; ++k) g.entry("|bm" + std::to_string(k), int32_t(at));
        const Layout l = g.build();
        if (l.offset.at("|bm0") == at) return l.bytes;
        at = l.offset.at("|bm0");
    }
    throw std::logic_error("amplifyingHelpFile: the directory does not settle");
}

}  // namespace hw
