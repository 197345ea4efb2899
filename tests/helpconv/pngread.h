// PNG files read back with libpng's own reader, so that the tests judge
// the converter's PNG by a decoder that is not the converter's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngread {

struct Image {
    bool ok = false;
    std::string error;              // libpng's message when not ok
    uint32_t width = 0, height = 0;
    int colorType = -1, bitDepth = 0;
    uint32_t xPerMetre = 0, yPerMetre = 0;  // pHYs, 0 without it
    std::vector<uint32_t> rgb;      // 0xRRGGBB per pixel, rows top first
    std::vector<uint8_t> alpha;     // per pixel
};

// Decodes a whole PNG file held in memory; every pixel expanded to 8-bit
// red, green, blue and alpha.
Image Decode(const std::vector<uint8_t>& png);

}  // namespace pngread
