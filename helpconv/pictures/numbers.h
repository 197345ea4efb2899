// Compressed numbers of picture headers and picture codes: bit 0 of the
// first byte chooses the short or the long form, the value is the rest.
#pragma once

#include <cstdint>

#include "container/bytes.h"

namespace pictures {

// Unsigned short: 1 byte (even) or 2 bytes (odd), halved.
inline uint16_t ReadCU16(hlp::ByteCursor& c) {
    const uint8_t first = c.u8();
    if (!(first & 1)) return uint16_t(first >> 1);
    return uint16_t((first | c.u8() << 8) >> 1);
}

// Unsigned long: 2 bytes (even) or 4 bytes (odd), halved.
inline uint32_t ReadCU32(hlp::ByteCursor& c) {
    const uint32_t low = c.u16();
    if (!(low & 1)) return low >> 1;
    return (low | uint32_t(c.u16()) << 16) >> 1;
}

// Signed long: the unsigned form less 0x4000 (short) or 0x40000000 (long).
inline int32_t ReadCS32(hlp::ByteCursor& c) {
    const uint32_t low = c.u16();
    if (!(low & 1)) return int32_t(low >> 1) - 0x4000;
    return int32_t((low | uint32_t(c.u16()) << 16) >> 1) - 0x40000000;
}

}  // namespace pictures
