// The section bytes with their padding, and the closing tables.
#include <gtest/gtest.h>

#include "worddoc_fixture.h"

using namespace worddoc_test;

namespace {

// These seven bytes follow the text, so the last character page reaches 7 past the text end: 484
// gives 491.
const Bytes kSection = {0x06, 0x8B, 0x82, 0x2E, 0x8C, 0xC6, 0x41};

// The closing tables as a reader expects them, for the given section end and
// bin tables (page offsets after the first, page numbers).
Bytes ClosingTables(int32_t txtend, const std::vector<int32_t>& chpEnds, const std::vector<int16_t>& chpPages,
                    const std::vector<int32_t>& papEnds, const std::vector<int16_t>& papPages) {
    // The tables have a fixed order, and the tests below rely on the places inside: 36 constant
    // bytes, the text positions at 36, the character bin table at 68, the paragraph bin table
    // behind it, then the font table. A bin table for n pages holds n + 1 offsets of four bytes
    // and n page numbers of two, so 10 bytes for one page and 16 for two.
    Bytes b = {0x00, 0x00, 0x03, 0x00, 0x00, 0x11, 0x00, 0x0E, 0x00, 0x00, 0x46, 0x00,
               0x03, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x0A, 0x00,
               0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xDE};
    Put32(b, 0);
    Put32(b, txtend - 384);
    Put16(b, 0x15);
    Put32(b, txtend);
    for (uint8_t c : {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x01,
                      0x00, 0x00, 0x00})
        b.push_back(c);
    Put32(b, 384);
    for (int32_t e : chpEnds) Put32(b, e);
    for (int16_t n : chpPages) Put16(b, n);
    Put32(b, 384);
    for (int32_t e : papEnds) Put32(b, e);
    for (int16_t n : papPages) Put16(b, n);
    auto name = [&](const char* s) {
        while (*s) b.push_back(uint8_t(*s++));
        b.push_back(0);
    };
    auto text = [&](uint8_t len, const char* s) {
        b.push_back(len);
        for (int i = 0; i < len; ++i) b.push_back(uint8_t(s[i]));
    };
    // The length counts its own two bytes and the four font records: 2 + 19 + 10 + 9 + 15 = 55.
    Put16(b, 55);
    for (uint8_t c : {0x12, 0x16, 0x00}) b.push_back(c);
    name("Times New Roman");
    for (uint8_t c : {0x09, 0x16, 0x02}) b.push_back(c);
    name("Symbol");
    for (uint8_t c : {0x08, 0x26, 0x00}) b.push_back(c);
    name("Arial");
    for (uint8_t c : {0x0E, 0x35, 0x00}) b.push_back(c);
    name("Courier New");
    Put16(b, 0);  // command table
    for (uint8_t c : {0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x80})
        b.push_back(c);
    b.insert(b.end(), 14, 0);
    for (uint8_t c : {0x22, 0x00, 0x02, 0x00, 0x03, 0x03, 0x8D, 0x00, 0x00, 0x00, 0xC6, 0x01, 0x00, 0x00, 0xA9, 0x01,
                      0x00, 0x00, 0x00, 0x00, 0xE2, 0xD3, 0xDC, 0x05, 0xE2, 0xD3, 0xDC, 0x05, 0x00, 0x00, 0x00, 0x00,
                      0x02, 0x00, 0x01, 0x00})
        b.push_back(c);
    b.insert(b.end(), 16, 0);
    Put16(b, 47);
    b.insert(b.end(), 6, 0);
    text(14, "Arlen Quisteck");
    text(14, "ARLEN QUISTECK");
    b.insert(b.end(), 9, 0);
    return b;
}

}  // namespace

TEST(Tail, SectionBytesAndPaddingToTheNextPage) {
    struct Case {
        int32_t textEnd;
        size_t zeros;
    };
    const Case cases[] = {
        {484, 21},        // section bytes 484..490, zeros to 511
        {505, 512},       // section bytes end exactly on the page boundary: a whole page
        {506, 511},
        {1000, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textEnd);
        DocRun r;
        InitHeader(r.w);
        r.Text(std::string(size_t(c.textEnd - 384), 'x'));
        WriteBl(r.w);
        EXPECT_EQ(r.w.txtend, c.textEnd);
        Bytes doc = r.Doc();
        ASSERT_EQ(doc.size(), size_t(c.textEnd) + 7 + c.zeros);
        EXPECT_EQ(Slice(doc, size_t(c.textEnd), 7), kSection);
        EXPECT_EQ(Slice(doc, size_t(c.textEnd) + 7, c.zeros), Bytes(c.zeros, 0));
        EXPECT_EQ(r.w.blkindex, 0);
        EXPECT_EQ(r.w.docptr, 512 * r.w.Block);
    }
}

TEST(Tail, ClosingTablesWithOnePageOfEach) {
    DocRun r;  // the document stands on page 3, behind one page of each kind
    r.w.docptr = 1536;
    r.w.Block = 3;
    r.w.blkindex = 0;
    r.w.txtend = 484;

    // Records as the formatting pages leave them.
    Bytes b;
    Put32(b, 491);
    std::fwrite(b.data(), 1, 4, r.p.Chformptr);
    b.clear();
    Put16(b, 1);
    std::fwrite(b.data(), 1, 2, r.p.Chformblk);
    b.clear();
    Put32(b, 484);
    std::fwrite(b.data(), 1, 4, r.p.Parformptr);
    b.clear();
    Put16(b, 2);
    std::fwrite(b.data(), 1, 2, r.p.Parformblk);
    WriteRem(r.w);
    Bytes tables = r.Doc();
    EXPECT_EQ(tables.size(), 274u);
    EXPECT_EQ(tables, ClosingTables(484, {491}, {1}, {484}, {2}));
    EXPECT_EQ(Slice(tables, 36, 14), (Bytes{0, 0, 0, 0, 100, 0, 0, 0, 0x15, 0, 0xE4, 0x01, 0, 0}));
    EXPECT_EQ(Slice(tables, 68, 10), (Bytes{0x80, 0x01, 0x00, 0x00, 0xEB, 0x01, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(r.w.docptr, 1536 + 274);
}

// The whole closing sequence for a 100-character text, as the passes run it.
TEST(Tail, ShortTextFromHeaderToClosingTables) {
    DocRun r;
    InitHeader(r.w);
    for (int i = 0; i < 150; ++i) r.w.fontmap[i] = uint8_t(i);
    SetCharform(r.w, 0, 0, 20);
    FormatEntry(r.w, 0);
    r.Text(std::string(48, 't'));
    newline(r.w, 0);
    r.Text(std::string(48, 'u'));
    r.w.txtsize = r.w.docptr - 384;
    newline(r.w, 0);
    WriteBl(r.w);
    WriteChform(r.w);
    WriteParform(r.w);
    const int32_t base = r.w.docptr;
    WriteRem(r.w);
    UpdateHeader(r.w);

    EXPECT_EQ(base, 1536);
    Bytes doc = r.Doc();
    ASSERT_EQ(doc.size(), 1536u + 274);
    EXPECT_EQ(Slice(doc, 1536, 274), ClosingTables(484, {491}, {1}, {484}, {2}));
    EXPECT_EQ(Get16(doc, 0x13E), 1);
    EXPECT_EQ(Get16(doc, 0x140), 2);
    EXPECT_EQ(Get32(doc, 0x20), 1536 + 274);
    EXPECT_EQ(Get32(doc, 0x58), 1536);
    EXPECT_EQ(Get32(doc, 0x34), 98);
}

// With two character pages every table behind the character bin table moves
// by 6 bytes, and the header's offsets move with it.
TEST(Tail, TwoCharacterPagesMoveTheTablesBehind) {
    DocRun r;
    InitHeader(r.w);
    for (int i = 0; i < 150; ++i) r.w.fontmap[i] = uint8_t(i);
    SetCharform(r.w, 0, 0, 20);
    SetCharform(r.w, 2, 2, 24);
    for (int i = 0; i < 120; ++i) {
        FormatEntry(r.w, uint8_t(2 * (i % 2)));
        r.Text("ab");
        if (i % 10 == 9) newline(r.w, 0);
    }
    r.w.txtsize = r.w.docptr - 384;
    newline(r.w, 0);
    WriteBl(r.w);
    WriteChform(r.w);
    ASSERT_EQ(r.w.CfcBl, 1);
    WriteParform(r.w);
    const int32_t base = r.w.docptr;
    WriteRem(r.w);
    UpdateHeader(r.w);
    Bytes doc = r.Doc();
    ASSERT_EQ(doc.size(), size_t(base) + 280);
    const int32_t txtend = r.w.txtend;
    const int32_t chpEnd0 = ParseFkp(Slice(doc, 1024, 512)).bounds.back();
    EXPECT_EQ(Slice(doc, size_t(base), 280), ClosingTables(txtend, {chpEnd0, txtend + 7}, {2, 3}, {txtend}, {4}));
    EXPECT_EQ(Get32(doc, 0xA0), base + 68);
    EXPECT_EQ(Get16(doc, 0xA4), 16);
    EXPECT_EQ(Get32(doc, 0xA6), base + 84);
    EXPECT_EQ(Get16(doc, 0xAA), 10);
    EXPECT_EQ(Get32(doc, 0xB2), base + 94);
    EXPECT_EQ(Get32(doc, 0x118), base + 233);
}

TEST(Tail, BinTableFileThatCannotBeReopened) {
    DocRun r;
    std::remove("paludra.10");  // gone from the current directory
    EXPECT_THROW(WriteRem(r.w), PaludraExit);
    EXPECT_NE(r.Out().find("\nreopen paludra.10 failed.\n"), std::string::npos);
    r.Forget();
}
