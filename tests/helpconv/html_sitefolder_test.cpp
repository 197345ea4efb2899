// The site folder appears whole or not at all: it is built beside its name
// and moved there when complete, replaces only an earlier site (one holding
// the marker), follows no symbolic link, and a failure or a signal leaves
// the folder as it was before the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "html/sitefolder.h"
#include "testsupport.h"

namespace {

using support::FileExists;
using support::ListDir;
using support::ReadFile;
using support::TempDir;
using support::WriteFile;

// Builds a small site at dir/SITE with the text in its index page; false
// with why when the folder refused.
bool BuildSite(const std::string& site, const std::string& text, std::string& why, long failAt = 0) {
    // The folder object lives only for this call, so each build starts afresh and the caller looks
    // at what is left on disk after it is gone.
    html::SiteFolder f;
    // Counts creates from 1: the create with this number fails. The default 0 matches none, so the
    // build runs through.
    f.creates.failAt = failAt;
    if (!f.Begin(site, why)) return false;
    if (!f.Write("index.html", text, why) || !f.MakeDir("img", why) || !f.Write("img/p1.png", "png", why)) {
        // A failed step ends the run here, so the half-built folder is dropped and Commit is not
        // reached.
        f.Discard();
        return false;
    }
    return f.Commit(why);
}

TEST(HtmlSiteFolder, AppearsWholeAndReplacesAnEarlierSite) {
    TempDir dir;
    const std::string site = dir.file("LATHE");
    std::string why;
    ASSERT_TRUE(BuildSite(site, "first", why)) << why;
    // ListDir gives only the names directly inside, so a building folder left beside the site
    // would show up as a second entry.
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"LATHE"});
    // BuildSite never writes the marker itself; the folder adds it as the last create before the
    // move.
    EXPECT_EQ(ListDir(site), (std::vector<std::string>{html::kMarkerName, "img", "index.html"}));
    EXPECT_EQ(ReadFile(site + "/" + html::kMarkerName), html::kMarkerText);
    struct stat st {};
    ASSERT_EQ(stat(site.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // This file is not part of the second build. It would survive if the new pages were merged
    // into the old folder, so its absence below shows that the folder was replaced as a whole.
    WriteFile(site + "/stale.html", "from before");
    ASSERT_TRUE(BuildSite(site, "second", why)) << why;
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"LATHE"});
    EXPECT_EQ(ReadFile(site + "/index.html"), "second");
    EXPECT_FALSE(FileExists(site + "/stale.html"));
}

TEST(HtmlSiteFolder, RefusesWhatIsNoEarlierSiteAndLeavesItAlone) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get both paths as
        // arguments.
        void (*plant)(const std::string& site, const std::string& outside);
        const char* why;
    } const cases[] = {
        {"folder of the user", [](const std::string& s, const std::string&) {
             mkdir(s.c_str(), 0755);
             WriteFile(s + "/notes.txt", "mine");
         }, "was not written by paludra --html"},
        {"marker with other text", [](const std::string& s, const std::string&) {
             mkdir(s.c_str(), 0755);
             WriteFile(s + "/" + html::kMarkerName, "something else\n");
         }, "was not written by paludra --html"},
        {"marker as a link", [](const std::string& s, const std::string& o) {
             mkdir(s.c_str(), 0755);
             // The text behind the link is the right one, so the refusal can only come from the
             // marker being a link.
             WriteFile(o + "/marker", html::kMarkerText);
             symlink((o + "/marker").c_str(), (s + "/" + html::kMarkerName).c_str());
         }, "was not written by paludra --html"},
        {"link to an earlier site", [](const std::string& s, const std::string& o) {
             // The target would pass as an earlier site in its own right; only the link at the
             // site's name stands in the way.
             mkdir((o + "/real").c_str(), 0755);
             WriteFile(o + "/real/" + html::kMarkerName, html::kMarkerText);
             symlink((o + "/real").c_str(), s.c_str());
         }, "is a symbolic link"},
        {"dangling link", [](const std::string& s, const std::string& o) {
             // A check that follows links would report that nothing exists here, so the link
             // itself has to be looked at.
             symlink((o + "/nowhere").c_str(), s.c_str());
         }, "is a symbolic link"},
        {"regular file", [](const std::string& s, const std::string&) { WriteFile(s, "a file"); },
         "is not a folder"},
    };
    for (const Case& c : cases) {
        // Each case plants under the same name, so each needs its own pair of folders.
        TempDir dir, outside;
        const std::string site = dir.file("LATHE");
        c.plant(site, outside.path);
        // Taken after planting, so the comparison below covers both what was planted and anything
        // the refused run might add.
        const std::vector<std::string> before = ListDir(dir.path), beforeOutside = ListDir(outside.path);
        std::string why;
        EXPECT_FALSE(BuildSite(site, "new", why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(ListDir(dir.path), before) << c.name;
        EXPECT_EQ(ListDir(outside.path), beforeOutside) << c.name;
        // True only for the first case, the one that plants notes.txt.
        if (FileExists(site + "/notes.txt")) {
            EXPECT_EQ(ReadFile(site + "/notes.txt"), "mine");
        }
    }
}

TEST(HtmlSiteFolder, AFailureAtAnyStepLeavesTheEarlierSite) {
    // Creates of the run: index.html, img, img/p1.png, the marker, then the move.
    for (long failAt = 1; failAt <= 5; ++failAt) {
        TempDir dir;
        const std::string site = dir.file("LATHE");
        std::string why;
        ASSERT_TRUE(BuildSite(site, "earlier", why)) << why;
        // With failAt 3, index.html and img are made and img/p1.png fails, so BuildSite discards.
        // With 4 or 5 the writes all succeed and the failure comes inside Commit.
        EXPECT_FALSE(BuildSite(site, "later", why, failAt)) << failAt;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"LATHE"}) << failAt;
        EXPECT_EQ(ReadFile(site + "/index.html"), "earlier") << failAt;
        EXPECT_EQ(ReadFile(site + "/img/p1.png"), "png") << failAt;
    }
}

// An earlier site at dir/LATHE, and a run begun over it.
struct OverEarlierSite : testing::Test {
    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    const std::string site = dir.file("LATHE");
    std::string why;
    // Declared after dir and so destroyed before it, while the parent of the building folder still
    // exists.
    html::SiteFolder f;
    void SetUp() override {
        ASSERT_TRUE(BuildSite(site, "earlier", why)) << why;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // begun run.
        ASSERT_TRUE(f.Begin(site, why)) << why;
    }
};

TEST_F(OverEarlierSite, AFolderPutInPlaceDuringTheRunIsKept) {
    ASSERT_TRUE(f.Write("index.html", "later", why)) << why;
    // The user swaps in a folder of their own before the run ends.
    ASSERT_EQ(support::RunCommand({"rm", "-rf", site}, dir.path).status, 0);
    ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
    WriteFile(site + "/notes.txt", "mine");
    // Begin had already accepted the earlier site, so this refusal needs a second look at the name
    // when the move is due.
    EXPECT_FALSE(f.Commit(why));
    EXPECT_NE(why.find("cannot be replaced"), std::string::npos) << why;
    // f is still alive and Discard was not called, so the failed Commit has itself removed the
    // building folder.
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"LATHE"});
    EXPECT_EQ(ListDir(site), std::vector<std::string>{"notes.txt"});
}

TEST(HtmlSiteFolder, RemovingAnEarlierSiteFollowsNoLinkInIt) {
    TempDir dir, outside;
    const std::string site = dir.file("LATHE");
    std::string why;
    ASSERT_TRUE(BuildSite(site, "earlier", why)) << why;
    mkdir((outside.path + "/keep").c_str(), 0755);
    WriteFile(outside.path + "/keep/precious.txt", "keep me");
    // One link to a folder at the top and one to a file further down: a removal that went through
    // the first would delete precious.txt.
    ASSERT_EQ(symlink((outside.path + "/keep").c_str(), (site + "/linked").c_str()), 0);
    ASSERT_EQ(symlink((outside.path + "/keep/precious.txt").c_str(), (site + "/img/file").c_str()), 0);
    ASSERT_TRUE(BuildSite(site, "later", why)) << why;
    EXPECT_EQ(ReadFile(outside.path + "/keep/precious.txt"), "keep me");
    EXPECT_EQ(ListDir(site), (std::vector<std::string>{html::kMarkerName, "img", "index.html"}));
}

TEST(HtmlSiteFolder, RefusesNamesThatLeaveTheSite) {
    TempDir dir;
    html::SiteFolder f;
    std::string why;
    ASSERT_TRUE(f.Begin(dir.file("LATHE"), why)) << why;
    // With img in place, "img/" and "img/../../x" cannot fail merely for want of the folder.
    ASSERT_TRUE(f.MakeDir("img", why)) << why;
    for (const char* rel : {"", "../escape.html", "img/../../x", "/etc/x", ".hidden", "a/b/c.html", "img/",
                            "sp ace.html", "back\\slash", html::kMarkerName}) {
        EXPECT_EQ(f.Create(rel, why), nullptr) << rel;
        EXPECT_FALSE(f.MakeDir(rel, why)) << rel;
    }
    EXPECT_EQ(ListDir(f.building()), std::vector<std::string>{"img"});
    // The one entry is the building folder. As it sits directly in dir, "../escape.html" would
    // have landed here as a second.
    EXPECT_EQ(ListDir(dir.path).size(), 1u);
    f.Discard();
    EXPECT_TRUE(ListDir(dir.path).empty());
}

// A file made early is filled later through its name only while it is the
// empty file made: a link put in its place is not followed, a file that
// holds something already is not written over, a name never made is
// refused; the unsafe names stay refused.
TEST(HtmlSiteFolder, FillsAFileMadeEarlyOnlyWhenItIsThatFile) {
    TempDir dir, outside;
    WriteFile(outside.file("target.txt"), "keep me");
    html::SiteFolder f;
    std::string why;
    ASSERT_TRUE(f.Begin(dir.file("LATHE"), why)) << why;
    // Four files for four fates: a is filled, b becomes a link, c gets text behind the folder's
    // back, and d is given up.
    for (const char* rel : {"a.html", "b.html", "c.html", "d.html"}) ASSERT_TRUE(f.Reserve(rel, why)) << why;
    EXPECT_FALSE(f.Reserve("a.html", why));  // made once
    EXPECT_FALSE(f.Reserve("../x.html", why));
    // symlink fails on a name that exists, so the reserved file has to go first.
    ASSERT_EQ(unlink((f.building() + "/b.html").c_str()), 0);
    ASSERT_EQ(symlink(outside.file("target.txt").c_str(), (f.building() + "/b.html").c_str()), 0);
    WriteFile(f.building() + "/c.html", "written");
    EXPECT_TRUE(f.Refill("a.html", "page a", why)) << why;
    EXPECT_FALSE(f.Refill("b.html", "page b", why));
    EXPECT_FALSE(f.Refill("c.html", "page c", why));
    EXPECT_FALSE(f.Refill("never.html", "page", why));
    EXPECT_FALSE(f.Refill("../x.html", "page", why));
    // Looks at the refusal just above, where the name itself is at fault, unlike never.html, which
    // is a usable name that was not reserved.
    EXPECT_NE(why.find("cannot name a file"), std::string::npos) << why;
    f.Unreserve("d.html");
    EXPECT_EQ(ReadFile(f.building() + "/a.html"), "page a");
    EXPECT_EQ(ReadFile(outside.file("target.txt")), "keep me");
    EXPECT_EQ(ReadFile(f.building() + "/c.html"), "written");
    // d.html is missing because Unreserve deletes the file, while the refused b.html and c.html
    // stay as they were.
    EXPECT_EQ(ListDir(f.building()), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
    f.Discard();
    EXPECT_TRUE(ListDir(dir.path).empty());
}

// A signal handler receives only the signal number, so it reaches the folder through this global.
html::SiteFolder* g_site = nullptr;
// Runs in signal context, so whatever RemovePartial calls has to be async-signal-safe; allocating
// memory, for one, is not.
extern "C" void RemoveOnSignal(int) { g_site->RemovePartial(); }

TEST_F(OverEarlierSite, ASignalHandlerRemovesThePartialSite) {
    ASSERT_TRUE(f.MakeDir("img", why)) << why;
    for (int i = 0; i < 300; ++i)  // more entries than one read of the folder gives
        ASSERT_TRUE(f.Write("img/picture" + std::to_string(i) + ".png", "png", why)) << why;
    // The earlier site and the building folder, so there is something for the handler to remove.
    ASSERT_EQ(ListDir(dir.path).size(), 2u);
    // Set before the handler is installed and cleared only after the old one is back, as the
    // handler uses the pointer unchecked.
    g_site = &f;
    struct sigaction sa {}, old {};
    sa.sa_handler = RemoveOnSignal;
    sigaction(SIGUSR1, &sa, &old);
    // raise returns only once the handler has finished, so the checks below see its completed
    // work.
    raise(SIGUSR1);
    sigaction(SIGUSR1, &old, nullptr);
    g_site = nullptr;
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"LATHE"});
    EXPECT_EQ(ReadFile(site + "/index.html"), "earlier");
}

}  // namespace
