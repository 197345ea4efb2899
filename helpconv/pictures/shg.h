// The SHG/MRB container and its picture headers, and the choice of the
// picture made for the screen among several.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures.h"

namespace pictures {

enum PictureType : uint8_t { kDDB = 5, kDIB = 6, kMetafile = 8 };
enum Packing : uint8_t { kPlain = 0, kRunLength = 1, kLz77 = 2, kLz77RunLength = 3 };

// Fields of a bitmap's header (types 5 and 6), after type and packing.
struct BitmapHeader {
    uint32_t Xdpi = 0, Ydpi = 0;
    uint16_t Planes = 0, BitCount = 0;
    uint32_t Width = 0, Height = 0;
    uint32_t ColorsUsed = 0, ColorsImportant = 0;
    uint32_t CompressedSize = 0, HotspotSize = 0;
    uint32_t CompressedOffset = 0, HotspotOffset = 0;  // from the picture's start
    uint32_t PaletteAt = 0;  // where a DIB's palette begins, from the container's start
};

// Fields of a metafile's header (type 8), after type and packing.
struct MetafileHeader {
    uint16_t MappingMode = 0;
    uint16_t Width = 0, Height = 0;  // plain words, in the mapping mode's unit
    uint32_t DecompressedSize = 0, CompressedSize = 0, HotspotSize = 0;
    uint32_t CompressedOffset = 0, HotspotOffset = 0;  // from the picture's start
};

struct PictureHeader {
    Refusal refusal = Refusal::None;  // the header cannot be read: nothing else is set
    uint32_t at = 0;                  // the picture's offset in the container
    uint8_t PictureType = 0;
    uint8_t Packing = 0;
    BitmapHeader bitmap;
    MetafileHeader metafile;
};

// The offsets of the container's pictures. The magic word is not checked:
// files with either magic hold one picture or several alike.
Refusal ReadContainer(std::span<const uint8_t> container, std::vector<uint32_t>& offsets);

// The header of the picture at offset `at` of the container.
PictureHeader ReadPictureHeader(std::span<const uint8_t> container, uint32_t at);

// The pictures of a container best first for a screen: the resolution
// nearest 96 dpi, then the most colours, then the order of the container.
// A metafile counts as made for any resolution, with no colours of its own;
// headers that cannot be read come last.
std::vector<size_t> ScreenOrder(const std::vector<PictureHeader>& headers);

// The resolution a bitmap's size means: its own when both values lie in
// 24..1200 dpi, else 96 by 96 (files that give 0 or other values).
void ScreenResolution(const BitmapHeader& h, uint32_t& xDpi, uint32_t& yDpi);

}  // namespace pictures
