// The index parts of whole help files: files halibut compiles from sources
// written here (section titles, context names, index terms and the
// contents file it writes beside them), Debian's wxWidgets sample (a
// compressed 3.1 file), and files of the test writer for the parts halibut
// does not write (3.0 maps, windows, jumps of every kind).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "model/navigation.h"
#include "support.h"
#include "treewriter.h"

namespace {

using hlp::TopicMap;
using model::Target;

// The offset of the place a bookmark of the plan names; none when no place
// has that name.
std::optional<uint32_t> OffsetOf(const model::NavigationPlan& plan, const std::string& bookmark) {
    for (const auto& place : plan.places())
        if (model::NavigationPlan::Name(place) == bookmark) return place.offset;
    return std::nullopt;
}

// A manual with chapters, sections, a subsection, cross references and
// index terms; its topics as halibut titles them, in order.
const char* const kSource = R"(\title Lathe Notes

\C{setup} Setting up

Before anything, read \k{safety}. Terms: \I{chuck}chucks and \i{tailstock}.

\H{mount} Mounting the chuck

Mount the \I{chuck}chuck firmly. See \k{setup} and \k{speeds}.

\S{tight} Tightening

Use the key.\I{key}

\H{speeds} Speeds

Slow for \i{steel}, fast for brass. Back to \k{mount}.

\C{safety} Safety

Goggles\I{chuck}, always. Also \k{tight}.
)";
// Indexed by topic number, so position 0 is the first topic of the file and 5 the last real one.
// kTerms and the expected jump targets below use these same numbers. The first entry has no
// heading in kSource; the chapter and section numbers are halibut's, counted from the nesting of
// \C, \H and \S.
const std::vector<std::string> kTitles = {"Contents",
                                          "Chapter 1: Setting up",
                                          "Section 1.1: Mounting the chuck",
                                          "Section 1.1.1: Tightening",
                                          "Section 1.2: Speeds",
                                          "Chapter 2: Safety"};
// Index terms and the topics (by title index) whose text holds them.
const std::map<std::string, std::set<int>> kTerms = {
    {"chuck", {1, 2, 5}}, {"tailstock", {1}}, {"key", {3}}, {"steel", {4}}};

// Compiles kSource afresh for each test, then opens and walks the result, so a test body starts
// with the index and the topic map both filled.
class Halibut : public testing::Test {
protected:
    // An ASSERT that fails in here makes gtest skip the test body, so no test reads an index that
    // was never loaded.
    void SetUp() override {
        support::WriteFile(dir.file("notes.but"), std::string(kSource));
        const auto r = support::RunCommand({"halibut", "--winhelp=NOTES.HLP", "notes.but"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Either case of the extension will do, since file names can be case sensitive where the
        // test runs.
        ASSERT_TRUE(support::FileExists(dir.file("NOTES.cnt")) || support::FileExists(dir.file("NOTES.CNT")));
        file.Open(dir.file("NOTES.HLP"), dir.path);
        file.Walk();
    }
    // Declared before the walked file so that it is destroyed after it: members go in reverse
    // order, and the directory outlives what was opened from it.
    support::TempDir dir;
    indexfx::WalkedFile file;
};

TEST_F(Halibut, TitlesAreTheSourcesSections) {
    EXPECT_EQ(file.misplaced, 0);
    // The last header is the empty sentinel that ends |TOPIC.
    ASSERT_EQ(file.map.topics().size(), kTitles.size() + 1);
    EXPECT_TRUE(file.map.topics().back().sentinel);
    // Stops at kTitles.size(), one short of the topic count, which leaves the sentinel out.
    for (size_t i = 0; i < kTitles.size(); ++i) {
        EXPECT_EQ(file.titles[i], kTitles[i]);
        EXPECT_EQ(hlp::TopicTitle(file.index, file.map, int32_t(i), file.titles[i]), kTitles[i]);
    }
    // |TTLBTREE files every topic under its start.
    ASSERT_EQ(file.index.titles.size(), kTitles.size());
    for (const auto& t : file.index.titles) {
        const auto place = file.map.Resolve(t.key);
        // Has to stop the test on failure, because the topic number is used as a vector index just
        // below.
        ASSERT_TRUE(place.found()) << t.title;
        // Resolving alone would be too weak a check, as an offset inside a topic also resolves to
        // it. The key must equal the start exactly.
        EXPECT_EQ(file.map.topics()[size_t(place.topic)].start(), t.key);
        EXPECT_EQ(kTitles[size_t(place.topic)], t.title);
    }
}

TEST_F(Halibut, ContextsAndTheContentsFileNameTheRightTopics) {
    // Each topic has one context; "Top" names the first.
    ASSERT_EQ(file.index.contexts.size(), kTitles.size());
    std::set<int32_t> topics;
    for (const auto& c : file.index.contexts) {
        const auto place = file.map.Resolve(c.offset);
        ASSERT_TRUE(place.found());
        topics.insert(place.topic);
        EXPECT_EQ(file.index.ContextOffset(c.hash), c.offset);
    }
    EXPECT_EQ(topics.size(), kTitles.size());
    EXPECT_EQ(file.map.Resolve(*file.index.ContextOffset(hlp::ContextHash("Top"))).topic, 0);

    // Books for the chapters, topics under them; each topic line's context
    // names the topic whose title it shows.
    ASSERT_TRUE(file.index.contents);
    struct Line {
        int level;
        bool topic;
        std::string text;
    };
    const std::vector<Line> want = {{1, true, "Title page"},
                                    {1, false, "Chapter 1: Setting up"},
                                    {2, true, "Chapter 1: Setting up"},
                                    {2, false, "Section 1.1: Mounting the chuck"},
                                    {3, true, "Section 1.1: Mounting the chuck"},
                                    {3, true, "Section 1.1.1: Tightening"},
                                    {1, true, "Section 1.2: Speeds"},  // as halibut writes it
                                    {1, false, "Chapter 2: Safety"},
                                    {2, true, "Chapter 2: Safety"}};
    const auto& lines = file.index.contents->lines;
    ASSERT_EQ(lines.size(), want.size());
    // The plan leads each topic line to the start of the topic it shows.
    model::NavigationPlan plan;
    plan.Load(file.run.p, dir.file("NOTES.HLP"));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(lines[i].level, want[i].level) << i;
        EXPECT_EQ(lines[i].topic, want[i].topic) << i;
        EXPECT_EQ(lines[i].text, want[i].text) << i;
        if (!want[i].topic) continue;
        const Target t = plan.ResolveContext("", lines[i].context, {});
        ASSERT_EQ(t.kind, Target::Kind::Place) << lines[i].context;
        const std::optional<uint32_t> at = OffsetOf(plan, t.bookmark);
        ASSERT_TRUE(at) << t.bookmark;
        const auto place = file.map.Resolve(*at);
        ASSERT_TRUE(place.found()) << lines[i].context;
        EXPECT_EQ(file.map.topics()[size_t(place.topic)].start(), *at) << lines[i].context;
        EXPECT_EQ(kTitles[size_t(place.topic)], i == 0 ? "Contents" : want[i].text);
    }
}

TEST_F(Halibut, IndexTermsNameTheTopicsThatHoldThem) {
    // Collected into sets, so neither the order of the targets nor a repeated one matters.
    // Comparing whole maps also catches a term that kTerms does not list.
    std::map<std::string, std::set<int>> got;
    for (const auto& k : file.index.keywords)
        for (uint32_t x : k.targets) {
            const auto place = file.map.Resolve(x);
            ASSERT_TRUE(place.found()) << k.keyword;
            got[k.keyword].insert(place.topic);
        }
    EXPECT_EQ(got, kTerms);
    EXPECT_TRUE(file.index.aKeywords.empty());
}

// Debian's wxWidgets help sample: compressed, with phrases.
class WxDoc : public testing::Test {
protected:
    // Runs once for the suite. The outcome is kept in a static flag and asserted in the test, so a
    // failed fetch is reported as a failure and not passed over.
    static void SetUpTestSuite() {
        const auto r = support::RunCommand(
            {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", FIXTURE_DIR}, "", "", 600);
        fetched = r.status == 0;
    }
    static inline bool fetched = false;
};

TEST_F(WxDoc, ContextsAndTitlesAgreeWithTheTopics) {
    ASSERT_TRUE(fetched);
    support::TempDir dir;
    indexfx::WalkedFile file;
    file.Open(std::string(FIXTURE_DIR) + "/doc.hlp", dir.path);
    // This and the next check come before the walk to make sure the sample really exercises
    // compressed text and phrases; with another file the rest could pass without touching either.
    ASSERT_EQ(file.run.p.Compressed, 1);
    ASSERT_TRUE(file.run.p.container.PhrasesLoaded);
    file.Walk();
    EXPECT_EQ(file.misplaced, 0);
    EXPECT_GT(file.records, 20);
    const auto& topics = file.map.topics();
    ASSERT_GT(topics.size(), 5u);
    EXPECT_TRUE(topics.back().sentinel);
    EXPECT_EQ(file.index.topicPosBlockSize, 0x4000);

    ASSERT_GT(file.index.contexts.size(), 5u);
    for (const auto& c : file.index.contexts) {
        const auto place = file.map.Resolve(c.offset);
        EXPECT_TRUE(place.found()) << std::hex << c.offset;
        EXPECT_EQ(file.index.ContextOffset(c.hash), c.offset);
    }
    // Every title |TTLBTREE files is its topic's header title, under the
    // topic's start.
    ASSERT_GT(file.index.titles.size(), 5u);
    // Counts the entries with a non-empty title, so that the loop cannot pass on a list of blank
    // ones.
    int titled = 0;
    for (const auto& t : file.index.titles) {
        const auto place = file.map.Resolve(t.key);
        // No topic number to index with here, hence the continue; such an entry is accepted only
        // if its title is empty.
        if (!place.found()) {
            EXPECT_TRUE(t.title.empty());  // the sentinel
            continue;
        }
        EXPECT_EQ(topics[size_t(place.topic)].start(), t.key);
        EXPECT_EQ(file.titles[size_t(place.topic)], t.title);
        titled += !t.title.empty();
    }
    EXPECT_GT(titled, 5);
    for (const auto& k : file.index.keywords)
        for (uint32_t x : k.targets) EXPECT_TRUE(file.map.Resolve(x).found()) << k.keyword;
}

// A 3.1 file of the test writer: contexts and window names, resolved
// jumps of every kind.
TEST(WrittenFiles, JumpsOfEveryKindResolve) {
    hw::TopicFile topic;
    topic.topic(0, "First").text(hw::Para(), hw::Text().text("one"));
    topic.topic(1, "Second").text(hw::Para(), hw::Text().text("two"));
    topic.topic(2, "");
    support::TempDir dir;
    // The TOPICOFFSETs are known once |TOPIC is laid out: a first pass
    // without the index finds them.
    auto build = [&](const hw::Bytes& context) {
        hw::HelpFile f;
        f.addFile("|SYSTEM", hw::systemWithWindows({"main", "side"}));
        f.topic(topic);
        if (!context.empty()) f.addFile("|CONTEXT", context);
        f.addFile("|TTLBTREE", hw::titleFile({{0, "First"}}));
        f.write(dir.file("w.hlp"));
    };
    build({});
    indexfx::WalkedFile first;
    first.Open(dir.file("w.hlp"), dir.path);
    first.Walk();
    ASSERT_EQ(first.map.topics().size(), 3u);
    const uint32_t second = first.map.topics()[1].a;
    build(hw::contextFile({{hw::hashOf("first"), 0}, {hw::hashOf("second"), second}, {hw::hashOf("alias"), second},
                           {hw::hashOf("mid"), second + 1}}));
    indexfx::WalkedFile file;
    file.Open(dir.file("w.hlp"), dir.path);
    file.Walk();
    EXPECT_EQ(file.misplaced, 0);
    EXPECT_EQ(file.index.windows, (std::vector<std::string>{"main", "side"}));

    // Each jump leads to the place of the context it names, in the topic
    // and at the character the context names, and keeps its window.
    model::NavigationPlan plan;
    plan.Load(file.run.p, dir.file("w.hlp"));
    auto jump = [&](uint8_t code, const hw::Bytes& operand) {
        // The walk reports a counted operand without its 16-bit length.
        const bool counted = FindHotspotCode(code)->operand == HotspotCode::Operand::Counted;
        const hw::Bytes bytes(operand.begin() + (counted ? 2 : 0), operand.end());
        return plan.Resolve(Hotspot{code, bytes}, {});
    };
    auto lands = [&](const Target& t) {
        const std::optional<uint32_t> at = t.kind == Target::Kind::Place ? OffsetOf(plan, t.bookmark) : std::nullopt;
        return at ? file.map.Resolve(*at) : TopicMap::Place{};
    };
    struct Case {
        const char* what;
        uint8_t code;
        hw::Bytes operand;
        Target::Kind kind;
        int32_t topic = -1;  // Place: the topic, and the characters into it
        uint32_t chars = 0;
        std::string window = "";
    } cases[] = {
        {"jump by hash", 0xE3, hw::Buf().i32(hw::hashOf("SECOND")).b, Target::Kind::Place, 1},
        {"popup to an alias", 0xE2, hw::Buf().i32(hw::hashOf("alias")).b, Target::Kind::Place, 1},
        {"into a record", 0xE7, hw::Buf().i32(hw::hashOf("mid")).b, Target::Kind::Place, 1, 1},
        {"unknown context", 0xE3, hw::Buf().i32(hw::hashOf("nowhere")).b, Target::Kind::None},
        {"window by number", 0xEF, hw::Buf().u16(6).u8(1).i32(hw::hashOf("first")).u8(1).b, Target::Kind::Place, 0, 0,
         "side"},
        {"window by name, in this file", 0xEF,
         hw::Buf().u16(5 + 11).u8(6).i32(hw::hashOf("second")).cstr("main").cstr("w.hlp").b, Target::Kind::Place, 1, 0,
         "main"},
        {"other file", 0xEB, hw::Buf().u16(5 + 10).u8(4).i32(77).cstr("OTHER.HLP").b, Target::Kind::OtherFile},
        {"other file and window", 0xEB, hw::Buf().u16(5 + 15).u8(6).i32(78).cstr("side").cstr("OTHER.HLP").b,
         Target::Kind::OtherFile, -1, 0, "side"},
        {"macro", 0xC8, hw::Buf().u16(8).cstr("Back()").u8(0).b, Target::Kind::Macro},
        {"topic number without |TOMAP (3.1)", 0xE1, hw::Buf().u32(16).b, Target::Kind::None},
    };
    for (const Case& c : cases) {
        const Target t = jump(c.code, c.operand);
        EXPECT_EQ(t.kind, c.kind) << c.what;
        EXPECT_EQ(t.window, c.window) << c.what;
        if (c.kind == Target::Kind::Place) {
            const auto place = lands(t);
            EXPECT_EQ(place.topic, c.topic) << c.what;
            EXPECT_EQ(place.chars, c.chars) << c.what;
        }
    }
    EXPECT_TRUE(FindHotspotCode(0xE2)->popup);
    EXPECT_FALSE(FindHotspotCode(0xE3)->popup);
    const Target other = jump(0xEB, hw::Buf().u16(5 + 10).u8(4).i32(77).cstr("OTHER.HLP").b);
    EXPECT_EQ(other.file, "OTHER.HLP");
    EXPECT_EQ(other.hash, 77);
    // The header title comes first in 3.1; |TTLBTREE stands in for none.
    EXPECT_EQ(hlp::TopicTitle(file.index, file.map, 0, ""), "First");
    EXPECT_EQ(hlp::TopicTitle(file.index, file.map, 1, "Second"), "Second");
}

// A 3.0 file: TOPICPOS keys, |TOMAP topic numbers, |CTXOMAP, |TTLBTREE
// preferred to a header's title, and keywords by TOPICPOS.
TEST(WrittenFiles, Version30MapsNameTopicHeaders) {
    hw::TopicOptions v30;
    v30.version = hw::Ver::V30;
    hw::TopicFile topic(v30);
    topic.topic(0, "Alpha").text(hw::Para(), hw::Text().text("a"));
    topic.topic(1, "Beta cut sho").text(hw::Para(), hw::Text().text(std::string(3000, 'b')));
    topic.topic(2, "Gamma").text(hw::Para(), hw::Text().text("c"));
    topic.topic(3, "");
    const hw::TopicLayout lay = topic.build();
    std::vector<uint32_t> headers;
    for (size_t i = 0; i < topic.records().size(); ++i)
        if (topic.records()[i].type == 2) headers.push_back(uint32_t(lay.position[i]));
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0], 12u);
    EXPECT_GT(headers[2], 2048u);  // past a block header

    std::vector<uint32_t> tomap(16, 0);
    tomap.insert(tomap.end(), headers.begin(), headers.end());
    const hw::KeywordFiles kw = hw::keywordFiles({{"letters", {headers[0], headers[2]}}, {"b", {headers[1]}}});
    hw::HelpFile f;
    f.system(15, 0);
    f.topic(topic);
    f.addFile("|TOMAP", hw::toMapFile(tomap));
    f.addFile("|CTXOMAP", hw::ctxoMapFile({{10, headers[1]}, {11, 0xFFFFFFFF}}));
    f.addFile("|TTLBTREE", hw::titleFile({{headers[0], "Alpha"}, {headers[1], "Beta cut short"}, {headers[2], "Gamma"}}));
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    support::TempDir dir;
    f.write(dir.file("old.hlp"));
    indexfx::WalkedFile file;
    file.Open(dir.file("old.hlp"), dir.path);
    ASSERT_TRUE(file.index.v30);
    EXPECT_EQ(file.index.topicPosBlockSize, 2048);
    // The 3.0 walk feeds its records with their positions: 12, then each
    // record's NextBlock further on.
    TopicMap map(2048);
    int32_t pos = 12;
    for (size_t i = 0; i < topic.records().size(); ++i) {
        EXPECT_EQ(pos, lay.position[i]) << i;
        const int32_t next = int32_t(hw::get32(lay.stream, lay.streamOffset[i] + 12));
        map.Link30(pos, next, lay.stream[lay.streamOffset[i] + 20], int32_t(lay.content.size()));
        pos += next;
    }
    ASSERT_EQ(map.topics().size(), 4u);
    EXPECT_TRUE(map.topics()[3].sentinel);
    // Topic numbers index |TOMAP: 16 is the first topic. Its last entry is
    // the empty header that ends |TOPIC, no topic to jump to.
    model::NavigationPlan plan;
    plan.Load(file.run.p, dir.file("old.hlp"));
    auto topicOf = [&](uint32_t n) {
        const hw::Bytes operand = hw::Buf().u32(n).b;
        const Target t = plan.Resolve(Hotspot{0xE0, operand}, {});
        if (t.kind != Target::Kind::Place) return -1;  // unlinked
        const std::optional<uint32_t> at = OffsetOf(plan, t.bookmark);
        if (!at) return -2;  // a link to no place
        const auto place = map.Resolve(*at);
        return place.found() ? place.topic : -3;  // a link into no topic
    };
    for (uint32_t n = 16; n < 19; ++n) EXPECT_EQ(topicOf(n), int32_t(n - 16)) << n;
    EXPECT_EQ(topicOf(19), -1);   // the closing header
    EXPECT_EQ(topicOf(5), -1);    // no topic below 16
    EXPECT_EQ(topicOf(400), -1);  // past the map
    EXPECT_TRUE(FindHotspotCode(0xE0)->popup);

    ASSERT_EQ(file.index.ctxoMap.size(), 2u);
    EXPECT_EQ(map.Resolve(file.index.ctxoMap[0].target).topic, 1);
    EXPECT_FALSE(map.Resolve(file.index.ctxoMap[1].target).found());
    EXPECT_EQ(hlp::TopicTitle(file.index, map, 1, "Beta cut sho"), "Beta cut short");
    ASSERT_EQ(file.index.keywords.size(), 2u);
    EXPECT_EQ(file.index.keywords[0].keyword, "letters");
    EXPECT_EQ(map.Resolve(file.index.keywords[0].targets[1]).topic, 2);
    EXPECT_EQ(map.Resolve(file.index.keywords[1].targets[0]).topic, 1);
}

// Index parts are optional: opening must succeed without them, leaving empty lists, no contents
// and no value for a hash lookup.
TEST(WrittenFiles, AFileWithoutIndexPartsGivesAnEmptyIndex) {
    hw::TopicFile topic;
    topic.topic(0, "Only").text(hw::Para(), hw::Text().text("x"));
    hw::HelpFile f;
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    f.write(dir.file("bare.hlp"));
    indexfx::WalkedFile file;
    file.Open(dir.file("bare.hlp"), dir.path);
    EXPECT_TRUE(file.index.contexts.empty());
    EXPECT_TRUE(file.index.titles.empty());
    EXPECT_TRUE(file.index.keywords.empty());
    EXPECT_FALSE(file.index.contents);
    EXPECT_FALSE(file.index.ContextOffset(1));
    // Nothing reached the console.
    EXPECT_EQ(fixture::ReadAll(file.run.p.out), "");
}

}  // namespace
