// Container and picture headers: the one place of their layouts.
#include "shg.h"

#include <algorithm>
#include <cstdlib>

#include "container/bytes.h"

namespace pictures {

// The offsets are handed on as read. ReadPictureHeader checks each against the container's size.
// On a refusal `offsets` keeps what the caller had in it.
Refusal ReadContainer(std::span<const uint8_t> container, std::vector<uint32_t>& offsets) {
    hlp::ByteCursor c(container.data(), container.size());
    c.u16();  // magic: 0x506C or 0x706C
    const uint16_t n = c.u16();
    if (c.overrun()) return Refusal::Cut;
    if (n == 0) return Refusal::NoPicture;
    // Checked before the reserve and the loop, so that a false count neither allocates nor reads
    // past the end: with 11 bytes left, 11 / 4 = 2, and a count of 3 is refused.
    if (c.left() / 4 < n) return Refusal::Cut;
    offsets.clear();
    offsets.reserve(n);
    for (uint16_t k = 0; k < n; ++k) offsets.push_back(c.u32());
    return Refusal::None;
}

PictureHeader ReadPictureHeader(std::span<const uint8_t> container, uint32_t at) {
    PictureHeader h;
    if (at >= container.size()) {
        h.refusal = Refusal::Offset;
        return h;
    }
    h.at = at;
    // The cursor starts at the picture, so its positions count from there and not from the
    // container's start.
    hlp::ByteCursor c(container.data() + at, container.size() - at);
    h.PictureType = c.u8();
    h.Packing = c.u8();
    if (h.PictureType == kDDB || h.PictureType == kDIB) {
        BitmapHeader& b = h.bitmap;
        b.Xdpi = hlp::cu32(c);
        b.Ydpi = hlp::cu32(c);
        b.Planes = hlp::cu16(c);
        b.BitCount = hlp::cu16(c);
        b.Width = hlp::cu32(c);
        b.Height = hlp::cu32(c);
        b.ColorsUsed = hlp::cu32(c);
        b.ColorsImportant = hlp::cu32(c);
        b.CompressedSize = hlp::cu32(c);
        b.HotspotSize = hlp::cu32(c);
        b.CompressedOffset = c.u32();
        b.HotspotOffset = c.u32();
        // The palette follows the last header field. Adding `at` turns the cursor's position into
        // a container offset: a picture at 100 whose header takes 40 bytes has its palette at 140.
        b.PaletteAt = uint32_t(at + c.pos());
    } else if (h.PictureType == kMetafile) {
        MetafileHeader& m = h.metafile;
        m.MappingMode = hlp::cu16(c);
        m.Width = c.u16();
        m.Height = c.u16();
        m.DecompressedSize = hlp::cu32(c);
        m.CompressedSize = hlp::cu32(c);
        m.HotspotSize = hlp::cu32(c);
        m.CompressedOffset = c.u32();
        m.HotspotOffset = c.u32();
    } else {
        // With no type or packing byte left to read the data is cut; only a type that was really
        // read is refused as unknown.
        h.refusal = c.overrun() ? Refusal::Cut : Refusal::Type;
        return h;
    }
    if (c.overrun()) h.refusal = Refusal::Cut;
    else if (h.Packing > kLz77RunLength) h.refusal = Refusal::Type;
    return h;
}

// Both values are kept or neither: 300 by 0 gives 96 by 96, not 300 by 96. The results are
// therefore never zero.
void ScreenResolution(const BitmapHeader& h, uint32_t& xDpi, uint32_t& yDpi) {
    const auto plausible = [](uint32_t dpi) { return dpi >= 24 && dpi <= 1200; };
    if (plausible(h.Xdpi) && plausible(h.Ydpi)) {
        xDpi = h.Xdpi;
        yDpi = h.Ydpi;
    } else {
        xDpi = yDpi = 96;
    }
}

std::vector<size_t> ScreenOrder(const std::vector<PictureHeader>& headers) {
    struct Rank {
        bool readable;
        uint32_t distance;  // from 96 by 96 dpi
        uint32_t depth;
        size_t index;
    };
    std::vector<Rank> ranks;
    for (size_t i = 0; i < headers.size(); ++i) {
        const PictureHeader& h = headers[i];
        Rank r{h.refusal == Refusal::None, 0, 0, i};
        if (r.readable && h.PictureType != kMetafile) {
            uint32_t x, y;
            ScreenResolution(h.bitmap, x, y);
            // Both values are at most 1200 here, so the casts to int are exact. 120 by 120 and 72
            // by 72 both give 48, and depth then decides.
            r.distance = uint32_t(std::abs(int(x) - 96) + std::abs(int(y) - 96));
            r.depth = uint32_t(h.bitmap.Planes) * h.bitmap.BitCount;
        }
        ranks.push_back(r);
    }
    // Stable, so that full ties, unreadable headers among them, keep the container's order. A
    // metafile has distance 0 and depth 0: it follows a 96 dpi bitmap with colours but precedes a
    // 120 dpi one.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
        if (a.readable != b.readable) return a.readable;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.depth > b.depth;
    });
    std::vector<size_t> order;
    for (const Rank& r : ranks) order.push_back(r.index);
    return order;
}

}  // namespace pictures
