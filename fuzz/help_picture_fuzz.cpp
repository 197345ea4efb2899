// Picture decoding: a container, a picture code's operand, or a whole help
// file whose picture files are loaded. Whatever is decoded must be a PNG
// that libpng reads at the size given, or a WMF whose placeable header has
// its key and checksum, and which is drawn as a whole SVG document within
// its bound.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "helpfuzz.h"
#include "pictures/pictures.h"
#include "pictures/svg.h"

namespace {

size_t Count(const std::string& s, const char* what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The drawing of a metafile: nothing, or one SVG document whose elements
// open and close in pairs, with no markup from the metafile's text.
void Draw(const std::vector<uint8_t>& wmf) {
    pictures::SvgLimits limits;
    limits.bytes = size_t(1) << 20;
    const pictures::TextDecode latin1 = [](std::string_view bytes, uint8_t) {
        std::string out;
        for (const char c : bytes) {
            const uint8_t b = uint8_t(c);
            if (b < 0x80) out += c;
            else out += {char(0xC0 | b >> 6), char(0x80 | (b & 0x3F))};
        }
        return out;
    };
    const std::string svg = pictures::DrawMetafile(wmf, latin1, limits).svg;
    if (svg.empty()) return;
    if (svg.rfind("<svg ", 0) != 0 || !svg.ends_with("</svg>\n") || svg.size() > limits.bytes + 4096) __builtin_trap();
    if (Count(svg, "<svg") != Count(svg, "</svg>") || Count(svg, "<text") != Count(svg, "</text>") ||
        Count(svg, "<pattern") != Count(svg, "</pattern>") || Count(svg, "<g ") != Count(svg, "</g>") ||
        Count(svg, "<script") != 0)
        __builtin_trap();
}

void Check(const pictures::Decoded& d) {
    if (!d.ok()) return;
    const pictures::Picture& p = d.picture;
    if (p.width == 0 || p.height == 0 || p.widthEmu <= 0 || p.heightEmu <= 0) __builtin_trap();
    if (p.format == pictures::Format::Png) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, p.bytes.data(), p.bytes.size())) __builtin_trap();
        if (image.width != p.width || image.height != p.height) __builtin_trap();
        png_image_free(&image);
        return;
    }
    if (p.bytes.size() < 22 + 18) __builtin_trap();
    uint16_t x = 0;
    for (size_t i = 0; i < 20; i += 2) x ^= uint16_t(p.bytes[i] | p.bytes[i + 1] << 8);
    if (x != uint16_t(p.bytes[20] | p.bytes[21] << 8) || p.bytes[0] != 0xD7 || p.bytes[3] != 0x9A) __builtin_trap();
    Draw(p.bytes);
}

}  // namespace

// The first byte: 0 a container, 1 a picture code's operand (the code is
// 0x86 + the byte's next bits mod 3), 2 a help file whose pictures 0 to 3
// are loaded twice.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> in(data + 1, size - 1);
    switch (data[0] & 3) {
    case 0:
    case 3:
        Check(pictures::DecodeContainer(in));
        break;
    case 1: {
        const pictures::Reference r = pictures::ParseReference(uint8_t(0x86 + (data[0] >> 2) % 3), in);
        if (r.refusal == pictures::Refusal::None && r.length > in.size()) __builtin_trap();
        if (r.kind == pictures::Reference::Kind::Inline && r.refusal == pictures::Refusal::None)
            Check(pictures::DecodeContainer(r.container));
        break;
    }
    case 2: {
        Paludra p;
        helpfuzz::MemFile file(in.data(), in.size());
        p.HelpFile = file.release();
        {
            pictures::PictureFiles files(p);
            for (int round = 0; round < 2; ++round)
                for (uint16_t n = 0; n < 4; ++n) {
                    const long before = std::ftell(p.HelpFile);
                    Check(files.Load(n));
                    if (std::ftell(p.HelpFile) != before) __builtin_trap();
                    if (round == 1) files.Release(n);
                }
        }
        std::fclose(p.HelpFile);
        break;
    }
    }
    return 0;
}
