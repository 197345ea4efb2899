// What the DOCX document carries of the text: every character property of
// a |FONT descriptor, hotspot styling, line breaks, tabs and the
// non-breaking codes, Symbol text, the code page of |SYSTEM, topic
// separators and page breaks; and what LibreOffice makes of the fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "docx_oracle.h"
#include "helpwriter.h"

namespace {

struct RunCase {
    const char* text;
    hw::Font font;
    const char* props;  // the run's <w:rPr>; descriptor 0's face and size are the defaults
};

std::vector<RunCase> RunCases() {
    return {
        {"plain", hw::Font(), ""},
        {"bold", hw::Font().bold(), "<w:rPr><w:b/></w:rPr>"},
        {"italic", hw::Font().italic(), "<w:rPr><w:i/></w:rPr>"},
        {"underline", hw::Font().underline(), "<w:rPr><w:u w:val=\"single\"/></w:rPr>"},
        {"double", hw::Font().doubleUnderline(), "<w:rPr><w:u w:val=\"double\"/></w:rPr>"},
        {"strike", hw::Font().strike(), "<w:rPr><w:strike/></w:rPr>"},
        {"smallcaps", hw::Font().smallCaps(), "<w:rPr><w:smallCaps/></w:rPr>"},
        {"navy", hw::Font().colour(0, 0, 128), "<w:rPr><w:color w:val=\"000080\"/></w:rPr>"},
        {"black", hw::Font().colour(0, 0, 0), "<w:rPr><w:color w:val=\"000000\"/></w:rPr>"},
        {"white", hw::Font().colour(255, 255, 255), "<w:rPr><w:color w:val=\"FFFFFF\"/></w:rPr>"},
        {"automatic", hw::Font().colour(1, 1, 0), ""},  // the compiler's "no colour"
        {"large", hw::Font().size(28), "<w:rPr><w:sz w:val=\"28\"/></w:rPr>"},
        {"tiny", hw::Font().size(10), "<w:rPr><w:sz w:val=\"10\"/></w:rPr>"},  // no 7-point floor
        {"sans", hw::Font().fam(3).nameIndex(1), "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/></w:rPr>"},
        // A face index beyond the names: the face of the family.
        {"nameless", hw::Font().fam(1).nameIndex(9),
         "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/></w:rPr>"},
        {"everything", hw::Font().bold().italic().doubleUnderline().strike().smallCaps().colour(255, 0, 0).size(24)
                           .fam(1).nameIndex(2),
         "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/><w:b/><w:i/><w:smallCaps/><w:strike/>"
         "<w:color w:val=\"FF0000\"/><w:sz w:val=\"24\"/><w:u w:val=\"double\"/></w:rPr>"},
    };
}

hw::FontTable CaseFonts() {
    hw::FontTable t;
    t.name("Times New Roman").name("Arial").name("Courier New").name("Symbol").name("Wingdings");
    for (const RunCase& c : RunCases()) t.add(c.font);
    return t;
}

// Topic 0: a paragraph per run case; topic 1: hotspots, breaks, codes;
// topic 2: Symbol and Wingdings text after a boxed paragraph.
hw::Bytes TextFile(const hw::Bytes& moreSystemRecords = {}, const std::string& cyrillic = "") {
    hw::TopicFile topic;
    topic.topic(0, "Runs");
    const unsigned n = unsigned(RunCases().size());
    for (unsigned k = 0; k < n; ++k) {
        hw::Text t;
        t.font(k).text(RunCases()[k].text).parEnd();
        topic.text(hw::Para(), t);
    }
    topic.topic(1, "Codes");
    hw::Text t;
    t.font(0).hotspot(0xE3, 1).text("jump").font(1).text("boldjump").font(0).hotspotEnd().parEnd();
    t.hotspot(0xE7, 2).text("quietjump").hotspotEnd().parEnd();
    t.macro("Back()").text("macro").hotspotEnd().parEnd();
    t.hotspotVar(0xCC, {'x', 0}).text("quietmacro").hotspotEnd().parEnd();
    t.hotspot(0xE6, 3).text("quietpopup").hotspotEnd().parEnd();
    t.hotspotVar(0xEA, {0, 1, 2, 3, 4}).text("external").hotspotEnd().parEnd();
    t.hotspotVar(0xEF, {0, 1, 2, 3, 4}).text("quietexternal").hotspotEnd().parEnd();
    t.hotspot(0xE2, 4).text("unended").end();
    topic.text(hw::Para(), t);
    hw::Text breaks;
    breaks.text("before").lineBreak().text("after").tab().text("tabbed").parEnd();
    breaks.text("non").code({0x8B}).text("breaking well").code({0x8C}).text("-known").parEnd();
    if (!cyrillic.empty()) breaks.text(cyrillic).parEnd();
    topic.text(hw::Para(), breaks);
    hw::Text boxed;
    boxed.text("boxed").parEnd();
    topic.text(hw::Para().border(0x01).centered().leftIndent(hw::compShort(36)), boxed);
    topic.topic(2, "Symbols");
    hw::Text sym;
    // Symbol: bullet, alpha, beta, pi; Wingdings: a smiling face and a cross.
    sym.font(n).text("\xB7" "abp").font(0).parEnd().font(n + 1).text("J\xFB").font(0).parEnd();
    topic.text(hw::Para(), sym);
    hw::FontTable fonts = CaseFonts();
    fonts.add(hw::Font().fam(5).nameIndex(3)).add(hw::Font().fam(5).nameIndex(4));
    hw::HelpFile f;
    f.system(21, 4, "Text cases", moreSystemRecords).fonts(fonts).topic(topic);
    return f.bytes();
}

class DocxText : public testing::Test {
protected:
    void SetUp() override {
        const support::RunResult r = docxoracle::Convert(dir, "text", TextFile());
        ASSERT_EQ(r.status, 0) << r.out;
        docx = dir.file("TEXT.DOCX");
        EXPECT_TRUE(docxoracle::Opens(docx));
        xml = docxoracle::Resolved(docx);
    }
    support::TempDir dir;
    std::string docx, xml;
};

TEST_F(DocxText, EveryCharacterProperty) {
    for (const RunCase& c : RunCases()) EXPECT_EQ(docxoracle::RunProps(xml, c.text), c.props) << c.text;
    // Descriptor 0 is the default of the styles.
    const std::string styles = docxoracle::Part(docx, "word/styles.xml");
    EXPECT_NE(styles.find("<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\""), std::string::npos);
    EXPECT_NE(styles.find("<w:sz w:val=\"20\"/>"), std::string::npos);
    // Each face once in the font table, with its family.
    const std::string fonts = docxoracle::Part(docx, "word/fontTable.xml");
    EXPECT_NE(fonts.find("<w:font w:name=\"Courier New\"><w:charset w:val=\"00\"/><w:family w:val=\"modern\"/>"
                         "<w:pitch w:val=\"fixed\"/></w:font>"),
              std::string::npos);
    EXPECT_NE(fonts.find("<w:font w:name=\"Symbol\"><w:charset w:val=\"02\"/>"), std::string::npos);
}

// Hotspot text is dark green and underlined, also after a font change inside
// it, a pop-up's with a dotted line; the codes without font change keep the
// author's formatting.
TEST_F(DocxText, HotspotsAsTheWordDocumentShowsThem) {
    const std::string green = "<w:rPr><w:color w:val=\"008000\"/><w:u w:val=\"single\"/></w:rPr>";
    const std::string dotted = "<w:rPr><w:color w:val=\"008000\"/><w:u w:val=\"dotted\"/></w:rPr>";
    for (const char* text : {"jump", "macro"}) EXPECT_EQ(docxoracle::RunProps(xml, text), green) << text;
    for (const char* text : {"external", "unended"}) EXPECT_EQ(docxoracle::RunProps(xml, text), dotted) << text;
    EXPECT_EQ(docxoracle::RunProps(xml, "boldjump"), "<w:rPr><w:b/><w:color w:val=\"008000\"/><w:u w:val=\"single\"/></w:rPr>");
    for (const char* text : {"quietjump", "quietmacro", "quietpopup", "quietexternal"})
        EXPECT_EQ(docxoracle::RunProps(xml, text), "") << text;
}

TEST_F(DocxText, BreaksTabsAndNonBreakingCodes) {
    // A line break stays inside its paragraph.
    EXPECT_NE(xml.find("<w:t>before</w:t><w:br/><w:t>after</w:t><w:tab/><w:t>tabbed</w:t></w:r></w:p>"), std::string::npos);
    const oracle::Reading text = docxoracle::ReadWithPandoc(docx);
    ASSERT_TRUE(text.ok) << text.error;
    EXPECT_NE(text.text.find("non\xC2\xA0" "breaking well\xE2\x80\x91known"), std::string::npos) << text.text;
}

TEST_F(DocxText, SymbolTextAsTheCharactersItShows) {
    const oracle::Reading text = docxoracle::ReadWithLibreOffice(docx);
    ASSERT_TRUE(text.ok) << text.error;
    EXPECT_NE(text.text.find("\xE2\x80\xA2\xCE\xB1\xCE\xB2\xCF\x80"), std::string::npos) << text.text;  // •αβπ
    // A dingbat face's characters are its symbols.
    EXPECT_NE(xml.find("<w:sym w:font=\"Wingdings\" w:char=\"F04A\"/><w:sym w:font=\"Wingdings\" w:char=\"F0FB\"/>"),
              std::string::npos);
}

// Between topics two plain empty paragraphs, whatever the paragraph before
// them was like.
TEST_F(DocxText, PlainParagraphsBetweenTopics) {
    const std::string end = "<w:t>boxed</w:t></w:r></w:p>";
    const size_t boxed = xml.find(end);
    ASSERT_NE(boxed, std::string::npos);
    EXPECT_EQ(xml.compare(boxed + end.size(), 12, "<w:p/><w:p/>"), 0) << xml.substr(boxed, 120);
    EXPECT_EQ(docxoracle::ParagraphProps(xml, "boxed").find("<w:pPr><w:pBdr>"), 0u);
    EXPECT_EQ(xml.find("<w:br w:type=\"page\"/>"), std::string::npos);
}

TEST(DocxPages, PageBreaksBetweenTopics) {
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "pages", TextFile(), {"-p"}).status, 0);
    const std::string docx = dir.file("PAGES.DOCX");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    size_t breaks = 0;
    for (size_t at = xml.find("<w:br w:type=\"page\"/>"); at != std::string::npos; at = xml.find("<w:br w:type=\"page\"/>", at + 1))
        ++breaks;
    EXPECT_EQ(breaks, 2u);  // three topics
    EXPECT_EQ(xml.find("<w:p/>"), std::string::npos);
    // The break begins the first paragraph of the next topic: its heading.
    const size_t heading = xml.find("<w:pStyle w:val=\"Heading1\"/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr>"
                                    "<w:r><w:br w:type=\"page\"/></w:r>");
    EXPECT_NE(heading, std::string::npos) << xml;
    EXPECT_LT(heading, xml.find("<w:br w:type=\"page\"/>"));
}

// |SYSTEM record 11 names the Windows character set: 204 is Cyrillic.
TEST(DocxCodePage, CharsetOfSystem) {
    support::TempDir dir;
    const std::string privet = "\xCF\xF0\xE8\xE2\xE5\xF2";
    ASSERT_EQ(docxoracle::Convert(dir, "cyr", TextFile(hw::systemRecord(11, {204, 0x55}), privet)).status, 0);
    const std::string docx = dir.file("CYR.DOCX");
    EXPECT_TRUE(docxoracle::SoundPackage(docx));
    for (const oracle::Reading& r : {docxoracle::ReadWithLibreOffice(docx), docxoracle::ReadWithPandoc(docx)}) {
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_NE(r.text.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << r.text;
    }
    EXPECT_NE(docxoracle::Part(docx, "docProps/core.xml").find("<dc:title>Text cases</dc:title>"), std::string::npos);
}

// LibreOffice sets serif, sans-serif and monospace faces as such, and the
// bullet of a Symbol run is U+2022.
TEST(DocxFonts, LibreOfficeUsesTheFacesOfTheHelpFile) {
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "fonts", docxfx::Built("compressed31", 6)).status, 0);
    const std::string docx = dir.file("FONTS.DOCX"), pdf = dir.file("fonts.pdf");
    EXPECT_TRUE(docxoracle::Opens(docx));
    ASSERT_TRUE(docxoracle::ExportPdf(docx, pdf));
    const std::vector<std::string> fonts = docxoracle::PdfFonts(pdf);
    auto has = [&](const std::string& prefix) {
        return std::any_of(fonts.begin(), fonts.end(), [&](const std::string& f) { return f.rfind(prefix, 0) == 0; });
    };
    std::string all;
    for (const std::string& f : fonts) all += f + " ";
    EXPECT_TRUE(has("LiberationSerif")) << all;
    EXPECT_TRUE(has("LiberationSans")) << all;
    EXPECT_TRUE(has("LiberationMono")) << all;
    const support::RunResult text = support::RunCommand({"pdftotext", pdf, "-"}, "");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\xE2\x80\xA2 bullet"), std::string::npos) << text.out;
    // The help file's colours, as RGB values.
    const std::string xml = docxoracle::Resolved(docx);
    EXPECT_NE(xml.find("<w:color w:val=\"000080\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:color w:val=\"FF0000\"/>"), std::string::npos);
}

// A halibut manual declares its headings in Arial of the roman family: the
// Word document, choosing by family, sets them in Times New Roman; the
// DOCX in a sans face.
TEST(DocxFonts, HalibutHeadingsInASansFace) {
    const std::string fixtures = FIXTURE_DIR;
    const support::RunResult fetch =
        support::RunCommand({"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", fixtures}, "", "", 600);
    ASSERT_EQ(fetch.status, 0) << fetch.out << fetch.err;
    support::TempDir dir;
    const std::string help = support::ReadFile(fixtures + "/faq.hlp");
    ASSERT_EQ(docxoracle::Convert(dir, "faq", std::vector<uint8_t>(help.begin(), help.end())).status, 0);
    const std::string docx = dir.file("FAQ.DOCX"), pdf = dir.file("faq.pdf");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    EXPECT_EQ(docxoracle::RunProps(xml, "Frequently Asked Questions about the Quill Editor").find(
                  "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:b/>"),
              0u);
    ASSERT_TRUE(docxoracle::ExportPdf(docx, pdf));
    const std::vector<std::string> fonts = docxoracle::PdfFonts(pdf);
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "LiberationSans-Bold"), fonts.end());
}


// Faces of Windows 3.x's screen and printer fonts are set in the TrueType
// faces Windows put in their place, whose twins LibreOffice has; TrueType
// names stay as they are. A face table whose names offset points into its
// own header, or at names that are no names, leaves no face unnamed: those
// descriptors take their family's face.
TEST(DocxFonts, LegacyFacesAndDamagedNamesBecomeTrueTypeFaces) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::optional<uint16_t> namesOffset;
        std::vector<std::string> faces;  // of descriptors 1 to 5, in w:ascii
    };
    const std::vector<Case> cases = {
        {"legacy", {"Tms Rmn", "Helv", "MS Sans Serif", "Courier", "Arial", "Georgia"}, std::nullopt,
         {"Arial", "Arial", "Courier New", "Arial", "Georgia"}},
        {"TrueType kept", {"Times New Roman", "Century Gothic", "MS Serif", "Courier New", "Verdana", "Georgia"},
         std::nullopt, {"Century Gothic", "Times New Roman", "Courier New", "Verdana", "Georgia"}},
        {"offset 0", {"Tms Rmn", "Helv", "Helv", "Courier", "Arial", "Georgia"}, 0,
         {"Arial", "Arial", "Courier New", "Arial", "Times New Roman"}},
        {"names of control bytes", {"\x01\x02", "", "\x7F", "Courier", "\x1B", "Georgia"}, std::nullopt,
         {"Arial", "Arial", "Courier New", "Arial", "Georgia"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hw::FontTable t;
        for (const std::string& n : c.names) t.name(n);
        // Descriptor 0 in the first face (roman), then sans, sans, modern, sans and roman families.
        t.add(hw::Font().fam(2).nameIndex(0));
        const uint8_t families[5] = {3, 3, 1, 3, 2};
        for (uint16_t k = 1; k <= 5; ++k) t.add(hw::Font().fam(families[k - 1]).nameIndex(k).size(20 + 2 * k));
        if (c.namesOffset) t.defDescriptor(*c.namesOffset);
        hw::Text text;
        for (int k = 1; k <= 5; ++k) text.font(k).text("face " + std::to_string(k) + " ");
        text.font(0).text("default").parEnd();
        hw::TopicFile topic;
        topic.topic(0, "").text(hw::Para(), text);
        hw::HelpFile f;
        f.system(21, 4, "Faces").fonts(t).topic(topic);
        support::TempDir dir;
        const support::RunResult r = docxoracle::Convert(dir, "faces", f.bytes());
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string docx = dir.file("FACES.DOCX");
        ASSERT_TRUE(docxoracle::Opens(docx));
        const std::string xml = docxoracle::Resolved(docx);
        for (int k = 1; k <= 5; ++k) {
            const std::string props = docxoracle::RunProps(xml, "face " + std::to_string(k) + " ");
            const size_t at = props.find("w:ascii=\"");
            const std::string face = at == std::string::npos ? "(default)" : props.substr(at + 9, props.find('"', at + 9) - at - 9);
            const std::string& want = c.faces[size_t(k - 1)];
            // Descriptor 0's face, the default, is Times New Roman in each case.
            EXPECT_EQ(face == "(default)" ? "Times New Roman" : face, want) << k << " " << props;
        }
        for (const std::string part : {"word/document.xml", "word/styles.xml", "word/fontTable.xml"}) {
            const std::string s = docxoracle::Part(docx, part);
            EXPECT_EQ(s.find("=\"\""), std::string::npos) << part << "\n" << s;
            for (const char* legacy : {"Helv", "Tms Rmn", "MS Sans Serif", "MS Serif", "\"Courier\""})
                EXPECT_EQ(s.find(legacy), std::string::npos) << part << " " << legacy;
        }
    }
}

// Stored lengths at their largest (two bytes 0xFF 0xFF, ten twips a unit:
// some 114 inches) and a fixed table's columns of 0xFFFF units are clamped
// to the 22 inches (31,680 twips) a word processor takes, either way.
TEST(DocxParagraphs, LengthsAtTheirLargestAreClampedToWhatWordTakes) {
    const hw::Bytes ff = {0xFF, 0xFF}, low = {0x01, 0x80};
    hw::Text text;
    text.text("far out").parEnd();
    hw::Table table;
    table.kind = 1;
    table.col(0xFFFF, 0xFFFF).col(0xFFFF, 10);
    hw::Text a, b;
    a.text("wide cell").parEnd();
    b.text("other cell").parEnd();
    table.cell(0, hw::Para(), a).cell(1, hw::Para(), b);
    hw::TopicFile topic;
    topic.topic(0, "")
        .text(hw::Para().spaceBefore(ff).spaceAfter(ff).lineSpacing(ff).leftIndent(ff).rightIndent(ff).firstIndent(low)
                  .tabsRaw(0x82, {{0xFF, 0xFF}}),
              text);
    topic.table(table);
    hw::HelpFile f;
    f.system(21, 4, "Far").topic(topic);
    support::TempDir dir;
    const support::RunResult r = docxoracle::Convert(dir, "far", f.bytes());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string docx = dir.file("FAR.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Resolved(docx);
    const std::string props = docxoracle::ParagraphProps(xml, "far out");
    ASSERT_NE(props.find("w:ind"), std::string::npos) << props;
    // Every length the document part gives, in twips.
    int lengths = 0;
    for (const char* attr : {" w:before=\"", " w:after=\"", " w:line=\"", " w:left=\"", " w:right=\"", " w:hanging=\"",
                             " w:firstLine=\"", " w:pos=\"", " w:w=\""}) {
        for (size_t at = xml.find(attr); at != std::string::npos; at = xml.find(attr, at + 1)) {
            const long v = std::stol(xml.substr(at + std::strlen(attr)));
            EXPECT_LE(std::labs(v), 31680) << attr << v;
            ++lengths;
        }
    }
    EXPECT_GE(lengths, 8);
    EXPECT_NE(props.find("w:left=\"31680\""), std::string::npos) << props;
    EXPECT_NE(props.find("w:before=\"31680\""), std::string::npos) << props;
}

// The five bytes Windows-1252 leaves undefined are the code points Windows
// maps them to (U+0081, U+008D, U+008F, U+0090, U+009D), in the text and in
// the title alike, and both readers take the document.
TEST(DocxCodePage, UndefinedBytesAsWindowsMapsThem) {
    const std::string bytes = "\x81\x8D\x8F\x90\x9D";
    hw::TopicFile topic;
    topic.topic(0, "").text(hw::Para(), hw::Text().text("odd " + bytes + " bytes").parEnd());
    hw::HelpFile f;
    f.system(21, 4, "Odd " + bytes).topic(topic);
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "odd", f.bytes()).status, 0);
    const std::string docx = dir.file("ODD.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const std::string mapped = "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D";
    EXPECT_NE(docxoracle::Resolved(docx).find("odd " + mapped + " bytes"), std::string::npos);
    EXPECT_NE(docxoracle::Part(docx, "docProps/core.xml").find("<dc:title>Odd " + mapped + "</dc:title>"), std::string::npos);
}

}  // namespace
