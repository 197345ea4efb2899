// Metafiles drawn as SVG: shapes in the mapping their records set up, pens,
// brushes and saved states, text in its fonts and code pages (which stays
// text, whatever it holds), bitmaps as embedded PNG; damaged records end the
// drawing with what was drawn. Every drawing is read back by xmllint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "html/metafilesvg.h"
#include "picturewriter.h"
#include "pictures/pictures.h"
#include "pictures/svg.h"
#include "pngread.h"
#include "support.h"

namespace {

using hw::Bytes;

// The placeable WMF the picture decoding keeps for a metafile of these
// records, at 2540 x 1270 of 0.01 mm (96 x 48 pixels).
Bytes Placeable(const Bytes& metafile) {
    hw::MetafilePicture m;
    m.metafile = metafile;
    hw::PictureFile file;
    file.add(m);
    const pictures::Decoded d = pictures::DecodeContainer(file.bytes());
    EXPECT_TRUE(d.ok()) << pictures::RefusalText(d.refusal);
    return d.picture.bytes;
}

// Window 0,0 to 96,48: one logical unit to a pixel.
hw::Metafile Frame() {
    hw::Metafile m;
    m.windowOrg(0, 0).windowExt(96, 48);
    return m;
}

std::string Svg(const hw::Metafile& m, int codePage = 1252) {
    const Bytes wmf = Placeable(m.bytes());
    return html::MetafileSvg(std::string_view(reinterpret_cast<const char*>(wmf.data()), wmf.size()), codePage);
}

// What xmllint answers for an XPath expression on the document; "" when it
// cannot parse it.
std::string XPath(const std::string& svg, const std::string& expr) {
    support::TempDir dir;
    support::WriteFile(dir.file("p.svg"), svg);
    const support::RunResult r = support::RunCommand({"xmllint", "--xpath", expr, dir.file("p.svg")}, "");
    if (r.status != 0) return "";
    return r.out.ends_with('\n') ? r.out.substr(0, r.out.size() - 1) : r.out;  // xmllint ends its answer with one
}

// Well-formed, with no script, no event attribute and no reference
// outside the document but embedded PNG.
testing::AssertionResult Safe(const std::string& svg) {
    support::TempDir dir;
    support::WriteFile(dir.file("p.svg"), svg);
    const support::RunResult lint = support::RunCommand({"xmllint", "--noout", dir.file("p.svg")}, "");
    if (lint.status != 0) return testing::AssertionFailure() << "xmllint: " << lint.err << "\n" << svg.substr(0, 2000);
    const char* const bad[] = {
        "count(//*[local-name()='script' or local-name()='foreignObject'])",
        "count(//@*[starts-with(local-name(), 'on')])",
        "count(//@*[local-name()='href'][not(starts-with(., 'data:image/png;base64,'))])",
        "count(//@*[contains(., 'url(') and not(starts-with(., 'url(#'))])",
    };
    for (const char* expr : bad)
        if (XPath(svg, expr) != "0") return testing::AssertionFailure() << expr << " is not 0 in\n" << svg.substr(0, 2000);
    return testing::AssertionSuccess();
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Shapes in device pixels, each with the pen and brush selected for it.
TEST(MetafileSvg, ShapesPensAndBrushes) {
    const struct {
        const char* name;
        hw::Metafile m;
        std::vector<std::string> want;
    } cases[] = {
        {"line", Frame().moveTo(2, 3).lineTo(50, 40), {"<path d=\"M2,3L50,40\" fill=\"none\" stroke=\"#000000\"/>"}},
        {"polyline in a wide red pen",
         Frame().pen(0, 3, 0x0000FF).select(0).polyline({{0, 0}, {10, 20}, {30, 5}}),
         {"<path d=\"M0,0 10,20 30,5\" fill=\"none\" stroke=\"#ff0000\" stroke-width=\"3\"/>"}},
        {"rectangle, solid green brush, no pen",
         Frame().pen(5, 0, 0).brush(0, 0x00FF00).select(0).select(1).rectangle(10, 5, 30, 25),
         {"<rect x=\"10\" y=\"5\" width=\"20\" height=\"20\" fill=\"#00ff00\" fill-rule=\"evenodd\" stroke=\"none\"/>"}},
        {"winding polygon, hollow brush, dashed pen",
         Frame().polyFillMode(2).brush(1, 0).pen(1, 1, 0x123456).select(0).select(1).polygon({{0, 0}, {20, 0}, {10, 9}}),
         {"<path d=\"M0,0 20,0 10,9Z\" fill=\"none\" stroke=\"#563412\" stroke-dasharray=\"18,6\"/>"}},
        {"polypolygon with a hole",
         Frame().polyPolygon({{{0, 0}, {40, 0}, {40, 40}}, {{10, 5}, {30, 5}, {30, 25}}}),
         {"<path d=\"M0,0 40,0 40,40ZM10,5 30,5 30,25Z\" fill=\"#ffffff\" fill-rule=\"evenodd\""}},
        {"ellipse and round rectangle",
         Frame().ellipse(0, 0, 40, 20).roundRect(50, 0, 90, 30, 10, 6),
         {"<ellipse cx=\"20\" cy=\"10\" rx=\"20\" ry=\"10\"", "<rect x=\"50\" y=\"0\" width=\"40\" height=\"30\" rx=\"5\" ry=\"3\""}},
        {"arc, chord and pie",
         Frame().arc(0x0817, 0, 0, 40, 40, {40, 20}, {20, 0}).arc(0x0830, 0, 0, 40, 40, {40, 20}, {0, 20})
             .arc(0x081A, 0, 0, 40, 40, {20, 0}, {40, 20}),
         {"<path d=\"M40,20A20,20 0 0,0 20,0\" fill=\"none\"", "<path d=\"M40,20A20,20 0 0,0 0,20Z\"",
          "<path d=\"M20,20L20,0A20,20 0 1,0 40,20Z\""}},
        {"hatched brush on an opaque background, once in the patterns",
         Frame().bkColour(0x00FFFF).brush(2, 0xFF0000, 4).select(0).rectangle(0, 0, 10, 10).rectangle(20, 0, 30, 10),
         {"<pattern id=\"h1\"", "<rect width=\"8\" height=\"8\" fill=\"#ffff00\"/><path d=\"M0,4H8M4,0V8\" stroke=\"#0000ff\"/>",
          "fill=\"url(#h1)\""}},
        {"clipped to where two rectangles meet, until the state comes back",
         Frame().saveDc().intersectClipRect(10, 10, 50, 40).intersectClipRect(20, 0, 90, 30).lineTo(96, 48).restoreDc(-1)
             .lineTo(0, 48),
         {"<clipPath id=\"c1\"><rect x=\"20\" y=\"10\" width=\"30\" height=\"20\"/></clipPath>",
          "<g clip-path=\"url(#c1)\"><path d=\"M0,0L96,48\"", "</g><path d=\"M0,0L0,48\""}},  // the position comes back too
        {"a saved state comes back", Frame().saveDc().pen(0, 1, 0x0000FF).select(0).restoreDc(-1).lineTo(5, 5),
         {"<path d=\"M0,0L5,5\" fill=\"none\" stroke=\"#000000\"/>"}},
        {"a deleted entry is taken by the next object",
         Frame().pen(0, 1, 0x0000FF).brush(0, 0xFF0000).deleteObject(0).pen(0, 1, 0x00FF00).select(0).select(1).lineTo(1, 1),
         {"stroke=\"#00ff00\""}},
    };
    for (const auto& c : cases) {
        const std::string svg = Svg(c.m);
        ASSERT_TRUE(Safe(svg)) << c.name;
        for (const std::string& w : c.want) EXPECT_NE(svg.find(w), std::string::npos) << c.name << ": " << w << "\n" << svg;
    }
}

// The window maps onto the picture whatever its origin and the signs of its
// extents: a window counting y upwards from 48 draws (0, 0) at the bottom.
TEST(MetafileSvg, MappingModesAndNegativeExtents) {
    const struct {
        const char* name;
        hw::Metafile m;
        std::string want;
    } cases[] = {
        {"twice the picture", hw::Metafile().windowOrg(0, 0).windowExt(192, 96).lineTo(96, 48), "M0,0L48,24\""},
        {"y upwards", hw::Metafile().windowOrg(0, 48).windowExt(96, -48).moveTo(0, 0).lineTo(96, 48), "M0,48L96,0\""},
        {"x leftwards from an origin", hw::Metafile().windowOrg(100, 0).windowExt(-96, 48).moveTo(100, 0).lineTo(4, 48),
         "M0,0L96,48\""},
        {"isotropic keeps the aspect", hw::Metafile().windowOrg(0, 0).windowExt(96, 48).mapMode(7).windowExt(96, 96).lineTo(96, 96),
         "M0,0L48,48\""},
        {"a viewport of its own", Frame().viewportOrg(10, 10).viewportExt(48, 24).lineTo(96, 48), "M10,10L58,34\""},
        {"twips count y upwards", Frame().mapMode(6).lineTo(1440, -1440), "M0,0L96,96\""},
    };
    for (const auto& c : cases) {
        const std::string svg = Svg(c.m);
        ASSERT_TRUE(Safe(svg)) << c.name;
        EXPECT_NE(svg.find(c.want), std::string::npos) << c.name << "\n" << svg;
    }
    // The picture's size is the metafile's, not the window's.
    EXPECT_NE(Svg(Frame()).find("width=\"96\" height=\"48\" viewBox=\"0 0 96 48\""), std::string::npos);
}

// Text keeps its face, size, weight, slant, colour and alignment, and is
// decoded from the help file's code page or from its font's character set.
TEST(MetafileSvg, TextInItsFontsAndCodePages) {
    hw::MetafileFont times;
    times.face = "Times New Roman";
    times.height = -12;
    times.weight = 700;
    times.italic = true;
    times.pitchAndFamily = 0x12;  // roman
    hw::MetafileFont russian;
    russian.face = "Arial Cyr";
    russian.charset = 204;
    hw::MetafileFont symbol;
    symbol.face = "Symbol";
    symbol.charset = 2;
    hw::MetafileFont courier;
    courier.face = "Courier";
    courier.height = 20;  // a cell's height
    courier.underline = true;
    courier.pitchAndFamily = 0x31;
    courier.escapement = 900;
    hw::Metafile m = Frame();
    m.font(times).font(russian).font(symbol).font(courier);
    m.select(0).textColour(0x0000FF).textOut(5, 6, "Caf\xE9");
    m.select(1).textAlign(6 | 24).textOut(48, 20, "\xCF\xF0\xE8\xE2\xE5\xF2");
    m.select(2).textAlign(0).extTextOut(1, 30, 0, {}, "abg", {7, 8, 9});
    m.select(3).textAlign(2 | 8).bkColour(0xC0C0C0).extTextOut(90, 40, 2, {{60, 30, 95, 45}}, "Zeile");
    const std::string svg = Svg(m);
    ASSERT_TRUE(Safe(svg));
    EXPECT_EQ(XPath(svg, "string(//*[local-name()='text'][1])"), "Caf\xC3\xA9");
    EXPECT_EQ(XPath(svg, "string(//*[local-name()='text'][2])"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // Привет
    EXPECT_EQ(XPath(svg, "string(//*[local-name()='text'][3])"), "\xCE\xB1\xCE\xB2\xCE\xB3");  // αβγ
    EXPECT_NE(svg.find("<text x=\"5\" y=\"6\" font-size=\"12\" font-family=\"'Times New Roman',serif\" font-weight=\"700\" "
                       "font-style=\"italic\" fill=\"#ff0000\" dominant-baseline=\"text-before-edge\""),
              std::string::npos) << svg;
    EXPECT_NE(svg.find("font-family=\"'Arial Cyr',sans-serif\" fill=\"#ff0000\" text-anchor=\"middle\" xml:space"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"1 8 16\" y=\"30\""), std::string::npos) << svg;  // each letter at its advance
    EXPECT_NE(svg.find("<rect x=\"60\" y=\"30\" width=\"35\" height=\"15\" fill=\"#c0c0c0\"/>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("font-size=\"17\" font-family=\"'Courier',monospace\" text-decoration=\"underline\" fill=\"#ff0000\" "
                       "text-anchor=\"end\" dominant-baseline=\"text-after-edge\" transform=\"rotate(-90 90 40)\""),
              std::string::npos) << svg;
    // The help file's own code page for the ANSI set.
    hw::Metafile greek = Frame();
    greek.font(hw::MetafileFont()).select(0).textOut(0, 0, "\xE1\xE2");
    EXPECT_EQ(XPath(Svg(greek, 1253), "string(//*[local-name()='text'])"), "\xCE\xB1\xCE\xB2");
}

// Text that looks like markup, or would end the document, stays text.
TEST(MetafileSvg, HostileTextStaysText) {
    const std::string hostile = "<script>alert(1)</script>]]><svg onload=\"x\"> & \x01\x1F'\"";
    hw::MetafileFont f;
    f.face = "A'),url(http://x/)\"<b>";
    hw::Metafile m = Frame();
    m.font(f).select(0).textOut(0, 0, hostile).extTextOut(0, 20, 0, {}, hostile);
    const std::string svg = Svg(m);
    ASSERT_TRUE(Safe(svg));
    EXPECT_EQ(XPath(svg, "count(//*[local-name()='text'])"), "2");
    EXPECT_EQ(XPath(svg, "string(//*[local-name()='text'][1])"), "<script>alert(1)</script>]]><svg onload=\"x\"> & '\"");
    EXPECT_EQ(XPath(svg, "count(//*)"), "3");  // the svg and its two texts
    // Bytes drawn as they are keep only what XML can hold: no broken UTF-8,
    // surrogates or U+FFFF.
    hw::Metafile raw = Frame();
    hw::MetafileFont broken;
    broken.face = "\xFF\xFE" "face";
    raw.font(broken).select(0).textOut(0, 0, "a\xFF\xC3(\xED\xA0\x80\xEF\xBF\xBF\xE2\x82\xACz");
    const pictures::SvgDrawing d = pictures::DrawMetafile(Placeable(raw.bytes()), nullptr);
    ASSERT_TRUE(Safe(d.svg));
    EXPECT_EQ(XPath(d.svg, "string(//*[local-name()='text'])"), "a(\xE2\x82\xACz");
}

// A DIB in a record is an embedded PNG of its pixels, in its rectangle,
// from StretchDIBits, DIBStretchBlt and SetDIBitsToDevice.
TEST(MetafileSvg, BitmapsAreEmbeddedPng) {
    const hw::Image image = hw::testImage(5, 3, 24, 3);
    const hw::Image indexed = hw::testImage(6, 4, 4, 5);
    hw::Metafile m = Frame();
    m.stretchDib(10, 10, 20, 12, image).dibStretchBlt(40, 40, -10, -6, indexed).setDibToDev(60, 0, image);
    m.stretchDib(0, 0, 5, 5, image, 0x008800C6);  // a mask (SRCAND): not drawn
    const std::string svg = Svg(m);
    ASSERT_TRUE(Safe(svg));
    ASSERT_EQ(Count(svg, "<image "), 3u) << svg;
    EXPECT_NE(svg.find("<svg x=\"10\" y=\"10\" width=\"20\" height=\"12\" viewBox=\"0 0 5 3\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<svg x=\"30\" y=\"34\" width=\"10\" height=\"6\""), std::string::npos) << svg;  // mirrored both ways
    EXPECT_NE(svg.find("<svg x=\"60\" y=\"0\" width=\"5\" height=\"3\""), std::string::npos) << svg;
    // The first image's PNG holds the DIB's pixels.
    const std::string head = "xlink:href=\"data:image/png;base64,";
    const size_t at = svg.find(head) + head.size();
    const std::string b64 = svg.substr(at, svg.find('"', at) - at);
    std::vector<uint8_t> png;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : b64) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* d = std::strchr(digits, c);
        if (c == '=' || !d) break;
        acc = acc << 6 | uint32_t(d - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            png.push_back(uint8_t(acc >> bits));
        }
    }
    const pngread::Image read = pngread::Decode(png);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.width, 5u);
    ASSERT_EQ(read.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(read.rgb[y * 5 + x], image.rgb(x, y)) << x << "," << y;
}

// A record that does not fit its bytes ends the drawing: what came before
// it is drawn, the document is whole, and nothing after it is read.
TEST(MetafileSvg, DamagedRecordsEndTheDrawingWithWhatWasDrawn) {
    const auto before = [] { return Frame().moveTo(0, 0).lineTo(9, 9); };
    const struct {
        const char* name;
        hw::Metafile m;
    } cases[] = {
        {"polygon of more points than its record", before().record(0x0324, hw::Buf().u16(400).i16(1).i16(1).b)},
        {"polypolygon of more polygons than its record", before().record(0x0538, hw::Buf().u16(60000).u16(3).b)},
        {"text longer than its record", before().record(0x0521, hw::Buf().u16(5000).raw("ab").i16(0).i16(0).b)},
        {"extended text longer than its record", before().record(0x0A32, hw::Buf().i16(0).i16(0).i16(300).u16(0).raw("ab").b)},
        {"extended text without its rectangle", before().record(0x0A32, hw::Buf().i16(0).i16(0).i16(2).u16(2).raw("ab").b)},
        {"font cut short", before().record(0x02FB, hw::Buf().i16(-12).i16(0).b)},
        {"rectangle cut short", before().record(0x041B, hw::Buf().i16(5).b)},
        {"bitmap cut short", before().record(0x0F43, hw::Buf().u32(0x00CC0020).u16(0).b)},
    };
    for (const auto& c : cases) {
        hw::Metafile m = c.m;
        const Bytes wmf = Placeable(m.lineTo(40, 0).bytes());
        const pictures::SvgDrawing d = pictures::DrawMetafile(wmf, nullptr);
        ASSERT_TRUE(Safe(d.svg)) << c.name;
        EXPECT_TRUE(d.damaged) << c.name;
        EXPECT_NE(d.svg.find("M0,0L9,9"), std::string::npos) << c.name << "\n" << d.svg;
        EXPECT_EQ(d.svg.find("L40,0"), std::string::npos) << c.name << "\n" << d.svg;  // after the damage
    }
}

// Damage the drawing passes over: objects never made or more than the
// header counts, states never saved, a DIB it cannot read, records it does not know.
TEST(MetafileSvg, BadReferencesAndUnknownRecordsArePassedOver) {
    hw::Metafile m = Frame();
    m.objects(1).pen(0, 1, 0x0000FF).pen(0, 1, 0x00FF00).select(1).select(7).deleteObject(300).restoreDc(-5).restoreDc(9);
    m.record(0x0F43, hw::Buf().u32(0x00CC0020).u16(0).zeros(16).u32(40).i32(-1).i32(70000).u16(1).u16(8).zeros(24).b);
    m.record(0x0415, hw::Buf().i16(0).i16(0).i16(5).i16(5).b);  // ExcludeClipRect: not drawn
    m.record(0x7777, {}).select(0).lineTo(20, 20);
    const Bytes wmf = Placeable(m.bytes());
    const pictures::SvgDrawing d = pictures::DrawMetafile(wmf, nullptr);
    ASSERT_TRUE(Safe(d.svg));
    EXPECT_FALSE(d.damaged);
    EXPECT_EQ(d.skipped, 3u);  // the DIB, the clip and the unknown record
    EXPECT_NE(d.svg.find("<path d=\"M0,0L20,20\" fill=\"none\" stroke=\"#ff0000\"/>"), std::string::npos) << d.svg;
}

// The limits of records, objects and size hold, and the drawing stays whole.
TEST(MetafileSvg, LimitsEndTheDrawing) {
    hw::Metafile lines = Frame();
    for (int k = 0; k < 5000; ++k) lines.lineTo(int16_t(k % 96), int16_t(k % 48));
    const Bytes wmf = Placeable(lines.bytes());
    pictures::SvgLimits few;
    few.records = 100;
    const pictures::SvgDrawing byRecords = pictures::DrawMetafile(wmf, nullptr, few);
    EXPECT_TRUE(byRecords.damaged);
    EXPECT_EQ(byRecords.records, 100u);
    EXPECT_EQ(Count(byRecords.svg, "<path"), 98u);
    ASSERT_TRUE(Safe(byRecords.svg));
    pictures::SvgLimits small;
    small.bytes = 4096;
    const pictures::SvgDrawing bySize = pictures::DrawMetafile(wmf, nullptr, small);
    EXPECT_TRUE(bySize.damaged);
    EXPECT_LE(bySize.svg.size(), 4096u + 300u);
    ASSERT_TRUE(Safe(bySize.svg));
    // Not a placeable metafile, or no box: nothing to draw.
    EXPECT_EQ(pictures::DrawMetafile(lines.bytes(), nullptr).svg, "");
    Bytes flat = wmf;
    flat[8] = flat[12];  // top = bottom
    flat[9] = flat[13];
    EXPECT_EQ(pictures::DrawMetafile(flat, nullptr).svg, "");
}

}  // namespace
