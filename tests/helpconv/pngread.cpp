// libpng's reader over a byte vector.
#include "pngread.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace pngread {

namespace {

// One object serves libpng as both its error pointer and its read pointer, so both callbacks cast
// back to this type.
struct Source {
    const std::vector<uint8_t>* bytes = nullptr;
    size_t pos = 0;
    std::string error;
};

// An error handler must not return to libpng. The message is copied first, then the jump lands at
// the setjmp in Run.
void OnError(png_structp png, png_const_charp msg) {
    static_cast<Source*>(png_get_error_ptr(png))->error = msg;
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // pos never exceeds the size, so the subtraction cannot wrap; png_error does not return, so
    // the copy below is skipped.
    if (n > s->bytes->size() - s->pos) png_error(png, "read past the end of the file");
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
}

// The caller owns rows and pointers because a longjmp out of libpng would skip the destructors of
// vectors created here after the setjmp.
bool Run(Source& src, Image& im, std::vector<uint8_t>& rows, std::vector<png_bytep>& pointers) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadBytes);
    png_read_info(png, info);
    im.width = png_get_image_width(png, info);
    im.height = png_get_image_height(png, info);
    im.colorType = png_get_color_type(png, info);
    im.bitDepth = png_get_bit_depth(png, info);
    png_uint_32 xr = 0, yr = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xr, &yr, &unit) && unit == PNG_RESOLUTION_METER) {
        im.xPerMetre = xr;
        im.yPerMetre = yr;
    }
    // Everything to 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Fills in opaque alpha where the image has none, so every pixel takes the four bytes that the
    // stride check and Decode count on.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Must follow the transformations: only then does png_get_rowbytes give the size of the
    // converted rows.
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    if (stride != size_t(im.width) * 4) png_error(png, "unexpected row size");
    rows.resize(stride * im.height);
    pointers.resize(im.height);
    for (uint32_t y = 0; y < im.height; ++y) pointers[y] = rows.data() + y * stride;
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Image Decode(const std::vector<uint8_t>& png) {
    Image im;
    Source src;
    src.bytes = &png;
    std::vector<uint8_t> rows;
    std::vector<png_bytep> pointers;
    if (!Run(src, im, rows, pointers)) {
        // A late error can leave the size and colour type filled in, but rgb and alpha stay empty
        // and ok stays false.
        im.error = src.error;
        return im;
    }
    for (size_t i = 0; i + 3 < rows.size(); i += 4) {
        im.rgb.push_back(uint32_t(rows[i]) << 16 | uint32_t(rows[i + 1]) << 8 | rows[i + 2]);
        im.alpha.push_back(rows[i + 3]);
    }
    im.ok = true;
    return im;
}

}  // namespace pngread
