// The page of a bookshelf beside the sites of a run of many help files
// (index.html in the folder the sites stand in): its title, its books, each
// linked to its site, the contents of the whole set as one tree, and one
// search over the books' sites, which reads each site's own search index
// (BOOK/search-index.js) on the first search, as the sites' pages do.
//
// The file is made under a name of its own (O_EXCL, O_NOFOLLOW) and renamed
// into place. An index.html already there is replaced only when it holds
// the mark this page carries in its head; anything else there stays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/frame.h"

namespace html {

struct ShelfPage {
    std::string title;                    // UTF-8; "" for "Books"
    std::string lang;                     // BCP 47 tag, "" for none
    std::vector<TopicLink> books;         // each to its site's index.html
    std::vector<ContentsEntry> contents;  // addresses from the page's folder ("ATLAS/intro.html#intro")
    std::vector<std::string> searched;    // the folders of the sites searched, each ending in "/", URI-encoded
};

std::string BookshelfPage(const ShelfPage& page);

// The mark in the head of the page (a meta element of its own name).
inline constexpr char kShelfMark[] = "<meta name=\"generator\" content=\"paludra --html bookshelf\">";

// Writes bytes as name (a file of the current folder): false, why saying
// so, when something other than a page of this kind stands at the name
// (it is left as it is) or the file cannot be written (nothing is left).
bool WriteShelfFile(const std::string& name, std::string_view bytes, std::string& why);

// Removes the file being written, if any. Safe in a signal handler.
void RemovePartialShelf();

}  // namespace html
