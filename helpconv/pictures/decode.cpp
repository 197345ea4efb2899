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

// One picture of the container. With an owner, the container's bytes are
// let go once a bitmap's rows are unpacked (the PNG is made from the rows
// alone), and released says so: nothing more may be read from them.
Refusal DecodeOne(std::span<const uint8_t> container, const PictureHeader& h, Picture& out,
                  std::vector<uint8_t>* owner, bool& released) {
    if (h.refusal != Refusal::None) return h.refusal;
    if (h.PictureType == kMetafile) return DecodeMetafile(container, h, out);
    Bitmap b;
    if (const Refusal r = DecodeBitmap(container, h, b); r != Refusal::None) return r;
    if (owner) {
        std::vector<uint8_t>().swap(*owner);
        released = true;
    }
    return EncodePng(b, out);
}

// The headers of the container's pictures, in its order.
Refusal ReadHeaders(std::span<const uint8_t> container, std::vector<PictureHeader>& headers) {
    std::vector<uint32_t> offsets;
    if (const Refusal r = ReadContainer(container, offsets); r != Refusal::None) return r;
    headers.reserve(offsets.size());
    for (uint32_t at : offsets) headers.push_back(ReadPictureHeader(container, at));
    return Refusal::None;
}

// The bytes a picture's data unpack to at most, and its LZ77 stage before
// a run-length one; false for a header refused before anything is unpacked.
bool Unpacked(const PictureHeader& h, uint64_t& data, uint64_t& stage) {
    if (h.refusal != Refusal::None) return false;
    if (h.PictureType == kMetafile) {
        data = h.metafile.DecompressedSize;
    } else {
        const BitmapHeader& b = h.bitmap;
        const uint64_t stride = (uint64_t(b.Width) * b.BitCount + 31) / 32 * 4;
        if (stride == 0 || b.Height > kMaxPictureBytes / stride) return false;
        data = stride * b.Height;
    }
    if (data > kMaxPictureBytes) return false;
    stage = h.Packing == kLz77RunLength ? std::min<uint64_t>(kMaxPackedBytes, 2 * data + 4) : 0;
    return true;
}

Decoded Decode(std::span<const uint8_t> container, std::vector<uint8_t>* owner) {
    Decoded d;
    std::vector<PictureHeader> headers;
    if ((d.refusal = ReadHeaders(container, headers)) != Refusal::None) return d;
    const std::vector<size_t> order = ScreenOrder(headers);
    Refusal first = Refusal::None;
    bool released = false;
    for (size_t k = 0; k < std::min(order.size(), kMostTries) && !released; ++k) {
        d.picture = Picture();
        const Refusal r = DecodeOne(container, headers[order[k]], d.picture, owner, released);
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
    case Refusal::Budget: return "picture data budget spent";
    }
    return "unknown fault";
}

Decoded DecodeContainer(std::span<const uint8_t> container) { return Decode(container, nullptr); }

Decoded DecodeContainer(std::vector<uint8_t>&& container) {
    std::vector<uint8_t> owned = std::move(container);
    return Decode(owned, &owned);
}

// The unpacked data with, after them, the LZ77 stage of LZ77 then
// run-length or the PNG (made with room for the rows; a metafile's copy
// with its placeable header, likewise). Sizes beyond the cap are refused
// before anything is allocated.
size_t DecodeCost(std::span<const uint8_t> container) {
    std::vector<uint32_t> offsets;
    if (ReadContainer(container, offsets) != Refusal::None) return 0;
    uint64_t most = 0;
    for (uint32_t at : offsets) {
        uint64_t data = 0, stage = 0;
        if (Unpacked(ReadPictureHeader(container, at), data, stage))
            most = std::max(most, data + std::max(stage, data + data / 128 + 8192));
    }
    return size_t(most + offsets.size() * (sizeof(PictureHeader) + sizeof(uint32_t)));
}

// The map after a picture's data: a byte 1, the count, the size of the
// macro data, a record of 15 bytes for each region (code and two bytes,
// x, y, width, height, hash), the macro data, then a name and a target,
// both ending in a zero byte, for each region.
std::vector<Region> Regions(std::span<const uint8_t> container) {
    std::vector<Region> regions;
    std::vector<PictureHeader> headers;
    if (ReadHeaders(container, headers) != Refusal::None) return regions;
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

// The limits DecodeBitmap and DecodeMetafile give Unpack (a byte over the
// rows or the size), and the LZ77 stage before a run-length one.
uint64_t UnpackWork(std::span<const uint8_t> container) {
    std::vector<PictureHeader> headers;
    if (ReadHeaders(container, headers) != Refusal::None) return 0;
    const std::vector<size_t> order = ScreenOrder(headers);
    uint64_t work = 0;
    for (size_t k = 0; k < std::min(order.size(), kMostTries); ++k) {
        uint64_t data = 0, stage = 0;
        if (Unpacked(headers[order[k]], data, stage)) work += data + 1 + stage;
    }
    return work;
}

}  // namespace pictures
