// A device-independent bitmap as a metafile record holds it (header,
// colour table, rows), read into the bitmap the PNG encoder takes.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/bitmap.h"

namespace pictures {

// Reads a BITMAPINFOHEADER (or the older 12-byte BITMAPCOREHEADER), its
// colour table and uncompressed rows of 1, 4, 8, 16, 24 or 32 bits, top-down
// or bottom-up, into out (bottom-up rows of 1, 4, 8 or 24 bits). Refuses a
// packed (run-length) bitmap, one wider or taller than 8,192 pixels or of
// more than 16 MiB of rows, and rows or a table the bytes do not hold.
Refusal ReadDib(std::span<const uint8_t> dib, Bitmap& out);

}  // namespace pictures
