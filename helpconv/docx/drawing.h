// The markup of a picture in the text: a DrawingML picture that shows an
// image part, as a character of its line (inline) or floating at the left
// or right margin with the text flowing round it (anchored).
#pragma once

#include <cstdint>
#include <string>

#include "pictures/pictures.h"

namespace docx {

// English metric units: 914400 to the inch, 635 to the twip.
inline constexpr int64_t kEmuPerTwip = 635;

struct Drawing {
    std::string relationship;  // the id of the image part's relationship
    std::string name;          // the part's file name, for the picture's own name
    uint32_t id = 1;           // unique among the document's drawings
    int64_t cx = 1, cy = 1;    // extent in EMU
    pictures::Placement placement = pictures::Placement::Inline;
};

// The extent of a picture of cx by cy EMU on the page: as it is, or made
// smaller to fit the text width and height, keeping its proportions; never
// less than one EMU either way.
void FitToPage(int64_t& cx, int64_t& cy);
// The same, to fit a width in twips (the room a paragraph's indents or its
// table cell leave).
void FitToWidth(int64_t& cx, int64_t& cy, int32_t width);

// <w:drawing>...</w:drawing>, run content.
std::string DrawingXml(const Drawing& d);

}  // namespace docx
