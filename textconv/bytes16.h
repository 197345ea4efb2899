// Tests of sixteen bytes at a time, for the scanner's first pass and the
// engine's fast path. Each mask has one bit per byte from bit 0 on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vostrake {

// The bytes of the sixteen at p that equal c.
inline unsigned equal16(const std::uint8_t* p, std::uint8_t c)
{
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i)
        mask |= unsigned{p[i] == c} << i;
    return mask;
#endif
}

// How many bytes from p on equal c, up to end.
inline std::size_t run_of(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t c)
{
    const std::uint8_t* q = p;
    while (end - q >= 16) {
        unsigned same = equal16(q, c);
        if (same != 0xFFFF)
            return static_cast<std::size_t>(q - p) + static_cast<unsigned>(std::countr_one(same));
        q += 16;
    }
    while (q < end && *q == c)
        ++q;
    return static_cast<std::size_t>(q - p);
}

}  // namespace vostrake
