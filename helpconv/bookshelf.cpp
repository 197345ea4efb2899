// The page of a run's bookshelves, from their contents files and the sites.
#include "bookshelf.h"

#include <sys/stat.h>

#include <algorithm>

#include "container/contents.h"
#include "html/shelf.h"
#include "model/codepage.h"
#include "model/navigation.h"
#include "model/shelf.h"
#include "runset.h"

namespace {

// A page of a site beside this folder that the site's run wrote: a regular
// file, no link.
bool SitePage(const std::string& site, const std::string& page) {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link fails S_ISREG even when it leads to a
    // regular file. The path is relative: the sites are looked for under the current directory.
    return lstat((site + "/" + page).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool WriteBookshelves(const RunSet& set, const std::vector<bool>& built, int codePage, std::string& line) {
    line.clear();
    const std::vector<std::string> folders = set.Folders();
    // A null member, as for a file outside the run, gets the index built.size() and so fails the
    // bounds check. Any other pointer must point into set.members, since its index comes from
    // subtraction.
    const auto stands = [&](const RunSet::Member* m) {
        const size_t k = m ? size_t(m - set.members.data()) : built.size();
        return k < built.size() && built[k];
    };
    struct Found {
        const RunSet::Member* owner;
        model::Bookshelf shelf;
    };
    std::vector<Found> shelves;
    for (size_t k = 0; k < set.members.size(); ++k) {
        if (!stands(&set.members[k])) continue;
        const std::optional<hlp::Contents> c = hlp::LoadContents(set.members[k].path, folders);
        if (!c) continue;
        if (std::optional<model::Bookshelf> shelf = model::ReadBookshelf(*c, set, set.members[k].path))
            shelves.push_back({&set.members[k], std::move(*shelf)});
    }
    if (shelves.empty()) return true;

    // A codePage of 0 falls back to 1252. The one decoder serves every string, so it is reset
    // after each to keep state from one title out of the next.
    TextDecoder decoder(codePage ? codePage : 1252);
    const auto utf8 = [&](std::string_view bytes) {
        std::string out;
        decoder.Append(bytes, out);
        decoder.Reset();
        return out;
    };
    // Several bookshelves stand side by side, each a heading of the tree.
    const bool several = shelves.size() > 1;
    html::ShelfPage page;
    if (!several) page.title = utf8(shelves.front().shelf.title);
    std::vector<const RunSet::Member*> listed;
    for (const Found& f : shelves) {
        if (several)
            page.contents.push_back({1, utf8(f.shelf.title.empty() ? f.owner->output : f.shelf.title), ""});
        for (const model::ShelfLine& l : f.shelf.lines) {
            std::string href;
            // A line that names no file belongs to the help file whose contents file this is. When
            // the target has no site or no such page, href stays empty and the line is still
            // listed, without a link.
            const RunSet::Member* m = l.file.empty() ? f.owner : set.Find(l.file);
            const std::string context = model::ContextBookmark(model::ContextHashOf(l.context));
            // A context's page of its name: its topic's, or one leading to it.
            if (l.topic && stands(m) && SitePage(m->output, context + ".html"))
                href = UriReference(m->output) + "/" + context + ".html#" + context;
            // With several shelves, level 1 is taken by their headings, so a line of level 1 moves
            // to 2.
            page.contents.push_back({l.level + (several ? 1 : 0), utf8(l.text), href});
        }
        // A book on two shelves is listed once, under the title the earlier shelf gives it.
        for (const model::ShelfBook& b : f.shelf.books) {
            if (!stands(b.member) || std::count(listed.begin(), listed.end(), b.member)) continue;
            listed.push_back(b.member);
            const std::string site = UriReference(b.member->output) + "/";
            if (SitePage(b.member->output, "index.html")) page.books.push_back({utf8(b.title), site + "index.html"});
            if (SitePage(b.member->output, "search-index.js")) page.searched.push_back(site);
        }
    }
    std::string why;
    if (!html::WriteShelfFile("index.html", html::BookshelfPage(page), why)) {
        line = "index.html: not written: " + why;
        return false;
    }
    // Counts only books whose index.html was found, not every book listed.
    line = "Bookshelf: index.html, " + std::to_string(page.books.size()) + " books";
    return true;
}
