// Buttons and macros in the site: a button whose macro jumps, pops up or
// lists topics is a link drawn as a button with its label, every other
// window a labelled placeholder; ALink, KLink and JumpKeyword lead to their
// one topic, or to a "Related Topics" list of several that opens over the
// page with script and is a page of its own without. Checked in Chromium
// and with an HTML5 parser through the browser harness.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "browser.h"
#include "index_fixture.h"
#include "model/macros.h"
#include "picture_book.h"
#include "picturewriter.h"
#include "support.h"
#include "treewriter.h"

namespace {

using browser::Cmd;

std::string Page(const char* context) {
    char b[24];
    std::snprintf(b, sizeof b, "ctx_%08X.html", unsigned(hw::hashOf(context)));
    return b;
}

// Each button of the tools topic, and where its link goes: a page, "list"
// for a list of related topics, "" for a placeholder.
struct Button {
    std::string window;
    std::string label;
    std::string href;
    bool popup = false;
};

std::vector<Button> Buttons() {
    char hash[16];
    std::snprintf(hash, sizeof hash, "%u", unsigned(hw::hashOf("spindle")));
    return {
        {"!Open,JI(`',`chuck')", "Open", Page("chuck")},
        {"!By number,JumpContext(`', 42)", "By number", Page("chuck")},
        {"!By hash,jh(\"\", " + std::string(hash) + ")", "By hash", Page("spindle")},
        {"!Peek,PopupId(`TOOLS.HLP>note', `jaws')", "Peek", Page("jaws"), true},
        {"!Peek again,PC(`', 0x7)", "Peek again", Page("jaws"), true},
        {"!Key,JK(`',`chuck')", "Key", Page("chuck")},
        {"!Grip,JumpKeyword(`', `grip')", "Grip", Page("jaws")},  // two places of one topic
        {"!Wear,JumpKeyword(`', `wear')", "Wear", "list"},
        {"!Index,KLink(wear)", "Index", "list"},
        {"!,AL(`no such;lathe parts',0,`',`')", "\xC2\xBB", "list"},
        {"!One,ALink(single)", "One", Page("spindle")},
        {"!Far,JumpId(`other.hlp',`faraway')", "Far", "../OTHER/" + Page("faraway")},
        {"!Then,SetContents(`', 0); CW(`main') : JI(`', `spindle')", "Then", Page("spindle")},
        {"!Clock,ExecFile(`clock.exe')", "Clock", ""},
        {"!Broken,JI(`', `chuck'", "Broken", ""},
        {"!Gone,JI(`',`nowhere')", "Gone", ""},
        {"!Elsewhere,JC(`other.hlp', 42)", "Elsewhere", ""},
    };
}

// Topics Tools (every button, then hotspot macros), Chuck, Jaws, Spindle
// and an untitled note; |CONTEXT, |TTLBTREE, |CTXOMAP (42 Chuck, 7 Jaws),
// K keywords "wear" (Jaws, Chuck), "chuck", "grip" (two places of Jaws)
// and A keywords "lathe parts" (Jaws, Chuck, Spindle), "single" (Spindle).
void Build(const support::TempDir& dir) {
    hw::Text tools;
    tools.text("Tools").parEnd();
    for (const Button& b : Buttons()) tools.code(hw::pictureCode(0x86, hw::pictureWindowRef(b.window))).text(" ");
    tools.code(hw::pictureCode(0x86, hw::pictureWindowRef("mydll.dll,Clock,1"))).parEnd();
    tools.macro("AL(`lathe parts')").text("Related Topics").hotspotEnd()
        .text(", ").macro("kl(`chuck')").text("the chuck").hotspotEnd()
        .text(", ").macro("Back()").text("back").hotspotEnd().parEnd();
    tools.text("Map: ").code(picbook::Picture(0x86, 0)).parEnd();
    // The picture's regions: a jump, a list and another macro, each a macro.
    hw::BitmapPicture map;
    map.image = hw::testImage(60, 20, 8);
    map.hotspots = hw::Buf().u8(1).u16(3).u32(0)
                       .u8(0xC8).u8(0).u8(0).u16(0).u16(0).u16(20).u16(20).u32(0)
                       .u8(0xCC).u8(0).u8(0).u16(20).u16(0).u16(20).u16(20).u32(0)
                       .u8(0xC8).u8(0).u8(0).u16(40).u16(0).u16(20).u16(20).u32(0)
                       .cstr("j").cstr("JumpId(`', `chuck')").cstr("l").cstr("AL(`lathe parts')")
                       .cstr("x").cstr("Exit()").b;
    hw::TopicFile topic;
    topic.topic(0, "Tools").text(hw::Para(), tools);
    topic.topic(1, "Chuck").text(hw::Para(), hw::Text().text("Chuck").parEnd().text("A chuck holds.").parEnd());
    topic.topic(2, "Jaws").text(hw::Para(), hw::Text().text("Jaws grip the work.").parEnd());
    topic.topic(3, "Spindle").text(hw::Para(), hw::Text().text("Spindle").parEnd().text("It turns.").parEnd());
    topic.topic(4, "").text(hw::Para(), hw::Text().text("A note.").parEnd());
    const auto write = [&](const std::string& path, const std::vector<uint32_t>& at) {
        hw::HelpFile f;
        f.system(21, 4, "Tools");
        f.topic(topic);
        f.addFile("|bm0", picbook::Container(map));
        if (!at.empty()) {
            f.addFile("|CONTEXT", hw::contextFile({{hw::hashOf("tools"), at[0]},
                                                    {hw::hashOf("chuck"), at[1]},
                                                    {hw::hashOf("jaws"), at[2]},
                                                    {hw::hashOf("spindle"), at[3]},
                                                    {hw::hashOf("note"), at[4]}}));
            f.addFile("|TTLBTREE", hw::titleFile({{at[0], "Tools"}, {at[1], "Chuck"}, {at[2], "Jaws"}, {at[3], "Spindle"}}));
            f.addFile("|CTXOMAP", hw::ctxoMapFile({{42, at[1]}, {7, at[2]}}));
            const hw::KeywordFiles k =
                hw::keywordFiles({{"chuck", {at[1]}}, {"grip", {at[2], at[2] + 4}}, {"wear", {at[2], at[1]}}});
            f.addFile("|KWBTREE", k.tree);
            f.addFile("|KWDATA", k.data);
            const hw::KeywordFiles a = hw::keywordFiles({{"lathe parts", {at[2], at[1], at[3]}}, {"single", {at[3]}}});
            f.addFile("|AWBTREE", a.tree);
            f.addFile("|AWDATA", a.data);
        }
        f.write(path);
    };
    ASSERT_EQ(indexfx::WriteWithTopicStarts(dir.file("tools.hlp"), dir.path, write).size(), 5u);
}

// The opening tag of the link of the text whose text is label, "" for none.
std::string LinkTag(const std::string& page, const std::string& label) {
    const size_t end = page.find(">" + label + "</a>", page.find("<main"));
    if (end == std::string::npos) return "";
    const size_t start = page.rfind("<a ", end);
    return start == std::string::npos ? "" : page.substr(start, end + 1 - start);
}

// The value of an attribute of a tag, "" for none.
std::string Attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}
std::string Href(const std::string& tag) { return Attribute(tag, "href"); }

class HtmlLinks : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        Build(*dir);
        run = new support::RunResult(support::RunPaludra({"--html", "-d", "tools.hlp"}, dir->path, "", 120));
        mkdir(dir->file("OTHER").c_str(), 0755);
        support::WriteFile(dir->file("OTHER/" + Page("faraway")),
                           std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Far</title>"
                                       "</head><body><p>Far away</p></body></html>"));
        site = dir->file("TOOL$");
        tools = support::ReadFile(site + "/" + Page("tools"));
    }
    static void TearDownTestSuite() {
        delete run;
        delete dir;
    }
    static inline support::TempDir* dir = nullptr;
    static inline support::RunResult* run = nullptr;
    static inline std::string site, tools;
};

TEST_F(HtmlLinks, ButtonsLinkWhereTheirMacrosGoAndTheRestArePlaceholders) {
    ASSERT_EQ(run->status, 0) << run->out;
    // Back, the buttons Clock, Broken, Gone and Elsewhere, the area Exit.
    EXPECT_NE(run->out.find(", 6 macros not linked"), std::string::npos) << run->out;
    EXPECT_NE(run->out.find(", 2 map areas"), std::string::npos) << run->out;
    std::map<std::string, std::string> lists;  // list hrefs by label
    for (const Button& b : Buttons()) {
        SCOPED_TRACE(b.window);
        const std::string tag = LinkTag(tools, b.label);
        if (b.href.empty()) {
            EXPECT_EQ(tag, "");
            EXPECT_NE(tools.find("<span class=\"placeholder\">[" + b.label + "]</span>"), std::string::npos);
            continue;
        }
        ASSERT_NE(tag, "");
        if (b.href == "list") {
            EXPECT_EQ(Attribute(tag, "class"), "related button") << tag;
            lists[b.label] = Href(tag);
            continue;
        }
        EXPECT_EQ(Href(tag).substr(0, b.href.size()), b.href) << tag;
        EXPECT_EQ(Attribute(tag, "class"), b.popup ? "popup button" : "button") << tag;
    }
    // One list page for one list of topics, whoever calls it.
    EXPECT_EQ(lists["Wear"], lists["Index"]);
    EXPECT_NE(lists["Wear"], lists["\xC2\xBB"]);
    EXPECT_NE(tools.find("<span class=\"placeholder\">[mydll.dll,Clock,1]</span>"), std::string::npos);
    // Hotspot macros link the same way.
    EXPECT_EQ(Href(LinkTag(tools, "Related Topics")), lists["\xC2\xBB"]);
    EXPECT_EQ(Href(LinkTag(tools, "the chuck")), Page("chuck"));
    EXPECT_NE(tools.find("<span class=\"macro\">back</span>"), std::string::npos);
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

// A list opens over the page without leaving it, shows the titles of its
// topics as links, and each lands; without script its page shows the same.
TEST_F(HtmlLinks, RelatedTopicsListsShowTheirTopicsInPlaceAndOnTheirPage) {
    ASSERT_EQ(run->status, 0) << run->out;
    const std::string page = site + "/" + Page("tools");
    const std::string wear = Href(LinkTag(tools, "Wear")), parts = Href(LinkTag(tools, "Related Topics"));
    ASSERT_FALSE(wear.empty());
    ASSERT_FALSE(parts.empty());
    const browser::Session s = browser::Drive({
        Cmd({"load", page}),
        Cmd({"click", "a.related[href=\"" + wear + "\"]"}), Cmd({"shown", "#popup", "1"}),
        Cmd({"list", "#popup-body"}),
        Cmd({"key", "escape"}), Cmd({"shown", "#popup", "0"}),
        Cmd({"click", "a.related:not(.button)"}), Cmd({"list", "#popup-body"}),
        Cmd({"click", "#popup-body a"}),
        Cmd({"load", site + "/" + parts}), Cmd({"list", "main .topics"}), Cmd({"title"}),
        Cmd({"load", page}), Cmd({"click", "a.popup.button"}), Cmd({"text", "#popup-body", "Jaws grip the work."}),
        Cmd({"key", "escape"}),
        // The picture's areas: the list opens in place, the jump goes.
        Cmd({"clickin", "img[usemap]", "25", "5"}), Cmd({"shown", "#popup", "1"}), Cmd({"list", "#popup-body"}),
        Cmd({"key", "escape"}),
        Cmd({"clickin", "img[usemap]", "5", "5"}), Cmd({"wait", "300"}), Cmd({"url"}),
    });
    ASSERT_TRUE(s.ok) << s.failure;
    for (const browser::Answer& a : s.answers)
        for (const std::string& p : a.Values("problem")) ADD_FAILURE() << p;
    std::string url = "file://" + page;
    url.replace(url.find('$'), 1, "%24");
    EXPECT_EQ(s.answers[1].Value("url"), url);
    EXPECT_EQ(s.answers[2].Value("shown"), "1");
    EXPECT_EQ(s.answers[3].Values("item"), (std::vector<std::string>{"1\tJaws\t" + Page("jaws") + "\t",
                                                                     "1\tChuck\t" + Page("chuck") + "\t"}));
    EXPECT_EQ(s.answers[5].Value("shown"), "0");
    const std::vector<std::string> threeTopics = {"1\tJaws\t" + Page("jaws") + "\t", "1\tChuck\t" + Page("chuck") + "\t",
                                                  "1\tSpindle\t" + Page("spindle") + "\t"};
    EXPECT_EQ(s.answers[7].Values("item"), threeTopics);
    // A title in the list goes to its topic.
    EXPECT_EQ(s.answers[8].Value("url").substr(s.answers[8].Value("url").rfind('/') + 1), Page("jaws"));
    EXPECT_EQ(s.answers[10].Values("item"), threeTopics);
    EXPECT_EQ(s.answers[11].Value("title"), "Related Topics");
    EXPECT_EQ(s.answers[13].Value("url"), url);
    EXPECT_EQ(s.answers[14].Value("text"), "Jaws grip the work.");
    EXPECT_EQ(s.answers[16].Value("url"), url);
    EXPECT_EQ(s.answers[17].Value("shown"), "1");
    EXPECT_EQ(s.answers[18].Values("item"), threeTopics);
    const std::string there = s.answers[22].Value("url");
    EXPECT_EQ(there.substr(there.rfind('/') + 1), Page("chuck") + "#" + Page("chuck").substr(0, 12));
}

}  // namespace

namespace {

// A keyword of nearly the most references a keyword holds, named by
// many buttons: the same macro again costs nothing, and different lists
// naming it stop linking once the reader has gathered its most places,
// leaving placeholders that debug mode counts, in a site that still opens.
TEST(HtmlLinksBounds, KeywordListsOfManyPlacesStopLinkingPastTheReadersBudget) {
    constexpr size_t kRefs = 60000, kSame = 100, kDistinct = 50;  // a keyword counts at most 65535
    hw::Text text;
    for (size_t k = 0; k < kSame; ++k) text.code(hw::pictureCode(0x86, hw::pictureWindowRef("!Same,KL(`big')"))).text(" ");
    for (size_t k = 0; k < kDistinct; ++k) {
        const std::string window = "!List " + std::to_string(k) + ",KL(`big;k" + std::to_string(k) + "')";
        text.code(hw::pictureCode(0x86, hw::pictureWindowRef(window))).text(" ");
    }
    text.parEnd();
    hw::TopicFile topic;
    topic.topic(0, "Lists").text(hw::Para(), text);
    topic.topic(1, "Other").text(hw::Para(), hw::Text().text("Other text.").parEnd());
    support::TempDir dir;
    const auto write = [&](const std::string& path, const std::vector<uint32_t>& at) {
        hw::HelpFile f;
        f.system(21, 4, "Bounds");
        f.topic(topic);
        if (!at.empty()) {
            f.addFile("|TTLBTREE", hw::titleFile({{at[0], "Lists"}, {at[1], "Other"}}));
            std::vector<std::pair<std::string, std::vector<uint32_t>>> keywords;
            std::vector<uint32_t> big(kRefs);
            for (size_t k = 0; k < kRefs; ++k) big[k] = at[k % 2];
            keywords.emplace_back("big", big);
            for (size_t k = 0; k < kDistinct; ++k) keywords.emplace_back("k" + std::to_string(k), std::vector<uint32_t>{at[0]});
            std::sort(keywords.begin(), keywords.end());
            const hw::KeywordFiles kw = hw::keywordFiles(keywords);
            f.addFile("|KWBTREE", kw.tree);
            f.addFile("|KWDATA", kw.data);
        }
        f.write(path);
    };
    ASSERT_EQ(indexfx::WriteWithTopicStarts(dir.file("bounds.hlp"), dir.path, write).size(), 2u);
    const support::RunResult r = support::RunPaludra({"--html", "-d", "bounds.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    // The same list is gathered once; each other one visits the big keyword again.
    const size_t linked = (model::kMacroPlaceVisits - kRefs) / (kRefs + 1);
    ASSERT_LT(linked, kDistinct);
    EXPECT_NE(r.out.find(", " + std::to_string(kDistinct - linked) + " macros not linked"), std::string::npos) << r.out;
    const std::string site = dir.file("BOUND$");
    std::vector<std::string> files = support::ListDir(site);
    std::sort(files.begin(), files.end());
    // One list of both topics, whichever keywords name it.
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(), "related-1.html"));
    EXPECT_FALSE(std::binary_search(files.begin(), files.end(), "related-2.html"));
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

}  // namespace
