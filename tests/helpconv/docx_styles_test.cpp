// Styles derived from the text: paragraphs sharing a set of properties
// (tab stops, indents, spacing, borders, alignment) name one paragraph style
// of that set, runs sharing run properties one character style; headings
// keep their own look. Queried on the parsed parts with xmllint, and laid
// out by LibreOffice the same as with every property stated in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "docx_oracle.h"
#include "helpwriter.h"
#include "support.h"

namespace {

using docxoracle::XPath;
using docxoracle::XPathNumber;

// Tab stops of a library reference's tables: fifteen, in the two-byte form.
std::vector<int> Stops(int step) {
    std::vector<int> s;
    for (int k = 1; k <= 15; ++k) s.push_back(k * step + 1);
    return s;
}

// The sets of paragraph properties the fixture uses, each for many
// paragraphs: A and B tab lists (A with a hanging indent), C spacing and a
// box, D a centred tab list (in a table cell only).
hw::Para SetA() { return hw::Para().leftIndent(24).firstIndent(-12).tabs(Stops(24)); }
hw::Para SetB() { return hw::Para().tabs(Stops(40)); }
hw::Para SetC() { return hw::Para().spaceBefore(6).spaceAfter(12).border(0x01); }
hw::Para SetD() { return hw::Para().centered().tabs(Stops(30)); }

constexpr int kRows = 30;  // paragraphs of the first topic: A, B, C in turn

// Topic "Reference": its first paragraph shows the title (so it is the
// heading, tab list A and all, in a bold italic navy sans face), then rows
// of tab-set text with bold and code words, then a table whose cells use A
// and D. Topic "Second": a first paragraph of set B that is not its title.
hw::Bytes StyledFile() {
    hw::TopicFile topic;
    topic.topic(0, "Reference");
    hw::Text title;
    title.font(3).text("Reference").font(0).parEnd();
    topic.text(SetA(), title);
    for (int k = 0; k < kRows; ++k) {
        const char set = "ABC"[k % 3];
        hw::Text t;
        t.text(std::string("row") + set + std::to_string(k)).tab().font(1).text("bold").font(0).tab().font(2)
            .text("code()").font(0).tab().text("plain").parEnd();
        topic.text(set == 'A' ? SetA() : set == 'B' ? SetB() : SetC(), t);
    }
    hw::Table table;
    table.kind = 1;
    table.col(2000, 12).col(3000, 12);
    hw::Text left, right;
    left.text("cellA").tab().text("tabbed").parEnd();
    right.text("cellD").tab().font(1).text("centred").font(0).parEnd();
    table.cell(0, SetA(), left).cell(1, SetD(), right);
    topic.table(table);
    hw::Text after;
    after.text("after the table").parEnd();
    topic.text(hw::Para(), after);
    topic.topic(1, "Second");
    hw::Text other;
    other.text("rowB second").tab().text("text").parEnd();
    topic.text(SetB(), other);

    hw::FontTable fonts;
    fonts.name("Times New Roman").name("Arial").name("Courier New");
    fonts.add(hw::Font()).add(hw::Font().bold()).add(hw::Font().fam(1).nameIndex(2));
    fonts.add(hw::Font().fam(3).nameIndex(1).bold().italic().colour(0, 0, 128).size(28));
    hw::HelpFile f;
    f.system(21, 4).fonts(fonts).topic(topic);
    return f.bytes();
}

struct Converted {
    support::TempDir dir;
    std::string docx, document, styles;
};

const Converted& Styled() {
    static Converted* c = [] {
        auto* out = new Converted;
        const support::RunResult r = docxoracle::Convert(out->dir, "styled", StyledFile());
        EXPECT_EQ(r.status, 0) << r.out;
        out->docx = out->dir.file("STYLED.DOCX");
        out->document = docxoracle::Part(out->docx, "word/document.xml");
        out->styles = docxoracle::Part(out->docx, "word/styles.xml");
        return out;
    }();
    return *c;
}

// The paragraphs of the text, headings and the section's own paragraph aside.
const char* const kTextParagraphs =
    "//w:body//w:p[not(w:pPr/w:pStyle[starts-with(@w:val, 'Heading') or starts-with(@w:val, 'TOC')])]"
    "[not(w:pPr/w:sectPr)][not(ancestor::w:sdt)]";

TEST(DocxStyles, OneParagraphStylePerDistinctSetNamedByEveryParagraph) {
    const Converted& c = Styled();
    ASSERT_TRUE(docxoracle::Opens(c.docx));
    // Four sets, four styles, each based on Normal, numbered in order of first use.
    EXPECT_EQ(XPathNumber(c.styles, "count(//w:style[@w:type='paragraph'][@w:customStyle='1'])"), 4);
    EXPECT_EQ(XPathNumber(c.styles, "count(//w:style[@w:customStyle='1'][w:basedOn/@w:val='Normal'])"), 4);
    const struct {
        const char* firstText;  // of the first paragraph of the set
        const char* style;
        int paragraphs;         // naming it
        const char* shape;      // a count that is 1 for the style's properties
    } sets[] = {
        {"rowA0", "P1", kRows / 3 + 1, "count(w:pPr/w:tabs/w:tab) = 15 and w:pPr/w:ind[@w:left='115'][@w:hanging='55']"},
        {"rowB1", "P2", kRows / 3 + 1, "count(w:pPr/w:tabs/w:tab) = 15 and w:pPr/w:tabs/w:tab[1][@w:pos='195']"},
        {"rowC2", "P3", kRows / 3, "w:pPr/w:pBdr/w:top and w:pPr/w:spacing[@w:before='25'][@w:after='55']"},
        {"cellD", "P4", 1, "w:pPr/w:jc[@w:val='center'] and count(w:pPr/w:tabs/w:tab) = 15"},
    };
    for (const auto& s : sets) {
        const std::string style = std::string("//w:style[@w:styleId='") + s.style + "']";
        EXPECT_EQ(XPathNumber(c.styles, "count(" + style + "[" + s.shape + "])"), 1) << s.style;
        EXPECT_EQ(XPath(c.document, std::string("string(//w:p[starts-with(., '") + s.firstText + "')]/w:pPr/w:pStyle/@w:val)"),
                  s.style);
        EXPECT_EQ(XPathNumber(c.document, std::string("count(//w:p[w:pPr/w:pStyle/@w:val='") + s.style + "'])"),
                  s.paragraphs) << s.style;
    }
    // No paragraph of the text states a property besides its style.
    EXPECT_EQ(XPathNumber(c.document, std::string("count(") + kTextParagraphs + "[w:pPr/*[not(self::w:pStyle)]])"), 0);
    EXPECT_EQ(XPathNumber(c.document, "count(//w:p[w:pPr/w:tabs])"), 1);  // the heading's own
    EXPECT_GE(XPathNumber(c.document, std::string("count(") + kTextParagraphs + "[w:pPr/w:pStyle])"), kRows + 3);
}

// A title paragraph of the author's is the heading with its own properties
// (heading style and outline level, and the tab list and indents it had);
// its runs keep only their face, not the bold italic navy look of the
// descriptor, so that every heading of a level looks alike.
TEST(DocxStyles, HeadingsKeepTheirStyleAndOwnGeometry) {
    const Converted& c = Styled();
    const std::string heading = "//w:p[w:pPr/w:pStyle/@w:val='Heading1'][starts-with(., 'Reference')]";
    EXPECT_EQ(XPathNumber(c.document, "count(" + heading + "[count(w:pPr/w:tabs/w:tab) = 15][w:pPr/w:ind])"), 1);
    EXPECT_EQ(XPathNumber(c.document, "count(" + heading + "//w:r/w:rPr/w:rFonts[@w:ascii='Arial'])"), 1);
    EXPECT_EQ(XPathNumber(c.document, "count(" + heading + "//w:r/w:rPr/*[not(self::w:rFonts)])"), 0);
    // The title the second topic's text does not show stands in a heading
    // of its own; the paragraph after it names its set's style.
    EXPECT_EQ(XPathNumber(c.document, "count(//w:p[w:pPr/w:pStyle/@w:val='Heading1'][. = 'Second'])"), 1);
    EXPECT_EQ(XPath(c.document, "string(//w:p[starts-with(., 'rowB second')]/w:pPr/w:pStyle/@w:val)"), "P2");
}

// A set of run properties longer stated than a style's name (the code
// face) becomes a character style; a short one (bold) is shorter stated.
TEST(DocxStyles, OneCharacterStylePerDistinctSetNamedByEveryRun) {
    const Converted& c = Styled();
    const std::string custom = "//w:style[@w:type='character'][@w:customStyle='1']";
    const std::string code =
        XPath(c.styles, "string(" + custom + "[count(w:rPr/*) = 1][w:rPr/w:rFonts[@w:ascii='Courier New']]/@w:styleId)");
    ASSERT_TRUE(code.starts_with("C")) << code;
    // The code face, and the title's descriptor (whose heading runs name none).
    EXPECT_EQ(XPathNumber(c.styles, "count(" + custom + ")"), 2);
    EXPECT_EQ(XPathNumber(c.styles, "count(" + custom + "[w:basedOn/@w:val='DefaultParagraphFont'])"), 2);
    EXPECT_EQ(XPathNumber(c.styles, "count(" + custom + "[w:rPr/w:b][count(w:rPr/*) = 1])"), 0);
    // Every code word names the style, every bold word, in the rows and the
    // cell, states its bold; no run of the text states anything else.
    EXPECT_EQ(XPathNumber(c.document, "count(//w:r[w:rPr/w:rStyle/@w:val='" + code + "'])"), kRows);
    EXPECT_EQ(XPathNumber(c.document, "count(//w:r[w:rPr/w:b][count(w:rPr/*) = 1])"), kRows + 1);
    EXPECT_EQ(XPathNumber(c.document,
                          std::string("count(") + kTextParagraphs + "//w:r/w:rPr/*[not(self::w:rStyle or self::w:b)])"),
              0);
}

// LibreOffice lays every paragraph out (indents, spacing, line spacing,
// alignment, tab stops, page breaks, and each portion's face, size, weight,
// posture, underline and colour) as it does the same document with every
// property stated in place: the headings, the tab-set rows and the table
// cells alike.
TEST(DocxStyles, LibreOfficeLaysOutTheStyledParagraphsAsWithPropertiesInPlace) {
    const Converted& c = Styled();
    support::TempDir dir;
    const std::string inPlace = docxoracle::CopyWithDocumentPart(c.docx, dir, "inplace", docxoracle::Resolved(c.docx));
    ASSERT_EQ(docxoracle::XPathNumber(docxoracle::Part(inPlace, "word/document.xml"), "count(//w:p[w:pPr/w:tabs])"),
              kRows / 3 * 2 + 4);
    const support::RunResult r =
        support::RunCommand({"/usr/bin/python3", std::string(SOURCE_DIR) + "/tests/libreoffice/paragraph_geometry.py",
                             dir.file("uno-profile"), c.docx, inPlace},
                            dir.path, "", 240);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const size_t second = r.out.find("=== inplace.docx\n");
    ASSERT_NE(second, std::string::npos) << r.out;
    const std::string styled = r.out.substr(r.out.find('\n') + 1, second - r.out.find('\n') - 1);
    const std::string stated = r.out.substr(second + 17);
    EXPECT_EQ(styled, stated);
    // What is compared is the layout of the text: its rows with their
    // fifteen stops, the cells and the headings.
    std::istringstream lines(styled);
    int tabbed = 0, headings = 0;  // lines of rows and cells with every stop; of headings
    for (std::string line; std::getline(lines, line);) {
        if (line.find("rowA") == 0 || line.find("rowB") == 0 || line.find("cell") == 0)
            tabbed += std::count(line.begin(), line.end(), ',') >= 14;
        headings += line.starts_with("Reference\t") || line.starts_with("Second\t");
    }
    EXPECT_EQ(tabbed, kRows / 3 * 2 + 3) << styled;
    EXPECT_EQ(headings, 4) << styled;  // the two and their contents entries
}

}  // namespace
