// The document header: the placeholder and the final file information block.
#include <gtest/gtest.h>

#include "worddoc_fixture.h"

using namespace worddoc_test;

TEST(Header, PlaceholderAndStartValues) {
    DocRun r;
    r.w.cfcind = 99;
    InitHeader(r.w);
    EXPECT_EQ(r.Doc(), Bytes(384, 0));
    EXPECT_EQ(r.w.docptr, 384);
    EXPECT_EQ(r.w.blkindex, 384);
    EXPECT_EQ(r.w.Block, 0);
    EXPECT_EQ(r.w.cfcind, 1);
    EXPECT_EQ(r.File("paludra.3"), (Bytes{0x80, 0x01, 0x00, 0x00}));
}

namespace {

struct HeaderCase {
    const char* name;
    int16_t pnChpFirst, pnPapFirst, CfcBl, ParBl;
    int32_t txtend, txtsize;
};

// Offset of each table from the start of the closing tables with one page of
// each kind, its length, and how further pages move it: 0 not, 1 by the
// extra character pages, 2 by the extra pages of both kinds.
struct TableEntry {
    int32_t offset;
    int16_t length;
    int moves;
};
const TableEntry kTables[38] = {
    {0, 36, 0},   {0, 36, 0},   {36, 0, 0},   {36, 0, 0},   {36, 0, 0},   {36, 0, 0},
    {36, 14, 0},  {50, 18, 0},  {68, 0, 0},   {68, 0, 0},   {68, 0, 0},   {68, 0, 0},
    {68, 10, 0},  {78, 10, 1},  {68, 0, 0},   {88, 55, 2},  {143, 0, 2},  {143, 0, 2},
    {143, 0, 2},  {143, 0, 2},  {143, 0, 2},  {143, 0, 2},  {143, 0, 2},  {143, 0, 2},
    {143, 2, 2},  {145, 0, 2},  {145, 0, 2},  {145, 0, 2},  {145, 0, 2},  {145, 0, 2},
    {145, 30, 2}, {175, 52, 2}, {227, 47, 2}, {175, 0, 2},  {36, 0, 0},   {0, 0, 0},
    {175, 0, 2},  {175, 0, 2}};

void Set32(Bytes& h, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) h[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}
void Set16(Bytes& h, size_t at, int16_t v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(uint16_t(v) >> 8);
}

}  // namespace

TEST(Header, FinalHeaderIsExact) {
    const HeaderCase cases[] = {
        {"one page of text and of each format", 1, 2, 0, 0, 900, 514},
        {"many formatting pages", 200, 500, 299, 2, 100000, 99614},
        {"short text", 1, 2, 1, 0, 484, 98},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocRun r;
        InitHeader(r.w);
        const int32_t base = 512 * (c.pnChpFirst + c.CfcBl + 1 + c.ParBl + 1);
        const int32_t length = base + 274 + 6 * (c.CfcBl + c.ParBl);
        r.Text("body");
        // What the passes before leave: the two first page numbers in the
        // header image, the page counts, the text's end and the document's.
        int2char(c.pnChpFirst, r.w.header + 0x13E);
        int2char(c.pnPapFirst, r.w.header + 0x140);
        r.w.CfcBl = c.CfcBl;
        r.w.ParBl = c.ParBl;
        r.w.txtend = c.txtend;
        r.w.txtsize = c.txtsize;
        r.w.docptr = length;
        UpdateHeader(r.w);

        Bytes want(384, 0);
        const Bytes first = {0xDB, 0xA5, 0x2D, 0x00, 0x31, 0x40, 0x07, 0x04, 0x00, 0x00, 0x00, 0x00, 0x2D};
        std::copy(first.begin(), first.end(), want.begin());
        Set32(want, 0x18, 384);
        Set32(want, 0x1C, c.txtend);
        Set32(want, 0x20, length);
        Set32(want, 0x34, c.txtsize);
        for (int i = 0; i < 38; ++i) {
            const TableEntry& t = kTables[i];
            int32_t moved = t.moves == 0 ? 0 : t.moves == 1 ? 6 * c.CfcBl : 6 * (c.CfcBl + c.ParBl);
            int16_t len = t.length;
            if (i == 12) len = int16_t(6 * (c.CfcBl + 1) + 4);
            if (i == 13) len = int16_t(6 * (c.ParBl + 1) + 4);
            Set32(want, size_t(0x58 + 6 * i), base + t.offset + moved);
            Set16(want, size_t(0x5C + 6 * i), len);
        }
        Set16(want, 0x12A, 0);
        Set16(want, 0x13E, c.pnChpFirst);
        Set16(want, 0x140, c.pnPapFirst);
        Set16(want, 0x142, int16_t(c.CfcBl + 1));
        Set16(want, 0x144, int16_t(c.ParBl + 1));

        Bytes doc = r.Doc();
        ASSERT_EQ(doc.size(), 388u);  // written over the placeholder, nothing appended
        EXPECT_EQ(Slice(doc, 0, 384), want);
        EXPECT_EQ(Slice(doc, 384, 4), (Bytes{'b', 'o', 'd', 'y'}));
        EXPECT_EQ(r.w.docptr, length);
    }
}

TEST(Header, SpotValuesOfTheFinalHeader) {
    DocRun r;
    InitHeader(r.w);
    int2char(1, r.w.header + 0x13E);
    r.w.CfcBl = 299;
    r.w.ParBl = 0;
    r.w.txtend = 900;
    r.w.txtsize = 514;
    UpdateHeader(r.w);
    Bytes h = Slice(r.Doc(), 0, 384);
    const int32_t base = 512 * (1 + 300 + 1);  // 154624 = 0x25C00
    EXPECT_EQ(Slice(h, 0x142, 2), (Bytes{0x2C, 0x01}));
    EXPECT_EQ(Get32(h, 0x58), base);  // style sheet at the start of the closing tables
    EXPECT_EQ(Get32(h, 0x64), base + 36);  // an empty table still points somewhere
    EXPECT_EQ(Get16(h, 0x68), 0);
    EXPECT_EQ(Get32(h, 0xA6), base + 72 + 6 * 300);  // paragraph bin table behind 300 pages
    EXPECT_EQ(Get32(h, 0x12A), base & ~0xFFFF);  // entry 35 with its low half cleared
    EXPECT_EQ(Get32(h, 0x1C) - Get32(h, 0x18), Get32(h, 0x34) + 2);
}
