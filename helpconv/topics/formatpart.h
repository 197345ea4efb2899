// Bounded access to a record's format part. FormatSize is the part's true
// size; nothing outside it is ever read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "paludra.h"

// The byte at index i, or 0 outside the format part: a missing flag byte or
// value reads as zero.
inline uint8_t FormatByte(const uint8_t* Format, int32_t FormatSize, int32_t i) {
    return i >= 0 && i < FormatSize ? Format[i] : 0;
}

// Index i as formind holds it: never beyond the end of the format part,
// where every read is out of range anyway; this also keeps the 16-bit index whole.
inline int32_t FormindAt(int32_t i, int32_t FormatSize) {
    return std::clamp<int32_t>(i, 0, std::clamp<int32_t>(FormatSize, 0, INT16_MAX));
}

inline void SetFormind(Paludra& p, int32_t i, int32_t FormatSize) {
    p.formind = static_cast<int16_t>(FormindAt(i, FormatSize));
}

// Index of the next format code at or after i, or FormatSize when none follows.
inline int32_t NextCode(const uint8_t* Format, int32_t FormatSize, int32_t i) {
    i = std::max(i, 0);
    while (i < FormatSize && !iscode(Format[i])) ++i;
    return i;
}
