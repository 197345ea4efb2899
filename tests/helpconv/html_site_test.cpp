// paludra --html writes a site a browser reads as the help file was read:
// a page for every topic with an id for every context, jumps and popups as
// links, the contents on every page, the keyword index, the search, and a
// folder that is replaced only when it holds an earlier site. Checked in
// Chromium and with an HTML5 parser through the browser harness.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browser.h"
#include "html_fixture.h"
#include "html/convert.h"
#include "index_fixture.h"
#include "picture_book.h"
#include "picturewriter.h"
#include "outputs.h"
#include "runstate.h"
#include "support.h"
#include "treewriter.h"

namespace {

using browser::Cmd;

// A context is known in the help file by the hash of its name, so the site's pages and ids are
// expected as the hash in eight hex digits. "ctx_" and the digits take 12 characters, which with
// the closing null fit the 16 bytes.
std::string Ctx(const char* name) {
    char b[16];
    std::snprintf(b, sizeof b, "ctx_%08X", unsigned(hw::hashOf(name)));
    return b;
}

// Topics "First" (a jump, a popup, a macro and text that looks like
// markup), "Second" (a context in mid-text, columns at tab stops), "Third"
// (the popup's text) and an untitled one, with |CONTEXT, |TTLBTREE and
// keywords, written to dir/manual.hlp.
void Build(const support::TempDir& dir) {
    // The topics are described once and written twice by the lambda below, so both files hold the
    // same topic text and the offsets read from the first are right for the second.
    hw::TopicFile topic;
    hw::Text first;
    // One paragraph holds each kind of link the tests look for. 0xE2 is expected as a popup and
    // 0xE7 as a plain link to the middle of "Second". Back() goes to no topic and must stay
    // unlinked, while the other macros must become links. The raw 0x01 byte must not reach the
    // page.
    first.text("Go to ").jump("the second", uint32_t(hw::hashOf("second")))
        .text(", see ").hotspot(0xE2, uint32_t(hw::hashOf("third"))).text("a popup").hotspotEnd()
        .text(", ").hotspot(0xE7, uint32_t(hw::hashOf("middle"))).text("quietly").hotspotEnd()
        .text(", ").macro("Back()").text("back").hotspotEnd()
        .text(", ").macro("JI(`',`third')").text("by id").hotspotEnd()
        .text(", ").macro("PopupId(\"\", \"third\")").text("popup by id").hotspotEnd()
        .text(", ").macro("JumpKeyword(`', `beta')").text("by keyword").hotspotEnd()
        .text(", ").macro("KL(`alpha;gamma')").text("by keywords").hotspotEnd()
        .text(", ").macro("JumpId(`other.hlp', `faraway')").text("far").hotspotEnd()
        .text(". Hostile: <script>alert(1)</script> & \"quoted\" </script>").raw({0x01}).text(" end.").parEnd();
    // These stops are what the test of "Second" expects as grid columns. At 295 and 595 twips,
    // with 20 twips to a point, the first column is 295 / 20 = 14.75pt wide and the second (595 -
    // 295) / 20 = 15pt. The last takes what is left.
    hw::Para columns;
    columns.tabs({60, 120});
    topic.topic(0, "First").text(hw::Para(), first);
    topic.topic(1, "Second")
        .text(hw::Para(), hw::Text().text("Second").parEnd().text("The middle of it.").parEnd())
        .text(columns, hw::Text().text("Name").tab().text("Size").tab().text("Gears").parEnd());
    topic.topic(2, "Third").text(hw::Para(), hw::Text().text("Third text.").parEnd());
    topic.topic(3, "").text(hw::Para(), hw::Text().text("An untitled note about lathes and gears.").parEnd());
    // Writes the help file, with the contexts, titles and keywords only when the topics' offsets
    // are given. Those files refer to topics by offset, and the offsets are not known until a file
    // has been written and walked.
    auto build = [&](const std::vector<uint32_t>& at) {
        hw::HelpFile f;
        f.system(21, 4, "Written");
        f.topic(topic);
        // "middle" is 7 past the start of "Second": six letters and the end of the paragraph come
        // before "The middle of it.". Changing that first paragraph's text moves the context to
        // another place.
        if (!at.empty()) {
            f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("first"), 0},
                                                    {hw::hashOf("second"), at[1]},
                                                    {hw::hashOf("middle"), at[1] + 7},
                                                    {hw::hashOf("third"), at[2]},
                                                    {hw::hashOf("note"), at[3]}}));
            // The untitled topic has no entry here, which is why the contents are expected to list
            // three topics and not four.
            f.addFile("|TTLBTREE", hw::titleFile({{0, "First"}, {at[1], "Second"}, {at[2], "Third"}}));
            // "alpha" has two topics and "beta" one, since the two are shown differently: a
            // keyword with one topic is itself the link, one with more heads a list. "gamma",
            // which the KL macro also names, is left out on purpose of the data, so the macro has
            // to work from "alpha" alone.
            const hw::KeywordFiles kw = hw::keywordFiles({{"alpha", {0, at[2]}}, {"beta", {at[1] + 7}}});
            f.addFile("|KWBTREE", kw.tree);
            f.addFile("|KWDATA", kw.data);
        }
        f.write(dir.file("manual.hlp"));
    };
    // First pass: a file with no contexts, made just to be walked for its topics' offsets.
    build({});
    indexfx::WalkedFile walked;
    walked.Open(dir.file("manual.hlp"), dir.path);
    walked.Walk();
    // A failed ASSERT returns from Build alone and not from its caller. The file of the first pass
    // then stays in the folder, and the tests that use it fail later on the missing context pages.
    ASSERT_EQ(walked.map.topics().size(), 4u);
    std::vector<uint32_t> at;
    for (const auto& t : walked.map.topics()) at.push_back(t.a);
    // Second pass: writes manual.hlp again in place of the first, now with the files that refer to
    // topics by offset. The indexes into at follow the order in which the topics were added above.
    build(at);
}

// Converts the manual once and lets every test of the suite read the result, since a conversion
// for each would be slow. The tests must leave the folder as they find it, and each begins by
// asserting the run's status, so that a failed conversion is reported with its output and not as
// missing pages.
class HtmlSite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        Build(*dir);
        // With -d the last letter of the folder's name becomes "$", so manual.hlp gives MANUA$
        // here, where the runs without -d give MANUAL. The tests thereby also cover a folder name
        // that has to be escaped in a URL.
        run = new support::RunResult(support::RunPaludra({"--html", "-d", "manual.hlp"}, dir->path, "", 120));
        // The site of the other help file, converted beside this one.
        mkdir(dir->file("OTHER").c_str(), 0755);
        // The JumpId macro into other.hlp becomes a link to ../OTHER/, outside this site. The page
        // has to exist there, or the check that every link lands somewhere would fail on it.
        support::WriteFile(dir->file("OTHER/" + Ctx("faraway") + ".html"),
                           std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Far</title>"
                                       "</head><body><p>Far away</p></body></html>"));
        site = dir->file("MANUA$");
    }
    static void TearDownTestSuite() {
        delete run;
        delete dir;
    }
    static std::string Page(const std::string& name) { return site + "/" + name; }
    // Plain pointers, because the objects are made in SetUpTestSuite and deleted in
    // TearDownTestSuite, not when the program starts and ends.
    static inline support::TempDir* dir = nullptr;
    static inline support::RunResult* run = nullptr;
    static inline std::string site;
};

TEST_F(HtmlSite, EveryPageLoadsAndEveryLinkAndIdExists) {
    ASSERT_EQ(run->status, 0) << run->out;
    // Counts topics, not files: the index, the keywords, the list of related topics and the page
    // that leads on to another are extra.
    EXPECT_NE(run->out.find("   4 Pages"), std::string::npos) << run->out;
    // Of the six macros in "First", five go to a topic and are linked. Back() is the one left.
    EXPECT_NE(run->out.find("1 macros not linked"), std::string::npos) << run->out;
    std::vector<std::string> files = support::ListDir(site);
    // binary_search below needs the names in order.
    std::sort(files.begin(), files.end());
    for (const std::string& f : {Ctx("first") + ".html", Ctx("second") + ".html", Ctx("third") + ".html",
                                 Ctx("note") + ".html", std::string("index.html"), std::string("keywords.html"),
                                 std::string("search-index.js"), std::string(".paludra-site")})
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), f)) << f;
    // The total of 8 is made up of four topics, index.html, keywords.html, the page of the
    // "middle" context and the related list.
    const browser::SiteReport report = browser::CheckSite(site);
    // And the page of the mid-text context, leading on to it, and the list
    // of the topics the KLink names.
    EXPECT_EQ(report.pages, 8);
    // "middle" is not the first context of its topic, so the topic's page has another name. A link
    // from outside by this context still works, because a page of its name sends the reader on to
    // the id within "Second".
    EXPECT_NE(support::ReadFile(Page(Ctx("middle") + ".html"))
                  .find("url=" + Ctx("second") + ".html#" + Ctx("middle") + "\""),
              std::string::npos);
    // Each problem is a failure of its own, so one run shows them all.
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

TEST_F(HtmlSite, LinksIdsAndTitlesAreThoseOfTheTopics) {
    ASSERT_EQ(run->status, 0) << run->out;
    const std::string first = support::ReadFile(Page(Ctx("first") + ".html"));
    const std::string second = support::ReadFile(Page(Ctx("second") + ".html"));
    EXPECT_NE(first.find("<title>First</title>"), std::string::npos);
    // A link carries the id as well as the page even when the context is the topic's first.
    EXPECT_NE(first.find("href=\"" + Ctx("second") + ".html#" + Ctx("second") + "\""), std::string::npos);
    // A jump to a mid-text context goes straight to the page that holds it, not through the page
    // named after the context.
    EXPECT_NE(first.find("href=\"" + Ctx("second") + ".html#" + Ctx("middle") + "\""), std::string::npos);
    // A popup is an ordinary link with a class. The class is what marks it to be opened over the
    // page, as the browser test below shows.
    EXPECT_NE(first.find("href=\"" + Ctx("third") + ".html#" + Ctx("third") + "\" class=\"popup\""),
              std::string::npos);
    // A macro with nowhere to go keeps its text, marked as a macro, but is no link.
    EXPECT_NE(first.find("<span class=\"macro\">back</span>"), std::string::npos);
    // The common macros that go to a topic are links too.
    for (const std::string& link : {"<a href=\"" + Ctx("third") + ".html#" + Ctx("third") + "\">by id</a>",
                                    "<a href=\"" + Ctx("third") + ".html#" + Ctx("third") + "\" class=\"popup\">popup by id</a>",
                                    "<a href=\"" + Ctx("second") + ".html\">by keyword</a>",
                                    std::string("<a href=\"related-1.html\" class=\"related\">by keywords</a>"),
                                    "<a href=\"../OTHER/" + Ctx("faraway") + ".html\">far</a>"})
        EXPECT_NE(first.find(link), std::string::npos) << link;
    EXPECT_NE(second.find("id=\"" + Ctx("middle") + "\""), std::string::npos);
    // Columns at the stops (295 and 595 twips from the margin): a grid of the widths between.
    EXPECT_NE(second.find("grid-template-columns:14.75pt 15pt auto"), std::string::npos);
    // An untitled topic is called by the start of its text; the last topic keeps its text.
    const std::string note = support::ReadFile(Page(Ctx("note") + ".html"));
    // The closing tag is left out of the string looked for, so the test does not settle where a
    // title made from the text is cut off.
    EXPECT_NE(note.find("<title>An untitled note about lathes and gears."), std::string::npos);
    EXPECT_NE(note.find("<p>An untitled note about lathes and gears.</p>"), std::string::npos);
}

TEST_F(HtmlSite, TextThatLooksLikeMarkupStaysText) {
    ASSERT_EQ(run->status, 0) << run->out;
    const std::string first = support::ReadFile(Page(Ctx("first") + ".html"));
    // The quotes stay as they are, since in text between tags they need no escaping. The ampersand
    // and angle brackets do need it.
    EXPECT_NE(first.find("Hostile: &lt;script&gt;alert(1)&lt;/script&gt; &amp; \"quoted\" &lt;/script&gt;"),
              std::string::npos);
    // The control character put into the paragraph must be dropped, as HTML does not allow it even
    // when escaped.
    EXPECT_EQ(first.find('\x01'), std::string::npos);
    EXPECT_EQ(first.find("<script>alert"), std::string::npos);
    const std::string index = support::ReadFile(Page("search-index.js"));
    EXPECT_EQ(index.find("</script"), std::string::npos);
    // Stricter than the check before it, which it includes: titles and words in the index must not
    // bring in a single angle bracket. The earlier check just makes the worst case plain when it
    // fails.
    EXPECT_EQ(index.find('<'), std::string::npos);
}

TEST_F(HtmlSite, PopupsContentsSearchAndIndexWorkInTheBrowser) {
    ASSERT_EQ(run->status, 0) << run->out;
    const std::string first = Page(Ctx("first") + ".html");
    // Answers are read below by the place of their command in this list, counting from 0: the
    // popup's text is 3, the contents 5, the results 8, the keywords 10 and the whole tree 12. A
    // command added in between shifts all those after it. The text commands that carry an expected
    // text come before the list that depends on it, so that the results are there when they are
    // listed.
    const browser::Session s = browser::Drive({
        Cmd({"load", first}),
        Cmd({"click", "a.popup"}), Cmd({"shown", "#popup", "1"}), Cmd({"text", "#popup-body", "Third text."}),
        Cmd({"key", "escape"}),
        Cmd({"list", "#contents"}),
        Cmd({"type", "#search-field", "gears"}), Cmd({"text", "#search-results", "Second"}),
        Cmd({"list", "#search-results"}),
        Cmd({"load", Page("keywords.html")}), Cmd({"list", ".keywords"}),
        Cmd({"load", Page("index.html")}), Cmd({"list", "main #contents"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    for (const browser::Answer& a : s.answers)
        for (const std::string& p : a.Values("problem")) ADD_FAILURE() << p;
    std::string url = "file://" + first;
    // The browser reports the folder's "$" as %24. The first "$" of the whole URL is replaced, so
    // this relies on the temporary folder's own path having none.
    url.replace(url.find('$'), 1, "%24");
    // Clicking the popup link must leave the reader on the same page.
    EXPECT_EQ(s.answers[1].Value("url"), url);
    EXPECT_EQ(s.answers[2].Value("shown"), "1");
    EXPECT_EQ(s.answers[3].Value("text"), "Third text.");
    // An item is its depth, title, page and a mark, with tabs between. The mark is "page" on the
    // entry of the page that is open, here "First", and empty on the others.
    const std::vector<std::string> contents = s.answers[5].Values("item");
    ASSERT_EQ(contents.size(), 3u);  // every titled topic
    EXPECT_EQ(contents[0], "1\tFirst\t" + Ctx("first") + ".html\tpage");
    EXPECT_EQ(contents[1], "1\tSecond\t" + Ctx("second") + ".html\t");
    const std::vector<std::string> found = s.answers[8].Values("item");
    ASSERT_EQ(found.size(), 2u);  // the table's "Gears" and the note's gears
    const std::vector<std::string> keywords = s.answers[10].Values("item");
    // "alpha" has no page of its own and its two topics follow one level down, while "beta" links
    // directly. Its link names the page without an id, although the keyword's offset lies in
    // mid-topic.
    EXPECT_EQ(keywords, (std::vector<std::string>{
        "1\talpha\t\t", "2\tFirst\t" + Ctx("first") + ".html\t", "2\tThird\t" + Ctx("third") + ".html\t",
        "1\tbeta\t" + Ctx("second") + ".html\t"}));
    // The whole tree, on the contents page: every titled topic in file order.
    EXPECT_EQ(s.answers[12].Values("item"), (std::vector<std::string>{
        "1\tFirst\t" + Ctx("first") + ".html\t", "1\tSecond\t" + Ctx("second") + ".html\t",
        "1\tThird\t" + Ctx("third") + ".html\t"}));
}

// A bitmap shown twice is one PNG file; its hotspot regions are an image
// map whose areas jump and open popups as the hotspots did; a metafile is
// drawn as SVG; an embedded window is a labelled placeholder.
TEST(HtmlSitePictures, BitmapsOnceRegionsAsAreasOthersLabelled) {
    hw::BitmapPicture tools;
    tools.image = hw::testImage(40, 20, 8);
    const uint32_t second = uint32_t(hw::hashOf("second")), third = uint32_t(hw::hashOf("third"));
    // Three regions on a bitmap of 40 by 20: the left half jumps to "second", the right half opens
    // "third" as a popup, and a 5 by 5 square inside the left half runs a macro. The names follow
    // in pairs, in the order of the regions. The macro's region goes to no topic and is not
    // expected as an area.
    tools.hotspots = hw::Buf().u8(1).u16(3).u32(0)
                         .u8(0xE3).u8(0).u8(0).u16(0).u16(0).u16(20).u16(20).u32(second)
                         .u8(0xE6).u8(0).u8(0).u16(20).u16(0).u16(20).u16(20).u32(third)
                         .u8(0xC8).u8(0).u8(0).u16(0).u16(10).u16(5).u16(5).u32(0)
                         .cstr("j").cstr("second").cstr("p").cstr("third").cstr("m").cstr("Exit()").b;
    hw::PictureFile wmf;
    wmf.add(picbook::Metafile());
    hw::TopicFile topic;
    // The bitmap twice, the metafile once and the window once: four pictures from three sources,
    // of which just the first two are written as files.
    topic.topic(0, "Tools").text(hw::Para(), hw::Text().text("Tools: ").code(picbook::Picture(0x86, 0))
                                                 .text(" again ").code(picbook::Picture(0x86, 0))
                                                 .text(" drawn ").code(picbook::Picture(0x86, 1))
                                                 .text(" window ").code(hw::pictureCode(0x86, hw::pictureWindowRef("!Press me,Exit()")))
                                                 .parEnd());
    topic.topic(1, "Second").text(hw::Para(), hw::Text().text("Second text.").parEnd());
    topic.topic(2, "Third").text(hw::Para(), hw::Text().text("Third text.").parEnd());
    support::TempDir dir;
    // The contexts are given in the order of the topics, and the numbers in the pictures' codes
    // above pick |bm0 and |bm1.
    htmlfx::BuildWithContexts(dir, "pics", topic, {"tools", "second", "third"},
                      {{"|bm0", picbook::Container(tools)}, {"|bm1", wmf.bytes()}});
    const support::RunResult r = support::RunPaludra({"--html", "-d", "pics.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    // The bitmap shown twice counts as two pictures but one file, and its areas are counted once:
    // two, since the macro's region gives none.
    EXPECT_NE(r.out.find("4 pictures, 2 picture files, 1 placeholders, 2 map areas"), std::string::npos) << r.out;
    const std::string site = dir.file("PIC$");
    // Pictures are numbered in the order in which the text first shows them, whatever their
    // format.
    EXPECT_EQ(support::ListDir(site + "/pictures"), (std::vector<std::string>{"p1.png", "p2.svg"}));
    const std::string page = support::ReadFile(site + "/" + Ctx("tools") + ".html");
    // The tag is left open here because more attributes follow on this image, such as the one
    // tying it to its map. The drawing checked next has no regions, and its tag ends after the
    // size.
    EXPECT_NE(page.find("<img src=\"pictures/p1.png\" alt=\"Tools\" width=\"40\" height=\"20\""), std::string::npos);
    EXPECT_NE(page.find("<img src=\"pictures/p2.svg\" alt=\"Tools\" width=\"96\" height=\"48\">"), std::string::npos);
    // The label is the part of the window's text between "!" and the comma. The macro after the
    // comma is not shown.
    EXPECT_NE(page.find("[Press me]"), std::string::npos);
    // Areas are named by the titles of the topics they go to.
    EXPECT_NE(page.find("href=\"" + Ctx("second") + ".html#" + Ctx("second") + "\" alt=\"Second\">"), std::string::npos) << page;
    EXPECT_NE(page.find("alt=\"Third\" class=\"popup\">"), std::string::npos) << page;
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
    std::string url = "file://" + site + "/" + Ctx("tools") + ".html";
    url.replace(url.find('$'), 1, "%24");
    // The first click, at 25,5, is in the right half and opens the popup. Escape closes it so that
    // it cannot cover the second click, at 5,5 in the left half and above the macro's square,
    // which starts at 10 down. The wait gives the jump time to load its page before the URL is
    // asked for.
    const browser::Session s = browser::Drive({
        Cmd({"load", site + "/" + Ctx("tools") + ".html"}),
        Cmd({"clickin", "img[usemap]", "25", "5"}), Cmd({"shown", "#popup", "1"}), Cmd({"text", "#popup-body", "Third text."}),
        Cmd({"key", "escape"}),
        Cmd({"clickin", "img[usemap]", "5", "5"}), Cmd({"wait", "300"}), Cmd({"url"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    // Still the page of the pictures: an area for a popup must not follow its link.
    EXPECT_EQ(s.answers[1].Value("url"), url);
    EXPECT_EQ(s.answers[2].Value("shown"), "1");
    EXPECT_EQ(s.answers[3].Value("text"), "Third text.");
    std::string there = "file://" + site + "/" + Ctx("second") + ".html#" + Ctx("second");
    there.replace(there.find('$'), 1, "%24");
    EXPECT_EQ(s.answers[7].Value("url"), there);
}

// A metafile is drawn as SVG the browser shows: its shapes, its bitmap and
// its text, which stays text. A picture inside a jump is named by the
// title of the topic it goes to, another by its own topic's.
TEST(HtmlSitePictures, MetafilesAreDrawnAsSvgTheBrowserShows) {
    hw::Image green;
    green.width = 8;
    green.height = 4;
    green.bitCount = 24;
    // 32 pixels are the 8 by 4 of the image.
    green.pixels.assign(32, 0x00C000);
    hw::MetafileFont font;
    font.face = "Times New Roman";
    font.height = -10;
    hw::Metafile m;
    // The origin is the top left corner at height 48 and the vertical extent is negative, so a
    // height y in the calls below is shown 48 - y pixels from the top. The rectangle from 48 to 8
    // thus covers the rows 0 to 40.
    m.windowOrg(0, 48).windowExt(96, -48);  // y upwards
    // Objects are numbered in the order they are made: the pen is 0, the brushes 1 and 2, the font
    // 3. Colours have red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    m.pen(5, 0, 0).brush(0, 0x0000FF).select(0).select(1).rectangle(0, 48, 40, 8);      // red, top left
    m.brush(2, 0xFF0000, 5).select(2).ellipse(44, 48, 64, 28);                         // blue cross-hatched
    // The top is at 40, shown 8 pixels down. The negative height runs downwards from there to 20,
    // so the bitmap fills columns 70 to 90 and rows 8 to 28.
    m.stretchDib(70, 40, 20, -20, green);                                               // green, right
    m.font(font).select(3).textColour(0x000000).textOut(2, 6, "<b>drawn</b> & \"text\"");
    hw::MetafilePicture wmf;
    wmf.metafile = m.bytes();
    hw::PictureFile file;
    file.add(wmf);
    const uint32_t second = uint32_t(hw::hashOf("second"));
    hw::TopicFile topic;
    // The same picture on its own and inside a jump, to show that one file serves both while each
    // use has its own alternative text.
    topic.topic(0, "Drawings").text(hw::Para(), hw::Text().text("Drawn: ").code(picbook::Picture(0x86, 0))
                                                    .text(" as a link: ").hotspot(0xE3, second)
                                                    .code(picbook::Picture(0x86, 0)).hotspotEnd().parEnd());
    topic.topic(1, "Second").text(hw::Para(), hw::Text().text("Second text.").parEnd());
    support::TempDir dir;
    htmlfx::BuildWithContexts(dir, "drawn", topic, {"drawings", "second"}, {{"|bm0", file.bytes()}});
    const support::RunResult r = support::RunPaludra({"--html", "-d", "drawn.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("2 pictures, 1 picture files, 0 placeholders"), std::string::npos) << r.out;
    const std::string site = dir.file("DRAW$");
    ASSERT_EQ(support::ListDir(site + "/pictures"), (std::vector<std::string>{"p1.svg"}));
    const std::string page = support::ReadFile(site + "/" + Ctx("drawings") + ".html");
    EXPECT_NE(page.find("<img src=\"pictures/p1.svg\" alt=\"Drawings\" width=\"96\" height=\"48\">"), std::string::npos) << page;
    EXPECT_NE(page.find("\"><img src=\"pictures/p1.svg\" alt=\"Second\" width=\"96\" height=\"48\"></a>"), std::string::npos) << page;
    const std::string svg = support::ReadFile(site + "/pictures/p1.svg");
    // An SVG file is read as XML, where a single badly formed tag or stray ampersand keeps the
    // whole drawing from being shown. The program xmllint has to be installed for this test.
    const support::RunResult lint = support::RunCommand({"xmllint", "--noout", site + "/pictures/p1.svg"}, "");
    EXPECT_EQ(lint.status, 0) << lint.err << svg;
    // The text must arrive as characters, and unlike on the pages the quotes are escaped here too.
    EXPECT_NE(svg.find("&lt;b&gt;drawn&lt;/b&gt; &amp; &quot;text&quot;</text>"), std::string::npos) << svg;
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
    // The points are the middle of the red rectangle, the middle of the green bitmap, and a spot
    // right of the ellipse, which ends at 64, left of the bitmap, which begins at 70, and below
    // both.
    const browser::Session s = browser::Drive({
        Cmd({"load", site + "/" + Ctx("drawings") + ".html"}),
        Cmd({"pixel", "img", "20", "20"}), Cmd({"pixel", "img", "80", "18"}), Cmd({"pixel", "img", "66", "34"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_EQ(s.answers[1].Value("pixel"), "#ff0000");
    EXPECT_EQ(s.answers[2].Value("pixel"), "#00c000");
    EXPECT_EQ(s.answers[3].Value("pixel"), "#ffffff");  // between the shapes
}

// A picture is shown at the size its resolution gives, as in the DOCX; one
// larger than 10,000 CSS pixels is made smaller as it is.
TEST(HtmlSitePictures, SizesFollowTheResolution) {
    // The shown size is pixels * 96 / dpi. At 192 dpi, 30 by 12 gives 15 by 6. At 24 dpi, 3000 by
    // 10 would be 12000 by 40, so both sides are scaled by 10000 / 12000, which gives 10000 by 33.
    const struct {
        uint32_t width, height, dpi;
        std::string shown;
    } cases[] = {
        {40, 20, 96, "width=\"40\" height=\"20\""},
        {30, 12, 192, "width=\"15\" height=\"6\""},
        {90, 30, 48, "width=\"180\" height=\"60\""},
        {3000, 10, 24, "width=\"10000\" height=\"33\""},
        {200, 20, 1, "width=\"200\" height=\"20\""},  // no screen's resolution: 96 dpi
    };
    hw::TopicFile topic;
    topic.topic(0, "Sizes");
    hw::Text t;
    std::vector<std::pair<std::string, hw::Bytes>> files;
    for (size_t k = 0; k < std::size(cases); ++k) {
        hw::BitmapPicture b;
        b.image = hw::testImage(cases[k].width, cases[k].height, 8, uint32_t(k));
        b.xDpi = b.yDpi = cases[k].dpi;
        // File k is |bm with the number k, and the text shows the files in that order, so case k
        // is expected as picture file k + 1.
        files.emplace_back("|bm" + std::to_string(k), picbook::Container(b));
        t.code(picbook::Picture(0x86, uint16_t(k)));
    }
    topic.text(hw::Para(), t.parEnd());
    support::TempDir dir;
    htmlfx::BuildWithContexts(dir, "sizes", topic, {"sizes"}, files);
    ASSERT_EQ(support::RunPaludra({"--html", "sizes.hlp"}, dir.path, "", 120).status, 0);
    const std::string page = support::ReadFile(dir.file("SIZES/" + Ctx("sizes") + ".html"));
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_NE(page.find("<img src=\"pictures/p" + std::to_string(k + 1) + ".png\" alt=\"Sizes\" " + cases[k].shown + ">"),
                  std::string::npos) << k << "\n" << page;
}

// The site's pages and pictures are the same byte for byte however many
// threads decode its pictures: results are taken in the order of the text.
TEST(HtmlSitePictures, TheSameSiteForAnyNumberOfWorkers) {
    hw::TopicFile topic;  // compressed, as compilers write it
    topic.topic(1, "Crowd");
    hw::HelpFile f;
    // Twelve picture files: 2, 5, 8 and 11 are metafiles, the others bitmaps, and 7 is three bytes
    // that are no picture. Formats and sizes are mixed so that the pictures do not all take
    // equally long and threads can finish out of order.
    for (int k = 0; k < 12; ++k) {
        hw::PictureFile file;
        if (k % 3 == 2) {
            hw::MetafilePicture wmf;
            wmf.metafile = hw::Metafile().windowExt(96, 48).ellipse(0, 0, int16_t(20 + k), 30).bytes();
            file.add(wmf);
        } else {
            hw::BitmapPicture b;
            b.image = hw::testImage(9 + uint32_t(k), 5, k % 2 ? 8 : 24, uint32_t(k));
            file.add(b);
        }
        f.addFile("|bm" + std::to_string(k), k == 7 ? hw::Bytes{1, 2, 3} : file.bytes());
    }
    for (int k = 0; k < 60; ++k) {
        hw::Text t;
        t.text("Figure " + std::to_string(k) + " ");
        // Every seventh paragraph, from 3 to 59, carries its bitmap in the text itself instead of
        // naming a file.
        if (k % 7 == 3) {
            hw::BitmapPicture b;
            b.image = hw::testImage(4, 2 + uint32_t(k % 3), 8, uint32_t(k));
            t.code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(b))));
        } else {
            t.code(picbook::Picture(uint8_t(0x86 + k % 3), uint16_t(k % 13)));  // 12 is missing, 7 damaged
        }
        topic.text(hw::Para(), t.text(" shown.").parEnd());
    }
    f.system(21, 4).topic(topic);
    const hw::Bytes help = f.bytes();
    // Runs the whole conversion in this process and gives back the site's files by their path in
    // it. They are read while s is still alive.
    const auto site = [&](int workers) {
        fixture::RunState s;
        s.Help(help);
        s.p.docname = "CROWD";
        UseOutput(s.p, *FindOutput("--html"));
        // Sets how many threads decode pictures. The count of threads writing pages is left at its
        // default, so a difference between the sites comes from the pictures.
        s.p.PictureWorkers = workers;
        EXPECT_EQ(s.Guarded([&] { ConvertToHtml(s.run, "CROWD.HLP"); }), -1) << s.Out();
        std::map<std::string, std::string> files;
        for (const std::string& sub : {"", "pictures/", "popups/"})
            for (const std::string& name : support::ListDir("CROWD/" + sub))
                if (name != "pictures" && name != "popups") files[sub + name] = support::ReadFile("CROWD/" + sub + name);
        return files;
    };
    // With no workers there is no timing to depend on, so this site is the measure for the others.
    const std::map<std::string, std::string> alone = site(0);
    size_t svg = 0, png = 0;
    // Adds 1 for a file in pictures/ and 0 for any other, so pages and scripts, which also fall to
    // the second counter, do not change it.
    for (const auto& [name, bytes] : alone) (name.ends_with(".svg") ? svg : png) += name.starts_with("pictures/");
    // Files 2, 5, 8 and 11. The counts make sure that the sites compared below really hold
    // pictures and are not alike for being empty.
    EXPECT_EQ(svg, 4u);
    EXPECT_EQ(png, 7u + 9u);  // seven bitmap files, nine inline pictures
    for (int workers : {1, 3, 8}) EXPECT_TRUE(site(workers) == alone) << workers << " workers";
}

// The non-scrolling region is the page's header; the text is UTF-8 from
// the code page the language gives, and the page's language is its tag.
TEST(HtmlSiteLook, NonScrollingRegionAsHeaderAndTheTextsLanguage) {
    hw::TopicOptions plain;
    // The header of the topic is edited by hand below, which needs records whose places are known.
    plain.compressed = false;
    hw::TopicFile topic(plain);
    topic.topic(0, "\xCE\xE1\xE7\xEE\xF0")  // "Обзор" in Windows-1251
        .text(hw::Para(), hw::Text().text("\xCE\xE1\xE7\xEE\xF0").parEnd())
        .text(hw::Para(), hw::Text().text("Scrolling text.").parEnd());
    // Laid out once to learn where the records lie. The edits that follow overwrite bytes in place
    // and change no length, so these positions still hold when the file is written.
    const hw::TopicLayout layout = topic.build();
    hw::Bytes& header = topic.records()[0].linkData1;
    // Writes a 32-bit number with its lowest byte first, as help files store it: 0x0419 becomes 19
    // 04 00 00.
    const auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) header[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    put(16, uint32_t(layout.position[1]));  // NonScroll: the first text record
    put(20, uint32_t(layout.position[2]));  // Scroll: the second
    put(24, 0xFFFFFFFF);
    // Without this the header would be filled in anew when the file is built, and the regions set
    // above would be lost.
    topic.records()[0].autoTopicHeader = false;
    hw::HelpFile f;
    // The language 0x0419 is Russian. It decides both that the bytes above are read as
    // Windows-1251 and that the page is tagged ru-RU.
    f.system(21, 0, "Help", hw::languageRecords(0x0419)).topic(topic);
    support::TempDir dir;
    f.write(dir.file("look.hlp"));
    const support::RunResult r = support::RunPaludra({"--html", "look.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> pages = support::ListDir(dir.file("LOOK"));
    // The file has no contexts, so the page is named by the topic's number.
    ASSERT_TRUE(std::find(pages.begin(), pages.end(), "topic-0.html") != pages.end());
    const std::string page = support::ReadFile(dir.file("LOOK/topic-0.html"));
    EXPECT_NE(page.find("<html lang=\"ru-RU\">"), std::string::npos);
    EXPECT_NE(page.find("<title>\xD0\x9E\xD0\xB1\xD0\xB7\xD0\xBE\xD1\x80</title>"), std::string::npos);
    EXPECT_NE(page.find("<header class=\"nonscroll\">\n<p>\xD0\x9E\xD0\xB1\xD0\xB7\xD0\xBE\xD1\x80</p>\n</header>"),
              std::string::npos) << page;
    // The topic's body starts directly with the scrolling text: the region shown in the header
    // must not be repeated there.
    EXPECT_NE(page.find("<div class=\"topic\">\n<p>Scrolling text.</p>"), std::string::npos) << page;
    const browser::SiteReport report = browser::CheckSite(dir.file("LOOK"));
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

// A table record is a table row with its columns' widths: fixed ones in
// points, variable ones as shares of 32767; rows of one layout stay one table.
TEST(HtmlSiteLook, TablesKeepTheirColumnWidths) {
    hw::TopicFile topic;
    topic.topic(0, "Tables");
    // Kind 1 has fixed column widths and kind 0 variable ones.
    for (const uint8_t kind : {uint8_t(1), uint8_t(0)}) {
        hw::Table t;
        t.kind = kind;
        t.minWidth = 100;
        // The fixed widths 200 and 300 are expected as 99.75pt and 149.75pt. The variable ones add
        // up to 32767, so 8192 is 25.00% and 24575 is 75.00%.
        t.col(kind == 1 ? 200 : 8192, 10).col(kind == 1 ? 300 : 24575, 10);
        t.cell(0, hw::Para(), hw::Text().text("left").parEnd()).cell(1, hw::Para(), hw::Text().text("right").parEnd());
        // Two records of the same layout must become two rows of one table. The next round's
        // layout differs and must start a new table.
        topic.table(t).table(t);
    }
    hw::HelpFile f;
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    f.write(dir.file("tab.hlp"));
    const support::RunResult r = support::RunPaludra({"--html", "tab.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string page = support::ReadFile(dir.file("TAB/topic-0.html"));
    const std::string row = "<tr><td><p>left</p>\n</td><td><p>right</p>\n</td></tr>\n";
    EXPECT_NE(page.find("<table class=\"t\"><colgroup><col style=\"width:99.75pt\"><col style=\"width:149.75pt\">"
                        "</colgroup>\n" + row + row + "</table>"),
              std::string::npos) << page;
    EXPECT_NE(page.find("<table class=\"t\"><colgroup><col style=\"width:25.00%\"><col style=\"width:75.00%\">"
                        "</colgroup>\n" + row + row + "</table>"),
              std::string::npos) << page;
    const browser::SiteReport report = browser::CheckSite(dir.file("TAB"));
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

// A manual halibut compiles (indexfx::kLatheManual): the site shows exactly
// its headings at their levels, its cross references as links to their
// headings, its index terms.

TEST(HtmlSiteOfAManual, HeadingsCrossReferencesAndIndexTermsAreTheSources) {
    support::TempDir dir;
    support::WriteFile(dir.file("lathe.but"), std::string(indexfx::kLatheManual));
    // Needs halibut installed. The help file then comes from a real compiler and not from the
    // tests' own writer.
    const auto h = support::RunCommand({"halibut", "--winhelp=LATHE.HLP", "lathe.but"}, dir.path);
    ASSERT_EQ(h.status, 0) << h.out << h.err;
    const support::RunResult r = support::RunPaludra({"--html", "LATHE.HLP"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string site = dir.file("LATHE");
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
    const browser::Session s = browser::Drive({
        Cmd({"load", site + "/index.html"}), Cmd({"list", "main #contents"}),
        Cmd({"load", site + "/keywords.html"}), Cmd({"list", ".keywords"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    // Depth, title, page: the headings' pages are those the links go to.
    std::map<std::string, std::string> pageOf;
    std::vector<std::string> headings;
    // Splits each item at its tabs. An empty last field, as these items have, is not returned by
    // getline, so three fields are enough: depth, title and page.
    for (const std::string& item : s.answers[1].Values("item")) {
        std::vector<std::string> f;
        std::stringstream in(item);
        for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
        ASSERT_GE(f.size(), 3u) << item;
        headings.push_back(f[0] + " " + f[1]);
        // Pages are found by title from here on, which works because no two headings of the manual
        // are the same.
        pageOf[f[1]] = f[2];
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"1 Contents", "1 Chapter 1: Setting up",
                                                  "2 Section 1.1: Mounting the chuck", "2 Section 1.2: Speeds",
                                                  "3 Section 1.2.1: Fast work", "1 Chapter 2: Safety"}));
    // Each \k as halibut shows it, on the page that holds it, and the heading it leads to.
    const struct {
        const char* from;
        const char* text;
        const char* to;
    } refs[] = {
        {"Chapter 1: Setting up", "chapter 2", "Chapter 2: Safety"},
        {"Section 1.1: Mounting the chuck", "chapter 1", "Chapter 1: Setting up"},
        {"Section 1.1: Mounting the chuck", "section 1.2", "Section 1.2: Speeds"},
        {"Section 1.2: Speeds", "section 1.1", "Section 1.1: Mounting the chuck"},
        {"Chapter 2: Safety", "section 1.2.1", "Section 1.2.1: Fast work"},
    };
    for (const auto& ref : refs) {
        const std::string page = support::ReadFile(site + "/" + pageOf[ref.from]);
        const std::string target = pageOf[ref.to];
        // The id is the page's name without ".html", five characters: a page is named by its
        // topic's first context, which is also an id on it.
        const std::string link = "<a href=\"" + target + "#" + target.substr(0, target.size() - 5) + "\"><span class=\"f0\">" +
                                 ref.text + "</span></a>";
        EXPECT_NE(page.find(link), std::string::npos) << ref.from << ": " << link;
    }
    // A term with several topics lists them below itself, in the order of the manual, and one with
    // a single topic links to it directly.
    EXPECT_EQ(s.answers[3].Values("item"),
              (std::vector<std::string>{"1\tchuck\t\t", "2\tChapter 1: Setting up\t" + pageOf["Chapter 1: Setting up"] + "\t",
                                        "2\tSection 1.1: Mounting the chuck\t" + pageOf["Section 1.1: Mounting the chuck"] + "\t",
                                        "2\tChapter 2: Safety\t" + pageOf["Chapter 2: Safety"] + "\t",
                                        "1\tkey\t" + pageOf["Section 1.2.1: Fast work"] + "\t",
                                        "1\tsteel\t" + pageOf["Section 1.2: Speeds"] + "\t",
                                        "1\ttailstock\t" + pageOf["Chapter 1: Setting up"] + "\t"}));
    // The browse sequence runs through the chapters and sections in order.
    EXPECT_NE(support::ReadFile(site + "/" + pageOf["Section 1.2: Speeds"])
                  .find("<a href=\"" + pageOf["Section 1.2.1: Fast work"] + "\" rel=\"next\">"),
              std::string::npos);
}

// The folder takes its name only when complete, and replaces only an earlier site.
TEST(HtmlSiteFolder, ReplacesOnlyAnEarlierSiteAndKeepsItWhenARunFails) {
    // What stands in the output folder before the run, whether the input can be read, and the exit
    // status expected.
    struct Case {
        const char* name;
        bool earlierSite;   // MANUAL/ holds a site written before; else a folder of someone's
        bool damagedInput;
        int status;
    } const cases[] = {
        {"earlier site replaced", true, false, 0},
        {"foreign folder kept", false, false, 1},
        {"failed run keeps the earlier site", true, true, 1},
    };
    for (const Case& c : cases) {
        support::TempDir dir;
        Build(dir);
        if (c.earlierSite) {
            ASSERT_EQ(support::RunPaludra({"--html", "manual.hlp"}, dir.path, "", 120).status, 0);
            // A marker no conversion writes. It is gone if the folder was replaced as a whole, and
            // would survive if new files were merely written over the old ones.
            support::WriteFile(dir.file("MANUAL/old.txt"), std::string("earlier"));
        } else {
            mkdir(dir.file("MANUAL").c_str(), 0755);
            support::WriteFile(dir.file("MANUAL/notes.txt"), std::string("mine"));
        }
        // Damaged only now, after the earlier site has been made from the good file.
        if (c.damagedInput) support::WriteFile(dir.file("manual.hlp"), std::string("not a help file at all"));
        const support::RunResult r = support::RunPaludra({"--html", "manual.hlp"}, dir.path, "", 120);
        EXPECT_EQ(r.status, c.status) << c.name << r.out;
        std::vector<std::string> left = support::ListDir(dir.path);
        std::erase(left, "paludra.4");  // the fixture's walk wrote it
        // The exact list also catches a temporary folder left behind, whether the run succeeded or
        // failed.
        EXPECT_EQ(left, (std::vector<std::string>{"MANUAL", "manual.hlp"})) << c.name;  // nothing half built
        const std::vector<std::string> inside = support::ListDir(dir.file("MANUAL"));
        const bool old = std::find(inside.begin(), inside.end(), "old.txt") != inside.end();
        const bool mine = std::find(inside.begin(), inside.end(), "notes.txt") != inside.end();
        if (!c.earlierSite) {
            EXPECT_TRUE(mine) << c.name;
            // The run must say why it stopped, naming the folder it would not replace.
            EXPECT_NE(r.out.find("Can't create MANUAL"), std::string::npos) << r.out;
        } else {
            // The marker is there exactly when the run failed: status 0 means a new folder, status
            // 1 the old one untouched.
            EXPECT_EQ(old, c.status != 0) << c.name;
        }
    }
}

}  // namespace
