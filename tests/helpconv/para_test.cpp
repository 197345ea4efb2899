// Paragraph blocks: compact numbers, flags, tab lists, and the entry of a
// display record.
#include <gtest/gtest.h>

#include <tuple>

#include "topics_fixture.h"

using namespace topicsfx;

namespace {

// One row serves either reader: the format bytes, the expected value scaled by 5.2 and kept to 16
// bits, and formind afterwards. That last number equals the bytes read because each row gets a
// fresh TopicRun starting at zero.
struct NumberCase {
    Bytes in;
    int16_t want;
    int16_t consumed;
};

}  // namespace

TEST(ReadVal, Table) {
    // An even first byte stands alone and is offset by 0x80: 0x96 is 150 - 128 = 22, and 22 * 5.2
    // = 114.4 gives 114. An odd first byte takes the next one as its high part, and the word is
    // offset by 0x8002: 0x8101 - 0x8002 = 255, which gives 1326.
    const NumberCase cases[] = {
        {B({0x96}), 114, 1},         // v = 22
        {B({0x6C}), -104, 1},        // v = -20
        {B({0x80}), 0, 1},           // v = 0
        {B({0x00}), -665, 1},        // v = -128: -665.6 truncates toward zero
        {B({0xFE}), 655, 1},         // v = 126
        {B({0x01, 0x81}), 1326, 2},  // v = 255
        {B({0x01, 0x80}), -5, 2},    // v = -1: -5.2 truncates to -5
        {B({0xFF, 0xFF}), -26230, 2},  // v = 32765: 170378 kept to 16 bits
        {B({0x01, 0x00}), -26220, 2},  // v = -32769 wraps to 32767: 170388 kept to 16 bits
    };
    for (const auto& c : cases) {
        TopicRun r;
        EXPECT_EQ(ReadVal(r.p, c.in.data(), int32_t(c.in.size())), c.want) << int(c.in[0]);
        EXPECT_EQ(r.p.formind, c.consumed);
    }
}

TEST(ReadTab, Table) {
    // Tab positions follow the same odd-byte rule and scale but have no offset: 0x50 is 80, and 80
    // * 5.2 = 416. Two bytes form a signed word, which is why 0x01 0xFF comes out negative.
    const NumberCase cases[] = {
        {B({0x50}), 416, 1},
        {B({0xA0}), 832, 1},
        {B({0x00}), 0, 1},
        {B({0x01, 0x02}), 2667, 2},  // v = 513
        {B({0xFF, 0x7F}), -26220, 2},  // v = 32767: 170388 kept to 16 bits
        {B({0x01, 0xFF}), -1326, 2},   // v = 65281, taken as -255
    };
    for (const auto& c : cases) {
        TopicRun r;
        EXPECT_EQ(ReadTab(r.p, c.in.data(), int32_t(c.in.size())), c.want) << int(c.in[0]);
        EXPECT_EQ(r.p.formind, c.consumed);
    }
}

// A number missing at the end of the format part reads as 0; one whose
// second byte is missing is taken without a high part. formind stays at
// the end.
TEST(ReadVal, CutByTheFormatEnd) {
    TopicRun r;
    const Bytes f = B({0x01});
    // Without the high byte the 0x8000 part of the offset is not applied either: 1 - 2 = -1, where
    // a high byte of zero would give -32769.
    EXPECT_EQ(ReadVal(r.p, f.data(), 1), -5);  // v = -1
    EXPECT_EQ(r.p.formind, 1);
    EXPECT_EQ(ReadVal(r.p, f.data(), 1), 0);
    EXPECT_EQ(r.p.formind, 1);
    // Rewound so that ReadTab meets the same lone byte; with no offset it stays 1, and 5.2
    // truncates to 5.
    r.p.formind = 0;
    EXPECT_EQ(ReadTab(r.p, f.data(), 1), 5);  // v = 1
    EXPECT_EQ(r.p.formind, 1);
    EXPECT_EQ(ReadTab(r.p, f.data(), 1), 0);
    EXPECT_EQ(r.p.formind, 1);
}

namespace {

// Props and the expected rows fill these fields by position, so a field added or moved here must
// change there too, and must be added to the tie in operator== to be compared.
struct ParaResult {
    int16_t bspace, aspace, space, indent, rindent, findent;
    uint8_t centered, border, tabs;
};

ParaResult Props(const WordDoc& w) {
    return {w.bspace, w.aspace, w.space, w.indent, w.rindent, w.findent, w.centered, w.border, w.tabs};
}

// Field by field: the struct's padding byte holds whatever the stack held.
bool operator==(const ParaResult& a, const ParaResult& b) {
    // The tuple holds references into its argument, which is taken by reference so that they still
    // point into a and b when the tuples are compared.
    auto fields = [](const ParaResult& r) {
        return std::tie(r.bspace, r.aspace, r.space, r.indent, r.rindent, r.findent, r.centered, r.border, r.tabs);
    };
    return fields(a) == fields(b);
}

}  // namespace

// The paragraph block from its two uninterpreted bytes, then a format code.
TEST(ProcessPara, FlagsAndValues) {
    // Bytes 2 and 3 are flags. In byte 2 the bits 0x02 to 0x40 each announce one number, read in
    // the order bspace, aspace, space, indent, rindent, findent. In byte 3, 0x08 centres and reads
    // nothing, while 0x01 announces a border byte followed by two bytes that are skipped. With
    // 0x12, the bytes 0x96 0x6C therefore become bspace 114 and indent -104.
    struct Case {
        const char* name;
        Bytes block;
        // The row with all six values shows that rindent is not converted like indent: the same
        // byte 0x96 gives 114 for indent and 104 for rindent.
        ParaResult want;
        // The search passes over bytes below 0x80 and stops on the code without consuming it.
        int16_t end;  // formind after the block: the first format code
    } cases[] = {
        {"no flags", B({0, 0, 0x00, 0x00, 0x82}), {0, 0, 0, 0, 0, 0, 0, 0, 3}, 4},
        {"space before", B({0, 0, 0x02, 0x00, 0x96, 0x82}), {114, 0, 0, 0, 0, 0, 0, 0, 3}, 5},
        {"space before and indent", B({0, 0, 0x12, 0x00, 0x96, 0x6C, 0x82}), {114, 0, 0, -104, 0, 0, 0, 0, 3}, 6},
        {"all spacings and indents", B({0, 0, 0x7E, 0x00, 0x82, 0x84, 0x01, 0x81, 0x96, 0x96, 0x6C, 0xFF}),
         {10, 20, 1326, 114, 104, -104, 0, 0, 3}, 11},
        {"ignored flag bits read nothing", B({0, 0, 0x81, 0xF4, 0x82}), {0, 0, 0, 0, 0, 0, 0, 0, 3}, 4},
        {"centred", B({0, 0, 0x00, 0x08, 0x82}), {0, 0, 0, 0, 0, 0, 1, 0, 3}, 4},
        {"border", B({0, 0, 0x00, 0x01, 0x0F, 0x55, 0x66, 0x82}), {0, 0, 0, 0, 0, 0, 0, 0x0F, 3}, 7},
        {"border and centred", B({0, 0, 0x00, 0x09, 0x61, 0x00, 0x00, 0x89}), {0, 0, 0, 0, 0, 0, 1, 0x61, 3}, 7},
        {"bytes before the first code are passed over", B({0, 0, 0x00, 0x00, 0x11, 0x22, 0x00, 0x80}),
         {0, 0, 0, 0, 0, 0, 0, 0, 3}, 7},
        {"no code after the block: formind at the end", B({0, 0, 0x02, 0x00, 0x96, 0x11}),
         {114, 0, 0, 0, 0, 0, 0, 0, 3}, 6},
        {"flag bytes cut off", B({0, 0, 0x02}), {0, 0, 0, 0, 0, 0, 0, 0, 3}, 3},
    };
    for (const Case& c : cases) {
        TopicRun r;
        // Leftovers of an earlier block that each block resets.
        r.w.bspace = r.w.aspace = r.w.space = r.w.indent = r.w.rindent = r.w.findent = 99;
        r.w.centered = 1;
        r.w.border = 0x10;
        // Unlike the fields above, the tab count survives a block without the tab flag, 0x02 in
        // byte 3. No row sets that flag, so each expects this 3 back.
        r.w.tabs = 3;
        ProcessPara(r.p, c.block.data(), int32_t(c.block.size()));
        EXPECT_TRUE(Props(r.w) == c.want) << c.name;
        EXPECT_EQ(r.p.formind, c.end) << c.name;
    }
}

TEST(ProcessPara, TabLists) {
    // The count byte is 0x80 plus twice the number of stops, so 0x86 announces three. Each stop is
    // a ReadTab value plus 128: 0x50 gives 416 + 128 = 544. No more than six are kept, but a
    // longer list is read to its end so that formind lands on the next code.
    struct Case {
        const char* name;
        Bytes block;
        uint8_t tabs;
        // Slots behind the list keep the 7 set before the call. In the cut list the two missing
        // numbers read as 0 and are stored as 128.
        std::vector<int16_t> tab;  // tab[0..5] afterwards
        int16_t end;
    } cases[] = {
        {"three stops", B({0, 0, 0x00, 0x02, 0x86, 0x50, 0xA0, 0x01, 0x02, 0x82}), 3,
         {544, 960, 2795, 7, 7, 7}, 9},
        {"eight stops: six kept, all read",
         B({0, 0, 0x00, 0x02, 0x90, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x10, 0x82}), 6,
         {138, 148, 159, 169, 180, 190}, 13},
        {"count below 0x80 is not consumed", B({0, 0, 0x00, 0x02, 0x7E, 0x82}), 2, {7, 7, 7, 7, 7, 7}, 5},
        {"count 0x80: no stops", B({0, 0, 0x00, 0x02, 0x80, 0x82}), 0, {7, 7, 7, 7, 7, 7}, 5},
        {"after a border", B({0, 0, 0x00, 0x03, 0x02, 0, 0, 0x82, 0x50, 0x82}), 1, {544, 7, 7, 7, 7, 7}, 9},
        {"list cut by the format end", B({0, 0, 0x00, 0x02, 0x86, 0x50}), 3, {544, 128, 128, 7, 7, 7}, 6},
    };
    for (const Case& c : cases) {
        TopicRun r;
        // This 2 comes back when the count byte is below 0x80: the list is given up, tabs is left
        // alone, and the byte is passed over in the search for a code.
        r.w.tabs = 2;
        for (auto& t : r.w.tab) t = 7;
        ProcessPara(r.p, c.block.data(), int32_t(c.block.size()));
        EXPECT_EQ(r.w.tabs, c.tabs) << c.name;
        EXPECT_EQ(std::vector<int16_t>(r.w.tab, r.w.tab + 6), c.tab) << c.name;
        EXPECT_EQ(r.p.formind, c.end) << c.name;
    }
}

TEST(ProcessPara, DebugTrace) {
    TopicRun r;
    r.p.Debug = 1;
    // 0x0B sets tabs, centring and border together. The six numbers come first, then the border
    // byte with its two skipped bytes, then the tab count and stops. 0x86 is 6 * 5.2 = 31.2,
    // traced as sl=31. The four low bits of 0x0F show as four border words; centring leaves no
    // trace.
    const Bytes block = B({0, 0, 0x7E, 0x0B, 0x82, 0x84, 0x86, 0x96, 0x96, 0x6C, 0x0F, 0, 0, 0x84, 0x50, 0xA0, 0x82});
    ProcessPara(r.p, block.data(), int32_t(block.size()));
    EXPECT_EQ(r.Out(), "sb=10  sa=20  sl=31  li=114  ri=104  fi=-104  \nbox  brdrt  brdrl  brdrb  2 Tabs:   544 960\n");
    TopicRun t;
    t.p.Debug = 1;
    // The count 0x10 is below 0x80, so the trace has a question in place of the list.
    const Bytes bad = B({0, 0, 0, 0x02, 0x10, 0x82});
    ProcessPara(t.p, bad.data(), int32_t(bad.size()));
    EXPECT_EQ(t.Out(), "\nTabs?\n");
}

// A display record: the head bytes, the search for 0x80, the paragraph
// block, then the text with its codes.
TEST(TopicStringPrint, FindsTheParagraphBlock) {
    // Two rows put 0x80 ahead of the start index as well, to show that a match there is ignored.
    // Behind the right 0x80 come two uninterpreted bytes, the flags 0x02 0x00 and the number 0x96,
    // so bspace 114 proves that the block was taken from the correct place.
    struct Case {
        const char* name;
        int16_t v15;
        Bytes format;
        int16_t bspace;
        int16_t end;
    } cases[] = {
        {"3.1: search from index 3", 0, B({0x80, 0x80, 0x80, 0x80, 0, 0, 0x02, 0, 0x96, 0xFF}), 114, 10},
        {"3.1: head bytes passed over", 0, B({0, 0, 0, 0x11, 0x80, 0, 0, 0x02, 0, 0x96, 0xFF}), 114, 11},
        {"3.0: search from index 2", 1, B({0x80, 0x80, 0x80, 0, 0, 0x02, 0, 0x96, 0xFF}), 114, 9},
        {"no 0x80 at all", 0, B({0, 0, 0, 0x11, 0x22}), 0, 5},
        {"empty format part", 0, Bytes{}, 0, 0},
    };
    for (const Case& c : cases) {
        TopicRun r;
        r.p.V15 = c.v15;
        // This must be gone in each row: bspace is reset to 0 even when no paragraph block is
        // found or the format part is empty.
        r.w.bspace = 77;
        const Bytes text = B({'a', 0, 'b'});  // the zero consumes the 0xFF
        TopicStringPrint(r.p, text.data(), 3, c.format.data(), int32_t(c.format.size()), 0);
        EXPECT_EQ(r.w.bspace, c.bspace) << c.name;
        EXPECT_EQ(r.p.formind, c.end) << c.name;
    }
}

TEST(TopicStringPrint, DebugMarksAndLinkCount) {
    TopicRun r;
    r.p.Debug = 1;
    r.p.Link = 7;
    // The trace is printed once the three characters of the mark $07 are in the document, so it
    // shows 0x1234 + 3 = 0x1237. The mark carries the Link value from before it is counted up to
    // 8.
    r.w.docptr = 0x1234;
    r.w.parind = 3;
    r.w.cfcind = 2;
    const Bytes format = hw::plainParaFormat(B({0, 0}), B({0xFF}));
    const Bytes text = hw::bytesOf("Hi");
    TopicStringPrint(r.p, text.data(), 2, format.data(), int32_t(format.size()), 0);
    EXPECT_EQ(r.p.Link, 8);
    EXPECT_EQ(r.Doc().substr(0, 4), "$07H");
    // Searching backwards from position 0 matches a prefix alone, so whatever is traced later does
    // not matter here.
    EXPECT_EQ(r.Out().rfind("\n7. Link  docptr = x1237, parind = x3  cfcind = x2 \n", 0), 0u) << r.Out();
}
