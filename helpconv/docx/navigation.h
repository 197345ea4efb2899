// Navigation of the DOCX document: topic titles as headings (their levels
// from the contents file), a bookmark at the places the help file names
// (contexts, map entries, topic starts, keyword targets) that the text
// reaches, a few to a paragraph, hotspots as links,
// a table of contents before the text and the keyword index after it. All
// of it is read from the help file before the walk; the walk only reports
// where it is, and the writer places what falls due there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "container/helpindex.h"
#include "docx/xml.h"
#include "topics/docwriter.h"

struct Paludra;
class Package;

namespace docx {

// Bookmark names, valid in both formats (a letter first, then letters,
// digits and '_', at most 40): a context by its hash, the same in every
// document so that jumps from other help files find it; a place by its
// position as the walk counts them (TOPICOFFSET; 3.0: TOPICPOS); a
// |CTXOMAP entry by its number; a book of the contents file by its line.
std::string ContextBookmark(int32_t hash);
std::string PlaceBookmark(uint32_t offset);
std::string MapBookmark(int32_t mapId);
std::string BookBookmark(size_t line);

// Text as a topic's title and a paragraph or a book line compare: ASCII
// letters in one case, each run of blanks and tabs as one blank, none at
// either end.
std::string Folded(std::string_view s);

// The name of the DOCX document a help file named in a jump becomes.
std::string OtherDocument(const std::string& helpFile);

// A heading of the document: a topic's title or a book of the contents
// file, in the help file's code page.
struct Heading {
    std::string title;
    int level = 1;                // 1 to 9
    std::string bookmark;         // where the table of contents leads
};

class Navigation {
public:
    explicit Navigation(std::string helpPath) : helpPath_(std::move(helpPath)) {}
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // Reads the help file's index parts and the contents file beside it and
    // plans the places, headings and the two lists. Needs the directory and
    // |SYSTEM loaded; moves the help file's position. A damaged part costs
    // only what it names.
    void Load(Paludra& p);
    int32_t topicPosBlockSize() const { return index_.topicPosBlockSize; }

    // The walk's position: a topic header at TOPICOFFSET a (3.0: TOPICPOS),
    // or a text record at offset. Names of the places that fall due there
    // are appended to due.
    void AtTopic(uint32_t a, std::vector<std::string>& due);
    void AtRecord(uint32_t offset, std::vector<std::string>& due);
    // A paragraph of the document has ended: the marks due from now on
    // stand in the next one.
    void ParagraphEnded() { inParagraph_ = 0; }
    // The places due by character at of the current record.
    void Reach(uint32_t at, std::vector<std::string>& due) {
        if (next_ < places_.size() && uint64_t(places_[next_].offset) <= uint64_t(base_) + at) Due(base_ + uint64_t(at), due);
    }
    // How many of n characters from at come before the next place, n when
    // none falls among them.
    uint32_t Before(uint32_t at, uint32_t n) const;
    // The text has ended: places not reached (offsets past the last
    // record) are in no topic of the document and get no bookmark.
    void Rest();

    // The headings a topic header starts: books of the contents file not
    // shown yet, then the topic's title (none when it has no title).
    std::vector<Heading> HeadingsAt(const TopicHeader& topic);

    // What a hotspot leads to: the opening tag of its link, empty for none
    // (a macro; a target this file does not hold, which is counted).
    std::string LinkFor(const Hotspot& hotspot, Package& package);
    long links() const { return links_; }
    long unresolved() const { return unresolved_; }
    size_t droppedMarks() const { return dropped_; }

    // Without |TTLBTREE the table of contents cannot be planned: it is made
    // of the headings as the text shows them, and written once the text is
    // done. Each heading shown is reported; the result is the bookmark to
    // place in it for the table of contents (empty when the plan has one).
    bool contentsAfterText() const { return contentsAfter_; }
    std::string Shown(std::string_view title, int level);

    // The table of contents and the index, as body elements; the styles
    // they and the headings use.
    void WriteContents(XmlOut& x) const;
    void WriteIndex(XmlOut& x) const;
    static std::string Styles();

private:
    // A place and the bookmark it gets: its kind's prefix and its value.
    struct Place {
        uint32_t offset = 0;
        uint32_t value = 0;  // the context's hash, the map entry's number, the topic start's offset
        uint32_t alias = 0;  // the place whose bookmark stands for it: itself, or one it shares a paragraph with
        enum Kind : uint8_t { kContext, kMap, kStart } kind = kContext;  // in the order of their names
    };
    static std::string Name(const Place& place);
    // Bookmarks at one offset of the help file, and in one paragraph of the
    // document: a reader opens a paragraph of a few thousand slowly.
    static constexpr size_t kMarksPerPlace = 32;
    // Contexts with a place: far more than the largest help files in use hold.
    static constexpr size_t kContextPlaces = 200000;
    static constexpr size_t kMarksPerParagraph = 128;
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

    void Due(uint64_t upTo, std::vector<std::string>& due);
    // The bookmark a link to the context lands on.
    std::string ContextAnchor(int32_t hash) const;
    void PlanContents();
    // The headings of a topic with starts a and b and title, with the
    // books of shown not shown yet.
    std::vector<Heading> Headings(uint32_t a, uint32_t b, std::string_view title, std::vector<bool>& shown) const;
    std::string Decoded(std::string_view bytes) const;

    std::string helpPath_;
    hlp::HelpIndex index_;
    int codePage_ = 1252;
    std::vector<Place> places_;          // by offset
    std::vector<int32_t> hashes_;        // |CONTEXT hashes, sorted
    std::map<uint32_t, Listed> listed_;  // contents topics by offset
    std::vector<Book> books_;
    std::vector<bool> shown_;            // books already shown in the text
    std::vector<Heading> contents_;      // the table of contents
    bool contentsAfter_ = false;         // ... made of the headings shown
    size_t next_ = 0;                    // first place not yet due
    uint32_t base_ = 0;                  // offset of the current record
    std::map<std::string, std::string> external_;  // other documents' targets to relationship ids
    long links_ = 0, unresolved_ = 0;
    size_t dropped_ = 0;                 // places without a bookmark of their own
    size_t inParagraph_ = 0;             // marks given since the last paragraph ended
    uint32_t paragraphFirst_ = 0;        // the first place of them
};

}  // namespace docx
