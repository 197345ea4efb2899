// Bitmaps of a container (device-dependent type 5, device-independent type
// 6) unpacked into the rows of a device-independent bitmap, and their PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures.h"
#include "shg.h"

namespace pictures {

// A bitmap as a DIB holds it: rows bottom-up, each a multiple of 4 bytes,
// pixels as palette indices (1, 4 and 8 bits) or blue, green, red (24).
struct Bitmap {
    uint32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    uint32_t xDpi = 96, yDpi = 96;  // ScreenResolution of the header
    uint32_t colorsImportant = 0;
    std::vector<uint8_t> palette;   // RGBQUADs: blue, green, red, 0
    bool transparent = false;       // the last palette entry is the background
    std::vector<uint8_t> bits;
    size_t stride() const { return (size_t(width) * bitCount + 31) / 32 * 4; }
    size_t colours() const { return palette.size() / 4; }
};

// Unpacks the bitmap whose header is h. A device-dependent bitmap's rows
// are taken bottom-up like a DIB's, 2-byte aligned or 4-byte aligned as
// the unpacked length shows, with black and white for 1 bit and the 16
// standard colours for 4 bits. Data that unpack to more than the rows need
// are used up to what they need; data that give less are refused.
Refusal DecodeBitmap(std::span<const uint8_t> container, const PictureHeader& h, Bitmap& out);

// BITMAPINFOHEADER (40 bytes), palette and rows: the DIB of the bitmap.
std::vector<uint8_t> DibBytes(const Bitmap& b);

// PNG of the bitmap at its pixel size, with its resolution: palette images
// for 1, 4 and 8 bits (the last entry transparent where the bitmap says
// so), RGB for 24. Fills format, bytes and the sizes of out.
Refusal EncodePng(const Bitmap& b, Picture& out);

}  // namespace pictures
