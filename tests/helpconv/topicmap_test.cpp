// TOPICOFFSET bookkeeping fed link records as a walk reads them, the
// starts a(i), b(i), c(i) of topics, the resolution of offsets to topics,
// records and characters, the flavour votes, the version 3.0 positions, and
// the block size of TOPICPOS arithmetic in uncompressed files.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "container/topicmap.h"
#include "fixture_common.h"
#include "helpwriter.h"

namespace {

using hlp::TopicMap;
using Place = TopicMap::Place;

// LinkData1 of a display record whose TopicLength is n (compressed TopicSize
// first, as compilers write them).
hw::Bytes Prefix(unsigned n) {
    hw::Bytes b = hw::compULong(1000);
    for (uint8_t x : hw::compUShort(n)) b.push_back(x);
    b.push_back(0);
    b.push_back(0x80);
    return b;
}

// One link: TOPICPOS (block k, offset o within the block's data), type, TopicLength.
struct L {
    int32_t pos;
    uint8_t type;
    unsigned length = 0;
    int32_t next = 1;  // anything but -1 unless the sentinel
};
constexpr int32_t P(int block, int offset, int32_t size = 0x4000) { return block * size + 12 + offset; }

TopicMap Feed(const std::vector<L>& links, std::vector<uint32_t>* offsets = nullptr, int32_t size = 0x4000) {
    TopicMap m(size);
    for (const L& l : links) {
        const hw::Bytes ld1 = l.type == 2 ? hw::Bytes(28, 0) : Prefix(l.length);
        const uint32_t off = m.Link(l.pos, l.next, l.type, ld1);
        if (offsets) offsets->push_back(off);
    }
    return m;
}

TEST(TopicLength, ReadsBothFormsOfItsNumbers) {
    struct Case {
        hw::Bytes ld1;
        int32_t length;
    };
    const std::vector<Case> cases = {
        {Prefix(5), 5},
        {Prefix(127), 127},
        {Prefix(128), 128},    // two-byte form
        {Prefix(30000), 30000},
        {{0x03, 0, 0, 0, 0x0B, 0x01}, 0x85},  // four-byte TopicSize
        {{0x02, 0}, -1},                      // no TopicLength
        {{0x02, 0, 0x03}, -1},                // TopicLength cut short
        {{0x03, 0, 0}, -1},
        {{}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(hlp::TopicLength(c.ld1), c.length) << testing::PrintToString(c.ld1);
}

TEST(TopicMap, CountsCharactersAndResetsAtEachBlock) {
    std::vector<uint32_t> off;
    const TopicMap m = Feed(
        {
            {P(0, 0), 2},          // topic 0
            {P(0, 40), 0x20, 100},
            {P(0, 200), 0x23, 50},
            {P(0, 300), 0x20, 7},
            {P(1, 10), 2},         // topic 1 opens block 1: a = 0x8000, b = 157
            {P(1, 40), 0x20, 20},
            {P(1, 90), 2},         // topic 2, its text in block 2: c = 0x10000
            {P(2, 0), 0x20, 30},
            {P(2, 90), 0x01, 0},   // another type counts nothing
            {P(2, 99), 0x20, 5},
            {P(2, 200), 2, 0, -1},  // sentinel
        },
        &off);
    EXPECT_EQ(off, (std::vector<uint32_t>{0, 0, 100, 150, 0x8000, 0x8000, 0x8014, 0x10000, 0x1001E, 0x1001E,
                                           0x10023}));
    ASSERT_EQ(m.topics().size(), 4u);
    struct Starts {
        uint32_t a, b, c;
    };
    const std::vector<Starts> expected = {{0, 0, 0}, {0x8000, 157, 0x8000}, {0x8014, 0x8014, 0x10000},
                                          {0x10023, 0x10023, TopicMap::kNone}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.topics()[i].a, expected[i].a) << i;
        EXPECT_EQ(m.topics()[i].b, expected[i].b) << i;
        EXPECT_EQ(m.topics()[i].c, expected[i].c) << i;
    }
    EXPECT_TRUE(m.topics()[3].sentinel);
    EXPECT_EQ(m.records().size(), 6u);
    EXPECT_EQ(m.topics()[0].records, 3);
}

TEST(TopicMap, ResolvesStartsMidRecordPositionsAndNothing) {
    const TopicMap m = Feed({
        {P(0, 0), 2},
        {P(0, 40), 0x20, 100},
        {P(0, 200), 0x20, 50},
        {P(1, 10), 2},
        {P(1, 40), 0x20, 20},
        {P(1, 90), 2},
        {P(2, 0), 0x20, 30},
        {P(2, 200), 2, 0, -1},
    });
    struct Case {
        uint32_t x;
        Place want;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0}},
        {99, {0, 0, 99}},
        {100, {0, 1, 0}},       // the second record's first character
        {149, {0, 1, 49}},
        {150, {1, -1, 0}},      // b(1): the count before the reset names topic 1
        {0x4000, {1, -1, 0}},   // between b(1) and a(1)
        {0x8000, {1, 2, 0}},    // a(1)
        {0x8013, {1, 2, 19}},
        {0x8014, {2, -1, 0}},   // a(2), whose text starts in block 2 (c(2))
        {0x10000, {2, 3, 0}},
        {0x1001D, {2, 3, 29}},
        {0x1001E, {-1, -1, 0}}, // the sentinel is no topic
        {0x7FFFFFFF, {-1, -1, 0}},
        {0xFFFFFFFF, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        const Place got = m.Resolve(c.x);
        EXPECT_EQ(got.topic, c.want.topic) << std::hex << c.x;
        EXPECT_EQ(got.record, c.want.record) << std::hex << c.x;
        EXPECT_EQ(got.chars, c.want.chars) << std::hex << c.x;
    }
}

TEST(TopicMap, NothingBeforeTheFirstTopic) {
    const TopicMap m = Feed({{P(0, 0), 0x20, 10}, {P(0, 30), 2}, {P(0, 60), 0x20, 5}});
    EXPECT_FALSE(m.Resolve(0).found());
    EXPECT_FALSE(m.Resolve(9).found());
    EXPECT_EQ(m.Resolve(10).topic, 0);
    EXPECT_EQ(m.Resolve(12).chars, 2u);
    EXPECT_FALSE(TopicMap().Resolve(0).found());
}

TEST(TopicMap, BlocksOf4084BytesInUncompressedFiles) {
    std::vector<uint32_t> off;
    Feed({{P(0, 0, 4084), 2}, {P(0, 30, 4084), 0x20, 10}, {P(1, 5, 4084), 0x20, 3}, {P(3, 0, 4084), 2}}, &off, 4084);
    EXPECT_EQ(off, (std::vector<uint32_t>{0, 0, 0x8000, 0x18000}));
}

TEST(TopicMap, ARecordFedAfterDamageJumpsToItsBlock) {
    // The walk searched past damage and went on two blocks later.
    std::vector<uint32_t> off;
    Feed({{P(0, 0), 2}, {P(0, 30), 0x20, 10}, {P(2, 100), 0x20, 4}, {P(2, 200), 0x20, 1}}, &off);
    EXPECT_EQ(off, (std::vector<uint32_t>{0, 0, 0x10000, 0x10004}));
}

TEST(TopicMap, FlavourFollowsTheMajorityOfInformativeRecords) {
    TopicMap m;
    EXPECT_EQ(m.flavour(), hlp::Flavour::A);
    m.Sample(10, 10, 10);  // says nothing
    m.Sample(8, 12, 8);    // B
    EXPECT_EQ(m.flavour(), hlp::Flavour::B);
    m.Sample(12, 12, 8);   // A
    EXPECT_EQ(m.flavour(), hlp::Flavour::A);  // a tie stays A
    m.Sample(5, 7, 5);
    EXPECT_EQ(m.flavour(), hlp::Flavour::B);
    m.Sample(20, 20, 9);
    m.Sample(21, 21, 9);
    m.Sample(3, 1, 2);     // neither
    EXPECT_EQ(m.flavour(), hlp::Flavour::A);
}

TEST(TopicMap, Version30TopicsStartAtTheirHeaderPositions) {
    TopicMap m(2048);
    // Headers at 12, 300 and 2100; the last one's NextBlock reaches the end.
    m.Link30(12, 100, 2, 4000);
    m.Link30(112, 188, 1, 4000);
    m.Link30(300, 1800, 2, 4000);
    m.Link30(2100, 1900, 2, 4000);
    ASSERT_EQ(m.topics().size(), 3u);
    EXPECT_TRUE(m.topics()[2].sentinel);
    EXPECT_EQ(m.Resolve(12).topic, 0);
    EXPECT_EQ(m.Resolve(299).topic, 0);
    EXPECT_EQ(m.Resolve(300).topic, 1);
    EXPECT_EQ(m.Resolve(300).record, -1);
    EXPECT_FALSE(m.Resolve(2100).found());
    EXPECT_FALSE(m.Resolve(11).found());
}

// |TOPIC of an uncompressed 3.1 file whose block 1 names its first link at
// topicData; two blocks.
FILE* TopicWithFirstLink(uint32_t topicData, int32_t blocks = 2) {
    hw::Buf content;
    for (int k = 0; k < blocks; ++k) {
        content.i32(-1).u32(k == 0 ? 12 : topicData).i32(-1);
        content.zeros(4096 - 12);
    }
    hw::Buf file;
    file.i32(int32_t(content.size() + 9)).i32(int32_t(content.size())).u8(0).raw(content.b);
    return fixture::TempWith(file.b);
}

TEST(TopicPosBlockSize, DecidedByTheFirstLinkOfTheSecondBlock) {
    struct Case {
        uint32_t topicData;
        bool v30, compressed;
        int32_t size;
    };
    const std::vector<Case> cases = {
        {12 + 4084 + 30, false, false, 4084},
        {12 + 4084, false, false, 4084},
        {0x4000 + 12 + 30, false, false, 0x4000},
        {0x4000 + 12 + 4083, false, false, 0x4000},
        {0xFFFFFFFF, false, false, 0x4000},  // no link starts there: the default
        {12 + 4084 + 30, false, true, 0x4000},
        {12 + 4084 + 30, true, false, 2048},
    };
    for (const Case& c : cases) {
        FILE* f = TopicWithFirstLink(c.topicData);
        EXPECT_EQ(hlp::TopicPosBlockSize(f, 0, c.v30, c.compressed), c.size) << c.topicData;
        std::fclose(f);
    }
    FILE* one = TopicWithFirstLink(12 + 4084 + 30, 1);
    EXPECT_EQ(hlp::TopicPosBlockSize(one, 0, false, false), 0x4000);
    std::fclose(one);
}

}  // namespace
