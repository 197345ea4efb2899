// The document's links, and the two lists it writes around the text.
#include "docx/navigation.h"

#include <algorithm>
#include <cstdio>

#include "docx/docxwriter.h"
#include "docx/elements.h"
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

// A paragraph of a style, with the page break before it when asked.
Element StyledParagraph(const std::string& style, bool pageBreakBefore = false) {
    Properties p(Properties::Of::Paragraph);
    p.Set("w:pStyle").Attr("w:val", style);
    if (pageBreakBefore) p.Set("w:pageBreakBefore");
    return Element("w:p").Add(p);
}

Element TextRun(std::string_view utf8) { return Element("w:r").Add(Element("w:t").Text(utf8)); }
Element FieldChar(const char* type) { return Element("w:r").Add(Element("w:fldChar").Attr("w:fldCharType", type)); }
// The same streamed, for what varies from entry to entry.
void TextRun(ElementWriter& w, std::string_view utf8) { w.Start("w:r").Start("w:t").Text(utf8).Close().Close(); }
void Instruction(ElementWriter& w, std::string_view code) { w.Start("w:r").Start("w:instrText").Text(code).Close().Close(); }
void Hyperlink(ElementWriter& w, std::string_view anchor) { w.Start("w:hyperlink").Attr("w:anchor", anchor); }

// The pieces every entry of the lists repeats, built once.
struct Pieces {
    Rendered begin{FieldChar("begin")}, separate{FieldChar("separate")}, end{FieldChar("end")};
    Rendered tab{Element("w:r").Add(Element("w:tab"))};
    Rendered gap{TextRun("  ")}, comma{TextRun(", ")};
    Rendered index1{StyledParagraph("Index1")}, index2{StyledParagraph("Index2")};
    std::vector<Rendered> toc;  // the paragraphs of levels 1 ...
    Pieces() {
        for (int k = 1; k <= model::kMaxHeadingLevel; ++k) toc.emplace_back(StyledParagraph("TOC" + std::to_string(k)));
    }
};
const Pieces& Repeated() {
    static const Pieces pieces;
    return pieces;
}

// A page number field, its cached result the page counted: LibreOffice
// computes it when it lays the document out, a word processor when it
// updates its fields.
void PageRef(ElementWriter& w, const std::string& bookmark, uint32_t page) {
    const Pieces& r = Repeated();
    w.Put(r.begin);
    Instruction(w, " PAGEREF " + bookmark + " \\h ");
    w.Put(r.separate);
    TextRun(w, std::to_string(page));
    w.Put(r.end);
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
    const Pieces& r = Repeated();
    ElementWriter w(x);
    w.Open(Element("w:sdt").Add(Element("w:sdtPr").Add(
        Element("w:docPartObj").Add(Element("w:docPartGallery").Attr("w:val", "Table of Contents")).Add(Element("w:docPartUnique")))));
    w.Open(Element("w:sdtContent"));
    w.Put(StyledParagraph("TOCHeading").Add(TextRun("Contents")));
    for (size_t k = 0; k < listed.size(); ++k) {
        const model::Heading& h = *listed[k];
        w.Open(r.toc[size_t(std::clamp(h.level, 1, model::kMaxHeadingLevel) - 1)]);
        if (k == 0) {
            w.Put(r.begin);
            Instruction(w, " TOC \\o \"1-9\" \\h \\z ");
            w.Put(r.separate);
        }
        Hyperlink(w, h.bookmark);
        TextRun(w, Decoded(h.title));
        w.Put(r.tab);
        PageRef(w, h.bookmark, first + headingPages_.at(h.bookmark));
        w.Close();
        if (k + 1 == listed.size()) w.Put(r.end);
        w.Close();
    }
    w.Close().Close();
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
    const Pieces& r = Repeated();
    ElementWriter w(x);
    // Bookmarks of the lists, numbered apart from those of the text.
    int64_t id = (int64_t(1) << 30) + (all ? 0 : int64_t(1) << 29);
    const auto pageLink = [&](const Found& f) {
        const std::string bookmark = model::PlaceBookmark(f.target);
        Hyperlink(w, bookmark);
        PageRef(w, bookmark, first + f.page);
        w.Close();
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
        if (w.depth() == 0) {
            w.Open(Element("w:sdt").Add(Element("w:sdtPr").Add(Element("w:alias").Attr("w:val", all ? "Index" : "Related Topics"))));
            w.Open(Element("w:sdtContent"));
            w.Put(StyledParagraph("IndexHeading", true).Add(TextRun(all ? "Index" : "Related topics")));
        }
        const std::string keyword = Decoded(k.keyword);
        w.Open(r.index1);
        if (isLinked) {
            const int64_t i = id++;
            w.Start("w:bookmarkStart").Attr("w:id", i).Attr("w:name", KeywordBookmark(prefix, n)).Close();
            w.Start("w:bookmarkEnd").Attr("w:id", i).Close();
        }
        TextRun(w, keyword);
        for (size_t i = 0; i < pages.size() && !topicsAlways; ++i) {
            w.Put(i == 0 ? r.gap : r.comma);
            pageLink(pages[i]);
        }
        w.Close();
        if (topics.size() < (topicsAlways ? 1u : 2u)) continue;
        for (const Found& t : topics) {
            std::string title = Decoded(plan().TitleOf(t.target));
            if (title.empty()) title = keyword;
            w.Open(r.index2);
            TextRun(w, title);
            w.Put(r.gap);
            pageLink(t);
            w.Close();
        }
    }
    if (w.depth() > 0) w.Close().Close();
}

std::vector<Style> Navigation::Styles() {
    static const int sizes[model::kMaxHeadingLevel] = {32, 28, 26, 24, 22, 22, 22, 22, 22};
    std::vector<Style> out;
    out.reserve(2 * model::kMaxHeadingLevel + 8);  // references to the last one stay good
    // A paragraph style based on Normal, followed by next.
    const auto paragraph = [&](std::string id, std::string name, const char* next = "Normal") -> Style& {
        Style& s = out.emplace_back("paragraph", std::move(id), std::move(name));
        s.basedOn = "Normal";
        s.next = next;
        return s;
    };
    // A heading of the lists: bold, 16 points, kept with what follows.
    const auto listHeading = [](Style& s) {
        s.pPr.Set("w:keepNext");
        s.pPr.Set("w:spacing").Attr("w:before", 240).Attr("w:after", 120);
        s.rPr.Set("w:b");
        s.rPr.Set("w:sz").Attr("w:val", 32);
    };
    for (int k = 1; k <= model::kMaxHeadingLevel; ++k) {
        const std::string n = std::to_string(k);
        // One look per level, bold in sizes falling with it; a heading that
        // is the author's own paragraph keeps its face and geometry.
        Style& h = paragraph("Heading" + n, "heading " + n);
        h.uiPriority = 9;
        h.qFormat = true;
        h.pPr.Set("w:keepNext");
        h.pPr.Set("w:outlineLvl").Attr("w:val", k - 1);
        h.rPr.Set("w:b");
        h.rPr.Set("w:sz").Attr("w:val", sizes[k - 1]);
        Style& toc = paragraph("TOC" + n, "toc " + n);
        toc.uiPriority = 39;
        toc.pPr.Set("w:tabs").Add(Element("w:tab").Attr("w:val", "right").Attr("w:leader", "dot").Attr("w:pos", kTextWidth));
        toc.pPr.Set("w:ind").Attr("w:left", 240 * (k - 1));
    }
    Style& tocHeading = paragraph("TOCHeading", "TOC Heading");
    tocHeading.uiPriority = 39;
    listHeading(tocHeading);
    listHeading(paragraph("IndexHeading", "index heading", "Index1"));
    paragraph("Index1", "index 1").pPr.Set("w:ind").Attr("w:left", 240).Attr("w:hanging", 240);
    paragraph("Index2", "index 2").pPr.Set("w:ind").Attr("w:left", 480).Attr("w:hanging", 240);
    Style& link = out.emplace_back("character", "Hyperlink", "Hyperlink");
    link.basedOn = "DefaultParagraphFont";
    link.uiPriority = 99;
    link.rPr.Set("w:color").Attr("w:val", "008000");
    link.rPr.Set("w:u").Attr("w:val", "single");
    Style& popup = out.emplace_back("character", "PopupLink", "Pop-up Link");
    popup.basedOn = "Hyperlink";
    popup.rPr.Set("w:u").Attr("w:val", "dotted");
    listHeading(paragraph("PopupTopics", "Pop-up Topics"));
    // A title the converter adds, where the text does not show it: it
    // looks as its heading's style has it.
    out.emplace_back("character", "TopicTitle", "Topic Title").basedOn = "DefaultParagraphFont";
    return out;
}

}  // namespace docx
