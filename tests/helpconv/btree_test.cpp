// B+ trees of the help file and the readers on them: |CONTEXT, |TTLBTREE,
// |KWBTREE with |KWDATA, |CTXOMAP, |TOMAP; trees of one to three levels and
// several page sizes, searched down their index pages and enumerated along
// their leaves, and damaged trees that cost entries, never more.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "container/contexts.h"
#include "container/keywords.h"
#include "container/titles.h"
#include "treewriter.h"

namespace {

using hlp::BTree;

// Multiplying by an odd constant modulo 2^32 maps different i to different hashes, so no key
// occurs twice: i = 1 gives -1640531535, i = 2 gives 1013904226. The offset i * 16 ties each hash
// to its i, which shows up an entry paired with the wrong record after sorting.
std::vector<std::pair<int32_t, uint32_t>> ManyContexts(int n) {
    std::vector<std::pair<int32_t, uint32_t>> v;
    // Hashes on both sides of zero: the order is signed.
    for (int i = 0; i < n; ++i) v.push_back({int32_t(uint32_t(i) * 2654435761u), uint32_t(i * 16)});
    std::sort(v.begin(), v.end());
    return v;
}

// One tree layout to build and the depth it must come out with; leafEntries and indexEntries go to
// the writer's options unchanged.
struct Shape {
    const char* name;
    uint16_t pageSize;
    int leafEntries, indexEntries, entries;
    int levels;  // expected
};

// A case is named by its name in test listings and failures.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class TreeShapes : public testing::TestWithParam<Shape> {};

// Builds the same contexts twice: once as a context file for the readers, once as a bare tree
// whose only use is to report its level count. Enumeration must then give the contexts in signed
// hash order, and a search must find each one.
TEST_P(TreeShapes, EnumerationAndSearchFindEveryContext) {
    const Shape s = GetParam();
    hw::TreeOptions o;
    o.pageSize = s.pageSize;
    o.leafEntries = s.leafEntries;
    o.indexEntries = s.indexEntries;
    const auto contexts = ManyContexts(s.entries);
    const hw::Bytes bytes = hw::contextFile(contexts, o);
    hw::TreeOptions probe = o;
    std::vector<hw::TreeEntry> entries;
    // The key is the 4-byte hash alone, while the leaf entry is hash and offset, 8 bytes.
    for (auto [h, x] : contexts) entries.push_back({hw::Buf().i32(h).b, hw::Buf().i32(h).u32(x).b});
    // Without this check a layout that came out flatter than intended would still pass, and the
    // search through index pages would go untested.
    ASSERT_EQ(hw::btree(entries, probe).levels, s.levels);

    BTree tree(bytes);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(tree.header().PageSize, s.pageSize);
    const std::vector<hlp::ContextEntry> read = hlp::ReadContexts(tree);
    ASSERT_EQ(read.size(), contexts.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].hash, contexts[i].first);
        EXPECT_EQ(read[i].offset, contexts[i].second);
        EXPECT_EQ(hlp::FindContext(tree, contexts[i].first), contexts[i].second) << i;
    }
    // Keys that fall between, below and above the ones filed.
    if (contexts.empty()) {
        // An empty tree has no front or back to derive missing keys from, so any key will do and
        // the test stops here.
        EXPECT_FALSE(hlp::FindContext(tree, 0));
        return;
    }
    EXPECT_FALSE(hlp::FindContext(tree, contexts.front().first - 1));
    EXPECT_FALSE(hlp::FindContext(tree, contexts.back().first + 1));
    // The hashes lie far more than 1 apart, so the middle one plus 1 falls in a gap between two
    // filed keys.
    EXPECT_FALSE(hlp::FindContext(tree, contexts[contexts.size() / 2].first + 1));
}

// In three_levels, 200 entries at 4 a leaf make 50 leaves, too many for one index page of 7
// entries, so a root goes above the index pages. In two_levels_4k, 700 at 100 a leaf make 7 leaves
// under a single root. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Contexts, TreeShapes,
                         testing::Values(Shape{"one_leaf", 1024, 0, 0, 50, 1},
                                         Shape{"two_levels_2k", 2048, 0, 0, 1000, 2},
                                         Shape{"two_levels_4k", 4096, 100, 0, 700, 2},
                                         Shape{"three_levels", 1024, 4, 7, 200, 3},
                                         Shape{"three_levels_full_pages", 1024, 0, 2, 1000, 3},
                                         Shape{"empty", 2048, 0, 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected list is sorted only after the file is built, so the titles are handed to the writer
// out of key order and must still be read back in unsigned order.
TEST(Titles, EnumeratedAndFoundByUnsignedKey) {
    // Keys above 0x80000000 sort after the small ones.
    std::vector<std::pair<uint32_t, std::string>> titles;
    // From i = 256 on, the product wraps: 256 gives key 0x100 and 257 gives 0x01000101. The low 24
    // bits still equal i, which keeps all the keys different.
    for (uint32_t i = 0; i < 300; ++i) titles.push_back({i * 0x01000000u + i, "Title " + std::to_string(i)});
    titles.push_back({0x00008000, ""});  // an untitled topic
    hw::TreeOptions o;
    o.pageSize = 1024;
    o.leafEntries = 7;
    o.indexEntries = 5;
    BTree tree(hw::titleFile(titles, o));
    const auto read = hlp::ReadTitles(tree);
    ASSERT_EQ(read.size(), titles.size());
    std::sort(titles.begin(), titles.end());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].key, titles[i].first);
        EXPECT_EQ(read[i].title, titles[i].second);
        // The untitled topic must be found with an empty title, which is not the same as the
        // failed search for key 1 below.
        EXPECT_EQ(hlp::FindTitle(tree, titles[i].first), titles[i].second);
    }
    // Key 1 lies between the filed keys 0 and 0x100.
    EXPECT_FALSE(hlp::FindTitle(tree, 1));
}

// By strcmp "Banana" would come before "apple", so a reader or writer that sorted the list would
// fail here. "banana" has no targets and must still be listed.
TEST(Keywords, KeepTheFileOrderAndTheirRanges) {
    // Not in strcmp order: the compiler's collation is kept as it stands.
    const std::vector<std::pair<std::string, std::vector<uint32_t>>> words = {
        {"apple", {0x10, 0x8000}}, {"Banana", {0x20}}, {"banana", {}}, {"cherry pie", {0x30, 0x40, 0x50}}};
    hw::TreeOptions o;
    o.pageSize = 1024;
    // One keyword a leaf spreads the four over four leaves, so their order depends on following
    // the leaf chain.
    o.leafEntries = 1;
    const hw::KeywordFiles f = hw::keywordFiles(words, o);
    size_t dropped = 0;
    const auto read = hlp::ReadKeywords(BTree(f.tree), f.data, dropped);
    ASSERT_EQ(read.size(), words.size());
    EXPECT_EQ(dropped, 0u);
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(read[i].keyword, words[i].first);
        EXPECT_EQ(read[i].targets, words[i].second);
    }
}

TEST(Keywords, RangesPastTheDataKeepWhatLiesInside) {
    const hw::KeywordFiles f = hw::keywordFiles({{"a", {1, 2, 3}}, {"b", {4, 5}}});
    hw::Bytes data = f.data;
    // Five targets of 4 bytes take 20 bytes; 18 remain. The range of "b" starts at byte 12,
    // leaving 6 bytes: one whole target and half of another.
    data.resize(data.size() - 2);  // "b" keeps one whole target of two
    size_t dropped = 0;
    auto read = hlp::ReadKeywords(BTree(f.tree), data, dropped);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].targets, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(read[1].targets, (std::vector<uint32_t>{4}));
    // With no data at all the keywords survive and only their targets are lost.
    read = hlp::ReadKeywords(BTree(f.tree), {}, dropped);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].targets.empty());
}

TEST(Keywords, HugeCountsOverOneRangeTakeNoMoreThanTheDataHolds) {
    // 2000 keywords each claiming 65535 targets at offset 0: 131 million
    // references if believed; the data holds 16.
    hw::Buf data;
    for (uint32_t i = 0; i < 16; ++i) data.u32(i);
    std::vector<hw::TreeEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        const std::string w = "k" + std::to_string(i);
        // An entry is the keyword with its zero byte, a 16-bit target count and a 32-bit offset
        // into the data.
        entries.push_back({hw::Buf().cstr(w).b, hw::Buf().cstr(w).u16(65535).u32(0).b});
    }
    size_t dropped = 0;
    const auto read = hlp::ReadKeywords(BTree(hw::btree(entries).content), data.b, dropped);
    ASSERT_EQ(read.size(), 2000u);
    size_t total = 0;
    for (const auto& k : read) total += k.targets.size();
    // The limit holds for all keywords together: clipping each range on its own would still give
    // 2000 * 16 = 32000 references.
    EXPECT_EQ(total, 16u);
}

// Past its bounds a keyword list keeps its first keywords and references
// and counts the rest, in the file's order.
TEST(Keywords, PastTheBoundsTheRestIsDroppedAndCounted) {
    // The dropped count mixes both kinds of loss: a keyword past the limit counts once, without
    // its targets, and a reference past the limit counts once.
    struct Case {
        const char* what;
        size_t keywords, targetsEach;
        size_t kept, keptTargets, dropped;
    };
    // The first row works only if t is 2 * k. The last row then asks for about 2.5 * k references
    // and keeps 2 * k; keywords reached after that stay in the list with no targets.
    const size_t k = hlp::kMaxKeywords, t = hlp::kMaxKeywordTargets;
    const Case cases[] = {
        {"at the bounds", k, 2, k, t, 0},
        {"more keywords", k + 123, 1, k, k, 123},
        {"more references", k / 2, 5, k / 2, t, 5 * (k / 2) - t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::vector<uint32_t>>> words;
        for (size_t i = 0; i < c.keywords; ++i)
            words.push_back({"keyword " + std::to_string(100000 + i), std::vector<uint32_t>(c.targetsEach, uint32_t(i))});
        const hw::KeywordFiles f = hw::keywordFiles(words);
        size_t dropped = 0;
        const auto read = hlp::ReadKeywords(BTree(f.tree), f.data, dropped);
        ASSERT_EQ(read.size(), c.kept);
        size_t targets = 0;
        for (const auto& kw : read) targets += kw.targets.size();
        EXPECT_EQ(targets, c.keptTargets);
        EXPECT_EQ(dropped, c.dropped);
        // The last keyword kept is the one just before the cut, so the surplus came off the end of
        // the list.
        EXPECT_EQ(read.back().keyword, words[c.kept - 1].first);
    }
}

TEST(CtxoMapAndToMap, ReadTheirPairsAndPositions) {
    const std::vector<std::pair<int32_t, uint32_t>> map = {{100, 0x8000}, {-5, 0xFFFFFFFF}, {7, 12}};
    const auto read = hlp::ReadCtxoMap(hw::ctxoMapFile(map));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].MapID, -5);
    EXPECT_EQ(read[1].target, 0xFFFFFFFFu);
    // A count beyond the pairs held reads the pairs there are.
    hw::Bytes cut = hw::ctxoMapFile(map);
    // The count is the 16-bit word at offset 0, followed by pairs of 8 bytes. Three pairs make 26
    // bytes; cutting 3 leaves 21 after the count, which is two whole pairs.
    hw::put16(cut, 0, 60000);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(hlp::ReadCtxoMap(cut).size(), 2u);
    EXPECT_TRUE(hlp::ReadCtxoMap({}).empty());

    EXPECT_EQ(hlp::ReadToMap(hw::toMapFile({0, 0, 12, 300})), (std::vector<uint32_t>{0, 0, 12, 300}));
    // This map has no count: its length gives the number of positions, and the odd fifth byte is
    // ignored.
    EXPECT_EQ(hlp::ReadToMap(hw::Bytes{1, 0, 0, 0, 9}), (std::vector<uint32_t>{1}));
}

// Damage: each case must end quickly with at most the entries of the sound
// pages, never a crash.
struct Damage {
    // A sound tree with one thing changed, and the range the number of entries read must fall in;
    // equal bounds demand an exact number.
    const char* name;
    hw::TreeOptions options;
    size_t most;   // entries read at most
    size_t least;  // entries read at least
};

// Starts from a common small tree and applies f last, so a case states just its own change and may
// override the defaults too.
hw::TreeOptions With(std::function<void(hw::TreeOptions&)> f) {
    hw::TreeOptions o;
    o.pageSize = 1024;
    o.leafEntries = 10;
    o.indexEntries = 4;
    f(o);
    return o;
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// The plain TESTs further down share this suite name but not this fixture, so they have no
// parameter to read.
class DamagedTrees : public testing::TestWithParam<Damage> {};

// Enumeration and search are judged apart: the first must stay within the case's bounds, the
// second may miss a context but must never return a wrong offset.
TEST_P(DamagedTrees, CostOnlyTheirEntries) {
    const Damage d = GetParam();
    const auto contexts = ManyContexts(100);  // 10 leaves, 3 levels
    const auto start = std::chrono::steady_clock::now();
    BTree tree(hw::contextFile(contexts, d.options));
    const auto read = hlp::ReadContexts(tree);
    EXPECT_LE(read.size(), d.most);
    EXPECT_GE(read.size(), d.least);
    // Whatever is read is what was written.
    for (const auto& e : read) {
        auto it = std::find_if(contexts.begin(), contexts.end(), [&](auto& c) { return c.first == e.hash; });
        ASSERT_NE(it, contexts.end());
        EXPECT_EQ(it->second, e.offset);
    }
    for (auto [h, x] : contexts) {
        auto found = hlp::FindContext(tree, h);
        if (found) {
            EXPECT_EQ(*found, x);
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A bad next page after the last leaf costs nothing, since all 100 entries were read by then. A
// negative count empties leaf 2 alone, and the other nine leaves give 90. A huge count is limited
// by the page: 1024 bytes less an 8-byte leaf header hold 127 entries of 8 bytes, hence 100 + 127.
// Where the damage leaves it open how much can still be reached, the lower bound is 0.
INSTANTIATE_TEST_SUITE_P(
    Contexts, DamagedTrees,
    testing::Values(
        Damage{"leaf_chain_loops_back", With([](auto& o) { o.lastLeafNext = 3; }), 100, 100},
        Damage{"leaf_chain_loops_on_itself", With([](auto& o) { o.lastLeafNext = 9; }), 100, 100},
        Damage{"next_page_past_the_file", With([](auto& o) { o.lastLeafNext = 30000; }), 100, 100},
        Damage{"next_page_negative", With([](auto& o) { o.lastLeafNext = -7; }), 100, 100},
        Damage{"huge_entry_count", With([](auto& o) { o.leafNEntries[2] = 32767; }), 100 + 127, 100},
        Damage{"negative_entry_count", With([](auto& o) { o.leafNEntries[2] = -3; }), 90, 90},
        Damage{"root_past_the_file", With([](auto& o) { o.rootPage = 5000; }), 0, 0},
        Damage{"root_negative", With([](auto& o) { o.rootPage = -2; }), 0, 0},
        Damage{"levels_huge", With([](auto& o) { o.nLevels = 32767; }), 100, 0},
        Damage{"levels_zero", With([](auto& o) { o.nLevels = 0; }), 0, 0},
        Damage{"page_size_zero", With([](auto& o) { o.pageSizeField = 0; }), 0, 0},
        Damage{"page_size_tiny", With([](auto& o) { o.pageSizeField = 3; }), 0, 0},
        Damage{"page_size_wrong", With([](auto& o) { o.pageSizeField = 512; }), 100, 0},
        Damage{"last_page_cut", With([](auto& o) { o.cut = 1024 + 1024 + 1024 + 1024 - 40; }), 100, 0},
        Damage{"header_only", With([](auto& o) { o.cut = 100000; }), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedTrees, EntriesThatOverrunTheirPageAreDropped) {
    // A title without its zero byte before the page ends.
    std::vector<hw::TreeEntry> entries = {{hw::Buf().u32(1).b, hw::Buf().u32(1).cstr("one").b},
                                          {hw::Buf().u32(2).b, hw::Buf().u32(2).raw(std::string(2000, 'x')).b}};
    hw::TreeOptions o;
    // Large enough to hold both entries, about 2000 bytes, on one leaf.
    o.pageSize = 4096;
    hw::Bytes bytes = hw::btree(entries, o).content;
    // The 38-byte file header, the 8-byte leaf header and the 8 bytes of the first entry (key and
    // "one" with its zero) stay whole. The last 1000 bytes are the second key and 996 letters with
    // no zero after them.
    bytes.resize(38 + 8 + 8 + 1000);  // the file ends inside the second title
    const auto read = hlp::ReadTitles(BTree(bytes));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].title, "one");
}

TEST(DamagedTrees, LoopsOfLeavesDoNotRepeatEntries) {
    // Every leaf names the first one as its successor.
    const auto contexts = ManyContexts(40);
    // Ten entries a leaf put the 40 contexts on leaves 0 to 3, and leaf 3 points back to leaf 0.
    // Following that link again would return more than 40 entries.
    hw::TreeOptions o = With([](auto& o) { o.lastLeafNext = 0; });
    const auto read = hlp::ReadContexts(BTree(hw::contextFile(contexts, o)));
    EXPECT_EQ(read.size(), 40u);
}

}  // namespace
