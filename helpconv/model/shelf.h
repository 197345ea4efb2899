// Bookshelves: a contents file whose ":Index" lines, or its own ":Include"
// lines, name other help files of a run of many (or their contents files)
// lists the contents of the whole set; each of its lines is a topic of one
// of the set's files, or a book that holds such lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runset.h"

namespace hlp {
struct Contents;
}

namespace model {

struct ShelfLine {
    int level = 1;
    std::string text;  // in the contents file's code page
    bool topic = false;
    // The help file the topic is in as the line names it ("" for the one
    // whose contents these are), and its context.
    std::string file, context;
};

// A help file the bookshelf names: its title (":Index title=", else its
// name) and the run's file.
struct ShelfBook {
    std::string title;
    const RunSet::Member* member = nullptr;
};

struct Bookshelf {
    std::string title;  // ":Title", "" for none
    std::vector<ShelfLine> lines;
    // The bookshelf's own file first, then the others as it first names them.
    std::vector<ShelfBook> books;
};

// The bookshelf the contents c of the help file own (its name or path)
// make in the run set; nothing when they name no other file of the run.
std::optional<Bookshelf> ReadBookshelf(const hlp::Contents& c, const RunSet& set, std::string_view own);

}  // namespace model
