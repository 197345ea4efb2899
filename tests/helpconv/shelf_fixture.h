// A set of help files that jump into each other, with a bookshelf: five
// books in two folders, one damaged file, and jumps to a file that is
// missing and to a context a book lacks.
//
//   set/shelf.hlp    "The Shelf"; set/shelf.cnt is the bookshelf (:Index
//                    lines, :Include lines nested three deep, one looping
//                    back, one naming a path outside)
//   set/atlas.hlp    set/atlas.cnt includes set/atlas2.cnt
//   set/billing.hlp  set/billing.cnt
//   set/customs.hlp  (no contents file: the bookshelf lists its topic)
//   more/dispatch.hlp  more/dispatch.cnt, included from set/shelf.cnt
//   set/torn.hlp     topic data that break off
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace shelffx {

// A jump of a topic: its text, the help file and context it names, and
// whether it is a JumpId macro rather than a hotspot.
struct Jump {
    std::string text, file, context;
    bool macro = false;
};

struct Page {
    std::string title;
    std::vector<std::string> contexts;
    std::string text;
    std::vector<Jump> jumps;
};

struct Book {
    std::string path;   // in the set's folder
    std::string title;  // |SYSTEM's
    std::string stem;   // the output's name: "ATLAS" (ATLAS.DOCX, the site ATLAS)
    std::vector<Page> pages;
};

// The five books, the bookshelf first.
const std::vector<Book>& Books();

// The help file of a book (its |CONTEXT and |TTLBTREE naming its topics'
// starts, found by laying it out in dir first).
std::vector<uint8_t> Written(const Book& b, const support::TempDir& dir);

// Writes the set into dir (set/ and more/).
void WriteSet(const support::TempDir& dir);

// The summary of a run over "set" and "more".
extern const char kSummary[];

// The context hash of a context name as bookmarks and page names show it ("ctx_1A2B3C4D").
std::string ContextName(const std::string& context);

}  // namespace shelffx
