// The navigation of a help file as a document shows it: topic titles as
// headings (their levels from the contents file), a named place at every
// offset the help file names (contexts, map entries, topic starts, keyword
// targets), hotspots resolved to those places, a table of contents and the
// keyword index. The plan is read before the walk; a writer follows it with
// a cursor of its own as the walk reports where it is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/shelf.h"
#include "topics/docwriter.h"

struct Paludra;
class RunLinks;
struct RunSet;

namespace hlp {
struct HelpIndex;
}

namespace model {

// Place names, valid as bookmarks and as anchors (a letter first, then
// letters, digits and '_', at most 40): a context by its hash, the same in
// every document so that jumps from other help files find it; a place by
// its position as the walk counts them (TOPICOFFSET; 3.0: TOPICPOS); a
// |CTXOMAP entry by its number; a book of the contents file by its line.
std::string ContextBookmark(int32_t hash);
std::string PlaceBookmark(uint32_t offset);
std::string MapBookmark(int32_t mapId);
std::string BookBookmark(size_t line);
// The hash under which a help file files the context name (as |CONTEXT
// holds it), for links that name a context in a macro.
int32_t ContextHashOf(std::string_view name);

// Text as a topic's title and a paragraph or a book line compare: ASCII
// letters in one case, each run of blanks and tabs as one blank, none at
// either end.
std::string Folded(std::string_view s);

// A heading of the document: a topic's title or a book of the contents
// file, in the help file's code page.
struct Heading {
    std::string title;
    int level = 1;         // 1 to 9
    std::string bookmark;  // where the table of contents leads
};
inline constexpr int kMaxHeadingLevel = 9;

// A K keyword of the index, in the help file's code page, with the places
// it names (equal neighbours once).
struct IndexEntry {
    const std::string& keyword;
    std::span<const uint32_t> targets;
};

// What a hotspot leads to.
struct Target {
    enum class Kind : uint8_t {
        None,       // names nothing this file holds: its text stays, unlinked
        Macro,      // a macro: its text stays, unlinked
        Place,      // bookmark in this document
        OtherFile,  // context hash of the help file named file
    };
    Kind kind = Kind::None;
    std::string bookmark;
    std::string file;
    int32_t hash = 0;
    // The window a jump names (`ctx>window`, `ctx@file>window`), by name
    // or by its |SYSTEM number; empty for none.
    std::string window;
    // OtherFile: the name of that file's output when the run converts it
    // too (it holds the context then); empty when the run does not.
    std::string output;
};

class NavigationPlan {
public:
    NavigationPlan();
    ~NavigationPlan();
    NavigationPlan(NavigationPlan&&) noexcept;
    NavigationPlan& operator=(NavigationPlan&&) noexcept;

    // Reads the help file's index parts and the contents file beside it and
    // plans the places, headings and the two lists. Needs the directory and
    // |SYSTEM loaded; moves the help file's position.
    void Load(Paludra& p, const std::string& helpPath);
    int32_t topicPosBlockSize() const;

    // A place and the bookmark it gets: its kind's prefix and its value.
    struct Place {
        uint32_t offset = 0;
        uint32_t value = 0;  // the context's hash, the map entry's number, the topic start's offset
        enum Kind : uint8_t { kContext, kMap, kStart } kind = kContext;  // in the order of their names
    };
    static std::string Name(const Place& place);
    const std::vector<Place>& places() const { return places_; }  // by offset, one of each name
    // Places left without a bookmark by the bounds below.
    size_t dropped() const { return dropped_; }

    // Bookmarks at one offset of the help file, and in one paragraph of the
    // document: a reader opens a paragraph of a few thousand slowly.
    static constexpr size_t kMarksPerPlace = 32;
    // Contexts with a place: far more than the largest help files in use hold.
    static constexpr size_t kContextPlaces = 200000;
    static constexpr size_t kMarksPerParagraph = 128;
    // The planned table of contents; empty without |TTLBTREE, when a
    // document makes it of the headings it shows.
    const std::vector<Heading>& contents() const { return contents_; }
    // The keyword index in the help file's order.
    size_t indexSize() const;
    IndexEntry indexEntry(size_t k) const;
    // The A keywords (|AWBTREE, |AWDATA) the same way: what ALink lists.
    size_t aIndexSize() const;
    IndexEntry aIndexEntry(size_t k) const;

    // The headings a topic with starts a and b and header title starts:
    // books of the contents file not in shown yet (marked there), then the
    // topic's title (none when it has no title).
    std::vector<Heading> HeadingsAt(const TopicHeader& topic, std::vector<bool>& shown) const;
    size_t books() const { return books_.size(); }

    // The topic holding offset, by |TTLBTREE: its start and title; the
    // offset itself and no title without one.
    uint32_t TopicStartOf(uint32_t offset) const;
    std::string TitleOf(uint32_t offset) const;

    // The place a hotspot of the walk leads to; alias gives for each place
    // the one whose bookmark stands for it. A jump naming the help file
    // being read (by its name, in any case, with or without a folder) stays
    // in it.
    Target Resolve(const Hotspot& hotspot, const std::vector<uint32_t>& alias) const;
    // The place a jump by a macro leads to: a context by name in the help
    // file named (this one when empty or its own name).
    Target ResolveContext(std::string_view file, std::string_view context, const std::vector<uint32_t>& alias) const;
    // A jump to the context hash of the help file named file, another than
    // this one: into the output of a file of the run that holds it, nowhere
    // (Kind::None) when that file lacks it, else as the file is named.
    Target IntoOtherFile(std::string_view file, int32_t hash) const;
    // This run is one file of many (it knows the files of the run).
    bool inRunOfMany() const { return runLinks_ != nullptr; }
    // In a run of many, the bookshelf the contents file makes, with each
    // line's target: a context of this file by its place (Kind::Place, its
    // bookmark when it got one), of another file as IntoOtherFile has it;
    // nullptr when the contents name no other file of the run.
    const Bookshelf* shelf() const { return shelf_ ? &*shelf_ : nullptr; }
    const std::vector<Target>& shelfTargets() const { return shelfTargets_; }
    // The index in places() of the context's own place; npos for none.
    size_t ContextPlace(int32_t hash) const;

private:
    // A topic line of the contents file, by the offset its context names.
    struct Listed {
        int level = 1;
        int book = -1;  // the innermost book shown as a heading of its own, -1 for none
    };
    struct Book {
        std::string text;
        int level = 1;
        int parent = -1;
        size_t line = 0;
    };
    void PlanContents();
    void PlanShelf(const RunSet& set, const std::string& helpPath);
    // The bookmark a link to the context lands on.
    std::string ContextAnchor(int32_t hash, const std::vector<uint32_t>& alias) const;
    std::vector<Heading> Headings(uint32_t a, uint32_t b, std::string_view title, std::vector<bool>& shown) const;

    std::unique_ptr<hlp::HelpIndex> index_;
    std::vector<Place> places_;
    std::vector<int32_t> hashes_;        // |CONTEXT hashes, sorted
    std::map<uint32_t, Listed> listed_;  // contents topics by offset
    std::vector<Book> books_;
    std::vector<Heading> contents_;
    std::string fileName_;  // the help file's own name, as CompleteHelpName gives it
    // The 3.0 topic number of the empty header that ends |TOPIC; none when
    // |TOMAP does not end with it.
    uint32_t sentinelNumber_ = UINT32_MAX;
    size_t dropped_ = 0;
    // The other files of a run of many, their contexts read as jumps need them.
    std::unique_ptr<RunLinks> runLinks_;
    std::optional<Bookshelf> shelf_;
    std::vector<Target> shelfTargets_;
};

// A writer's position in the plan: the places that fall due as the walk
// goes on, the books shown, the headings of a table of contents made as
// the text shows them, and how many hotspots found a target.
class NavigationCursor {
public:
    explicit NavigationCursor(const NavigationPlan& plan);

    // The walk's position: a topic header at TOPICOFFSET a (3.0: TOPICPOS),
    // or a text record at offset. Names of the places that fall due there
    // are appended to due.
    // A record's length is the characters its TopicLength counts (0 for
    // unknown): a record whose text holds more than it counts (phrases
    // counted as stored) reaches no place of the next record.
    void AtTopic(uint32_t a, std::vector<std::string>& due) {
        length_ = 0;
        At(a, due);
    }
    void AtRecord(uint32_t offset, std::vector<std::string>& due, uint32_t length = 0) {
        length_ = length;
        At(offset, due);
    }
    // The places due by character at of the current record.
    void Reach(uint32_t at, std::vector<std::string>& due) {
        at = Within(at);
        const auto& places = plan_.places();
        if (next_ < places.size() && uint64_t(places[next_].offset) <= uint64_t(base_) + at)
            Due(base_ + uint64_t(at), due);
    }
    // How many of n characters from at come before the next place, n when
    // none falls among them.
    uint32_t Before(uint32_t at, uint32_t n) const;
    // A paragraph of the document has ended: the marks due from now on
    // stand in the next one.
    void ParagraphEnded() { inParagraph_ = 0; }
    // The text has ended: places not reached (offsets past the last
    // record) are in no topic of the document and get no bookmark.
    void Rest();
    // Places without a bookmark: the plan's, and those the text had no
    // room for.
    size_t droppedMarks() const { return plan_.dropped() + dropped_; }

    std::vector<Heading> HeadingsAt(const TopicHeader& topic) { return plan_.HeadingsAt(topic, shown_); }

    // The hotspot's target, counted as a link or as unresolved (a macro is
    // neither).
    Target Follow(const Hotspot& hotspot);
    Target FollowContext(std::string_view file, std::string_view context) {
        return Counted(plan_.ResolveContext(file, context, alias_));
    }
    Target FollowOtherFile(std::string_view file, int32_t hash) { return Counted(plan_.IntoOtherFile(file, hash)); }
    long links() const { return links_; }
    long unresolved() const { return unresolved_; }
    // Jumps into help files outside the run, in a run of many files.
    long outside() const { return outside_; }

    // Without a planned table of contents it is made of the headings as the
    // text shows them: each heading shown is reported; the result is the
    // bookmark to place in it for the table of contents (empty when the plan
    // has one).
    bool contentsAfterText() const { return contentsAfter_; }
    std::string Shown(std::string_view title, int level);
    const std::vector<Heading>& contents() const { return contentsAfter_ ? shownContents_ : plan_.contents(); }

    const NavigationPlan& plan() const { return plan_; }

    // The page a writer counts the text at: places falling due from now
    // on are on it. The page of a place (by its index in the plan), and of
    // the topic start at offset: 0 when it got no bookmark.
    void SetPage(uint32_t page) { page_ = page; }
    uint32_t PageOfPlace(size_t index) const { return index < pages_.size() ? pages_[index] : 0; }
    uint32_t StartPage(uint32_t offset) const;

private:
    void At(uint32_t offset, std::vector<std::string>& due) {
        base_ = offset;
        Due(offset, due);
    }
    void Due(uint64_t upTo, std::vector<std::string>& due);
    uint32_t Within(uint32_t at) const { return length_ > 0 && at >= length_ ? length_ - 1 : at; }
    Target Counted(Target t);

    const NavigationPlan& plan_;
    std::vector<bool> shown_;  // books already shown in the text
    bool contentsAfter_;
    std::vector<Heading> shownContents_;
    size_t next_ = 0;    // first place not yet due
    uint32_t base_ = 0;  // offset of the current record
    uint32_t length_ = 0;  // the characters it counts, 0 for unknown
    long links_ = 0, unresolved_ = 0, outside_ = 0;
    // The place whose bookmark stands for each place: itself, or the first
    // of a paragraph that had no room for it.
    std::vector<uint32_t> alias_;
    size_t inParagraph_ = 0;       // bookmarks placed in the current paragraph
    uint32_t paragraphFirst_ = 0;  // its first place
    size_t dropped_ = 0;
    uint32_t page_ = 1;
    std::vector<uint32_t> pages_;  // by place, 0 for none yet
};

}  // namespace model
