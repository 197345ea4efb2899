// The document's links, and the two lists it writes around the text.
#include "docx/navigation.h"

#include <algorithm>
#include <cstdio>

#include "docx/docxwriter.h"
#include "docx/package.h"
#include "model/codepage.h"
#include "run.h"

namespace docx {

namespace {

constexpr const char* kHyperlinkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// A page number field: LibreOffice computes it when it lays the document
// out, a word processor when it updates its fields.
void PageRef(XmlOut& x, const std::string& bookmark) {
    x.Raw("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF ")
        .Raw(bookmark)
        .Raw(" \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>?</w:t></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
}

}  // namespace

std::string OtherDocument(const std::string& helpFile) {
    std::string name = helpFile;
    // A path of the other file's: only its name counts.
    const size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return DocName(CompleteHelpName(name), false) + "X";
}

std::string Navigation::LinkFor(const Hotspot& hotspot, Package& package) {
    const model::Target t = Follow(hotspot);
    switch (t.kind) {
    case model::Target::Kind::Place:
        return "<w:hyperlink w:anchor=\"" + t.bookmark + "\">";
    case model::Target::Kind::OtherFile: {
        const std::string target = OtherDocument(t.file) + "#" + model::ContextBookmark(t.hash);
        auto it = external_.find(target);
        if (it == external_.end())
            it = external_.emplace(target, package.Relate(kDocumentPart, kHyperlinkType, target, true)).first;
        return "<w:hyperlink r:id=\"" + it->second + "\">";
    }
    default:
        return "";
    }
}

std::string Navigation::Decoded(std::string_view bytes) const {
    std::string out;
    TextDecoder(codePage_).Append(bytes, out);
    return out;
}

// A content control of the table-of-contents kind: its heading, an empty
// TOC field for a word processor to update, then one entry per heading
// with a link to it and its page number as a field.
void Navigation::WriteContents(XmlOut& x) const {
    const std::vector<model::Heading>& contents = this->contents();
    if (contents.empty()) return;
    x.Raw("<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
          "</w:docPartObj></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>"
          "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
          " TOC \\o \"1-9\" \\h \\z </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
    for (const model::Heading& h : contents) {
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"TOC").Raw(std::to_string(h.level)).Raw("\"/></w:pPr>");
        x.Raw("<w:hyperlink").Attr("w:anchor", h.bookmark).Raw("><w:r><w:t xml:space=\"preserve\">");
        x.Text(Decoded(h.title)).Raw("</w:t></w:r><w:r><w:tab/></w:r>");
        PageRef(x, h.bookmark);
        x.Raw("</w:hyperlink></w:p>");
    }
    x.Raw("</w:sdtContent></w:sdt>");
}

// The K keywords in the help file's order, each with a linked page number
// per place it names.
void Navigation::WriteIndex(XmlOut& x) const {
    const model::NavigationPlan& plan = this->plan();
    if (plan.indexSize() == 0) return;
    x.Raw("<w:sdt><w:sdtPr><w:alias w:val=\"Index\"/></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"IndexHeading\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>Index</w:t></w:r></w:p>");
    for (size_t n = 0; n < plan.indexSize(); ++n) {
        const model::IndexEntry k = plan.indexEntry(n);
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"Index1\"/></w:pPr><w:r><w:t xml:space=\"preserve\">");
        x.Text(Decoded(k.keyword)).Raw("</w:t></w:r>");
        bool first = true;
        for (const uint32_t t : k.targets) {
            x.Raw(first ? "<w:r><w:t xml:space=\"preserve\">  </w:t></w:r>" : "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r>");
            first = false;
            const std::string bookmark = model::PlaceBookmark(t);
            x.Raw("<w:hyperlink").Attr("w:anchor", bookmark).Raw(">");
            PageRef(x, bookmark);
            x.Raw("</w:hyperlink>");
        }
        x.Raw("</w:p>");
    }
    x.Raw("</w:sdtContent></w:sdt>");
}

std::string Navigation::Styles() {
    std::string s;
    for (int k = 1; k <= model::kMaxHeadingLevel; ++k) {
        const std::string n = std::to_string(k);
        // A heading that is the author's own paragraph keeps its look: the
        // style only makes it a heading.
        s += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
             "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
             "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"" + std::to_string(k - 1) + "\"/></w:pPr></w:style>";
        s += "<w:style w:type=\"paragraph\" w:styleId=\"TOC" + n + "\"><w:name w:val=\"toc " + n +
             "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/><w:pPr><w:tabs>"
             "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"" + std::to_string(kTextWidth) +
             "\"/></w:tabs><w:ind w:left=\"" + std::to_string(240 * (k - 1)) + "\"/></w:pPr></w:style>";
    }
    s += "<w:style w:type=\"paragraph\" w:styleId=\"TOCHeading\"><w:name w:val=\"TOC Heading\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/><w:pPr><w:keepNext/>"
         "<w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"IndexHeading\"><w:name w:val=\"index heading\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Index1\"/><w:pPr><w:keepNext/>"
         "<w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Index1\"><w:name w:val=\"index 1\"/><w:basedOn w:val=\"Normal\"/>"
         "<w:next w:val=\"Normal\"/><w:pPr><w:ind w:left=\"240\" w:hanging=\"240\"/></w:pPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:uiPriority w:val=\"99\"/><w:rPr><w:color w:val=\"008000\"/>"
         "<w:u w:val=\"single\"/></w:rPr></w:style>"
         // A title the converter adds, where the text does not show it.
         "<w:style w:type=\"character\" w:styleId=\"TopicTitle\"><w:name w:val=\"Topic Title\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>";
    return s;
}

}  // namespace docx
