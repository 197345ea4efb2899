// Bitmap headers checked against their bytes, pixel data unpacked, and the
// DIB form written.
#include "bitmap.h"

#include <algorithm>
#include <cstring>

#include "unpack.h"

namespace pictures {

namespace {

// The 16 standard colours in the order of 4-bit Windows bitmaps, as RGBQUADs.
constexpr uint8_t kStandard16[16][4] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};

bool DibDepth(uint16_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }
// An 8-bit device bitmap's colours belong to a device palette the file
// does not hold.
bool DdbDepth(uint16_t planes, uint16_t bits) { return planes == 1 && (bits == 1 || bits == 4 || bits == 24); }

// The palette of a DIB: ColorsUsed entries (all the depth allows when 0)
// between the header and the pixel data.
Refusal ReadPalette(std::span<const uint8_t> container, const PictureHeader& h, uint64_t dataAt, Bitmap& out) {
    const BitmapHeader& b = h.bitmap;
    uint64_t n = b.ColorsUsed;
    if (n == 0 && b.BitCount <= 8) n = uint64_t(1) << b.BitCount;
    if (n > (b.BitCount <= 8 ? uint64_t(1) << b.BitCount : 256)) return Refusal::Palette;
    const uint64_t end = uint64_t(b.PaletteAt) + 4 * n;
    if (end > container.size() || end > dataAt) return Refusal::Palette;
    out.palette.assign(container.begin() + b.PaletteAt, container.begin() + ptrdiff_t(end));
    return Refusal::None;
}

void StandardPalette(uint16_t bits, Bitmap& out) {
    if (bits == 1) {
        out.palette = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    } else if (bits == 4) {
        out.palette.assign(&kStandard16[0][0], &kStandard16[0][0] + sizeof kStandard16);
    } else {
        out.palette.clear();
    }
}

// Rows of `from` bytes widened in place to rows of `to` bytes (zero
// padding), last row first so that no row is overwritten before it moves.
void Realign(std::vector<uint8_t>& rows, size_t from, size_t to, size_t height) {
    rows.resize(to * height);
    for (size_t y = height; y-- > 0;) {
        std::memmove(rows.data() + y * to, rows.data() + y * from, from);
        std::fill_n(rows.data() + y * to + from, to - from, uint8_t(0));
    }
}

}  // namespace

Refusal DecodeBitmap(std::span<const uint8_t> container, const PictureHeader& h, Bitmap& out) {
    const BitmapHeader& b = h.bitmap;
    const bool ddb = h.PictureType == kDDB;
    if (ddb ? !DdbDepth(b.Planes, b.BitCount) : !DibDepth(b.BitCount)) return Refusal::Depth;
    if (b.Width == 0 || b.Height == 0) return Refusal::Size;
    const uint64_t rowBits = uint64_t(b.Width) * b.BitCount;
    const uint64_t stride4 = (rowBits + 31) / 32 * 4;
    const uint64_t stride2 = (rowBits + 15) / 16 * 2;
    const uint64_t need4 = stride4 * b.Height;
    const uint64_t need2 = stride2 * b.Height;
    if (need4 > kMaxPictureBytes) return Refusal::Size;

    const uint64_t dataAt = uint64_t(h.at) + b.CompressedOffset;
    if (dataAt > container.size() || b.CompressedSize > container.size() - dataAt) return Refusal::Offset;
    const std::span<const uint8_t> packed = container.subspan(size_t(dataAt), b.CompressedSize);
    // The fewest bytes the rows can take must be within what the data can give.
    if ((ddb ? need2 : need4) > UnpackBound(h.Packing, packed.size())) return Refusal::Size;

    out = Bitmap();
    out.width = b.Width;
    out.height = b.Height;
    out.bitCount = b.BitCount;
    ScreenResolution(b, out.xDpi, out.yDpi);
    if (ddb) {
        StandardPalette(b.BitCount, out);
    } else {
        out.colorsImportant = b.ColorsImportant;
        if (const Refusal r = ReadPalette(container, h, dataAt, out); r != Refusal::None) return r;
        out.transparent = b.ColorsImportant == 1 && b.BitCount <= 8 && !out.palette.empty();
    }

    // Data that give more than the rows need are used up to what they need.
    // A DDB whose rows differ by alignment is unpacked a byte further, to
    // tell data of exactly the 4-aligned rows from longer 2-aligned ones.
    const bool twoWays = ddb && need2 != need4;
    const uint64_t most = twoWays ? need4 + 1 : need4;
    out.bits.reserve(size_t(most));  // one buffer, whichever alignment the rows take
    if (const Refusal r = Unpack(h.Packing, packed, size_t(most), out.bits); r != Refusal::None) return r;
    const uint64_t got = out.bits.size();
    if (got == need4) return Refusal::None;
    if (got < (ddb ? need2 : need4)) return Refusal::EndsEarly;
    if (twoWays) Realign(out.bits, size_t(stride2), size_t(stride4), b.Height);
    return Refusal::None;
}

std::vector<uint8_t> DibBytes(const Bitmap& b) {
    std::vector<uint8_t> out;
    out.reserve(40 + b.palette.size() + b.bits.size());
    const auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const auto perMetre = [](uint32_t dpi) { return uint32_t((uint64_t(dpi) * 10000 + 127) / 254); };
    put(40, 4);                      // biSize
    put(b.width, 4);                 // biWidth
    put(b.height, 4);                // biHeight: positive, rows bottom-up
    put(1, 2);                       // biPlanes
    put(b.bitCount, 2);              // biBitCount
    put(0, 4);                       // biCompression: BI_RGB
    put(uint32_t(b.bits.size()), 4); // biSizeImage
    put(perMetre(b.xDpi), 4);        // biXPelsPerMeter
    put(perMetre(b.yDpi), 4);        // biYPelsPerMeter
    put(uint32_t(b.colours()), 4);   // biClrUsed
    put(b.colorsImportant, 4);       // biClrImportant
    out.insert(out.end(), b.palette.begin(), b.palette.end());
    out.insert(out.end(), b.bits.begin(), b.bits.end());
    return out;
}

}  // namespace pictures
