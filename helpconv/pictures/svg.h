// Metafiles drawn as SVG, for outputs whose readers cannot show WMF: the
// records of the placeable WMF the picture decoding keeps are played into
// shapes, text (which stays text) and embedded PNG images.
//
// Every read is bounded by its record; a record that does not fit its
// bytes ends the drawing with what was drawn. The object table, the saved
// states, the records played and the size of the drawing are limited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pictures {

// The UTF-8 of text bytes drawn in a font of this Windows character set
// (0 ANSI and 1 default stand for the help file's own code page, 2 for a
// Symbol font's encoding).
using TextDecode = std::function<std::string(std::string_view bytes, uint8_t charset)>;

struct SvgLimits {
    size_t records = 200000;           // records played
    size_t objects = 1024;             // entries of the object table
    size_t bytes = size_t(8) << 20;    // the drawing's markup, embedded images included
    size_t saved = 64;                 // states SaveDC keeps
};

struct SvgDrawing {
    std::string svg;  // "" when the file is no placeable metafile
    size_t records = 0;  // records played
    size_t skipped = 0;  // records of a kind not drawn
    bool damaged = false;  // a record did not fit, or a limit was reached: the drawing ends there
};

// The placeable WMF file wmf (its 22-byte header, then the metafile) as an
// SVG document of the picture's size at 96 dpi.
SvgDrawing DrawMetafile(std::span<const uint8_t> wmf, const TextDecode& decode, const SvgLimits& limits = {});

}  // namespace pictures
