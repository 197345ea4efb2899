// A long manual halibut compiles: 300 sections over a hundred topic blocks,
// each with two cross references to sections far before or after it. Every
// reference must land on its own section in the site and in the DOCX, the
// last sections' as the first's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "browser.h"
#include "pandoc_json.h"
#include "support.h"

namespace {

constexpr int kSections = 300;

int Target(int k, int which) { return which == 0 ? (k * 7 + 3) % kSections : (k * 13 + 5) % kSections; }

// The source: words of a lathe manual in a fixed pseudo-random order.
std::string Source() {
    static const char* const words[] = {"lathe", "spindle", "carriage", "tailstock", "compound", "rest", "chuck",
                                        "jaws",  "gear",    "feed",     "thread",    "pitch",    "bed",  "saddle"};
    uint32_t seed = 1;
    auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return words[(seed >> 16) % (sizeof words / sizeof *words)];
    };
    std::string s = "\\title Long Manual\n\n";
    for (int k = 0; k < kSections; ++k) {
        s += "\\C{s" + std::to_string(k) + "} Section number " + std::to_string(k) + "\n\n";
        for (int p = 0; p < 3; ++p) {
            for (int w = 0; w < 60; ++w) s += std::string(w ? " " : "") + word();
            s += ".\n\n";
        }
        s += "See \\k{s" + std::to_string(Target(k, 0)) + "} and \\k{s" + std::to_string(Target(k, 1)) + "}.\n\n";
    }
    return s;
}

using support::Lower;

class LongManual : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        support::WriteFile(dir->file("long.but"), Source());
        const auto h = support::RunCommand({"halibut", "--winhelp=LONG.HLP", "long.but"}, dir->path);
        ASSERT_EQ(h.status, 0) << h.out << h.err;
        // More topic blocks than the places of one paragraph, or of one block.
        ASSERT_GT(support::ReadFile(dir->file("LONG.HLP")).size(), 100u * 4096u);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static inline support::TempDir* dir = nullptr;
};

TEST_F(LongManual, EveryCrossReferenceOfTheSiteLandsOnItsSection) {
    const support::RunResult r = support::RunPaludra({"--html", "LONG.HLP"}, dir->path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string site = dir->file("LONG");
    // Each page's title, and each section's page.
    std::map<std::string, std::string> titleOf;
    std::map<int, std::string> pageOf;
    const std::regex title("<title>Chapter [0-9]+: Section number ([0-9]+)</title>");
    for (const std::string& name : support::ListDir(site)) {
        if (!name.ends_with(".html")) continue;
        const std::string page = support::ReadFile(site + "/" + name);
        std::smatch m;
        if (std::regex_search(page, m, title)) pageOf[std::stoi(m[1])] = name;
    }
    ASSERT_EQ(pageOf.size(), size_t(kSections));
    // Every section's page is named by its context, not by its number.
    for (const auto& [k, name] : pageOf) EXPECT_TRUE(name.starts_with("ctx_")) << k << " " << name;
    const std::regex see("See </span><a href=\"([^\"#]+)#([^\"]+)\"><span[^>]*>[^<]*</span></a><span[^>]*> and </span>"
                         "<a href=\"([^\"#]+)#([^\"]+)\">");
    for (const auto& [k, name] : pageOf) {
        const std::string page = support::ReadFile(site + "/" + name);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page, m, see)) << name << ": " << page.substr(std::min(page.find("See "), page.size()), 400);
        for (int which = 0; which < 2; ++which) {
            const std::string to = m[1 + 2 * which], id = m[2 + 2 * which];
            EXPECT_EQ(to, pageOf[Target(k, which)]) << "section " << k;
            EXPECT_NE(support::ReadFile(site + "/" + to).find("id=\"" + id + "\""), std::string::npos) << to << "#" << id;
        }
    }
    const browser::SiteReport report = browser::CheckSite(site);
    for (const std::string& p : report.problems) ADD_FAILURE() << p;
}

TEST_F(LongManual, EveryCrossReferenceOfTheDocxLandsOnItsSection) {
    const support::RunResult r = support::RunPaludra({"--docx", "LONG.HLP"}, dir->path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out;
    const pandocjson::Reading reading = pandocjson::Read(dir->file("LONG.DOCX"));
    ASSERT_TRUE(reading.ok) << reading.error;
    int references = 0;
    for (const pandocjson::Link& l : reading.links) {
        // The "See chapter N" references; the contents and index have page numbers or titles.
        if (l.heading < 0 || l.paragraph < 0 || l.text.rfind("chapter ", 0) != 0) continue;
        const int to = reading.HeadingOf(l.target);
        ASSERT_GE(to, 0) << l.text << " -> " << l.target;
        EXPECT_EQ(Lower(reading.headings[size_t(to)].text).rfind(l.text + ":", 0), 0u)
            << l.text << " -> " << reading.headings[size_t(to)].text;
        ++references;
    }
    EXPECT_EQ(references, 2 * kSections);
}

}  // namespace
