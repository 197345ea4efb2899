// Paragraph geometry in exact units: a help file whose paragraph blocks
// store known values (in the compiler's compressed forms) gives exactly
// those lengths in word/document.xml: spacing, line spacing, indents,
// alignment, borders and every tab stop with its type; tables with their
// column widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_oracle.h"
#include "helpwriter.h"

namespace {

using hw::Bytes;

Bytes Short(int x) { return hw::compShort(x); }
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tab stops as stored: a count, then each position (with bit 0x4000 when a
// type follows) and its type.
hw::Para Tabs(hw::Para p, const std::vector<std::pair<unsigned, unsigned>>& stops) {
    std::vector<Bytes> raw;
    for (const auto& [position, type] : stops)
        raw.push_back(type ? Join(hw::compUShort(position | 0x4000), hw::compUShort(type)) : hw::compUShort(position));
    return p.tabsRaw(uint8_t(0x80 + 2 * stops.size()), raw);
}

struct Case {
    const char* text;  // the paragraph's text, one word
    hw::Para para;
    const char* props;  // its <w:pPr> in the document
};

std::vector<Case> Cases() {
    std::vector<std::pair<unsigned, unsigned>> fifteen;
    for (unsigned k = 1; k <= 15; ++k) fifteen.push_back({36 * k, k % 3});  // left, right, centre in turn
    std::string fifteenXml = "<w:tabs>";
    for (unsigned k = 1; k <= 15; ++k)
        fifteenXml += std::string("<w:tab w:val=\"") + (k % 3 == 1 ? "right" : k % 3 == 2 ? "center" : "left") +
                      "\" w:pos=\"" + std::to_string(360 * k - 5) + "\"/>";
    fifteenXml += "</w:tabs>";
    static std::string fifteenProps;
    fifteenProps = "<w:pPr>" + fifteenXml + "</w:pPr>";
    return {
        {"plain", hw::Para(), ""},
        // One stored unit is 10 twips; the author's value is 10 v - 5.
        {"spacing", hw::Para().spaceBefore(Short(36)).spaceAfter(Short(12)),
         "<w:pPr><w:spacing w:before=\"355\" w:after=\"115\"/></w:pPr>"},
        {"exactly", hw::Para().lineSpacing(Short(-24)), "<w:pPr><w:spacing w:line=\"235\" w:lineRule=\"exact\"/></w:pPr>"},
        {"atleast", hw::Para().lineSpacing(Short(30)), "<w:pPr><w:spacing w:line=\"295\" w:lineRule=\"atLeast\"/></w:pPr>"},
        {"hanging", hw::Para().leftIndent(Short(72)).rightIndent(Short(36)).firstIndent(Short(-36)),
         "<w:pPr><w:ind w:left=\"715\" w:right=\"355\" w:hanging=\"355\"/></w:pPr>"},
        {"firstline", hw::Para().firstIndent(Short(18)), "<w:pPr><w:ind w:firstLine=\"175\"/></w:pPr>"},
        // A stored 0 is no length; a negative one is rounded the other way.
        {"zero", hw::Para().leftIndent(Short(0)).spaceBefore(Short(0)),
         "<w:pPr><w:spacing w:before=\"0\"/><w:ind w:left=\"0\"/></w:pPr>"},
        {"outdent", hw::Para().leftIndent(Short(-10)), "<w:pPr><w:ind w:left=\"-95\"/></w:pPr>"},
        // Negative spacing has no meaning before or after a paragraph.
        {"negative", hw::Para().spaceAfter(Short(-5)), "<w:pPr><w:spacing w:after=\"0\"/></w:pPr>"},
        // The two-byte forms.
        {"wide", hw::Para().leftIndent(Short(1000)).spaceBefore(Short(-1000)),
         "<w:pPr><w:spacing w:before=\"0\"/><w:ind w:left=\"9995\"/></w:pPr>"},
        {"centred", hw::Para().centered(), "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"},
        {"right", hw::Para().rightAligned(), "<w:pPr><w:jc w:val=\"right\"/></w:pPr>"},
        {"tabs", Tabs(hw::Para(), {{36, 0}, {72, 1}, {108, 2}, {200, 0}}),
         "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"355\"/><w:tab w:val=\"right\" w:pos=\"715\"/>"
         "<w:tab w:val=\"center\" w:pos=\"1075\"/><w:tab w:val=\"left\" w:pos=\"1995\"/></w:tabs></w:pPr>"},
        // As "tabs" but for the first stop, its place and its type.
        {"tabsmoved", Tabs(hw::Para(), {{40, 1}, {72, 1}, {108, 2}, {200, 0}}),
         "<w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"395\"/><w:tab w:val=\"right\" w:pos=\"715\"/>"
         "<w:tab w:val=\"center\" w:pos=\"1075\"/><w:tab w:val=\"left\" w:pos=\"1995\"/></w:tabs></w:pPr>"},
        {"fifteen", Tabs(hw::Para(), fifteen), fifteenProps.c_str()},
        {"box", hw::Para().border(0x01), "<w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
                                         "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
                                         "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
                                         "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/></w:pBdr></w:pPr>"},
        {"rules", hw::Para().border(0x0A | 0x40), "<w:pPr><w:pBdr><w:top w:val=\"double\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
                                                  "<w:bottom w:val=\"double\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/></w:pBdr></w:pPr>"},
        {"thick", hw::Para().border(0x04 | 0x20), "<w:pPr><w:pBdr><w:left w:val=\"thick\" w:sz=\"12\" w:space=\"1\" w:color=\"auto\"/>"
                                                  "</w:pBdr></w:pPr>"},
        // Flag 0x0001 announces a compressed long before the other values.
        {"unknown", hw::Para().spaceBefore(Join(hw::compULong(0x4000 + 7), Short(36))).flags(0x03, 0x00),
         "<w:pPr><w:spacing w:before=\"355\"/></w:pPr>"},
        {"everything",
         Tabs(hw::Para().spaceBefore(Short(6)).spaceAfter(Short(6)).lineSpacing(Short(24)).leftIndent(Short(36))
                  .rightIndent(Short(18)).firstIndent(Short(-18)).border(0x08).rightAligned(),
              {{72, 1}}),
         "<w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>"
         "<w:tabs><w:tab w:val=\"right\" w:pos=\"715\"/></w:tabs>"
         "<w:spacing w:before=\"55\" w:after=\"55\" w:line=\"235\" w:lineRule=\"atLeast\"/>"
         "<w:ind w:left=\"355\" w:right=\"175\" w:hanging=\"175\"/><w:jc w:val=\"right\"/></w:pPr>"},
    };
}

hw::Bytes GeometryFile(uint16_t facenamesOffset) {
    hw::TopicFile topic;
    topic.topic(0, "Geometry");
    // Every block twice: once in order, then back again, so that blocks
    // come again both straight after and long after their first time.
    const std::vector<Case> cases = Cases();
    for (size_t k = 0; k < 2 * cases.size(); ++k) {
        const bool again = k >= cases.size();
        const Case& c = cases[again ? 2 * cases.size() - 1 - k : k];
        hw::Text t;
        t.text(std::string(c.text) + (again ? "again" : "")).parEnd();
        topic.text(c.para, t);
    }
    hw::Table fixed;
    fixed.kind = 1;
    fixed.col(144, 12).col(288, 12);
    hw::Table relative;
    relative.kind = 0;
    relative.minWidth = 500;
    relative.col(8191, 0).col(16384, 8192);
    for (hw::Table* t : {&fixed, &relative}) {
        hw::Text a, b;
        a.text(t == &fixed ? "fixedleft" : "relativeleft").parEnd();
        b.text(t == &fixed ? "fixedright" : "relativeright").parEnd();
        t->cell(0, hw::Para(), a).cell(1, hw::Para(), b);
        topic.table(*t);
        hw::Text after;
        after.text("between").parEnd();
        topic.text(hw::Para(), after);
    }
    hw::HelpFile f;
    f.system(21, 4).fonts(hw::FontTable().add(hw::Font()).defDescriptor(facenamesOffset)).topic(topic);
    return f.bytes();
}

TEST(DocxGeometry, ParagraphPropertiesInExactUnits) {
    support::TempDir dir;
    const support::RunResult r = docxoracle::Convert(dir, "geometry", GeometryFile(8));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string docx = dir.file("GEOMETRY.DOCX");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    for (const Case& c : Cases()) {
        EXPECT_EQ(docxoracle::ParagraphProps(xml, c.text), c.props) << c.text;
        EXPECT_EQ(docxoracle::ParagraphProps(xml, std::string(c.text) + "again"), c.props) << c.text;
    }
}

// Fixed tables have their widths in the stored unit, the first gap as the
// table's indent; variable ones share the text width (9026 twips) in
// proportion to width and gap.
TEST(DocxGeometry, TableColumnWidths) {
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "geometry", GeometryFile(8)).status, 0);
    const std::string docx = dir.file("GEOMETRY.DOCX");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    EXPECT_NE(xml.find("<w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblInd w:w=\"115\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>"
                       "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1435\"/><w:gridCol w:w=\"2875\"/>"
                       "</w:tblGrid>"),
              std::string::npos);
    EXPECT_NE(xml.find("<w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0000\"/>"
                       "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2256\"/><w:gridCol w:w=\"6769\"/></w:tblGrid>"),
              std::string::npos);
    // Each cell holds its text.
    EXPECT_NE(xml.find("<w:tc><w:tcPr><w:tcW w:w=\"2875\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>fixedright</w:t>"),
              std::string::npos);
}

// The newer descriptor forms (names from offset 12 on) store twips.
TEST(DocxGeometry, NewerDescriptorFormsCountTwips) {
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "twips", GeometryFile(12)).status, 0);
    const std::string docx = dir.file("TWIPS.DOCX");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    EXPECT_EQ(docxoracle::ParagraphProps(xml, "spacing"), "<w:pPr><w:spacing w:before=\"36\" w:after=\"12\"/></w:pPr>");
    EXPECT_EQ(docxoracle::ParagraphProps(xml, "outdent"), "<w:pPr><w:ind w:left=\"-10\"/></w:pPr>");
}

}  // namespace
