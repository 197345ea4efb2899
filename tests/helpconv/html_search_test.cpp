// The site's full-text search: words are split and folded the same way
// when the index is built and when a reader types, the index is the same
// however the text is cut into pieces, the search lists the topics that
// hold every word typed, best first, as links, and the index of a large
// help file stays within a few MB.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser.h"
#include "html/escape.h"
#include "html/search.h"
#include "html/searchfeed.h"
#include "sampletext.h"
#include "testsupport.h"

namespace {

using html::SearchIndex;
using Words = std::vector<std::string>;

TEST(HtmlSearch, SplitsAndFoldsWords) {
    struct Case {
        std::string text;
        Words words;
    } const cases[] = {
        {"Mount the Chuck, then tighten.", {"mount", "the", "chuck", "then", "tighten"}},
        {"a I x2 3.5mm", {"x2", "5mm"}},  // single characters are no words
        {"don't e-mail foo_bar", {"don", "mail", "foo", "bar"}},
        {"\xc3\x89" "CROU \xc3\xa9" "crou Stra\xc3\x9f" "e", {"\xc3\xa9" "crou", "\xc3\xa9" "crou", "stra\xc3\x9f" "e"}},
        {"\xc5\x81\xc3\xb3" "d\xc5\xba \xce\x9b\xce\x91\xce\x9c\xce\xa0\xce\x91 \xd0\x81\xd0\x96", 
         {"\xc5\x82\xc3\xb3" "d\xc5\xba", "\xce\xbb\xce\xb1\xce\xbc\xcf\x80\xce\xb1", "\xd1\x91\xd0\xb6"}},
        {"x\xc2\xa0y\xc2\xabquoted\xc2\xbb\xe2\x80\x94" "dash\xc3\x97times", {"quoted", "dash", "times"}},
        {"bad\xff" "byte cut\xe2\x82", {"bad", "byte", "cut"}},
        {std::string(50, 'q') + " end", {std::string(40, 'q'), "end"}},
        {"<script>alert(1)</script> &amp;", {"script", "alert", "script", "amp"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchIndex::Words(c.text), c.words) << c.text;
}

TEST(HtmlSearch, TheIndexIsTheSameHoweverTheTextIsCut) {
    const std::string text = "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln: die Drehbank \xe2\x80\x94 "
                             "\xd0\xa1\xd1\x82\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xba \xf0\x9f\x94\xa7 tool";
    SearchIndex whole;
    whole.Topic("a.html", "K\xc3\xb6ln");
    whole.Text(text);
    whole.Topic("b.html", "Other");
    whole.Text("tool");
    const std::string expected = whole.Script();
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SearchIndex pieces;
        pieces.Topic("a.html", "K\xc3\xb6ln");
        pieces.Text(text.substr(0, cut));
        pieces.Text("");
        pieces.Text(text.substr(cut));
        pieces.Topic("b.html", "Other");
        pieces.Text("tool");
        EXPECT_EQ(pieces.Script(), expected) << "cut at " << cut;
    }
}

// The index built on a thread of its own, from text handed over in blocks
// while the walk goes on, is the index the walk would have built: text past
// the blocks' size, many blocks waiting, pieces of many sizes, empty ones,
// a word cut between pieces, topics without text.
TEST(HtmlSearch, TheIndexBuiltBesideTheWalkIsTheSame) {
    std::vector<std::pair<std::string, std::string>> topics;  // title, text
    for (hw::SampleTopic& t : hw::SampleTopics(600)) topics.emplace_back(std::move(t.title), std::move(t.text));
    topics[7].second.clear();
    topics[9].second = std::string(3 * html::SearchFeed::kBlock, 'w') + " tail K\xc3\xb6ln";
    const auto feed = [&](html::SearchFeed& f) {
        for (size_t t = 0; t < topics.size(); ++t) {
            f.Topic("", topics[t].first);
            const std::string& text = topics[t].second;
            for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece * 7 % 97 + 1)
                f.Text(std::string_view(text).substr(at, piece));
            f.Text("");
            f.Text(" ");
        }
    };
    SearchIndex inline_;
    html::SearchFeed alone(inline_);
    feed(alone);
    const std::string expected = alone.Done().Script();
    EXPECT_GT(expected.size(), 10000u);
    for (const int workers : {-1, 1}) {
        SearchIndex index;
        html::SearchFeed beside(index);
        beside.Start(workers);
        feed(beside);
        EXPECT_EQ(beside.Done().Script(), expected) << workers;
    }
    // A feed ended before it is done leaves no thread behind.
    SearchIndex dropped;
    html::SearchFeed early(dropped);
    early.Start(1);
    feed(early);
}

// A page with the search form and its script, and the index beside it.
void WriteSearchSite(const support::TempDir& dir, SearchIndex& index) {
    support::WriteFile(dir.file("index.html"),
                       std::string("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>S</title>"
                                   "</head><body>") + html::kSearchForm + "<script src=\"site.js\"></script></body></html>");
    support::WriteFile(dir.file("site.js"), html::kSearchScript);
    support::WriteFile(dir.file("search-index.js"), index.Script());
}

TEST(HtmlSearch, TypingListsTheTopicsThatHoldTheWordsBestFirst) {
    SearchIndex index;
    const struct {
        const char* file;
        const char* title;
        const char* text;
    } topics[] = {
        {"lathe.html", "The lathe", "A lathe turns wood. Mount the chuck."},
        {"chuck.html", "Chucks", "The chuck holds the work; a chuck key tightens the chuck."},
        {"safety.html", "Safety", "Wear goggles. Never leave the chuck key in the chuck."},
        {"evil.html", "<img src=x onerror=\"window.injected=1\"> & \"</script>\"", "goggles"},
        {"ecrou.html", "\xc3\x89" "crous", "Les \xc3\xa9" "crous tiennent."},
    };
    for (const auto& t : topics) {
        index.Topic(t.file, t.title);
        index.Text(t.text);
    }
    support::TempDir dir;
    WriteSearchSite(dir, index);
    using browser::Cmd;
    std::vector<std::string> commands = {Cmd({"load", dir.file("index.html")}), Cmd({"shown", "#search"})};
    struct Query {
        const char* typed;
        Words titles;  // of the links listed, in order
    } const queries[] = {
        {"chuck", {"Chucks", "Safety", "The lathe"}},  // weighted by count and title
        {"Chuck KEY", {"Chucks", "Safety"}},           // folded; both words in both
        {"chuck key goggles", {"Safety"}},             // every word typed must be there
        {"gog", {"Safety", topics[3].title}},          // the start of a word
        {"\xc3\xa9" "CROU", {"\xc3\x89" "crous"}},
        {"nothing", {}},
    };
    for (const Query& q : queries) {
        // The list as expected, after waiting for it while the index loads.
        std::string titles;
        for (const std::string& t : q.titles) titles += (titles.empty() ? "" : "\\n") + t;
        commands.push_back(Cmd({"clear", "#search-field"}));
        commands.push_back(Cmd({"type", "#search-field", q.typed}));
        commands.push_back(Cmd({"wait", "50"}));
        commands.push_back(Cmd({"text", "#search-results", titles}));
        commands.push_back(Cmd({"text", "#search-status"}));
    }
    commands.push_back(Cmd({"click", "#search-results a"}));
    commands.push_back(Cmd({"url"}));
    // The last query lists nothing: search again for one that does, then follow it.
    commands.insert(commands.end() - 2, Cmd({"clear", "#search-field"}));
    commands.insert(commands.end() - 2, Cmd({"type", "#search-field", "wood"}));
    commands.insert(commands.end() - 2, Cmd({"text", "#search-results", "The lathe"}));
    const browser::Session s = browser::Drive(commands);
    ASSERT_TRUE(s.ok) << s.failure;
    EXPECT_TRUE(s.answers[0].Values("problem").empty()) << s.answers[0].Value("problem");
    EXPECT_EQ(s.answers[1].Value("shown"), "1");
    for (size_t i = 0; i < std::size(queries); ++i) {
        const browser::Answer& list = s.answers[2 + 5 * i + 3];
        std::string expected;
        for (const std::string& t : queries[i].titles) expected += (expected.empty() ? "" : "\n") + t;
        EXPECT_EQ(list.Value("text"), expected) << "query " << i;
        const std::string status = s.answers[2 + 5 * i + 4].Value("text");
        EXPECT_EQ(status, queries[i].titles.size() == 1 ? "1 topic found"
                          : std::to_string(queries[i].titles.size()) + " topics found") << "query " << i;
    }
    EXPECT_EQ(s.answers.back().Value("url"), "file://" + dir.file("lathe.html"));
}

TEST(HtmlSearch, TheIndexOfALargeHelpFileStaysWithinAFewMegabytes) {
    // 5,000 topics and about 3 MB of text.
    SearchIndex index;
    size_t text = 0;
    int number = 0;
    for (const hw::SampleTopic& t : hw::SampleTopics(5000)) {
        index.Topic("topic-" + std::to_string(number++) + ".html", t.title);
        text += t.text.size();
        index.Text(t.text);
    }
    const size_t size = index.Script().size();
    std::printf("search index: %zu topics, %.2f MB of text, %.2f MB of index\n", index.topics(), text / 1e6, size / 1e6);
    EXPECT_GE(text, 3000000u);
    EXPECT_LT(size, 4000000u);
}

}  // namespace
