// PNG output through libpng: rows handed over top-down as they lie in the
// DIB, with no copy but where padding bits must be cleared.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>

#include "bitmap.h"

namespace pictures {

namespace {

// Fast deflate, matching runs only: pictures of a help file are mostly flat
// areas, and the document is written while the user waits.
constexpr int kCompressionLevel = 1;
constexpr int kCompressionStrategy = Z_RLE;

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// libpng's output: appended to the caller's vector. A failed allocation
// ends the encoding through libpng's error path, outside the handler.
void Append(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        out->insert(out->end(), data, data + n);
    } catch (...) {
        failed = true;
    }
    if (failed) png_error(png, "out of memory");
}
void Flush(png_structp) {}

uint32_t PerMetre(uint32_t dpi) { return uint32_t((uint64_t(dpi) * 10000 + 127) / 254); }

// The encoding proper. Everything it allocates in C++ is allocated before
// setjmp, so a jump back from libpng's error path skips no destructor.
bool Write(const Bitmap& b, std::vector<uint8_t>& out, std::vector<uint8_t>& row, std::vector<png_color>& plte,
           std::vector<png_byte>& trns) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_compression_level(png, kCompressionLevel);
    png_set_compression_strategy(png, kCompressionStrategy);
    const bool indexed = b.bitCount <= 8;
    png_set_IHDR(png, info, b.width, b.height, indexed ? b.bitCount : 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Filters do little for palette indices; for colours the cheap one.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, indexed ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    if (indexed) {
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
        if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    }
    png_set_pHYs(png, info, PerMetre(b.xDpi), PerMetre(b.yDpi), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (!indexed) png_set_bgr(png);

    const size_t stride = b.stride();
    const size_t used = (size_t(b.width) * b.bitCount + 7) / 8;
    const unsigned spare = unsigned(used * 8 - size_t(b.width) * b.bitCount);
    for (uint32_t y = 0; y < b.height; ++y) {
        const uint8_t* src = b.bits.data() + size_t(b.height - 1 - y) * stride;
        if (spare == 0) {
            png_write_row(png, src);
            continue;
        }
        std::copy_n(src, used, row.begin());
        row[used - 1] &= uint8_t(0xFF << spare);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Refusal EncodePng(const Bitmap& b, Picture& out) {
    out.format = Format::Png;
    out.bytes.clear();
    out.width = b.width;
    out.height = b.height;
    out.xDpi = b.xDpi;
    out.yDpi = b.yDpi;
    out.widthEmu = int64_t(b.width) * 914400 / b.xDpi;
    out.heightEmu = int64_t(b.height) * 914400 / b.yDpi;
    try {
        std::vector<uint8_t> row((size_t(b.width) * b.bitCount + 7) / 8);
        // Every index the depth allows has a colour: black past the palette.
        std::vector<png_color> plte;
        std::vector<png_byte> trns;
        if (b.bitCount <= 8) {
            plte.assign(size_t(1) << b.bitCount, png_color{0, 0, 0});
            for (size_t i = 0; i < std::min(plte.size(), b.colours()); ++i)
                plte[i] = png_color{b.palette[4 * i + 2], b.palette[4 * i + 1], b.palette[4 * i]};
            if (b.transparent) {
                trns.assign(std::min(plte.size(), b.colours()), 255);
                trns.back() = 0;
            }
        }
        // Room for incompressible rows at once: growing by doubling would
        // hold twice the picture for a moment.
        out.bytes.reserve(b.bits.size() + b.bits.size() / 128 + 4096);
        if (!Write(b, out.bytes, row, plte, trns)) return Refusal::Encode;
    } catch (const std::bad_alloc&) {
        return Refusal::Encode;
    }
    return Refusal::None;
}

}  // namespace pictures
