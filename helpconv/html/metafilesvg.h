// A metafile of the help file drawn for the site: SVG whose text is
// decoded from the help file's code page, or from the character set of the
// font it is drawn in.
#pragma once

#include <string>
#include <string_view>

namespace html {

// The SVG of a placeable WMF file; "" when it cannot be drawn.
std::string MetafileSvg(std::string_view wmf, int codePage);

}  // namespace html
