// The frame of every page of the site and the pages and files around the
// topics: the head (UTF-8, language, title, the site's style sheet and
// script by relative address), a contents tree that works without script
// and marks the current topic, previous and next links of the browse
// sequence, the search form, the box popups open in, the contents page
// (index.html), the keyword index, and the style sheet and script.
//
// Text given here is plain UTF-8 and escaped on the way out; the markup of
// a topic's text (body, header) comes in written already. Addresses (file,
// href) are relative to the site folder: "setup.html", "setup.html#chuck",
// "../OTHER/intro.html".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace html {

// A line of the contents: its level (1 at the top), its title, and the page
// it opens ("" for a heading that only holds others).
struct ContentsEntry {
    int level = 1;
    std::string title;
    std::string file;
};

// The contents as a tree, built once for all the pages. Levels are taken
// from 1 to 9 and at most one deeper than the line before.
class ContentsTree {
public:
    ContentsTree() = default;
    explicit ContentsTree(std::vector<ContentsEntry> entries);

    // The tree as a <nav>: with current "", the whole tree, every heading
    // open and every line with an id ("c" and its number); else the path to
    // the current page: the top level and the headings that lead to it open,
    // it marked, each with the lines beside it. A heading not open links to
    // its first page. Of a list longer than kMaxShown lines, the kMaxShown
    // around the one on the path are shown, and a link before and after them
    // leads to the next line left out in the whole tree (index.html#cN). The
    // work and the size grow with what is shown, not with the whole tree.
    std::string Nav(std::string_view current) const;
    static constexpr size_t kMaxShown = 15;

private:
    void Emit(std::string& out, const std::vector<size_t>& lines, const std::vector<size_t>& path, size_t here,
              bool all) const;
    std::vector<ContentsEntry> entries_;
    std::vector<int> level_;
    std::vector<size_t> parent_;                  // entries_.size() for none
    std::vector<size_t> firstPage_;               // the line whose page a line opens, or none
    std::vector<std::vector<size_t>> children_;   // the lines each line holds
    std::vector<size_t> top_;
    std::unordered_map<std::string, size_t> line_;  // a page's first line
    std::vector<std::string> title_, href_;         // each line's title and page, escaped
};

// The site as every page shows it.
struct SiteInfo {
    std::string title;  // of the help file, at the top of every page
    std::string lang;   // BCP 47 tag ("en-US"), "" when unknown
    ContentsTree contents;
    bool helpStyle = false;  // the pages also take help.css, the help file's own look
};

// A link to a topic: its title and where it goes.
struct TopicLink {
    std::string title;
    std::string href;
};

// One topic's page.
struct PageInfo {
    std::string file;    // this page
    std::string title;   // its <title>
    std::string header;  // markup of the non-scrolling region, "" for none
    std::string body;    // markup of the text
    TopicLink previous, next;  // of the browse sequence; empty href: none
};

// A keyword of the index and the topics it leads to.
struct KeywordEntry {
    std::string keyword;
    std::vector<TopicLink> topics;
};

// The page of a topic.
std::string TopicPage(const SiteInfo& site, const PageInfo& page);
// index.html: the whole contents tree, every heading open.
std::string ContentsPage(const SiteInfo& site);
// keywords.html: each keyword with one topic links to it; one with several
// lists their titles as links.
std::string KeywordsPage(const SiteInfo& site, const std::vector<KeywordEntry>& keywords);

// A list of topics as links (the topics of a keyword, "Related Topics").
std::string TopicList(const std::vector<TopicLink>& topics);

// The opening tag of a link. A popup link goes to the popup topic's page,
// so it works without script; with script the topic opens over the page.
std::string LinkStart(std::string_view href, bool popup);

// A region of a picture that links as its hotspot did: its rectangle in the
// picture's pixels, where it goes, whether as a popup, and its text for
// readers who cannot see the picture.
struct MapArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string href;
    bool popup = false;
    std::string alt;
};

// A picture on a page: its file in the site, its size in pixels and on the
// page (CSS pixels, from its resolution), its text, and its linked regions.
struct PictureRef {
    std::string src;
    int pixelWidth = 0, pixelHeight = 0;
    int width = 0, height = 0;
    std::string alt;
    std::vector<MapArea> areas;
};

// The picture as an <img>, with an image map of its regions (named
// "map<number>", number unique on the page) scaled to its size on the page.
std::string Picture(const PictureRef& picture, int number);

// The script file that holds a popup topic's text for the pages that open
// it (its markup), and its name in the site: "popups/NAME.js" for
// "NAME.html".
std::string PopupScript(std::string_view bodyMarkup);
std::string PopupScriptFile(std::string_view file);

// The site's style sheet (site.css) and script (site.js).
std::string SiteStyle();
std::string SiteScript();

}  // namespace html
