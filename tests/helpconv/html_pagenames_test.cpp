// Pages are named by the first context name of their topic, made safe and
// unique without regard to case, else by the topic's number; every context
// name is an id unique on its page; the same topics give the same names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "html/pagenames.h"

namespace {

using html::PlacePages;
using html::TopicNames;

TEST(HtmlPageNames, NamesPagesSafelyAndUniquely) {
    struct Case {
        const char* what;
        std::vector<TopicNames> topics;
        std::vector<std::string> files;
    } const cases[] = {
        {"plain names", {{0, {"Contents"}}, {1, {"setup_lathe", "alias"}}}, {"Contents.html", "setup_lathe.html"}},
        {"no context: the number", {{0, {}}, {7, {}}, {8, {"x"}}}, {"topic-0.html", "topic-7.html", "x.html"}},
        {"unsafe bytes", {{0, {"../../etc/passwd"}}, {1, {"a b.c!d"}}, {2, {"na\xc3\xafve"}}, {3, {"<script>"}}},
         {"_etc_passwd.html", "a_b_c_d.html", "na_ve.html", "_script_.html"}},
        {"nothing safe left: the number", {{4, {"!!!"}}, {5, {""}}, {6, {"..."}}},
         {"topic-4.html", "topic-5.html", "topic-6.html"}},
        {"case-insensitive clashes", {{0, {"Intro"}}, {1, {"INTRO"}}, {2, {"intro"}}, {3, {"intro-2"}}},
         {"Intro.html", "INTRO-2.html", "intro-3.html", "intro-2-2.html"}},
        {"clashes made by the safe form", {{0, {"a.b"}}, {1, {"a b"}}, {2, {"a__b"}}},
         {"a_b.html", "a_b-2.html", "a_b-3.html"}},
        {"the site's own pages and device names",
         {{0, {"index"}}, {1, {"Keywords"}}, {2, {"CON"}}, {3, {"lpt1"}}, {4, {"style"}}},
         {"index-2.html", "Keywords-2.html", "CON-2.html", "lpt1-2.html", "style.html"}},
        {"a number name wins over a context that looks like it",
         {{1, {"topic-5"}}, {5, {}}, {6, {"TOPIC-6"}}}, {"topic-5-2.html", "topic-5.html", "TOPIC-6.html"}},
        {"long names cut", {{0, {std::string(300, 'w')}}, {1, {std::string(300, 'w') + "x"}}},
         {std::string(64, 'w') + ".html", std::string(64, 'w') + "-2.html"}},
    };
    for (const Case& c : cases) {
        const std::vector<html::Placed> placed = PlacePages(c.topics);
        ASSERT_EQ(placed.size(), c.files.size()) << c.what;
        for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i].file, c.files[i]) << c.what << " #" << i;
        // The same topics, placed again, go to the same pages.
        const std::vector<html::Placed> again = PlacePages(c.topics);
        for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(again[i].file, placed[i].file) << c.what;
    }
}

TEST(HtmlPageNames, GivesEveryContextAnIdUniqueOnItsPage) {
    const std::vector<TopicNames> topics = {
        {0, {"Setup", "setup", "SETUP_1", "9lives", "_x", "search", "popup", "", "!!", "Setup"}}};
    const std::vector<html::Placed> placed = PlacePages(topics);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].ids, (std::vector<std::string>{"Setup", "setup-2", "SETUP_1", "c-9lives", "c-_x",
                                                       "search-2", "popup-2", "c", "c-2", "Setup-3"}));
}

TEST(HtmlPageNames, ScalesToLargeFilesWithEveryNameDistinct) {
    // Many topics whose names all clash: every page still gets its own name.
    std::vector<TopicNames> topics;
    for (uint32_t i = 0; i < 5000; ++i) topics.push_back({i, {i % 2 ? "Same" : "same"}});
    const std::vector<html::Placed> placed = PlacePages(topics);
    std::set<std::string> folded;
    for (const html::Placed& p : placed) {
        std::string f = p.file;
        for (char& ch : f) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        folded.insert(f);
    }
    EXPECT_EQ(folded.size(), topics.size());
}

}  // namespace

namespace {

// A name known early is the name the pages get: over the cases above and
// thousands of topics whose contexts often meet (cases, "topic" names,
// numbers that repeat, the site's own pages), in every order.
TEST(HtmlPageNames, NamesKnownEarlyAreTheNamesGiven) {
    std::vector<std::vector<TopicNames>> lists = {
        {{1, {"topic-5"}}, {5, {}}, {6, {"TOPIC-6"}}, {7, {"topic"}}, {8, {"topics"}}, {9, {}}, {10, {"b"}}},
        {{0, {"Intro"}}, {1, {"INTRO"}}, {2, {"intro"}}, {3, {"intro-2"}}, {4, {"index"}}, {5, {"!!!"}}},
        {{3, {}}, {3, {}}, {3, {"topic-3"}}, {4, {"a.b"}}, {5, {"a b"}}, {6, {"a__b"}}},
    };
    const char* const parts[] = {"a", "A", "b", "topic", "Topic-", "x-2", "-2", ".", "index", "1"};
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int list = 0; list < 4; ++list) {
        std::vector<TopicNames> topics;
        for (int t = 0; t < 3000; ++t) {
            TopicNames n{uint32_t(next() % 400), {}};
            if (next() % 4) {
                std::string name;
                for (uint32_t k = next() % 3 + 1; k > 0; --k) name += parts[next() % 10];
                n.contexts.push_back(name);
            }
            topics.push_back(n);
        }
        lists.push_back(topics);
    }
    for (const std::vector<TopicNames>& topics : lists) {
        const std::vector<html::Placed> placed = PlacePages(topics);
        html::EarlyNames early;
        size_t known = 0;
        for (size_t t = 0; t < topics.size(); ++t) {
            const std::string name = early.Next(topics[t].number, topics[t].contexts.empty() ? "" : topics[t].contexts[0]);
            if (name.empty()) continue;
            ++known;
            ASSERT_EQ(name, placed[t].file) << "topic " << t;
        }
        EXPECT_GT(known, topics.size() / 3);
    }
}

}  // namespace
