// The DIB of a metafile record, read field by field.
#include "pictures/dib.h"

#include <algorithm>

#include "container/bytes.h"

namespace pictures {

namespace {

constexpr uint32_t kMostSide = 8192;
// The side limit alone would let through 8192 x 8192 at 32 bits, 256 MiB of rows.
constexpr size_t kMostRows = size_t(16) << 20;

}  // namespace

// Refusals up to the colour table check leave out untouched; EndsEarly comes later and leaves it
// with sizes and palette but no rows.
Refusal ReadDib(std::span<const uint8_t> dib, Bitmap& out) {
    hlp::ByteCursor c(dib.data(), dib.size());
    const uint32_t headerSize = c.u32();
    // Held in 64 bits so that negating the lowest 32-bit height cannot overflow.
    int64_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = 0, used = 0, important = 0, xPerMetre = 0, yPerMetre = 0;
    size_t entry = 4;  // RGBQUAD; the core header's table holds RGBTRIPLEs
    if (headerSize == 12) {
        width = c.u16();
        height = c.i16();
        planes = c.u16();
        bits = c.u16();
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= dib.size()) {
        width = c.i32();
        height = c.i32();
        planes = c.u16();
        bits = c.u16();
        compression = c.u32();
        c.u32();  // image size: the rows are counted from the dimensions
        xPerMetre = c.u32();
        yPerMetre = c.u32();
        used = c.u32();
        important = c.u32();
        // Longer headers begin with the same 40 bytes; a 124-byte one has 84 more to pass before
        // the colour table.
        c.skip(headerSize - 40);
    } else {
        return Refusal::Cut;
    }
    // Checked once for all the reads above, before a field is relied on.
    if (c.overrun()) return Refusal::Cut;
    const bool topDown = height < 0;
    height = height < 0 ? -height : height;
    if (planes != 1 || compression != 0) return Refusal::Type;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Refusal::Depth;
    if (width <= 0 || height <= 0 || width > kMostSide || height > kMostSide) return Refusal::Size;
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    if (stride * size_t(height) > kMostRows) return Refusal::Size;

    size_t colours = 0;
    if (bits <= 8) {
        // A count of 0 means the full table: 16 entries at 4 bits.
        colours = used ? used : size_t(1) << bits;
        if (colours > (size_t(1) << bits)) return Refusal::Palette;
    }
    if (colours * entry > c.left()) return Refusal::Palette;
    out = Bitmap();
    out.width = uint32_t(width);
    out.height = uint32_t(height);
    // Depths of 16 and 32 bits are widened or narrowed to 24, so the output stride can differ from
    // the input's.
    out.bitCount = bits <= 8 ? bits : 24;
    out.colorsImportant = important;
    // Pixels per metre to dots per inch: 3780 gives (960120 + 5000) / 10000 = 96. Zero means not
    // stated and also gives 96.
    const auto dpi = [](uint32_t perMetre) { return perMetre ? std::clamp<uint32_t>((perMetre * 254 + 5000) / 10000, 1, 9600) : 96; };
    out.xDpi = dpi(xPerMetre);
    out.yDpi = dpi(yPerMetre);
    for (size_t k = 0; k < colours; ++k) {
        const uint8_t b = c.u8(), g = c.u8(), r = c.u8();
        if (entry == 4) c.u8();
        // Three-byte entries gain the fourth byte here, as Bitmap's palette counts four to a
        // colour.
        out.palette.insert(out.palette.end(), {b, g, r, 0});
    }
    // The rows are read below through a plain pointer without the cursor's checks, so their full
    // length must be present first.
    if (stride * size_t(height) > c.left()) return Refusal::EndsEarly;
    const uint8_t* rows = dib.data() + c.pos();
    const size_t outStride = out.stride();
    // Zero filled, so row padding is defined where pixels are converted one by one.
    out.bits.assign(outStride * size_t(height), 0);
    for (size_t y = 0; y < size_t(height); ++y) {
        // Output rows run bottom-up: for a top-down bitmap of height 3, output row 0 comes from
        // source row 2.
        const uint8_t* from = rows + stride * (topDown ? size_t(height) - 1 - y : y);
        uint8_t* to = out.bits.data() + outStride * y;
        if (bits <= 8 || bits == 24) {
            // The depth is unchanged here, so both strides agree and the row moves whole, padding
            // included.
            std::copy(from, from + std::min(stride, outStride), to);
            continue;
        }
        for (size_t x = 0; x < size_t(width); ++x) {  // 16 bits as 5-5-5, 32 as blue, green, red, unused
            if (bits == 32) {
                std::copy(from + 4 * x, from + 4 * x + 3, to + 3 * x);
            } else {
                const uint16_t v = uint16_t(from[2 * x] | from[2 * x + 1] << 8);
                // Repeats the top three bits in the low ones so that the range is filled: 31
                // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                const auto five = [](unsigned f) { return uint8_t((f << 3) | (f >> 2)); };
                to[3 * x] = five(v & 31);
                to[3 * x + 1] = five((v >> 5) & 31);
                to[3 * x + 2] = five((v >> 10) & 31);
            }
        }
    }
    return Refusal::None;
}

}  // namespace pictures
