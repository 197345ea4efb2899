/*
 * Builds pages, scripts and the style sheet as strings and leaves writing them to the caller.
 * TopicPage, ContentsPage and KeywordsPage each put together their main part and hand it to Frame,
 * which adds the shared head, top bar, popup box and script. ContentsTree works in two stages: its
 * constructor settles levels, parents, first pages and escaped text once, then Nav finds the path
 * to a page and Emit writes the lists recursively. PopupScript, PopupScriptFile and the browser
 * code in kPopupScript depend on each other: function name and file names must agree on both
 * sides.
 */
#include "html/frame.h"

#include <algorithm>
#include <cstdint>

#include "html/escape.h"
#include "html/search.h"

namespace html {

namespace {

// A whole page: head, the top bar with the search form, the contents (nav,
// "" for none), the main part, the popup box and the script.
std::string Frame(const SiteInfo& site, std::string_view title, const std::string& nav, const std::string& main) {
    // Only the titles and the language are escaped here; nav and main go in as they are, so
    // callers must pass finished markup.
    std::string out = "<!DOCTYPE html>\n<html";
    if (!site.lang.empty()) out += " lang=\"" + Attr(site.lang) + "\"";
    out += ">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    AppendText(out, title.empty() ? std::string_view(site.title) : title);
    out += "</title>\n<link rel=\"stylesheet\" href=\"site.css\">\n";
    // Linked after site.css, so that at equal specificity the rules of help.css win.
    if (site.helpStyle) out += "<link rel=\"stylesheet\" href=\"help.css\">\n";
    out += "</head>\n<body>\n"
           "<a class=\"skip\" href=\"#main\">Skip to the text</a>\n"
           "<header id=\"top\"><p class=\"site\"><a href=\"index.html\">";
    AppendText(out, site.title.empty() ? std::string_view("Contents") : std::string_view(site.title));
    out += "</a> <a href=\"keywords.html\">Index</a></p>\n";
    out += kSearchForm;
    out += "</header>\n<div class=\"frame\">\n";
    out += nav;
    out += "<main id=\"main\" tabindex=\"-1\">\n";
    out += main;
    // The script element stands after the dialog because kPopupScript looks up popup and
    // popup-body as soon as it runs; placed earlier, it would find neither and give up.
    out += "</main>\n</div>\n"
           "<dialog id=\"popup\" aria-label=\"Popup\"><div id=\"popup-body\"></div>"
           "<form method=\"dialog\"><button>Close</button></form></dialog>\n"
           "<script src=\"site.js\"></script>\n</body>\n</html>\n";
    return out;
}

// rel goes out unescaped, so it must be a plain literal such as "prev"; null leaves the attribute
// out.
void AppendLink(std::string& out, const TopicLink& link, const char* rel = nullptr) {
    out += "<a href=\"" + Attr(link.href) + "\"";
    if (rel) out += std::string(" rel=\"") + rel + "\"";
    out += '>';
    AppendText(out, link.title);
    out += "</a>";
}

}  // namespace

// Gives the opening tag only; the caller writes the text and the closing tag. The class popup is
// what the click handler in kPopupScript looks for.
std::string LinkStart(std::string_view href, bool popup) {
    std::string out = "<a href=\"" + Attr(href) + "\"";
    if (popup) out += " class=\"popup\"";
    return out + ">";
}

// Throughout the tree a line is known by its index in entries_, and n, one past the last, stands
// for no line.
ContentsTree::ContentsTree(std::vector<ContentsEntry> entries) : entries_(std::move(entries)) {
    const size_t n = entries_.size();
    level_.resize(n);
    parent_.assign(n, n);
    firstPage_.assign(n, n);
    children_.resize(n);
    std::vector<size_t> open;  // the lines that hold the line being read
    for (size_t i = 0; i < n; ++i) {
        // Levels 1, 4, 2 become 1, 2, 2. As the first line gets 1 and no line goes more than one
        // below its predecessor, the levels on the open stack run 1, 2, 3 without gaps. Emit
        // relies on this when it takes path[depth - 1] as the line of that depth.
        level_[i] = std::clamp(entries_[i].level, 1, std::min(i ? level_[i - 1] + 1 : 1, 9));
        while (!open.empty() && level_[open.back()] >= level_[i]) open.pop_back();
        parent_[i] = open.empty() ? n : open.back();
        (open.empty() ? top_ : children_[open.back()]).push_back(i);
        open.push_back(i);
        // try_emplace keeps the earlier entry, so a page listed twice is found, and later marked,
        // at its first line.
        if (!entries_[i].file.empty()) line_.try_emplace(entries_[i].file, i);
    }
    // A heading's first page: its own, else the first below it.
    for (size_t i = n; i-- > 0;) {
        // Running backwards handles the lines below a heading before the heading itself, so its
        // own page replaces whatever they passed up.
        if (!entries_[i].file.empty()) firstPage_[i] = i;
        if (parent_[i] < n && firstPage_[i] < n) firstPage_[parent_[i]] = firstPage_[i];
    }
    for (size_t i = 0; i < n; ++i)
        if (!entries_[i].file.empty()) firstPage_[i] = i;
    // Every page shows much of the tree: its text is escaped once.
    title_.resize(n);
    href_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Titles are escaped as character data and addresses as attribute values, matching where
        // Emit inserts them without further escaping.
        AppendText(title_[i], entries_[i].title);
        AppendAttr(href_[i], entries_[i].file);
    }
}

// Writes one list of siblings and calls itself for each open line. The indexes in lines must
// ascend and share one level, as top_ and every children_ list do; the depth is at most 9.
void ContentsTree::Emit(std::string& out, const std::vector<size_t>& lines, const std::vector<size_t>& path,
                        size_t here, bool all) const {
    out += "<ul>\n";
    // A long list shows the lines around the one on the path, and links to
    // the whole tree for the rest, so that pages stay small however flat
    // the contents.
    size_t from = 0, to = lines.size();
    if (!all && lines.size() > kMaxShown) {
        size_t at = 0;
        if (!path.empty()) {
            // Siblings share a level, so the first one's tells which entry of path can be in this
            // list. In the list below the current page the path has already ended, and the window
            // starts at the first line.
            const size_t depth = size_t(level_[lines.front()]);
            if (depth <= path.size())
                at = size_t(std::lower_bound(lines.begin(), lines.end(), path[depth - 1]) - lines.begin());
            if (at == lines.size()) at = 0;
        }
        // With 40 lines and the path at position 20, from is 13 and to is 28, seven lines on
        // either side.
        from = at > kMaxShown / 2 ? at - kMaxShown / 2 : 0;
        to = std::min(lines.size(), from + kMaxShown);
        // Near the end the window moves back to stay full: position 38 of 40 gives from 31 and to
        // 40, then from 25. It can't go below zero, since the list is longer than kMaxShown.
        from = to - kMaxShown;
    }
    // n lines left out, the nearest of them the line next.
    const auto more = [&](size_t n, size_t next) {
        // The number is the line's index in entries_, not its position in this list, and must
        // match the id written when all is set.
        out += "<li><a href=\"index.html#c";
        out += std::to_string(next);
        out += "\" class=\"more\">";
        out += std::to_string(n);
        out += " more</a></li>\n";
    };
    if (from > 0) more(from, lines[from - 1]);
    for (size_t k = from; k < to; ++k) {
        const size_t i = lines[k];
        const size_t depth = size_t(level_[i]);
        // Outside the whole tree, a line with children opens only when it is the path's entry at
        // its depth; this includes the current page itself.
        const bool open = !children_[i].empty() && (all || (depth <= path.size() && path[depth - 1] == i));
        if (all) {
            out += "<li id=\"c";
            out += std::to_string(i);
            out += "\">";
        } else {
            out += "<li>";
        }
        // Neither this line nor any below it has a page, so the title stands as plain text; its
        // children are still listed if it is open.
        if (firstPage_[i] == entries_.size()) {
            out += "<span>";
            out += title_[i];
            out += "</span>";
        } else {
            out += "<a href=\"";
            out += href_[firstPage_[i]];
            out += '"';
            // Compares lines, not pages: a heading that merely borrows this page as its first, or
            // a second line for the same page, stays unmarked.
            if (i == here) out += " aria-current=\"page\"";
            if (!children_[i].empty()) out += open ? " class=\"book open\"" : " class=\"book\"";
            out += '>';
            out += title_[i];
            out += "</a>";
        }
        if (open) {
            out += '\n';
            Emit(out, children_[i], path, here, all);
        }
        out += "</li>\n";
    }
    if (to < lines.size()) more(lines.size() - to, lines[to]);
    out += "</ul>\n";
}

// A page that is not in the contents leaves here at n and path empty, so just the top level is
// shown, with nothing open or marked.
std::string ContentsTree::Nav(std::string_view current) const {
    const size_t n = entries_.size();
    size_t here = n;
    std::vector<size_t> path;  // from the top down to the current line
    if (!current.empty()) {
        const auto found = line_.find(std::string(current));
        if (found != line_.end()) here = found->second;
        // Climbs by parent_ until it yields n. Each line goes in at the front, so path[0] is the
        // top-level line and the last entry is the current one.
        for (size_t i = here; i < n; i = parent_[i]) path.insert(path.begin(), i);
    }
    std::string out = "<nav id=\"contents\" aria-label=\"Contents\">\n";
    Emit(out, top_, path, here, current.empty());
    return out + "</nav>\n";
}

std::string TopicList(const std::vector<TopicLink>& topics) {
    std::string out = "<ul class=\"topics\">\n";
    for (const TopicLink& t : topics) {
        out += "<li>";
        AppendLink(out, t);
        out += "</li>\n";
    }
    return out + "</ul>\n";
}

// page.file is matched against the contents entries' file to mark the current line, so both must
// be spelled alike; header and body are inserted unescaped.
std::string TopicPage(const SiteInfo& site, const PageInfo& page) {
    std::string main;
    if (!page.header.empty()) main += "<header class=\"nonscroll\">\n" + page.header + "</header>\n";
    main += "<div class=\"topic\">\n" + page.body + "</div>\n";
    if (!page.previous.href.empty() || !page.next.href.empty()) {
        main += "<nav id=\"browse\" aria-label=\"Browse sequence\">";
        if (!page.previous.href.empty()) {
            main += "<span class=\"previous\">Previous: ";
            AppendLink(main, page.previous, "prev");
            main += "</span> ";
        }
        if (!page.next.href.empty()) {
            main += "<span class=\"next\">Next: ";
            AppendLink(main, page.next, "next");
            main += "</span>";
        }
        main += "</nav>\n";
    }
    return Frame(site, page.title, site.contents.Nav(page.file), main);
}

// The tree goes into the main part and Frame gets no nav, which keeps the id contents unique on
// the page.
std::string ContentsPage(const SiteInfo& site) {
    std::string main = "<h1>";
    AppendText(main, site.title.empty() ? std::string_view("Contents") : std::string_view(site.title));
    main += "</h1>\n" + site.contents.Nav("");
    return Frame(site, site.title, "", main);
}

std::string KeywordsPage(const SiteInfo& site, const std::vector<KeywordEntry>& keywords) {
    std::string main = "<h1>Index</h1>\n<ul class=\"keywords\">\n";
    for (const KeywordEntry& k : keywords) {
        // A keyword that leads nowhere is left out rather than shown as dead text.
        if (k.topics.empty()) continue;
        main += "<li>";
        if (k.topics.size() == 1) {
            // The link shows the keyword itself; the title of its single topic does not appear.
            AppendLink(main, {k.keyword, k.topics.front().href});
            main += "</li>\n";
            continue;
        }
        main += "<span class=\"keyword\">";
        AppendText(main, k.keyword);
        main += "</span>\n" + TopicList(k.topics) + "</li>\n";
    }
    main += "</ul>\n";
    return Frame(site, "Index", "", main);
}

std::string Picture(const PictureRef& p, int number) {
    const std::string map = "map" + std::to_string(number);
    std::string out = "<img src=\"" + Attr(p.src) + "\" alt=\"" + Attr(p.alt) + "\"";
    // Unless both sizes are known neither is written, and the browser uses the image's own size.
    if (p.width > 0 && p.height > 0)
        out += " width=\"" + std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) + "\"";
    if (p.areas.empty()) return out + ">";
    out += " usemap=\"#" + map + "\"><map name=\"" + map + "\">";
    // Regions are given in the picture's pixels; a map's are the page's.
    const auto scale = [](int v, int shown, int pixels) {
        if (pixels <= 0 || shown <= 0) return std::max(v, 0);
        return int(std::clamp<int64_t>(int64_t(v) * shown / pixels, 0, shown));
    };
    for (const MapArea& a : p.areas) {
        // HtmlWriter::PictureMarkup later searches this markup for href="#area-N" and puts the
        // real link there, so the attribute must keep exactly this form.
        out += "<area shape=\"rect\" coords=\"" + std::to_string(scale(a.left, p.width, p.pixelWidth)) + "," +
               std::to_string(scale(a.top, p.height, p.pixelHeight)) + "," +
               std::to_string(scale(a.right, p.width, p.pixelWidth)) + "," +
               std::to_string(scale(a.bottom, p.height, p.pixelHeight)) + "\" href=\"" + Attr(a.href) +
               "\" alt=\"" + Attr(a.alt) + "\"";
        if (a.popup) out += " class=\"popup\"";
        out += ">";
    }
    return out + "</map>";
}

// The markup travels as a string literal in a call to the function kPopupScript sets on window;
// rename both together.
std::string PopupScript(std::string_view bodyMarkup) {
    std::string out = "window.paludraPopup(";
    AppendScriptString(out, bodyMarkup);
    return out + ");\n";
}

// "setup.html" gives "popups/setup.js"; a name without that ending is kept whole. scriptOf in
// kPopupScript derives the same address from a link in the browser, so a change here needs one
// there.
std::string PopupScriptFile(std::string_view file) {
    std::string_view stem = file;
    if (stem.size() > 5 && stem.substr(stem.size() - 5) == ".html") stem.remove_suffix(5);
    return "popups/" + std::string(stem) + ".js";
}

// The selectors follow the ids and classes that Frame, Emit and TopicPage write. The rule for main
// > #contents undoes the sticky side column on the contents page, where the tree is the main part.
std::string SiteStyle() {
    return R"CSS(body { margin: 0; font-family: "Segoe UI", Arial, "Liberation Sans", sans-serif; line-height: 1.35; }
.skip { position: absolute; left: -100em; }
.skip:focus { left: 0.5em; top: 0.5em; z-index: 2; background: #fff; padding: 0.3em 0.6em; }
#top { display: flex; flex-wrap: wrap; gap: 0.5em 2em; align-items: baseline; padding: 0.4em 1em;
  border-bottom: 1px solid #bbb; }
#top p { margin: 0; }
#top .site a { margin-right: 1em; }
#search { position: relative; }
#search-status { display: inline; margin: 0 0 0 1em; font-size: 0.9em; }
#search-results { position: absolute; z-index: 1; margin: 0.2em 0 0; padding: 0.3em 1.5em; max-height: 60vh;
  overflow: auto; background: #fff; border: 1px solid #bbb; }
#search-results:empty { display: none; }
.frame { display: flex; align-items: flex-start; }
#contents { flex: 0 0 18em; position: sticky; top: 0; max-height: 100vh; overflow: auto; padding: 0.5em 1em;
  border-right: 1px solid #bbb; box-sizing: border-box; }
#contents ul { list-style: none; margin: 0; padding-left: 1.1em; }
#contents > ul { padding-left: 0; }
#contents a { text-decoration: none; }
#contents a:hover, #contents a:focus { text-decoration: underline; }
#contents .book::before { content: "\25B8\00A0"; }
#contents .book.open::before { content: "\25BE\00A0"; }
#contents a[aria-current="page"] { font-weight: bold; background: #e4ecf7; }
main { flex: 1; min-width: 0; padding: 0.5em 1.5em 2em; }
main > #contents { position: static; max-height: none; border: 0; padding: 0; }
.nonscroll { border-bottom: 1px solid #bbb; margin-bottom: 0.5em; }
#browse { display: flex; justify-content: space-between; gap: 1em; margin-top: 2em; padding-top: 0.5em;
  border-top: 1px solid #bbb; }
#popup { max-width: min(40em, 90vw); padding: 0; border: 1px solid #777; box-shadow: 0 0.3em 1em #0004; }
#popup::backdrop { background: #0002; }
#popup-body { padding: 0.8em 1em; }
#popup form { margin: 0; padding: 0 1em 0.8em; text-align: right; }
@media (max-width: 45em) {
  .frame { display: block; }
  #contents { position: static; max-height: none; border-right: 0; border-bottom: 1px solid #bbb; }
}
)CSS";
}

namespace {

// A click stores the script's address in wanted and loads that script, which calls paludraPopup
// with its markup. The markup is cached by address but shown only if it is still wanted, so a slow
// answer to an earlier click doesn't replace a newer one. Without showModal no handler is set, and
// links work as ordinary ones.
const char kPopupScript[] = R"JS(
// Popups: a popup link opens its topic's text in the box over the page,
// read from the topic's popup script; without that script it is followed.
// A list of related topics opens there the same way.
(function () {
  const dialog = document.getElementById('popup');
  const body = document.getElementById('popup-body');
  if (!dialog || !body || !dialog.showModal) return;
  const cache = new Map();
  let wanted = null;
  window.paludraPopup = function (markup) {
    const src = document.currentScript ? document.currentScript.src : wanted;
    cache.set(src, markup);
    if (src === wanted) show(markup);
  };
  function show(markup) {
    const t = document.createElement('template');
    t.innerHTML = markup;
    body.replaceChildren(t.content);
    if (!dialog.open) dialog.showModal();
  }
  function scriptOf(a) {
    const u = new URL(a.href);
    u.hash = '';
    const page = u.href;
    const slash = page.lastIndexOf('/');
    return page.slice(0, slash + 1) + 'popups/' + page.slice(slash + 1).replace(/\.html$/, '') + '.js';
  }
  document.addEventListener('click', e => {
    const a = e.target instanceof Element ? e.target.closest('a.popup, area.popup, a.related') : null;
    if (!a || e.ctrlKey || e.metaKey || e.shiftKey) return;
    e.preventDefault();
    const src = scriptOf(a);
    wanted = src;
    if (cache.has(src)) return show(cache.get(src));
    const s = document.createElement('script');
    s.src = src;
    s.onerror = () => { location.href = a.href; };
    document.head.append(s);
  });
  // A click on the backdrop lands on the dialog itself: it closes.
  dialog.addEventListener('click', e => { if (e.target === dialog) dialog.close(); });
})();
)JS";

}  // namespace

// Both parts share the one site.js that Frame links; the popup part wraps itself in a function, so
// its constants don't clash with names in the search part.
std::string SiteScript() { return std::string(kSearchScript) + kPopupScript; }

}  // namespace html
