// What the picture tests share: a container's one picture decoded to its
// DIB, the DIB a writer's image should give, and a PNG compared pixel by
// pixel with the image.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pictures/bitmap.h"
#include "pictures/shg.h"
#include "picturewriter.h"
#include "pngread.h"

namespace picfx {

using hw::Bytes;

// A container of one picture.
template <class P>
Bytes Container(const P& picture) {
    hw::PictureFile f;
    f.add(picture);
    return f.bytes();
}

// The bitmap of a container's first picture (a refusal leaves it empty).
inline pictures::Refusal FirstBitmap(const Bytes& container, pictures::Bitmap& out) {
    std::vector<uint32_t> offsets;
    if (const auto r = pictures::ReadContainer(container, offsets); r != pictures::Refusal::None) return r;
    const pictures::PictureHeader h = pictures::ReadPictureHeader(container, offsets[0]);
    if (h.refusal != pictures::Refusal::None) return h.refusal;
    return pictures::DecodeBitmap(container, h, out);
}

// The DIB of an image: BITMAPINFOHEADER, `colours` palette entries and its
// rows 4-byte aligned.
inline Bytes ExpectedDib(const hw::Image& im, uint32_t colours, uint32_t dpi = 96, uint32_t important = 0) {
    const Bytes rows = hw::imageRows(im, 4);
    const uint32_t perMetre = uint32_t(dpi / 0.0254 + 0.5);
    hw::Buf b;
    b.u32(40).u32(im.width).u32(im.height).u16(1).u16(im.bitCount).u32(0).u32(uint32_t(rows.size()));
    b.u32(perMetre).u32(perMetre).u32(colours).u32(important);
    for (uint32_t i = 0; i < colours; ++i) {
        const uint32_t c = i < im.palette.size() ? im.palette[i] : 0;
        b.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    }
    return b.raw(rows).b;
}

// Checks that png shows exactly the image's colours at its size.
inline void ExpectShows(const std::vector<uint8_t>& png, const hw::Image& im, const std::string& what) {
    const pngread::Image got = pngread::Decode(png);
    ASSERT_TRUE(got.ok) << what << ": " << got.error;
    ASSERT_EQ(got.width, im.width) << what;
    ASSERT_EQ(got.height, im.height) << what;
    size_t wrong = 0;
    for (uint32_t y = 0; y < im.height; ++y)
        for (uint32_t x = 0; x < im.width; ++x)
            if (got.rgb[size_t(y) * im.width + x] != im.rgb(x, y) && wrong++ < 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex
                              << got.rgb[size_t(y) * im.width + x] << ", not " << im.rgb(x, y);
    EXPECT_EQ(wrong, 0u) << what;
}

}  // namespace picfx
