// A container decoded: its pictures' headers, the one for the screen, and
// that picture's PNG or WMF.
#include <algorithm>

#include "bitmap.h"
#include "container/bytes.h"
#include "metafile.h"
#include "pictures.h"
#include "shg.h"

namespace pictures {

namespace {

// Pictures tried, best first, before the container is given up: an MRB
// holds one picture for each of a few displays.
constexpr size_t kMostTries = 8;

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325u;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
    return h;
}

Refusal DecodeOne(std::span<const uint8_t> container, const PictureHeader& h, Picture& out) {
    if (h.refusal != Refusal::None) return h.refusal;
    if (h.PictureType == kMetafile) return DecodeMetafile(container, h, out);
    Bitmap b;
    if (const Refusal r = DecodeBitmap(container, h, b); r != Refusal::None) return r;
    return EncodePng(b, out);
}

}  // namespace

const char* RefusalText(Refusal r) {
    switch (r) {
    case Refusal::None: return "no fault";
    case Refusal::Missing: return "no such picture";
    case Refusal::Cut: return "header cut short";
    case Refusal::NoPicture: return "no picture in its container";
    case Refusal::Offset: return "offset outside the picture file";
    case Refusal::Type: return "unknown picture type or packing";
    case Refusal::Depth: return "colour depth not supported";
    case Refusal::Size: return "picture too large for its data";
    case Refusal::Palette: return "palette longer than its table";
    case Refusal::EndsEarly: return "picture data end early";
    case Refusal::RunsLong: return "picture data run long";
    case Refusal::Metafile: return "metafile damaged";
    case Refusal::Encode: return "out of memory";
    }
    return "unknown fault";
}

Decoded DecodeContainer(std::span<const uint8_t> container) {
    Decoded d;
    std::vector<uint32_t> offsets;
    if ((d.refusal = ReadContainer(container, offsets)) != Refusal::None) return d;
    std::vector<PictureHeader> headers;
    headers.reserve(offsets.size());
    for (uint32_t at : offsets) headers.push_back(ReadPictureHeader(container, at));
    const std::vector<size_t> order = ScreenOrder(headers);
    Refusal first = Refusal::None;
    for (size_t k = 0; k < std::min(order.size(), kMostTries); ++k) {
        d.picture = Picture();
        const Refusal r = DecodeOne(container, headers[order[k]], d.picture);
        if (r == Refusal::None) {
            // The encoder made room for the rows unpacked; most pictures
            // pack far smaller. (The rows are gone by now.)
            std::vector<uint8_t>& bytes = d.picture.bytes;
            if (bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
            d.picture.hash = Fnv1a(bytes);
            d.refusal = Refusal::None;
            return d;
        }
        if (first == Refusal::None) first = r;
    }
    d.picture = Picture();
    d.refusal = first;
    return d;
}

// The rows of the bitmap, or the metafile's data: unpacked, then widened
// or prefixed while the first copy still stands, and room for the PNG; the
// run-length stage of LZ77 then run-length takes up to twice as much
// again. Sizes beyond the cap are refused before anything is allocated.
size_t DecodeCost(std::span<const uint8_t> container) {
    std::vector<uint32_t> offsets;
    if (ReadContainer(container, offsets) != Refusal::None) return 0;
    uint64_t most = 0;
    for (uint32_t at : offsets) {
        const PictureHeader h = ReadPictureHeader(container, at);
        if (h.refusal != Refusal::None) continue;
        uint64_t data = 0;
        if (h.PictureType == kMetafile) {
            data = h.metafile.DecompressedSize;
        } else {
            const BitmapHeader& b = h.bitmap;
            const uint64_t stride = (uint64_t(b.Width) * b.BitCount + 31) / 32 * 4;
            if (stride == 0 || b.Height > kMaxPictureBytes / stride) continue;
            data = stride * b.Height;
        }
        if (data > kMaxPictureBytes) continue;
        const uint64_t stage = h.Packing == kLz77RunLength ? 2 * data + 2 : 0;
        most = std::max(most, 3 * data + stage + 8192);
    }
    return size_t(most + offsets.size() * (sizeof(PictureHeader) + sizeof(uint32_t)));
}

// The map after a picture's data: a byte 1, the count, the size of the
// macro data, a record of 15 bytes for each region (code and two bytes,
// x, y, width, height, hash), the macro data, then a name and a target,
// both ending in a zero byte, for each region.
std::vector<Region> Regions(std::span<const uint8_t> container) {
    std::vector<Region> regions;
    std::vector<uint32_t> offsets;
    if (ReadContainer(container, offsets) != Refusal::None) return regions;
    std::vector<PictureHeader> headers;
    for (uint32_t at : offsets) headers.push_back(ReadPictureHeader(container, at));
    const std::vector<size_t> order = ScreenOrder(headers);
    if (order.empty() || headers[order[0]].refusal != Refusal::None) return regions;
    const PictureHeader& h = headers[order[0]];
    const uint64_t from = uint64_t(h.at) + (h.PictureType == kMetafile ? h.metafile.HotspotOffset : h.bitmap.HotspotOffset);
    const uint64_t size = h.PictureType == kMetafile ? h.metafile.HotspotSize : h.bitmap.HotspotSize;
    if (size < 7 || from > container.size() || size > container.size() - from) return regions;
    hlp::ByteCursor c(container.data() + from, size_t(size));
    if (c.u8() != 1) return regions;
    const size_t count = std::min<size_t>(c.u16(), (size - 7) / 15);
    const uint32_t macroSize = c.u32();
    for (size_t k = 0; k < count; ++k) {
        Region r;
        r.code = c.u8();
        c.skip(2);
        r.x = c.u16();
        r.y = c.u16();
        r.width = c.u16();
        r.height = c.u16();
        r.hash = c.u32();
        regions.push_back(r);
    }
    if (macroSize > c.left()) return regions;
    c.skip(macroSize);
    // The strings: the target is the second of each pair.
    for (Region& r : regions) {
        for (int s = 0; s < 2; ++s) {
            std::string text;
            for (uint8_t b; c.left() > 0 && (b = c.u8()) != 0;) text += char(b);
            if (s == 1) r.target = std::move(text);
        }
    }
    return regions;
}

}  // namespace pictures
