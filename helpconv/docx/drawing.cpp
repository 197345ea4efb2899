// Inline and anchored pictures in WordprocessingML drawing markup.
#include "docx/drawing.h"

#include <algorithm>

#include "docx/docxwriter.h"

namespace docx {

namespace {

// The text height of the page: A4, margins of an inch.
constexpr int64_t kTextHeight = 16838 - 2 * 1440;

std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

void FitToPage(int64_t& cx, int64_t& cy) {
    using Wide = __int128;  // products of two extents
    cx = std::max<int64_t>(cx, 1);
    cy = std::max<int64_t>(cy, 1);
    const int64_t w = int64_t(kTextWidth) * kEmuPerTwip, h = kTextHeight * kEmuPerTwip;
    // The scale is the smaller of w / cx and h / cy, when that is below one.
    if (Wide(cx) * h >= Wide(cy) * w && cx > w) {
        cy = std::max<int64_t>(1, int64_t(Wide(cy) * w / cx));
        cx = w;
    } else if (Wide(cy) * w > Wide(cx) * h && cy > h) {
        cx = std::max<int64_t>(1, int64_t(Wide(cx) * h / cy));
        cy = h;
    }
}

void FitToWidth(int64_t& cx, int64_t& cy, int32_t width) {
    const int64_t w = std::max<int64_t>(width, 1) * kEmuPerTwip;
    if (cx <= w) return;
    cy = std::max<int64_t>(1, int64_t(__int128(cy) * w / cx));
    cx = w;
}

std::string DrawingXml(const Drawing& d) {
    const std::string extent = "<wp:extent cx=\"" + Num(d.cx) + "\" cy=\"" + Num(d.cy) + "\"/>";
    const std::string id = Num(d.id);
    // The part names are ours (media/imageN.ext): nothing to escape.
    const std::string frame = extent + "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
    const std::string graphic =
        "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/>"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"" + d.name + "\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"" + d.relationship + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + Num(d.cx) + "\" cy=\"" + Num(d.cy) +
        "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic>";
    if (d.placement == pictures::Placement::Inline)
        return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + frame + graphic +
               "</wp:inline></w:drawing>";
    // At the margin, level with the paragraph's top; the text keeps a
    // tenth of an inch from it.
    const char* side = d.placement == pictures::Placement::Left ? "left" : "right";
    return "<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"91440\" distR=\"91440\" simplePos=\"0\""
           " relativeHeight=\"" + id + "\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"0\">"
           "<wp:simplePos x=\"0\" y=\"0\"/>"
           "<wp:positionH relativeFrom=\"margin\"><wp:align>" + side + "</wp:align></wp:positionH>"
           "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>" +
           frame + "<wp:wrapSquare wrapText=\"bothSides\"/>" + graphic + "</wp:anchor></w:drawing>";
}

}  // namespace docx
