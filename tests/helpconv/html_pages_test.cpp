// The site's pages are written on worker threads beside the run's own: the
// site is the same byte for byte on any number of them, and a failure is
// reported as the lowest page that failed, whatever the timing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "html/convert.h"
#include "html/pagepool.h"
#include "html_fixture.h"
#include "outputs.h"
#include "paludra.h"
#include "runstate.h"
#include "support.h"
#include "treewriter.h"

namespace {

// Every file below dir, by its path there.
std::map<std::string, std::string> Files(const std::string& dir, const std::string& under = "") {
    std::map<std::string, std::string> out;
    for (const std::string& name : support::ListDir(dir + "/" + under)) {
        const std::string rel = under.empty() ? name : under + "/" + name;
        if (name == "pictures" || name == "popups") {
            const auto inner = Files(dir, rel);
            out.insert(inner.begin(), inner.end());
        } else {
            out[rel] = support::ReadFile(dir + "/" + rel);
        }
    }
    return out;
}

// 96 topics of a guide (in the first block of the topic file), each with a
// jump and a popup into others (every tenth untitled, as popups are), a
// second context in every fourth (a page of its name leads on to it), and
// text that looks like markup.
void BuildGuide(const support::TempDir& dir) {
    constexpr size_t kTopics = 96;
    hw::TopicFile topic;
    std::vector<std::pair<std::string, size_t>> contexts;
    for (size_t k = 0; k < kTopics; ++k) {
        const std::string n = std::to_string(k);
        const size_t jump = (k * 7 + 3) % kTopics, popup = (k * 13 + 9) % 90 / 10 * 10 + 9;
        hw::Text t;
        t.text("Part " + n + " of the lathe guide <b>&amp; \"chucks\"</b>. See ")
            .jump("part " + std::to_string(jump), uint32_t(hw::hashOf("t" + std::to_string(jump))))
            .text(" and the ").hotspot(0xE2, uint32_t(hw::hashOf("t" + std::to_string(popup)))).text("note")
            .hotspotEnd().text(". Speeds, feeds and tailstocks " + n + ".").parEnd();
        topic.topic(uint32_t(k), k % 10 == 9 ? "" : "Topic " + n).text(hw::Para(), t);
        contexts.emplace_back("t" + n, k);
        if (k % 4 == 0) contexts.emplace_back("alias" + n, k);
    }
    htmlfx::BuildWithPlaces(dir, "guide", topic, contexts, {}, kTopics);
}

// The site of a run in this process, with so many threads writing pages.
std::map<std::string, std::string> InProcess(const std::string& help, int workers) {
    fixture::RunState s;
    s.Help(std::vector<uint8_t>(help.begin(), help.end()));
    s.p.docname = "GUIDE";
    UseOutput(s.p, *FindOutput("--html"));
    EXPECT_EQ(s.Guarded([&] { ConvertToHtml(s.run, "GUIDE.HLP", workers); }), -1) << s.Out();
    return Files(s.dir.file("GUIDE"));
}

TEST(HtmlPages, TheSameSiteForAnyNumberOfWorkers) {
    support::TempDir dir;
    BuildGuide(dir);
    const std::string help = support::ReadFile(dir.file("guide.hlp"));
    const std::map<std::string, std::string> alone = InProcess(help, 0);
    // The pages, their contexts' pages and the popups' text are all there.
    size_t pages = 0, popups = 0;
    for (const auto& [name, bytes] : alone) {
        pages += name.ends_with(".html");
        popups += name.starts_with("popups/");
    }
    EXPECT_EQ(pages, 96u + 24u + 2u);
    EXPECT_EQ(popups, 9u);
    for (const auto& [name, bytes] : alone)  // every link lands on its page
        EXPECT_EQ(bytes.find("href=\"index.html\" class=\"popup\""), std::string::npos) << name;
    for (const int workers : {1, 2, 5}) EXPECT_TRUE(InProcess(help, workers) == alone) << workers << " workers";
    const support::RunResult r = support::RunPaludra({"--html", "guide.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Files(dir.file("GUIDE")) == alone);
}

TEST(HtmlPages, TheLowestFailedJobIsReportedAndEveryJobBelowItRunsOnce) {
    for (const int workers : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::vector<std::atomic<int>> runs(1000);
        std::string why;
        const size_t failed = html::RunPageJobs(
            runs.size(), workers,
            [&](size_t k, std::string& fault) {
                ++runs[k];
                if (k != 300 && k != 700 && k != 301) return true;
                fault = "job " + std::to_string(k);
                return false;
            },
            why);
        EXPECT_EQ(failed, 300u);
        EXPECT_EQ(why, "job 300");
        for (size_t k = 0; k <= 300; ++k) ASSERT_EQ(runs[k].load(), 1) << k;
        for (size_t k = 301; k < runs.size(); ++k) ASSERT_LE(runs[k].load(), 1) << k;
        why.clear();
        EXPECT_EQ(html::RunPageJobs(runs.size(), workers, [](size_t, std::string&) { return true; }, why), 1000u);
        EXPECT_EQ(html::RunPageJobs(0, workers, [](size_t, std::string&) { return false; }, why), 0u);
        EXPECT_EQ(why, "");
    }
}

// A long file: every topic's context names its page and is an id there, the
// last topics' as the first's (marks are capped per paragraph, not per site).
TEST(HtmlPages, EveryTopicOfALongFileIsNamedByItsContext) {
    support::TempDir dir;
    constexpr size_t kTopics = 400;
    hw::TopicFile topic;
    std::vector<std::pair<std::string, size_t>> contexts;
    for (size_t k = 0; k < kTopics; ++k) {
        hw::Text t;
        t.text("Section " + std::to_string(k) + " on the care of the tailstock, the quill and its lock. See ")
            .jump("the last", uint32_t(hw::hashOf("t" + std::to_string(kTopics - 1))))
            .text(".")
            .parEnd();
        topic.topic(uint32_t(k), "Section " + std::to_string(k)).text(hw::Para(), t);
        contexts.emplace_back("t" + std::to_string(k), k);
    }
    htmlfx::BuildWithPlaces(dir, "long", topic, contexts, {}, kTopics);
    const support::RunResult r = support::RunPaludra({"--html", "long.hlp"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    for (size_t k = 0; k < kTopics; ++k) {
        char id[16];
        std::snprintf(id, sizeof id, "ctx_%08X", unsigned(uint32_t(hw::hashOf("t" + std::to_string(k)))));
        const std::string page = support::ReadFile(dir.file(std::string("LONG/") + id + ".html"));
        ASSERT_NE(page.find("<title>Section " + std::to_string(k) + "</title>"), std::string::npos) << id;
        EXPECT_NE(page.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    }
}

}  // namespace
