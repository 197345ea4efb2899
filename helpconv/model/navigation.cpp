// Planning the navigation from the help file's index parts, and following
// the plan as the walk goes on.
#include "model/navigation.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "container/contexts.h"
#include "container/helpindex.h"
#include "paludra.h"
#include "run.h"
#include "runset.h"

namespace model {

namespace {

// A file name without its folders, as the run completes a name given.
std::string BareHelpName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\:");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return CompleteHelpName(std::string(path));
}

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

std::string ContextBookmark(int32_t hash) { return Hex8("ctx_", uint32_t(hash)); }
std::string PlaceBookmark(uint32_t offset) { return Hex8("pos_", offset); }
std::string MapBookmark(int32_t mapId) { return Hex8("map_", uint32_t(mapId)); }
std::string BookBookmark(size_t line) { return Hex8("book_", uint32_t(line)); }
int32_t ContextHashOf(std::string_view name) { return hlp::ContextHash(name); }

NavigationPlan::NavigationPlan() : index_(std::make_unique<hlp::HelpIndex>()) {}
NavigationPlan::~NavigationPlan() = default;
NavigationPlan::NavigationPlan(NavigationPlan&&) noexcept = default;
NavigationPlan& NavigationPlan::operator=(NavigationPlan&&) noexcept = default;

size_t NavigationPlan::indexSize() const { return index_->keywords.size(); }

IndexEntry NavigationPlan::indexEntry(size_t k) const {
    const hlp::Keyword& w = index_->keywords[k];
    return {w.keyword, w.targets};
}

size_t NavigationPlan::aIndexSize() const { return index_->aKeywords.size(); }

IndexEntry NavigationPlan::aIndexEntry(size_t k) const {
    const hlp::Keyword& w = index_->aKeywords[k];
    return {w.keyword, w.targets};
}

int32_t NavigationPlan::topicPosBlockSize() const { return index_->topicPosBlockSize; }

void NavigationPlan::Load(Paludra& p, const std::string& helpPath) {
    Allocating(p);  // the index parts and the plans made of them
    fileName_ = BareHelpName(helpPath);
    if (p.runSet) runLinks_ = std::make_unique<RunLinks>(*p.runSet);
    *index_ = hlp::LoadHelpIndex(p, helpPath);
    const hlp::HelpIndex& index = *index_;

    if (p.Debug && index.contents) {
        for (const std::string& note : index.contents->notes) std::fprintf(p.out, "Contents file skipped: %s\n", note.c_str());
        if (index.contents->dropped) std::fprintf(p.out, "Contents entries dropped: %zu\n", index.contents->dropped);
    }
    if (p.Debug && index.keywordsDropped) std::fprintf(p.out, "Keyword entries dropped: %zu\n", index.keywordsDropped);

    // Every place a link, a list entry or a map may lead to. Of more
    // contexts than kContextPlaces those earliest in the text are kept.
    places_.reserve(index.contexts.size() + index.ctxoMap.size());
    hashes_.reserve(index.contexts.size());
    for (const hlp::ContextEntry& c : index.contexts) {
        places_.push_back({c.offset, uint32_t(c.hash), Place::kContext});
        hashes_.push_back(c.hash);
    }
    std::sort(hashes_.begin(), hashes_.end());
    std::vector<hlp::ContextEntry>().swap(index_->contexts);  // the places hold what is needed of them
    if (places_.size() > kContextPlaces) {
        std::nth_element(places_.begin(), places_.begin() + kContextPlaces, places_.end(),
                         [](const Place& a, const Place& b) { return a.offset < b.offset; });
        dropped_ += places_.size() - kContextPlaces;
        places_.resize(kContextPlaces);
        places_.shrink_to_fit();
    }
    for (const hlp::CtxoMapEntry& m : index.ctxoMap)
        if (m.target != hlp::TopicMap::kNone) places_.push_back({m.target, uint32_t(m.MapID), Place::kMap});
    // Topic starts: 3.0 jumps name topics by number, each the TOPICPOS of
    // its header; titles and keywords name them too. Each offset once.
    std::vector<uint32_t> starts;
    // |TOMAP ends with the closing header's position, the furthest of all.
    if (index.toMap.size() > 16 &&
        *std::max_element(index.toMap.begin() + 16, index.toMap.end()) == index.toMap.back())
        sentinelNumber_ = uint32_t(index.toMap.size() - 1);
    for (const uint32_t pos : index.toMap)
        if (pos >= 12 && pos != hlp::TopicMap::kNone) starts.push_back(pos);
    for (const hlp::TitleEntry& t : index.titles) starts.push_back(t.key);
    for (const hlp::Keyword& k : index.keywords) starts.insert(starts.end(), k.targets.begin(), k.targets.end());
    for (const hlp::Keyword& k : index.aKeywords) starts.insert(starts.end(), k.targets.begin(), k.targets.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    places_.reserve(places_.size() + starts.size());
    for (const uint32_t at : starts) places_.push_back({at, at, Place::kStart});
    std::vector<uint32_t>().swap(starts);
    // One bookmark of each name: the first place it names. Names order as
    // their kind, then their value.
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
        for (; j < places_.size() && places_[j].offset == places_[i].offset; ++j) here.push_back(places_[j]);
        if (here.size() > kMarksPerPlace) {
            std::stable_sort(here.begin(), here.end(), [&](const Place& a, const Place& b) { return rank(a) < rank(b); });
            dropped_ += here.size() - kMarksPerPlace;
            here.resize(kMarksPerPlace);
            std::sort(here.begin(), here.end(), byName);
        }
        for (const Place& pl : here) places_[kept++] = pl;
        i = j;
    }
    places_.resize(kept);
    places_.shrink_to_fit();

    // Titles by topic start, so that any offset finds its topic.
    std::stable_sort(index_->titles.begin(), index_->titles.end(),
                     [](const hlp::TitleEntry& x, const hlp::TitleEntry& y) { return x.key < y.key; });
    PlanContents();
    // The table of contents: the headings the text will show, in the order
    // of |TTLBTREE, which is the order of the topics.
    std::vector<bool> shown(books_.size(), false);
    for (const hlp::TitleEntry& t : index.titles)
        for (Heading& h : Headings(t.key, t.key, t.title, shown)) contents_.push_back(std::move(h));

    if (runLinks_ && index.contents) PlanShelf(*p.runSet, helpPath);
    index_->contents.reset();  // planned: the books and listed topics hold what is needed of it

    // The K keywords: each place a keyword names once in a row.
    for (hlp::Keyword& k : index_->keywords) k.targets.erase(std::unique(k.targets.begin(), k.targets.end()), k.targets.end());
    for (hlp::Keyword& k : index_->aKeywords) k.targets.erase(std::unique(k.targets.begin(), k.targets.end()), k.targets.end());
}

// Books become levels: a topic line sits at its own level under the books
// before it. A book whose first line is a topic of the same text (a
// section with subsections) is that topic, at the book's level.
void NavigationPlan::PlanContents() {
    if (!index_->contents) return;
    const std::vector<hlp::ContentsLine>& lines = index_->contents->lines;
    std::vector<int> open;  // books by level - 1
    for (size_t i = 0; i < lines.size(); ++i) {
        const hlp::ContentsLine& line = lines[i];
        const int level = std::clamp(line.level, 1, kMaxHeadingLevel);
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
        std::optional<uint32_t> offset = index_->ContextOffset(hash);
        // A context anywhere in a topic (in its first paragraph, say) lists the topic.
        if (offset) offset = TopicStartOf(*offset);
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
}

std::vector<Heading> NavigationPlan::Headings(uint32_t a, uint32_t b, std::string_view title,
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

uint32_t NavigationPlan::TopicStartOf(uint32_t offset) const {
    const auto& titles = index_->titles;
    auto it = std::upper_bound(titles.begin(), titles.end(), offset,
                               [](uint32_t at, const hlp::TitleEntry& t) { return at < t.key; });
    return it == titles.begin() ? offset : std::prev(it)->key;
}

std::string NavigationPlan::TitleOf(uint32_t offset) const {
    const auto& titles = index_->titles;
    auto it = std::upper_bound(titles.begin(), titles.end(), offset,
                               [](uint32_t at, const hlp::TitleEntry& t) { return at < t.key; });
    return it == titles.begin() ? std::string() : std::prev(it)->title;
}

std::string NavigationPlan::Name(const Place& place) {
    switch (place.kind) {
    case Place::kContext: return ContextBookmark(int32_t(place.value));
    case Place::kMap: return MapBookmark(int32_t(place.value));
    case Place::kStart: break;
    }
    return PlaceBookmark(place.value);
}

std::string NavigationPlan::ContextAnchor(int32_t hash, const std::vector<uint32_t>& alias) const {
    const std::optional<uint32_t> offset = index_->ContextOffset(hash);
    if (!offset) return ContextBookmark(hash);
    auto it = std::lower_bound(places_.begin(), places_.end(), *offset,
                               [](const Place& pl, uint32_t at) { return pl.offset < at; });
    if (it == places_.end() || it->offset != *offset) return ContextBookmark(hash);
    // Its own place among the few at its offset, else the first of them.
    auto own = it;
    for (auto k = it; k != places_.end() && k->offset == *offset; ++k)
        if (k->kind == Place::kContext && k->value == uint32_t(hash)) own = k;
    const size_t at = size_t(own - places_.begin());
    return Name(places_[at < alias.size() ? alias[at] : at]);
}

std::vector<Heading> NavigationPlan::HeadingsAt(const TopicHeader& topic, std::vector<bool>& shown) const {
    const uint32_t a = topic.topicOffset, b = topic.offsetBeforeReset;
    const std::string_view header(reinterpret_cast<const char*>(topic.title.data()), topic.title.size());
    return Headings(a, b, hlp::TopicTitle(*index_, a, b, header), shown);
}

Target NavigationPlan::Resolve(const Hotspot& hotspot, const std::vector<uint32_t>& alias) const {
    // The walk reports a variable operand without its 16-bit length, which
    // the reader takes with it.
    std::vector<uint8_t> withLength;
    ByteSpan operand = hotspot.operand;
    const HotspotCode* code = FindHotspotCode(hotspot.code);
    if (code && code->operand == HotspotCode::Operand::Counted) {
        withLength = {uint8_t(operand.size()), uint8_t(operand.size() >> 8)};
        withLength.insert(withLength.end(), operand.begin(), operand.end());
        operand = withLength;
    }
    hlp::HotspotTarget t = hlp::ReadHotspot(hotspot.code, operand);
    if (t.kind == hlp::HotspotTarget::Kind::OtherFile && !t.file.empty() && BareHelpName(t.file) == fileName_)
        t.kind = hlp::HotspotTarget::Kind::Context;
    Target out;
    out.window = t.window;
    if (out.window.empty() && t.windowNumber >= 0 && size_t(t.windowNumber) < index_->windows.size())
        out.window = index_->windows[size_t(t.windowNumber)];
    switch (t.kind) {
    case hlp::HotspotTarget::Kind::Macro:
        out.kind = Target::Kind::Macro;
        out.window.clear();
        return out;
    case hlp::HotspotTarget::Kind::Context:
        if (std::binary_search(hashes_.begin(), hashes_.end(), t.hash)) out.bookmark = ContextAnchor(t.hash, alias);
        break;
    case hlp::HotspotTarget::Kind::TopicNumber:
        // The last entry of |TOMAP names the empty header that ends |TOPIC,
        // which is no topic: a jump to it leads nowhere.
        if (t.topicNumber < index_->toMap.size() && t.topicNumber != sentinelNumber_) {
            const uint32_t pos = index_->toMap[t.topicNumber];
            if (pos >= 12 && pos != hlp::TopicMap::kNone) out.bookmark = PlaceBookmark(pos);
        }
        break;
    case hlp::HotspotTarget::Kind::OtherFile: {
        if (t.file.empty()) break;
        Target other = IntoOtherFile(t.file, t.hash);
        if (other.kind == Target::Kind::OtherFile) other.window = std::move(out.window);
        return other;
    }
    case hlp::HotspotTarget::Kind::None:
        break;
    }
    if (!out.bookmark.empty()) out.kind = Target::Kind::Place;
    return out;
}

Target NavigationPlan::ResolveContext(std::string_view file, std::string_view context,
                                      const std::vector<uint32_t>& alias) const {
    Target out;
    if (context.empty()) return out;
    const int32_t hash = hlp::ContextHash(context);
    if (!file.empty() && BareHelpName(file) != fileName_) return IntoOtherFile(file, hash);
    if (std::binary_search(hashes_.begin(), hashes_.end(), hash)) {
        out.kind = Target::Kind::Place;
        out.bookmark = ContextAnchor(hash, alias);
    }
    return out;
}

void NavigationPlan::PlanShelf(const RunSet& set, const std::string& helpPath) {
    shelf_ = ReadBookshelf(*index_->contents, set, helpPath);
    if (!shelf_) return;
    for (const ShelfLine& l : shelf_->lines) {
        Target t;
        const int32_t hash = hlp::ContextHash(l.context);
        if (l.topic && !l.file.empty()) {
            t = IntoOtherFile(l.file, hash);
        } else if (l.topic && ContextPlace(hash) != std::string::npos) {
            t.kind = Target::Kind::Place;
            t.bookmark = ContextBookmark(hash);
            t.hash = hash;
        }
        shelfTargets_.push_back(std::move(t));
    }
}

size_t NavigationPlan::ContextPlace(int32_t hash) const {
    const std::optional<uint32_t> offset = index_->ContextOffset(hash);
    if (!offset) return std::string::npos;
    auto it = std::lower_bound(places_.begin(), places_.end(), *offset,
                               [](const Place& pl, uint32_t at) { return pl.offset < at; });
    for (; it != places_.end() && it->offset == *offset; ++it)
        if (it->kind == Place::kContext && it->value == uint32_t(hash)) return size_t(it - places_.begin());
    return std::string::npos;
}

Target NavigationPlan::IntoOtherFile(std::string_view file, int32_t hash) const {
    Target out;
    if (runLinks_) {
        const RunLinks::Landing l = runLinks_->Land(file, hash);
        if (l.member && !l.holds) return out;
        if (l.member) out.output = l.member->output;
    }
    out.kind = Target::Kind::OtherFile;
    out.file = std::string(file);
    out.hash = hash;
    return out;
}

uint32_t NavigationCursor::Before(uint32_t at, uint32_t n) const {
    const auto& places = plan_.places();
    if (next_ >= places.size()) return n;
    // Past the characters the record counts no place falls due.
    if (length_ > 0 && uint64_t(places[next_].offset) >= uint64_t(base_) + length_) return n;
    const uint64_t here = uint64_t(base_) + at, next = places[next_].offset;
    return next <= here ? 0 : uint32_t(std::min<uint64_t>(next - here, n));
}

NavigationCursor::NavigationCursor(const NavigationPlan& plan)
    : plan_(plan), shown_(plan.books(), false), contentsAfter_(plan.contents().empty()), alias_(plan.places().size()),
      pages_(plan.places().size(), 0) {
    for (size_t i = 0; i < alias_.size(); ++i) alias_[i] = uint32_t(i);
}

// Places due before a paragraph ends stand in it: past kMarksPerParagraph a
// place gets no bookmark of its own, and links to it go to the paragraph's
// first bookmark.
void NavigationCursor::Due(uint64_t upTo, std::vector<std::string>& due) {
    const auto& places = plan_.places();
    for (; next_ < places.size() && places[next_].offset <= upTo; ++next_) {
        if (inParagraph_ == 0) paragraphFirst_ = uint32_t(next_);
        if (inParagraph_ < NavigationPlan::kMarksPerParagraph) {
            due.push_back(NavigationPlan::Name(places[next_]));
            pages_[next_] = page_;
            ++inParagraph_;
        } else {
            alias_[next_] = paragraphFirst_;
            ++dropped_;
        }
    }
}

uint32_t NavigationCursor::StartPage(uint32_t offset) const {
    const auto& places = plan_.places();
    auto it = std::lower_bound(places.begin(), places.end(), offset,
                               [](const NavigationPlan::Place& pl, uint32_t at) { return pl.offset < at; });
    for (; it != places.end() && it->offset == offset; ++it)
        if (it->kind == NavigationPlan::Place::kStart) return pages_[size_t(it - places.begin())];
    return 0;
}

void NavigationCursor::Rest() {
    dropped_ += plan_.places().size() - next_;
    next_ = plan_.places().size();
}

Target NavigationCursor::Follow(const Hotspot& hotspot) { return Counted(plan_.Resolve(hotspot, alias_)); }

Target NavigationCursor::Counted(Target t) {
    if (t.kind == Target::Kind::None) ++unresolved_;
    if (t.kind == Target::Kind::Place || t.kind == Target::Kind::OtherFile) ++links_;
    if (t.kind == Target::Kind::OtherFile && t.output.empty() && plan_.inRunOfMany()) ++outside_;
    return t;
}

std::string NavigationCursor::Shown(std::string_view title, int level) {
    if (!contentsAfter_) return "";
    Heading h{std::string(title), level, Hex8("toc_", uint32_t(shownContents_.size()))};
    shownContents_.push_back(h);
    return h.bookmark;
}

}  // namespace model
