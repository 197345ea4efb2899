// Planning the document's navigation from the help file's index parts, and
// the two lists it writes around the text.
#include "docx/navigation.h"

#include <algorithm>
#include <cstdio>

#include "docx/codepage.h"
#include "docx/docxwriter.h"
#include "docx/package.h"
#include "paludra.h"
#include "run.h"

namespace docx {

namespace {

constexpr int kMaxLevel = 9;
constexpr const char* kHyperlinkType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

std::string Hex8(std::string_view prefix, uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(prefix);
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
}

}  // namespace

std::string Folded(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const bool blank = c == ' ' || c == '\t';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

namespace {

// A page number field: LibreOffice computes it when it lays the document
// out, a word processor when it updates its fields.
void PageRef(XmlOut& x, const std::string& bookmark) {
    x.Raw("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF ")
        .Raw(bookmark)
        .Raw(" \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>?</w:t></w:r>"
             "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
}

}  // namespace

std::string ContextBookmark(int32_t hash) { return Hex8("ctx_", uint32_t(hash)); }
std::string PlaceBookmark(uint32_t offset) { return Hex8("pos_", offset); }
std::string MapBookmark(int32_t mapId) { return Hex8("map_", uint32_t(mapId)); }
std::string BookBookmark(size_t line) { return Hex8("book_", uint32_t(line)); }

std::string OtherDocument(const std::string& helpFile) {
    std::string name = helpFile;
    // A path of the other file's: only its name counts.
    const size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return DocName(CompleteHelpName(name), false) + "X";
}

void Navigation::Load(Paludra& p) {
    Allocating(p);  // the index parts and the plans made of them
    index_ = hlp::LoadHelpIndex(p, helpPath_);
    if (p.Debug && index_.contents) {
        for (const std::string& note : index_.contents->notes) std::fprintf(p.out, "Contents file skipped: %s\n", note.c_str());
        if (index_.contents->dropped) std::fprintf(p.out, "Contents entries dropped: %zu\n", index_.contents->dropped);
    }
    if (p.Debug && index_.keywordsDropped) std::fprintf(p.out, "Keyword entries dropped: %zu\n", index_.keywordsDropped);
    codePage_ = TextCodePage(p);

    // Every place a link, a list entry or a map may lead to. Of more
    // contexts than kContextPlaces those earliest in the text are kept.
    places_.reserve(index_.contexts.size() + index_.ctxoMap.size());
    hashes_.reserve(index_.contexts.size());
    for (const hlp::ContextEntry& c : index_.contexts) {
        places_.push_back({c.offset, uint32_t(c.hash), 0, Place::kContext});
        hashes_.push_back(c.hash);
    }
    std::sort(hashes_.begin(), hashes_.end());
    std::vector<hlp::ContextEntry>().swap(index_.contexts);  // the places hold what is needed of them
    if (places_.size() > kContextPlaces) {
        std::nth_element(places_.begin(), places_.begin() + kContextPlaces, places_.end(),
                         [](const Place& a, const Place& b) { return a.offset < b.offset; });
        dropped_ += places_.size() - kContextPlaces;
        places_.resize(kContextPlaces);
        places_.shrink_to_fit();
    }
    for (const hlp::CtxoMapEntry& m : index_.ctxoMap)
        if (m.target != hlp::TopicMap::kNone) places_.push_back({m.target, uint32_t(m.MapID), 0, Place::kMap});
    // Topic starts: 3.0 jumps name topics by number, each the TOPICPOS of
    // its header; titles and keywords name them too. Each offset once.
    std::vector<uint32_t> starts;
    for (const uint32_t pos : index_.toMap)
        if (pos >= 12 && pos != hlp::TopicMap::kNone) starts.push_back(pos);
    for (const hlp::TitleEntry& t : index_.titles) starts.push_back(t.key);
    for (const hlp::Keyword& k : index_.keywords) starts.insert(starts.end(), k.targets.begin(), k.targets.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    places_.reserve(places_.size() + starts.size());
    for (const uint32_t at : starts) places_.push_back({at, at, 0, Place::kStart});
    std::vector<uint32_t>().swap(starts);
    // One bookmark of each name: the first place it names.
    // Names order as their kind, then their value.
    auto byName = [](const Place& a, const Place& b) { return a.kind != b.kind ? a.kind < b.kind : a.value < b.value; };
    auto sameName = [](const Place& a, const Place& b) { return a.kind == b.kind && a.value == b.value; };
    std::sort(places_.begin(), places_.end(),
              [&](const Place& a, const Place& b) { return !sameName(a, b) ? byName(a, b) : a.offset < b.offset; });
    places_.erase(std::unique(places_.begin(), places_.end(), sameName), places_.end());
    std::sort(places_.begin(), places_.end(),
              [&](const Place& a, const Place& b) { return a.offset != b.offset ? a.offset < b.offset : byName(a, b); });
    // At one offset no more than kMarksPerPlace: a topic start first, then
    // contexts, then map entries; a link to a context left out lands on the
    // first kept.
    size_t kept = 0;
    std::vector<Place> here;
    auto rank = [](const Place& pl) { return pl.kind == Place::kStart ? 0 : pl.kind == Place::kContext ? 1 : 2; };
    for (size_t i = 0; i < places_.size();) {
        size_t j = i;
        here.clear();
        for (; j < places_.size() && places_[j].offset == places_[i].offset; ++j) here.push_back(std::move(places_[j]));
        if (here.size() > kMarksPerPlace) {
            std::stable_sort(here.begin(), here.end(), [&](const Place& a, const Place& b) { return rank(a) < rank(b); });
            dropped_ += here.size() - kMarksPerPlace;
            here.resize(kMarksPerPlace);
            std::sort(here.begin(), here.end(), byName);
        }
        for (Place& pl : here) places_[kept++] = std::move(pl);
        i = j;
    }
    places_.resize(kept);
    places_.shrink_to_fit();
    for (size_t i = 0; i < places_.size(); ++i) places_[i].alias = uint32_t(i);

    PlanContents();
    // The table of contents: the headings the text will show, in the order
    // of |TTLBTREE, which is the order of the topics.
    std::vector<bool> shown(books_.size(), false);
    for (const hlp::TitleEntry& t : index_.titles)
        for (Heading& h : Headings(t.key, t.key, t.title, shown)) contents_.push_back(std::move(h));
    contentsAfter_ = contents_.empty();
    index_.contents.reset();  // planned: the books and listed topics hold what is needed of it
}

std::string Navigation::Shown(std::string_view title, int level) {
    if (!contentsAfter_) return "";
    Heading h{std::string(title), level, Hex8("toc_", uint32_t(contents_.size()))};
    contents_.push_back(h);
    return h.bookmark;
}

// Books become levels: a topic line sits at its own level under the books
// before it. A book whose first line is a topic of the same text (a
// section with subsections) is that topic, at the book's level.
void Navigation::PlanContents() {
    if (!index_.contents) return;
    const std::vector<hlp::ContentsLine>& lines = index_.contents->lines;
    std::vector<int> open;  // books by level - 1
    for (size_t i = 0; i < lines.size(); ++i) {
        const hlp::ContentsLine& line = lines[i];
        const int level = std::clamp(line.level, 1, kMaxLevel);
        while (int(open.size()) >= level) open.pop_back();
        if (!line.topic) {
            const int parent = open.empty() ? -1 : open.back();
            books_.push_back({line.text, level, parent, i});
            while (int(open.size()) < level - 1) open.push_back(parent);
            open.push_back(int(books_.size()) - 1);
            continue;
        }
        if (!line.file.empty()) continue;  // a topic of another help file
        const int32_t hash = hlp::ContextHash(line.context);
        if (!std::binary_search(hashes_.begin(), hashes_.end(), hash)) continue;
        const std::optional<uint32_t> offset = index_.ContextOffset(hash);
        if (!offset || listed_.count(*offset)) continue;
        Listed l;
        l.level = level;
        l.book = open.empty() ? -1 : open.back();
        // The book's own topic: directly after its line, one level down, of its text.
        if (l.book >= 0 && i > 0 && books_[size_t(l.book)].line == i - 1 && level == books_[size_t(l.book)].level + 1 &&
            Folded(books_[size_t(l.book)].text) == Folded(line.text)) {
            l.level = books_[size_t(l.book)].level;
            l.book = books_[size_t(l.book)].parent;
            books_[size_t(open.back())].text.clear();  // shown by the topic itself
        }
        listed_[*offset] = l;
    }
    shown_.assign(books_.size(), false);
}

std::vector<Heading> Navigation::Headings(uint32_t a, uint32_t b, std::string_view title,
                                          std::vector<bool>& shown) const {
    std::vector<Heading> out;
    if (title.empty()) return out;
    auto it = listed_.find(a);
    if (it == listed_.end()) it = listed_.find(b);
    int level = 1;
    if (it != listed_.end()) {
        level = it->second.level;
        // The books above it not shown yet, outermost first.
        std::vector<int> chain;
        for (int k = it->second.book; k >= 0; k = books_[size_t(k)].parent)
            if (!shown[size_t(k)]) chain.push_back(k);
        for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
            shown[size_t(*k)] = true;
            const Book& book = books_[size_t(*k)];
            if (!book.text.empty()) out.push_back({book.text, book.level, BookBookmark(book.line)});
        }
    }
    out.push_back({std::string(title), level, PlaceBookmark(a)});
    return out;
}

std::vector<Heading> Navigation::HeadingsAt(const TopicHeader& topic) {
    const uint32_t a = topic.topicOffset, b = topic.offsetBeforeReset;
    const std::string_view header(reinterpret_cast<const char*>(topic.title.data()), topic.title.size());
    return Headings(a, b, hlp::TopicTitle(index_, a, b, header), shown_);
}

// Places due before a paragraph ends stand in it: past kMarksPerParagraph a
// place gets no bookmark of its own, and links to it go to the paragraph's
// first bookmark.
void Navigation::Due(uint64_t upTo, std::vector<std::string>& due) {
    for (; next_ < places_.size() && places_[next_].offset <= upTo; ++next_) {
        if (inParagraph_ == 0) paragraphFirst_ = uint32_t(next_);
        if (inParagraph_ < kMarksPerParagraph) {
            due.push_back(Name(places_[next_]));
            ++inParagraph_;
        } else {
            places_[next_].alias = paragraphFirst_;
            ++dropped_;
        }
    }
}

void Navigation::AtTopic(uint32_t a, std::vector<std::string>& due) {
    base_ = a;
    Due(a, due);
}

void Navigation::AtRecord(uint32_t offset, std::vector<std::string>& due) {
    base_ = offset;
    Due(offset, due);
}

uint32_t Navigation::Before(uint32_t at, uint32_t n) const {
    if (next_ >= places_.size()) return n;
    const uint64_t here = uint64_t(base_) + at, next = places_[next_].offset;
    return next <= here ? 0 : uint32_t(std::min<uint64_t>(next - here, n));
}

void Navigation::Rest() {
    dropped_ += places_.size() - next_;
    next_ = places_.size();
}

std::string Navigation::Name(const Place& place) {
    switch (place.kind) {
    case Place::kContext: return ContextBookmark(int32_t(place.value));
    case Place::kMap: return MapBookmark(int32_t(place.value));
    case Place::kStart: break;
    }
    return PlaceBookmark(place.value);
}

std::string Navigation::ContextAnchor(int32_t hash) const {
    const std::optional<uint32_t> offset = index_.ContextOffset(hash);
    if (!offset) return ContextBookmark(hash);
    auto it = std::lower_bound(places_.begin(), places_.end(), *offset,
                               [](const Place& pl, uint32_t at) { return pl.offset < at; });
    if (it == places_.end() || it->offset != *offset) return ContextBookmark(hash);
    // Its own place among the few at its offset, else the first of them.
    const Place* own = &*it;
    for (auto k = it; k != places_.end() && k->offset == *offset; ++k)
        if (k->kind == Place::kContext && k->value == uint32_t(hash)) own = &*k;
    return Name(places_[own->alias]);
}

std::string Navigation::LinkFor(const Hotspot& hotspot, Package& package) {
    // The walk reports a variable operand without its 16-bit length, which
    // the reader takes with it.
    std::vector<uint8_t> withLength;
    ByteSpan operand = hotspot.operand;
    if (hotspot.code == 0xC8 || hotspot.code == 0xCC || ((hotspot.code & 0xF0) == 0xE0 && (hotspot.code & 0x08))) {
        withLength = {uint8_t(operand.size()), uint8_t(operand.size() >> 8)};
        withLength.insert(withLength.end(), operand.begin(), operand.end());
        operand = withLength;
    }
    const hlp::HotspotTarget t = hlp::ReadHotspot(hotspot.code, operand);
    std::string anchor;
    switch (t.kind) {
    case hlp::HotspotTarget::Kind::Macro:
        return "";
    case hlp::HotspotTarget::Kind::Context:
        if (std::binary_search(hashes_.begin(), hashes_.end(), t.hash)) anchor = ContextAnchor(t.hash);
        break;
    case hlp::HotspotTarget::Kind::TopicNumber:
        if (t.topicNumber < index_.toMap.size()) {
            const uint32_t pos = index_.toMap[t.topicNumber];
            if (pos >= 12 && pos != hlp::TopicMap::kNone) anchor = PlaceBookmark(pos);
        }
        break;
    case hlp::HotspotTarget::Kind::OtherFile: {
        if (t.file.empty()) break;
        const std::string target = OtherDocument(t.file) + "#" + ContextBookmark(t.hash);
        auto it = external_.find(target);
        if (it == external_.end())
            it = external_.emplace(target, package.Relate(kDocumentPart, kHyperlinkType, target, true)).first;
        ++links_;
        return "<w:hyperlink r:id=\"" + it->second + "\">";
    }
    case hlp::HotspotTarget::Kind::None:
        break;
    }
    if (anchor.empty()) {
        ++unresolved_;
        return "";
    }
    ++links_;
    return "<w:hyperlink w:anchor=\"" + anchor + "\">";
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
    if (contents_.empty()) return;
    x.Raw("<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/><w:docPartUnique/>"
          "</w:docPartObj></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"TOCHeading\"/></w:pPr><w:r><w:t>Contents</w:t></w:r></w:p>"
          "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
          " TOC \\o \"1-9\" \\h \\z </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
    for (const Heading& h : contents_) {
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
    if (index_.keywords.empty()) return;
    x.Raw("<w:sdt><w:sdtPr><w:alias w:val=\"Index\"/></w:sdtPr><w:sdtContent>"
          "<w:p><w:pPr><w:pStyle w:val=\"IndexHeading\"/><w:pageBreakBefore/></w:pPr><w:r><w:t>Index</w:t></w:r></w:p>");
    for (const hlp::Keyword& k : index_.keywords) {
        x.Raw("<w:p><w:pPr><w:pStyle w:val=\"Index1\"/></w:pPr><w:r><w:t xml:space=\"preserve\">");
        x.Text(Decoded(k.keyword)).Raw("</w:t></w:r>");
        std::vector<uint32_t> targets = k.targets;
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        bool first = true;
        for (const uint32_t t : targets) {
            x.Raw(first ? "<w:r><w:t xml:space=\"preserve\">  </w:t></w:r>" : "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r>");
            first = false;
            const std::string bookmark = PlaceBookmark(t);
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
    for (int k = 1; k <= kMaxLevel; ++k) {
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
