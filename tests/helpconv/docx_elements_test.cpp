// The element builder of the DOCX writer: property children in schema
// order whatever order they are set in, attributes escaped, nesting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "docx/elements.h"
#include "docx/xml.h"
#include "docx_fixture.h"
#include "docx_oracle.h"
#include "support.h"

namespace {

using docx::Element;
using docxoracle::XPathNumber;
using docx::Properties;

TEST(Elements, PropertyChildrenComeInSchemaOrder) {
    const struct {
        Properties::Of of;
        std::vector<const char*> set;  // in the order set
        const char* xml;
    } cases[] = {
        {Properties::Of::Run, {"w:u", "w:sz", "w:color", "w:strike", "w:smallCaps", "w:i", "w:b", "w:rFonts", "w:rStyle"},
         "<w:rPr><w:rStyle/><w:rFonts/><w:b/><w:i/><w:smallCaps/><w:strike/><w:color/><w:sz/><w:u/></w:rPr>"},
        {Properties::Of::Paragraph, {"w:jc", "w:ind", "w:spacing", "w:tabs", "w:pBdr", "w:pStyle"},
         "<w:pPr><w:pStyle/><w:pBdr/><w:tabs/><w:spacing/><w:ind/><w:jc/></w:pPr>"},
        {Properties::Of::Paragraph, {"w:outlineLvl", "w:keepNext", "w:pageBreakBefore"},
         "<w:pPr><w:keepNext/><w:pageBreakBefore/><w:outlineLvl/></w:pPr>"},
        // Setting one twice gives the same child.
        {Properties::Of::Run, {"w:b", "w:b"}, "<w:rPr><w:b/></w:rPr>"},
        {Properties::Of::Run, {}, ""},
    };
    for (const auto& c : cases) {
        Properties p(c.of);
        for (const char* name : c.set) p.Set(name);
        EXPECT_EQ(p.Xml(), c.xml);
        EXPECT_EQ(p.empty(), c.set.empty());
    }
}

TEST(Elements, AttributesAreEscapedAndChildrenNested) {
    Properties p(Properties::Of::Run);
    p.Set("w:rFonts").Attr("w:ascii", "A & \"B\" <C>").Attr("w:hAnsi", "x");
    p.Set("w:sz").Attr("w:val", int64_t(-7));
    EXPECT_EQ(p.Xml(), "<w:rPr><w:rFonts w:ascii=\"A &amp; &quot;B&quot; &lt;C&gt;\" w:hAnsi=\"x\"/><w:sz w:val=\"-7\"/></w:rPr>");

    Element tabs("w:tabs");
    tabs.Add(Element("w:tab").Attr("w:val", "left").Attr("w:pos", 355)).Add(Element("w:tab").Attr("w:pos", 715));
    std::string out;
    tabs.AppendTo(out);
    EXPECT_EQ(out, "<w:tabs><w:tab w:val=\"left\" w:pos=\"355\"/><w:tab w:pos=\"715\"/></w:tabs>");
    // A control XML cannot hold is dropped, a byte that is no UTF-8 replaced.
    out.clear();
    Element("w:t").Attr("v", std::string("a\x01" "b\xff", 4)).AppendTo(out);
    EXPECT_EQ(out, "<w:t v=\"ab\xEF\xBF\xBD\"/>");
}

// Text is escaped and keeps its blanks only where they need it; the
// writer closes what it opened, innermost first, and refuses to close what
// it never opened.
TEST(Elements, TextAndTheWriterOfOpenElements) {
    struct Sink final : ByteSink {
        void Write(const char* data, size_t n) override { got.append(data, n); }
        std::string got;
    } sink;
    {
        XmlOut x(sink);
        docx::ElementWriter w(x);
        Properties p(Properties::Of::Paragraph);
        p.Set("w:pStyle").Attr("w:val", "TOC1");
        w.Open(Element("w:p").Add(p).Add(Properties(Properties::Of::Run)));  // no empty rPr
        w.Open(Element("w:hyperlink").Attr("w:anchor", "a&b"));
        EXPECT_EQ(w.depth(), 2u);
        w.Put(Element("w:r").Add(Element("w:t").Text("x < y & z")));
        w.Put(Element("w:r").Add(Element("w:t").Text(" two  blanks")));
        w.Put(Element("w:r").Add(Element("w:t").Text(std::string("a\x01", 2))));
        EXPECT_THROW(w.Attr("w:id", "1"), std::logic_error);  // no start tag takes it
        // Streamed: an empty element, and one with text.
        w.Start("w:bookmarkStart").Attr("w:id", 7).Attr("w:name", "x\"y").Close();
        w.Start("w:r").Start("w:t").Text("end ").Close().Close();
        w.Close().Close();
        EXPECT_EQ(w.depth(), 0u);
        EXPECT_THROW(w.Close(), std::logic_error);
        x.Flush();
    }
    EXPECT_EQ(sink.got,
              "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:hyperlink w:anchor=\"a&amp;b\">"
              "<w:r><w:t>x &lt; y &amp; z</w:t></w:r><w:r><w:t xml:space=\"preserve\"> two  blanks</w:t></w:r>"
              "<w:r><w:t>a</w:t></w:r><w:bookmarkStart w:id=\"7\" w:name=\"x&quot;y\"/>"
              "<w:r><w:t xml:space=\"preserve\">end </w:t></w:r></w:hyperlink></w:p>");
}

TEST(Elements, UnknownPropertiesAreRefused) {
    Properties run(Properties::Of::Run), para(Properties::Of::Paragraph);
    EXPECT_THROW(run.Set("w:jc"), std::logic_error);  // a paragraph's, not a run's
    EXPECT_THROW(para.Set("w:b"), std::logic_error);
    EXPECT_THROW(run.Set("b"), std::logic_error);
    EXPECT_TRUE(run.empty());
}

// In a whole document, parsed: every property child of every paragraph
// and run stands before the ones the schema puts after it.
TEST(Elements, DocumentPropertiesAreInSchemaOrder) {
    support::TempDir dir;
    support::WriteFile(dir.file("ORDER.HLP"), docxfx::Built("compressed31", 4));
    const support::RunResult r = support::RunPaludra({"--docx", "order"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string xml = docxoracle::Resolved(dir.file("ORDER.DOCX"));
    const auto child = [](const char* parent, const char* name) {
        return std::string("//*[local-name()='") + parent + "']/*[local-name()='" + name + "']";
    };
    const struct {
        const char* parent;
        std::vector<const char*> order;  // as the schema gives them
    } cases[] = {
        {"rPr", {"rStyle", "rFonts", "b", "i", "smallCaps", "strike", "color", "sz", "u"}},
        {"pPr", {"pStyle", "pBdr", "tabs", "spacing", "ind", "jc"}},
    };
    for (const auto& c : cases) {
        long present = 0;
        for (size_t a = 0; a < c.order.size(); ++a) {
            const long n = XPathNumber(xml, "count(" + child(c.parent, c.order[a]) + ")");
            ASSERT_GE(n, 0) << c.order[a];
            present += n > 0;
            for (size_t b = a + 1; b < c.order.size(); ++b)
                EXPECT_EQ(XPathNumber(xml, "count(" + child(c.parent, c.order[a]) + "[preceding-sibling::*[local-name()='" +
                                               c.order[b] + "']])"),
                          0)
                    << c.parent << ": " << c.order[b] << " before " << c.order[a];
        }
        EXPECT_GE(present, long(c.order.size()) - 1) << c.parent << ": the fixture shows nearly all of them";
    }
    // Runs with several properties, so that order is tested at all.
    EXPECT_GT(XPathNumber(xml, "count(//*[local-name()='rPr'][count(*) >= 3])"), 0);
}

}  // namespace
