// Bookshelves: the contents of a set of help files from one contents file.
#include "model/shelf.h"

#include <algorithm>

#include "container/contents.h"

namespace model {

namespace {

// The help file of an included contents file: its name without ".cnt".
std::string HelpOfContents(std::string_view name) {
    // Only the last dot counts: "SET.A.CNT" gives "SET.A", and a name without a dot stays whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace

std::optional<Bookshelf> ReadBookshelf(const hlp::Contents& c, const RunSet& set, std::string_view own) {
    const std::string ownKey = RunSet::Key(own);
    // Null both for a file outside the run and for own itself, which is told by its key, not its
    // spelling.
    const auto other = [&](std::string_view file) {
        const RunSet::Member* m = set.Find(file);
        return m && RunSet::Key(m->path) != ownKey ? m : nullptr;
    };
    // Topic lines have no say here: another file named only by them makes no bookshelf.
    bool shelf = false;
    for (const hlp::ContentsIndex& i : c.indexes) shelf = shelf || other(i.file);
    for (const std::string& name : c.includes) shelf = shelf || other(HelpOfContents(name));
    if (!shelf) return std::nullopt;

    Bookshelf out;
    out.title = c.title;
    const auto book = [&](std::string title, const RunSet::Member* m) {
        // The first naming of a member fixes its place and title; later ones add nothing.
        if (!m || std::any_of(out.books.begin(), out.books.end(), [&](const ShelfBook& b) { return b.member == m; })) return;
        if (title.empty()) title = RunSet::Key(m->path);
        out.books.push_back({std::move(title), m});
    };
    // Own comes first, and the indexes before the lines: a line gives no title, so its book would
    // be stuck with the file's key.
    book(c.title, set.Find(own));
    for (const hlp::ContentsIndex& i : c.indexes) book(i.title, set.Find(i.file));
    for (const hlp::ContentsLine& l : c.lines) {
        ShelfLine s{l.level, l.text, l.topic, l.file.empty() ? l.base : l.file, l.context};
        // Cleared before the next test, so that own's topics look up no book.
        if (!s.file.empty() && RunSet::Key(s.file) == ownKey) s.file.clear();
        if (s.topic && !s.file.empty()) book("", set.Find(s.file));
        out.lines.push_back(std::move(s));
    }
    return out;
}

}  // namespace model
