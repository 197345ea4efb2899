// Metafiles of a container (type 8): unpacked, checked record by record,
// and written as a WMF file with the 22-byte placeable header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures.h"
#include "shg.h"

namespace pictures {

// Logical units to the inch of a METAFILEPICT extent in mapping mode `mode`:
// the fixed modes' own units (MM_TEXT as pixels at 96 dpi); the scalable
// modes 7 and 8, and any other value, give a suggested size in 0.01 mm.
uint32_t UnitsPerInch(uint16_t mode);

// The placeable header of a WMF: key, bounding box in logical units, units
// to the inch, and the checksum (the XOR of the ten words before it).
std::vector<uint8_t> PlaceableHeader(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch);

// Unpacks the metafile whose header is h into out: format, bytes (the
// placeable header and the metafile) and sizes. Width and Height are the
// picture's size in the unit of its mapping mode; where they give none
// (zero or negative), its window extent counts as pixels at 96 dpi.
Refusal DecodeMetafile(std::span<const uint8_t> container, const PictureHeader& h, Picture& out);

}  // namespace pictures
