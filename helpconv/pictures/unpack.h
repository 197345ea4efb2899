// Unpacking a picture's stored bytes: plain, run-length, LZ77, or LZ77
// then run-length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pictures.h"

namespace pictures {

// The most bytes `size` stored bytes can unpack to under `packing` (a
// run-length pair gives 127 bytes, an LZ77 group of 17 bytes 144).
uint64_t UnpackBound(uint8_t packing, uint64_t size);

// Unpacks `packed` into `out`, which receives at most `most` bytes:
// unpacking stops there, and what the data hold beyond is never expanded.
// A run cut short by the end of the data is refused as EndsEarly. Whether
// the length is right is the caller's (asking one byte more shows data
// that run long).
Refusal Unpack(uint8_t packing, std::span<const uint8_t> packed, size_t most, std::vector<uint8_t>& out);

// Run-length form alone: a control byte n; n & 0x80: n & 0x7F bytes
// follow as they are; else one byte follows, repeated n times. Stops at
// `most` bytes, inside a run if need be.
Refusal RunLengthExpand(std::span<const uint8_t> in, size_t most, std::vector<uint8_t>& out);

}  // namespace pictures
