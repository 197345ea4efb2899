// The document's links, and the two lists it writes around the text.
#include "docx/navigation.h"

#include <algorithm>
#include <cstdio>

#include "docx/docxwriter.h"
#include "docx/package.h"
#include "model/codepage.h"
#include "run.h"
#include "runset.h"

namespace docx {

namespace {

constexpr const char* kHyperlinkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// The bookmark of keyword n of a list: its prefix and number.
std::string KeywordBookmark(const char* prefix, size_t n) {
    char name[24];
    std::snprintf(name, sizeof name, "%s%08X", prefix, unsigned(n));
    return name;
}

// Contents entries a page holds, as the contents style lays them out.
constexpr uint32_t kEntriesPerPage = 45;

// A page number field, its cached result the page counted: LibreOffice
// computes it when it lays the document out, a word processor when it
// updates its fields.
void PageRef(XmlOut& x, const std::string& bookmark, uint32_t page) {
    x.Raw("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF ")
        .Raw(bookmark)
        .Raw(" \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>")
        .Raw(std::to_string(page))
        .Raw("</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
}

}  // namespace

std::string OtherDocument(const std::string& helpFile) {
    std::string name = helpFile;
    // A path of the other file's: only its name counts.
    const size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return DocName(CompleteHelpName(name), false) + "X";
}

// A macro hotspot links as the same macro of a button does.
std::string Navigation::LinkFor(const Hotspot& hotspot, Package& package) {
    const model::Target t = Follow(hotspot);
    if (t.kind != model::Target::Kind::Macro) return LinkTo(t, package);
    return MacroLink(macros_.Read(std::string_view(reinterpret_cast<const char*>(hotspot.operand.data()),
                                                   hotspot.operand.size())),
                     package);
}

std::string Navigation::ButtonLink(std::string_view macro, Package& package, bool& popup) {
    const model::MacroTarget t = macros_.Read(macro);
    popup = t.kind == model::MacroKind::Popup;
    return MacroLink(t, package);
}

// Jumps and popups go to their place; a JumpKeyword whose keyword names one
// topic goes to it; else the lists go to the entry of their first keyword
// (A keywords in the related topics after the index, K keywords in the
// index).
std::string Navigation::MacroLink(const model::MacroTarget& t, Package& package) {
    switch (t.kind) {
    case model::MacroKind::Jump:
    case model::MacroKind::Popup: return LinkTo(t.target, package);
    case model::MacroKind::ALink:
    case model::MacroKind::KLink:
    case model::MacroKind::JumpKeyword: break;
    default: return "";
    }
    if (t.keywords.empty()) return "";
    if (t.kind == model::MacroKind::JumpKeyword && !t.places.empty()) {
        const uint32_t topic = plan().TopicStartOf(t.places.front());
        if (std::all_of(t.places.begin(), t.places.end(), [&](uint32_t at) { return plan().TopicStartOf(at) == topic; })) {
            model::Target to;
            to.kind = model::Target::Kind::Place;
            to.bookmark = model::PlaceBookmark(t.places.front());
            return LinkTo(to, package);
        }
    }
    const bool a = t.kind == model::MacroKind::ALink;
    (a ? aLinked_ : kLinked_).insert(t.keywords.front());
    return "<w:hyperlink w:anchor=\"" + KeywordBookmark(a ? "kwa_" : "kwk_", t.keywords.front()) + "\">";
}

std::string Navigation::LinkTo(const model::Target& t, Package& package) {
    switch (t.kind) {
    case model::Target::Kind::Place:
        linked_.insert(t.bookmark);
        return "<w:hyperlink w:anchor=\"" + t.bookmark + "\">";
    case model::Target::Kind::OtherFile: {
        // A file of the run by its output's own name; another as runs name it.
        const std::string document = t.output.empty() ? Decoded(OtherDocument(t.file)) : t.output;
        const std::string target = UriReference(document) + "#" + model::ContextBookmark(t.hash);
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

std::vector<std::string> Navigation::Unlanded() const {
    std::set<std::string> missing = linked_;
    const auto& places = plan().places();
    for (size_t i = 0; i < places.size() && !missing.empty(); ++i)
        if (PageOfPlace(i)) missing.erase(model::NavigationPlan::Name(places[i]));
    return {missing.begin(), missing.end()};
}

// The entries of the contents whose headings the text shows.
std::vector<const model::Heading*> Navigation::Listed() const {
    std::vector<const model::Heading*> out;
    for (const model::Heading& h : contents())
        if (headingPages_.count(h.bookmark)) out.push_back(&h);
    return out;
}

uint32_t Navigation::PageOfStart(uint32_t offset) const {
    const uint32_t page = StartPage(offset);
    return page & kPopupPage ? popupsFrom_ + (page & ~kPopupPage) - 1 : page;
}

uint32_t Navigation::ContentsPages() const {
    const size_t n = Listed().size() + ShelfParagraphs();
    return n == 0 ? 0 : uint32_t(1 + n / kEntriesPerPage);
}

// A content control of the table-of-contents kind: its heading, then the
// TOC field whose result is one entry per heading with a link to it and
// its page number as a field, so that updating the field replaces them.
void Navigation::WriteContents(XmlOut& x) const {
    const std::vector<const model::Heading*> listed = Listed();
    if (listed.empty()) return;
    const uint32_t first = ContentsPages();
    x.Raw("<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
          "</w:docPartObj></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>");
    for (size_t k = 0; k < listed.size(); ++k) {
        const model::Heading& h = *listed[k];
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"TOC").Raw(std::to_string(h.level)).Raw("\"/></w:pPr>");
        if (k == 0)
            x.Raw("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                  " TOC \\o \"1-9\" \\h \\z </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>");
        x.Raw("<w:hyperlink").Attr("w:anchor", h.bookmark).Raw("><w:r><w:t xml:space=\"preserve\">");
        x.Text(Decoded(h.title)).Raw("</w:t></w:r><w:r><w:tab/></w:r>");
        PageRef(x, h.bookmark, first + headingPages_.at(h.bookmark));
        x.Raw("</w:hyperlink>");
        if (k + 1 == listed.size()) x.Raw("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
        x.Raw("</w:p>");
    }
    x.Raw("</w:sdtContent></w:sdt>");
}

// The K keywords in the help file's order, each with a linked page number
// for each page its places are on, ascending; a keyword naming more than
// one topic lists their titles below it, each with its page. Then the A
// keywords that buttons list, each with all its topics.
void Navigation::WriteIndex(XmlOut& x) const {
    WriteKeywords(x, false);
    WriteKeywords(x, true);
}

void Navigation::WriteKeywords(XmlOut& x, bool a) const {
    const std::set<size_t>& linked = a ? aLinked_ : kLinked_;
    const char* prefix = a ? "kwa_" : "kwk_";
    const bool all = !a, topicsAlways = a;
    if (Keywords(a) == 0 || (!all && linked.empty())) return;
    const uint32_t first = ContentsPages();
    struct Found {
        uint32_t page, target, topic;
    };
    std::vector<Found> found, pages, topics;
    bool opened = false;
    // Bookmarks of the lists, numbered apart from those of the text.
    int64_t id = (int64_t(1) << 30) + (all ? 0 : int64_t(1) << 29);
    const auto pageLink = [&](const Found& f) {
        const std::string bookmark = model::PlaceBookmark(f.target);
        x.Raw("<w:hyperlink").Attr("w:anchor", bookmark).Raw(">");
        PageRef(x, bookmark, first + f.page);
        x.Raw("</w:hyperlink>");
    };
    for (size_t n = 0; n < Keywords(a); ++n) {
        const model::IndexEntry k = Keyword(a, n);
        const bool isLinked = linked.count(n) != 0;
        if (!all && !isLinked) continue;
        found.clear();
        for (const uint32_t t : k.targets)
            if (const uint32_t page = PageOfStart(t)) found.push_back({page, t, plan().TopicStartOf(t)});
        if (found.empty() && !isLinked) continue;  // none of its places is in the text
        // By page, and on one page in the order of the text.
        std::sort(found.begin(), found.end(),
                  [](const Found& a, const Found& b) { return a.page != b.page ? a.page < b.page : a.target < b.target; });
        pages.clear();
        topics.clear();
        for (const Found& f : found) {
            if (pages.empty() || pages.back().page != f.page) pages.push_back(f);
            if (std::none_of(topics.begin(), topics.end(), [&](const Found& t) { return t.topic == f.topic; }))
                topics.push_back(f);
        }
        if (!opened) {
            x.Raw(all ? "<w:sdt><w:sdtPr><w:alias w:val=\"Index\"/></w:sdtPr><w:sdtContent>"
                        "<w:p><w:pPr><w:pStyle w:val=\"IndexHeading\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>Index</w:t></w:r></w:p>"
                      : "<w:sdt><w:sdtPr><w:alias w:val=\"Related Topics\"/></w:sdtPr><w:sdtContent>"
                        "<w:p><w:pPr><w:pStyle w:val=\"IndexHeading\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>Related topics</w:t></w:r></w:p>");
            opened = true;
        }
        const std::string keyword = Decoded(k.keyword);
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"Index1\"/></w:pPr>");
        if (isLinked) {
            const std::string i = std::to_string(id++);
            x.Raw("<w:bookmarkStart w:id=\"").Raw(i).Raw("\" w:name=\"").Raw(KeywordBookmark(prefix, n)).Raw("\"/><w:bookmarkEnd w:id=\"").Raw(i).Raw("\"/>");
        }
        x.Raw("<w:r><w:t xml:space=\"preserve\">").Text(keyword).Raw("</w:t></w:r>");
        for (size_t i = 0; i < pages.size() && !topicsAlways; ++i) {
            x.Raw(i == 0 ? "<w:r><w:t xml:space=\"preserve\">  </w:t></w:r>" : "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r>");
            pageLink(pages[i]);
        }
        x.Raw("</w:p>");
        if (topics.size() < (topicsAlways ? 1u : 2u)) continue;
        for (const Found& t : topics) {
            std::string title = Decoded(plan().TitleOf(t.target));
            if (title.empty()) title = keyword;
            x.Raw("<w:p><w:pPr><w:pStyle w:val=\"Index2\"/></w:pPr><w:r><w:t xml:space=\"preserve\">");
            x.Text(title).Raw("</w:t></w:r><w:r><w:t xml:space=\"preserve\">  </w:t></w:r>");
            pageLink(t);
            x.Raw("</w:p>");
        }
    }
    if (opened) x.Raw("</w:sdtContent></w:sdt>");
}

std::string Navigation::Styles() {
    static const int sizes[model::kMaxHeadingLevel] = {32, 28, 26, 24, 22, 22, 22, 22, 22};
    std::string s;
    for (int k = 1; k <= model::kMaxHeadingLevel; ++k) {
        const std::string n = std::to_string(k);
        // One look per level, bold in sizes falling with it; a heading that
        // is the author's own paragraph keeps its face and geometry.
        s += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + n + "\"><w:name w:val=\"heading " + n +
             "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
             "<w:pPr><w:keepNext/><w:outlineLvl w:val=\"" + std::to_string(k - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" +
             std::to_string(sizes[k - 1]) + "\"/></w:rPr></w:style>";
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
         "<w:style w:type=\"paragraph\" w:styleId=\"Index2\"><w:name w:val=\"index 2\"/><w:basedOn w:val=\"Normal\"/>"
         "<w:next w:val=\"Normal\"/><w:pPr><w:ind w:left=\"480\" w:hanging=\"240\"/></w:pPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/><w:uiPriority w:val=\"99\"/><w:rPr><w:color w:val=\"008000\"/>"
         "<w:u w:val=\"single\"/></w:rPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"PopupLink\"><w:name w:val=\"Pop-up Link\"/>"
         "<w:basedOn w:val=\"Hyperlink\"/><w:rPr><w:u w:val=\"dotted\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"PopupTopics\"><w:name w:val=\"Pop-up Topics\"/>"
         "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/>"
         "<w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
         // A title the converter adds, where the text does not show it: it
         // looks as its heading's style has it.
         "<w:style w:type=\"character\" w:styleId=\"TopicTitle\"><w:name w:val=\"Topic Title\"/>"
         "<w:basedOn w:val=\"DefaultParagraphFont\"/></w:style>";
    return s;
}

}  // namespace docx
