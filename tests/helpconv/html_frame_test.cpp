// The pages of the site, assembled here from the frame's inputs and driven
// in a headless browser: every page loads without a console error, is valid
// HTML5 and links only to pages and ids that exist; the contents tree holds
// every entry at its level and marks the current topic; browse links, the
// keyword index, popups (by mouse and by keyboard, Escape and a click
// outside closing them, the address never changing) and the linked regions
// of a picture work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser.h"
#include "html/escape.h"
#include "html/frame.h"
#include "html/search.h"
#include "html/sitefolder.h"
#include "pictures/bitmap.h"
#include "testsupport.h"

namespace {

using browser::Cmd;
using html::ContentsEntry;
using html::TopicLink;

const char kHostile[] = "Lathe <b>&amp;</b> \"notes\" </script><!--";

struct Topic {
    std::string file, title, body;
    bool popupScript = false;
};

// A lathe manual: a contents tree three deep with a heading that has no
// page of its own and levels that skip, a browse sequence, a glossary topic
// opened as a popup, and keywords with one topic and with several.
class HtmlFrame : public testing::Test {
protected:
    void SetUp() override {
        site.title = kHostile;
        site.lang = "de-DE";
        site.contents = html::ContentsTree({
            {1, "Getting started", "start.html"},
            {1, "Machines", ""},
            {2, "The lathe", "lathe.html"},
            {3, "Mounting the chuck", "chuck.html"},
            {3, "Speeds \xe2\x80\x94 and feeds", "speeds.html"},
            {2, "The mill", "mill.html"},
            {1, "Safety", "safety.html"},
            {4, "Goggles", "goggles.html"},  // four: one below Safety
        });
        topics = {
            {"start.html", "Getting started",
             "<p>Read " + html::LinkStart("safety.html#warn", false) + "the warnings</a> and the " +
                 html::LinkStart("gloss.html#tailstock", true) + "tailstock</a>.</p>"},
            {"lathe.html", "The lathe", "<p id=\"intro\">A lathe " + html::LinkStart("gloss.html", true) +
                                            "turns</a> <em>wood</em>.</p>"},
            {"chuck.html", "Mounting the chuck", "<p>" + html::LinkStart("lathe.html#intro", false) + "Back</a>."},
            {"speeds.html", "Speeds \xe2\x80\x94 and feeds", "<p>" + html::LinkStart("nopopup.html", true) + "Table</a>"},
            {"mill.html", "The mill", "<p>Mill.</p>"},
            {"safety.html", "Safety", "<p id=\"warn\">Wear " + html::LinkStart("gloss.html", true) + "goggles</a>.</p>"},
            {"goggles.html", "Goggles", "<p>Clear ones.</p>"},
            {"gloss.html", "Glossary", "<p id=\"tailstock\">The <b>tailstock</b> holds the far end.</p>", true},
            {"nopopup.html", "Feeds table", "<p>Slow.</p>"},
            // A picture of 200 by 100 pixels shown twice as large: its left
            // half jumps, its right half opens a popup.
            {"tools.html", "Tools",
             "<p>" + html::Picture({"img/tools.png", 200, 100, 400, 200, "Lathe & chuck",
                                    {{0, 0, 100, 100, "lathe.html#intro", false, "The lathe"},
                                     {100, 0, 200, 100, "gloss.html#tailstock", true, "Tailstock"}}}, 1) +
                 " " + html::Picture({"img/tools.png", 200, 100, 50, 25, "small", {}}, 2) + "</p>"},
        };
        std::string why;
        ASSERT_TRUE(folder.Begin(dir.file("LATHE"), why)) << why;
        ASSERT_TRUE(folder.MakeDir("popups", why)) << why;
        ASSERT_TRUE(folder.MakeDir("img", why)) << why;
        pictures::Bitmap bitmap;
        bitmap.width = 200, bitmap.height = 100, bitmap.bitCount = 24;
        bitmap.bits.assign(bitmap.stride() * bitmap.height, 0x80);
        pictures::Picture png;
        ASSERT_EQ(pictures::EncodePng(bitmap, png), pictures::Refusal::None);
        ASSERT_TRUE(folder.Write("img/tools.png", std::string(png.bytes.begin(), png.bytes.end()), why)) << why;
        html::SearchIndex search;
        const std::vector<std::string> sequence = {"start.html", "lathe.html", "chuck.html", "speeds.html"};
        for (const Topic& t : topics) {
            html::PageInfo page{t.file, t.title, "<p class=\"title\">" + html::Text(t.title) + "</p>\n", t.body, {}, {}};
            for (size_t i = 0; i < sequence.size(); ++i) {
                if (sequence[i] != t.file) continue;
                if (i > 0) page.previous = {TitleOf(sequence[i - 1]), sequence[i - 1]};
                if (i + 1 < sequence.size()) page.next = {TitleOf(sequence[i + 1]), sequence[i + 1]};
            }
            ASSERT_TRUE(folder.Write(t.file, html::TopicPage(site, page), why)) << why;
            if (t.popupScript) {
                ASSERT_TRUE(folder.Write(html::PopupScriptFile(t.file), html::PopupScript(t.body), why)) << why;
            }
            search.Topic(t.file, t.title);
            search.Text(t.body);
        }
        const std::vector<html::KeywordEntry> keywords = {
            {"chuck", {{"Mounting the chuck", "chuck.html"}}},
            {"goggles & <eyes>", {{"Safety", "safety.html#warn"}, {"Goggles", "goggles.html"}}},
            {"unused", {}},
        };
        ASSERT_TRUE(folder.Write("index.html", html::ContentsPage(site), why)) << why;
        ASSERT_TRUE(folder.Write("keywords.html", html::KeywordsPage(site, keywords), why)) << why;
        ASSERT_TRUE(folder.Write("search-index.js", search.Script(), why)) << why;
        ASSERT_TRUE(folder.Write("site.css", html::SiteStyle(), why)) << why;
        ASSERT_TRUE(folder.Write("site.js", html::SiteScript(), why)) << why;
        ASSERT_TRUE(folder.Commit(why)) << why;
    }
    std::string TitleOf(const std::string& file) const {
        for (const Topic& t : topics)
            if (t.file == file) return t.title;
        return "";
    }
    std::string Page(const std::string& file) const { return dir.file("LATHE/" + file); }

    support::TempDir dir;
    html::SiteFolder folder;
    html::SiteInfo site;
    std::vector<Topic> topics;
};

TEST_F(HtmlFrame, EveryPageLoadsCleanAndLinksOnlyToWhatExists) {
    const browser::SiteReport r = browser::CheckSite(dir.file("LATHE"));
    EXPECT_EQ(r.pages, int(topics.size()) + 2);
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    // Nothing is loaded from outside the folder.
    for (const Topic& t : topics) {
        const std::string page = support::ReadFile(Page(t.file));
        EXPECT_EQ(page.find("://"), std::string::npos) << t.file;
        EXPECT_NE(page.find("<html lang=\"de-DE\">"), std::string::npos) << t.file;
    }
}

TEST_F(HtmlFrame, ContentsTreeHoldsEveryEntryAtItsLevelAndMarksTheCurrentTopic) {
    const browser::Session s = browser::Drive({
        Cmd({"load", Page("index.html")}), Cmd({"list", "main #contents"}), Cmd({"title"}),
        Cmd({"load", Page("chuck.html")}), Cmd({"list", "#contents"}), Cmd({"title"}),
        Cmd({"load", Page("gloss.html")}), Cmd({"list", "#contents"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    // depth, text, address, aria-current
    EXPECT_EQ(s.answers[1].Values("item"), (std::vector<std::string>{
        "1\tGetting started\tstart.html\t", "1\tMachines\tlathe.html\t", "2\tThe lathe\tlathe.html\t",
        "3\tMounting the chuck\tchuck.html\t", "3\tSpeeds \xe2\x80\x94 and feeds\tspeeds.html\t",
        "2\tThe mill\tmill.html\t", "1\tSafety\tsafety.html\t", "2\tGoggles\tgoggles.html\t"}));
    EXPECT_EQ(s.answers[2].Value("title"), kHostile);
    // A topic's page: the top level, the headings that lead to it open, the
    // topic marked; a heading not open links to its first page.
    EXPECT_EQ(s.answers[4].Values("item"), (std::vector<std::string>{
        "1\tGetting started\tstart.html\t", "1\tMachines\tlathe.html\t", "2\tThe lathe\tlathe.html\t",
        "3\tMounting the chuck\tchuck.html\tpage", "3\tSpeeds \xe2\x80\x94 and feeds\tspeeds.html\t",
        "2\tThe mill\tmill.html\t", "1\tSafety\tsafety.html\t"}));
    EXPECT_EQ(s.answers[5].Value("title"), "Mounting the chuck");
    // A topic outside the contents: the top level, nothing marked.
    EXPECT_EQ(s.answers[7].Values("item"), (std::vector<std::string>{
        "1\tGetting started\tstart.html\t", "1\tMachines\tlathe.html\t", "1\tSafety\tsafety.html\t"}));
}

TEST_F(HtmlFrame, BrowseLinksAndTheKeywordIndexLeadToTheirTopics) {
    const browser::Session s = browser::Drive({
        Cmd({"load", Page("lathe.html")}), Cmd({"text", "#browse"}), Cmd({"click", "#browse a[rel=next]"}),
        Cmd({"click", "#browse a[rel=prev]"}),
        Cmd({"load", Page("start.html")}), Cmd({"text", "#browse"}),
        Cmd({"load", Page("mill.html")}), Cmd({"shown", "#browse"}),
        Cmd({"load", Page("keywords.html")}), Cmd({"list", ".keywords"}), Cmd({"text", "main"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_EQ(s.answers[1].Value("text"), "Previous: Getting started\nNext: Mounting the chuck");
    EXPECT_EQ(s.answers[2].Value("url"), "file://" + Page("chuck.html"));
    EXPECT_EQ(s.answers[3].Value("url"), "file://" + Page("lathe.html"));
    EXPECT_EQ(s.answers[5].Value("text"), "Next: The lathe");
    EXPECT_EQ(s.answers[7].Value("shown"), "0");
    EXPECT_EQ(s.answers[9].Values("item"), (std::vector<std::string>{
        "1\tchuck\tchuck.html\t", "1\tgoggles & <eyes>\t\t", "2\tSafety\tsafety.html#warn\t",
        "2\tGoggles\tgoggles.html\t"}));
    EXPECT_EQ(s.answers[10].Value("text").find("unused"), std::string::npos);
}

TEST_F(HtmlFrame, PopupsOpenOverThePageAndCloseWithoutNavigating) {
    const std::string start = "file://" + Page("start.html");
    const browser::Session s = browser::Drive({
        Cmd({"load", Page("start.html")}),
        Cmd({"click", "a.popup"}), Cmd({"shown", "#popup", "1"}), Cmd({"text", "#popup-body"}),
        Cmd({"key", "escape"}), Cmd({"shown", "#popup", "0"}),
        // By keyboard: the link takes the focus and Enter opens it.
        Cmd({"focus", "a.popup"}), Cmd({"key", "enter"}), Cmd({"shown", "#popup", "1"}), Cmd({"focused"}),
        // A click outside the box closes it.
        Cmd({"clickat", "2", "300"}), Cmd({"shown", "#popup", "0"}),
        // The close button too.
        Cmd({"click", "a.popup"}), Cmd({"click", "#popup button"}), Cmd({"shown", "#popup", "0"}),
        // A popup topic without its script: the link is followed.
        Cmd({"load", Page("speeds.html")}), Cmd({"click", "a.popup"}), Cmd({"wait", "300"}), Cmd({"url"}),
        // The regions of a picture: a jump and a popup.
        Cmd({"load", Page("tools.html")}), Cmd({"clickin", "img[usemap]", "300", "100"}), Cmd({"wait", "300"}),
        Cmd({"shown", "#popup", "1"}), Cmd({"text", "#popup-body"}), Cmd({"key", "escape"}),
        Cmd({"clickin", "img[usemap]", "100", "100"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    for (const browser::Answer& a : s.answers)
        for (const std::string& p : a.Values("problem"))
            if (p.find("nopopup.js") == std::string::npos) ADD_FAILURE() << p;
    EXPECT_EQ(s.answers[1].Value("url"), start);
    EXPECT_EQ(s.answers[2].Value("shown"), "1");
    EXPECT_EQ(s.answers[3].Value("text"), "The tailstock holds the far end.");
    EXPECT_EQ(s.answers[4].Value("url"), start);
    EXPECT_EQ(s.answers[5].Value("shown"), "0");
    EXPECT_EQ(s.answers[8].Value("shown"), "1");
    EXPECT_EQ(s.answers[9].Value("focused"), "button#");  // the focus went into the box
    EXPECT_EQ(s.answers[10].Value("url"), start);
    EXPECT_EQ(s.answers[11].Value("shown"), "0");
    EXPECT_EQ(s.answers[13].Value("url"), start);
    EXPECT_EQ(s.answers[14].Value("shown"), "0");
    EXPECT_EQ(s.answers[18].Value("url"), "file://" + Page("nopopup.html"));
    EXPECT_EQ(s.answers[20].Value("url"), "file://" + Page("tools.html"));
    EXPECT_EQ(s.answers[22].Value("shown"), "1");
    EXPECT_EQ(s.answers[23].Value("text"), "The tailstock holds the far end.");
    EXPECT_EQ(s.answers[25].Value("url"), "file://" + Page("lathe.html") + "#intro");
}

}  // namespace

namespace {

TEST(HtmlPicture, ScalesRegionsToTheSizeShownAndKeepsThemInside) {
    struct Case {
        html::PictureRef picture;
        std::string markup;
    } const cases[] = {
        {{"img/a.png", 200, 100, 400, 200, "a \"b\" <c>", {}},
         "<img src=\"img/a.png\" alt=\"a &quot;b&quot; &lt;c&gt;\" width=\"400\" height=\"200\">"},
        {{"img/a.png", 200, 100, 100, 50, "", {{10, 20, 30, 40, "x.html#y", true, "Y & Z"}}},
         "<img src=\"img/a.png\" alt=\"\" width=\"100\" height=\"50\" usemap=\"#map7\"><map name=\"map7\">"
         "<area shape=\"rect\" coords=\"5,10,15,20\" href=\"x.html#y\" alt=\"Y &amp; Z\" class=\"popup\"></map>"},
        // Regions past the picture, or negative, stay on it.
        {{"img/a.png", 10, 10, 20, 20, "", {{-5, -1, 2000000000, 11, "x.html", false, "x"}}},
         "<img src=\"img/a.png\" alt=\"\" width=\"20\" height=\"20\" usemap=\"#map7\"><map name=\"map7\">"
         "<area shape=\"rect\" coords=\"0,0,20,20\" href=\"x.html\" alt=\"x\"></map>"},
        // Sizes unknown: the pixels as they are.
        {{"img/a.png", 0, 0, 0, 0, "", {{-5, 3, 8, 9, "x.html", false, "x"}}},
         "<img src=\"img/a.png\" alt=\"\" usemap=\"#map7\"><map name=\"map7\">"
         "<area shape=\"rect\" coords=\"0,3,8,9\" href=\"x.html\" alt=\"x\"></map>"},
    };
    for (const Case& c : cases) EXPECT_EQ(html::Picture(c.picture, 7), c.markup);
}

}  // namespace

namespace {

// The lines of a contents tree's markup that are list items, and the texts
// and addresses of its "more" links.
struct Shown {
    size_t items = 0;
    std::vector<std::string> more;
    bool current = false;
};
Shown Count(const std::string& nav) {
    Shown s;
    for (size_t i = nav.find("<li"); i != std::string::npos; i = nav.find("<li", i + 1)) ++s.items;
    const std::string tag = "<a href=\"", more = "\" class=\"more\">";
    for (size_t i = nav.find(tag); i != std::string::npos; i = nav.find(tag, i + 1)) {
        const size_t href = i + tag.size(), quote = nav.find('"', href);
        if (nav.compare(quote, more.size(), more) != 0) continue;
        const size_t text = quote + more.size();
        s.more.push_back(nav.substr(text, nav.find('<', text) - text) + " " + nav.substr(href, quote - href));
    }
    s.current = nav.find("aria-current") != std::string::npos;
    return s;
}

TEST(HtmlContents, AFlatTreeShowsTheLinesAroundTheCurrentTopicOnly) {
    static_assert(html::ContentsTree::kMaxShown == 15, "the cases count 15 lines shown");
    // Titles in file order, as a help file without a contents file gives them.
    std::vector<ContentsEntry> flat;
    for (int i = 0; i < 1000; ++i) flat.push_back({1, "Topic " + std::to_string(i), "t" + std::to_string(i) + ".html"});
    flat.push_back({2, "Below the last", "below.html"});
    const html::ContentsTree tree(flat);
    const struct {
        const char* current;
        size_t items;
        std::vector<std::string> more;  // each leads to the nearest line left out
        bool marked;
    } cases[] = {
        {"t500.html", 17, {"493 more index.html#c492", "492 more index.html#c508"}, true},
        {"t3.html", 16, {"985 more index.html#c15"}, true},
        {"t999.html", 17, {"985 more index.html#c984"}, true},  // open: its line below shown
        {"below.html", 17, {"985 more index.html#c984"}, true},
        {"elsewhere.html", 16, {"985 more index.html#c15"}, false},
        {"", 1001, {}, false},  // the whole tree
    };
    for (const auto& c : cases) {
        const Shown s = Count(tree.Nav(c.current));
        EXPECT_EQ(s.items, c.items) << c.current;
        EXPECT_EQ(s.more, c.more) << c.current;
        EXPECT_EQ(s.current, c.marked) << c.current;
    }
    // The whole tree names every line, for the links of the pages to land on.
    const std::string whole = tree.Nav("");
    for (const char* id : {"c0", "c15", "c492", "c508", "c984", "c1000"})
        EXPECT_NE(whole.find("<li id=\"" + std::string(id) + "\">"), std::string::npos) << id;
    // Short lists stay whole.
    const html::ContentsTree small({{1, "a", "a.html"}, {1, "b", "b.html"}});
    EXPECT_EQ(Count(small.Nav("a.html")).items, 2u);
}

}  // namespace

namespace {

// A contents tree longer than a page shows: a book of 30 topics, a book of
// three and 20 topics at the top. Each page shows the path to its topic
// with the lines beside it; the links for the lines left out land on them
// in the whole tree on the contents page.
TEST(HtmlContentsInTheBrowser, EachPageShowsItsPathAndTheRestLeadsToTheWholeTree) {
    std::vector<ContentsEntry> entries;
    std::vector<std::pair<std::string, std::string>> pages;  // file, title
    const auto add = [&](int level, const std::string& title, const std::string& file) {
        entries.push_back({level, title, file});
        if (!file.empty()) pages.emplace_back(file, title);
    };
    add(1, "Book A", "");
    for (int i = 0; i < 30; ++i) add(2, "A" + std::to_string(i), "a" + std::to_string(i) + ".html");
    add(1, "Book B", "b.html");
    for (int i = 1; i <= 3; ++i) add(2, "B" + std::to_string(i), "b" + std::to_string(i) + ".html");
    for (int i = 0; i < 20; ++i) add(1, "T" + std::to_string(i), "t" + std::to_string(i) + ".html");
    support::TempDir dir;
    html::SiteFolder folder;
    html::SiteInfo site;
    site.title = "Long";
    site.contents = html::ContentsTree(entries);
    std::string why;
    ASSERT_TRUE(folder.Begin(dir.file("LONG"), why)) << why;
    for (const auto& [file, title] : pages)
        ASSERT_TRUE(folder.Write(file, html::TopicPage(site, {file, title, "", "<p>" + title + "</p>", {}, {}}), why));
    ASSERT_TRUE(folder.Write("index.html", html::ContentsPage(site), why)) << why;
    ASSERT_TRUE(folder.Write("keywords.html", html::KeywordsPage(site, {}), why)) << why;
    ASSERT_TRUE(folder.Write("site.css", html::SiteStyle(), why)) << why;
    ASSERT_TRUE(folder.Write("site.js", html::SiteScript(), why)) << why;
    ASSERT_TRUE(folder.Write("search-index.js", html::SearchIndex().Script(), why)) << why;
    ASSERT_TRUE(folder.Commit(why)) << why;
    const std::string root = dir.file("LONG");
    const browser::SiteReport report = browser::CheckSite(root);
    EXPECT_EQ(report.pages, int(pages.size()) + 2);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;

    const browser::Session s = browser::Drive({
        Cmd({"load", root + "/b2.html"}), Cmd({"list", "#contents"}),
        Cmd({"click", "#contents li:last-child > a.more"}), Cmd({"text", ":target"}),
        Cmd({"load", root + "/a20.html"}), Cmd({"list", "#contents"}),
        Cmd({"load", root + "/index.html"}), Cmd({"list", "main #contents"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    for (const browser::Answer& a : s.answers)
        for (const std::string& p : a.Values("problem")) ADD_FAILURE() << p;
    // The top level around Book B, which is open with its topic marked; the
    // closed book links to its first topic.
    std::vector<std::string> b2 = {"1\tBook A\ta0.html\t", "1\tBook B\tb.html\t", "2\tB1\tb1.html\t",
                                   "2\tB2\tb2.html\tpage", "2\tB3\tb3.html\t"};
    for (int i = 0; i < 13; ++i) b2.push_back("1\tT" + std::to_string(i) + "\tt" + std::to_string(i) + ".html\t");
    b2.push_back("1\t7 more\tindex.html#c48\t");
    EXPECT_EQ(s.answers[1].Values("item"), b2);
    // The link for the rest lands on the first line it leaves out.
    EXPECT_EQ(s.answers[2].Value("url"), "file://" + root + "/index.html#c48");
    EXPECT_EQ(s.answers[3].Value("text"), "T13");
    // Deep in a long book: the lines around the topic, with the rest before
    // and after it, and the top level.
    std::vector<std::string> a20 = {"1\tBook A\ta0.html\t", "2\t13 more\tindex.html#c13\t"};
    for (int i = 13; i < 28; ++i)
        a20.push_back("2\tA" + std::to_string(i) + "\ta" + std::to_string(i) + ".html\t" + (i == 20 ? "page" : ""));
    a20.push_back("2\t2 more\tindex.html#c29\t");
    a20.push_back("1\tBook B\tb.html\t");
    for (int i = 0; i < 13; ++i) a20.push_back("1\tT" + std::to_string(i) + "\tt" + std::to_string(i) + ".html\t");
    a20.push_back("1\t7 more\tindex.html#c48\t");
    EXPECT_EQ(s.answers[5].Values("item"), a20);
    // The contents page holds every line at its level.
    const std::vector<std::string> whole = s.answers[7].Values("item");
    ASSERT_EQ(whole.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(whole[i].substr(0, whole[i].find('\t', 2)), std::to_string(entries[i].level) + "\t" + entries[i].title);
}

}  // namespace
