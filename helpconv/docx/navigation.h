// Navigation of the DOCX document: the help model's headings as headings,
// its places as bookmarks, hotspots as links, a table of contents before the
// text and the keyword index after it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "docx/styles.h"
#include "docx/xml.h"
#include "model/macros.h"
#include "model/navigation.h"
#include "topics/docwriter.h"

class Package;

namespace docx {

// The name of the DOCX document a help file named in a jump becomes.
std::string OtherDocument(const std::string& helpFile);

// The navigation plan as this document writes it: bookmarks, links (the
// relationships of links into other documents), the table of contents
// before the text and the keyword index after it.
class Navigation : public model::NavigationCursor {
public:
    Navigation(const model::NavigationPlan& plan, int codePage) : NavigationCursor(plan), codePage_(codePage) {}
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // What a hotspot leads to: the opening tag of its link, empty for none
    // (a macro that leads nowhere; a target this file does not hold, which
    // is counted).
    std::string LinkFor(const Hotspot& hotspot, Package& package);
    // What a button's macro leads to, the same way (MacroLink); popup tells
    // whether it opens a pop-up.
    std::string ButtonLink(std::string_view macro, Package& package, bool& popup);

    // The page the text is counted at, in the gathered pop-up topics (whose
    // pages count from their own start) or not; the page they start on once
    // they are placed.
    void SetPage(uint32_t page, bool popups) { NavigationCursor::SetPage(page | (popups ? kPopupPage : 0)); }
    void PopupsFrom(uint32_t page) { popupsFrom_ = page; }
    // A heading's bookmark stands in the text on the page counted.
    void HeadingOnPage(const std::string& bookmark, uint32_t page) { headingPages_.emplace(bookmark, page); }
    // The bookmarks links lead to that the text never placed (a walk cut
    // short, places past its bounds): they stand together at its end.
    std::vector<std::string> Unlanded() const;

    // The table of contents, as the result of its field, and the index, as
    // body elements, their page numbers counted from the first page of the
    // text (after the contents); the styles they and the headings use. Only
    // headings and places the text holds are listed.
    void WriteContents(XmlOut& x) const;
    void WriteIndex(XmlOut& x) const;
    static std::vector<Style> Styles();
    // The pages the contents take before the text, 0 without contents.
    uint32_t ContentsPages() const;
    // In a run of many files, a bookshelf's contents after the table of
    // contents: its books and topics, each topic linked to its place here
    // or in the document of another file of the run (see docx/shelf.cpp).
    void WriteShelf(XmlOut& x, Package& package);
    size_t ShelfParagraphs() const;

private:
    std::string Decoded(std::string_view bytes) const;
    std::string LinkTo(const model::Target& t, Package& package);
    std::string MacroLink(const model::MacroTarget& t, Package& package);
    std::vector<const model::Heading*> Listed() const;
    // The K keywords (a false) as the index, each linked one with its
    // bookmark, a keyword's topics below it when it names more than one; or
    // the A keywords buttons list, each with all its topics.
    void WriteKeywords(XmlOut& x, bool a) const;
    size_t Keywords(bool a) const { return a ? plan().aIndexSize() : plan().indexSize(); }
    model::IndexEntry Keyword(bool a, size_t k) const { return a ? plan().aIndexEntry(k) : plan().indexEntry(k); }
    // The page of the topic start at offset, 0 for none.
    uint32_t PageOfStart(uint32_t offset) const;
    static constexpr uint32_t kPopupPage = 0x80000000u;
    uint32_t popupsFrom_ = 1;

    int codePage_;
    std::map<std::string, std::string> external_;  // other documents' targets to relationship ids
    std::set<std::string> linked_;                  // bookmarks links lead to
    std::unordered_map<std::string, uint32_t> headingPages_;
    std::set<size_t> kLinked_, aLinked_;  // keywords buttons lead to
    model::MacroReader macros_{*this};
};

}  // namespace docx
