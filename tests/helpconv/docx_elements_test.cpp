// The element builder of the DOCX writer: property children in schema
// order whatever order they are set in, attributes escaped, nesting.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docx/elements.h"

namespace {

using docx::Element;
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

TEST(Elements, UnknownPropertiesAreRefused) {
    Properties run(Properties::Of::Run), para(Properties::Of::Paragraph);
    EXPECT_THROW(run.Set("w:jc"), std::logic_error);  // a paragraph's, not a run's
    EXPECT_THROW(para.Set("w:b"), std::logic_error);
    EXPECT_THROW(run.Set("b"), std::logic_error);
    EXPECT_TRUE(run.empty());
}

}  // namespace
