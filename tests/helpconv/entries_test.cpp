// Paragraph ends and character format changes: marks, entries and records.
#include <gtest/gtest.h>

#include <functional>

#include "worddoc_fixture.h"

using namespace worddoc_test;

namespace {

// One row: set changes a WordDoc that InitHeader has just prepared, table is the cell number
// handed to newline, mark is what must follow the text in the document, and entry is the whole of
// paludra.6 afterwards.
struct EntryCase {
    const char* name;
    std::function<void(WordDoc&)> set;
    int16_t table;
    Bytes mark;
    Bytes entry;
};

// The first byte counts 16-bit words after itself: 4 here, so 9 bytes in all. Properties are
// appended after the first eight bytes, and one zero is added when the sum is even: a lone indent
// gives 8 + 3 = 11 bytes and count 5, while centring gives 8 + 2 + 1, again 11.
const Bytes kPlain = {0x04, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(Entries, ParagraphEntriesForEachProperty) {
    // Border bits, as the rows show them: 0x01 is the box (codes 0x26 to 0x29), 0x02 the top,
    // 0x04, 0x08 and 0x10 the single sides 0x27 to 0x29. 0x20 adds 0x02 to the line byte 0x09 and
    // 0x40 adds 0x10, so 0x65 draws with 0x1B; exactly 0x61 gives 0x2B instead. Single sides come
    // before the box, so a side may appear twice.
    const std::vector<EntryCase> cases = {
        {"plain", [](WordDoc&) {}, 0, {0x0D, 0x0A}, kPlain},
        {"centred", [](WordDoc& w) { w.centered = 1; }, 0, {0x0D, 0x0A},
         {0x05, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x01, 0x00}},
        {"right indent", [](WordDoc& w) { w.rindent = 720; }, 0, {0x0D, 0x0A},
         {0x05, 0, 0, 0, 0, 0, 0, 0, 0x10, 0xD0, 0x02}},
        {"negative first indent", [](WordDoc& w) { w.findent = -720; }, 0, {0x0D, 0x0A},
         {0x05, 0, 0, 0, 0, 0, 0, 0, 0x13, 0x30, 0xFD}},
        {"all spacings and indents in order",
         [](WordDoc& w) {
             // Six different values prove the order: codes ascend from 0x10 to 0x16 and give 6, 4,
             // 5, 3, 1, 2, whatever the order of assignment. The 26 bytes then need the closing
             // zero.
             w.bspace = 1; w.aspace = 2; w.space = 3; w.indent = 4; w.findent = 5; w.rindent = 6;
         },
         0, {0x0D, 0x0A},
         {0x0D, 0, 0, 0, 0, 0, 0, 0, 0x10, 6, 0, 0x11, 4, 0, 0x13, 5, 0, 0x14, 3, 0, 0x15, 1, 0,
          0x16, 2, 0, 0x00}},
        {"cell of column 1 with width", [](WordDoc& w) { w.nrows = 2; w.RowWidth[1] = 2880; }, 2,
         {0x0D, 0x07}, {0x05, 0, 0, 0, 0x40, 0x0B, 0xFE, 0, 0x18, 0x01, 0x00}},
        {"paragraph end inside a table", [](WordDoc& w) { w.nrows = 2; w.RowWidth[0] = 99; }, 0,
         {0x0D, 0x0A}, {0x05, 0, 0, 0, 0, 0, 0xFE, 0, 0x18, 0x01, 0x00}},
        {"cell number beyond the width table", [](WordDoc& w) { w.nrows = 20; w.RowWidth[19] = 5; }, 25,
         {0x0D, 0x07}, {0x05, 0, 0, 0, 0, 0, 0xFE, 0, 0x18, 0x01, 0x00}},
        {"negative cell number", [](WordDoc& w) { w.nrows = 1; }, -1,
         {0x0D, 0x07}, {0x05, 0, 0, 0, 0, 0, 0xFE, 0, 0x18, 0x01, 0x00}},
        {"thick double box", [](WordDoc& w) { w.border = 0x61; }, 0, {0x0D, 0x0A},
         {0x0A, 0, 0, 0, 0, 0, 0, 0, 0x26, 0x2B, 0x08, 0x27, 0x2B, 0x08, 0x28, 0x2B, 0x08, 0x29,
          0x2B, 0x08, 0x00}},
        {"box and top", [](WordDoc& w) { w.border = 0x03; }, 0, {0x0D, 0x0A},
         {0x0B, 0, 0, 0, 0, 0, 0, 0, 0x26, 0x09, 0x08, 0x26, 0x09, 0x08, 0x27, 0x09, 0x08, 0x28,
          0x09, 0x08, 0x29, 0x09, 0x08}},
        {"double sides, box not thick", [](WordDoc& w) { w.border = 0x5C; }, 0, {0x0D, 0x0A},
         {0x08, 0, 0, 0, 0, 0, 0, 0, 0x27, 0x19, 0x08, 0x28, 0x19, 0x08, 0x29, 0x19, 0x08}},
        {"thick left, thick double box other than 0x61", [](WordDoc& w) { w.border = 0x65; }, 0,
         {0x0D, 0x0A},
         {0x0B, 0, 0, 0, 0, 0, 0, 0, 0x27, 0x1B, 0x08, 0x26, 0x1B, 0x08, 0x27, 0x1B, 0x08, 0x28,
          0x1B, 0x08, 0x29, 0x1B, 0x08}},
        {"three tabs",
         [](WordDoc& w) { w.tabs = 3; w.tab[0] = 720; w.tab[1] = 1440; w.tab[2] = 2160; w.tab[3] = 9; },
         0, {0x0D, 0x0A},
         {0x0A, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0x0B, 0x00, 0x03, 0xD0, 0x02, 0xA0, 0x05, 0x70, 0x08,
          0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocRun r;
        InitHeader(r.w);
        c.set(r.w);
        r.Text("ab");
        newline(r.w, c.table);
        Bytes doc = r.Doc();
        EXPECT_EQ(Slice(doc, 386, doc.size() - 386), c.mark);
        EXPECT_EQ(r.File("paludra.6"), c.entry);
        // The text starts at 384, so "ab" fills 384 and 385, the two-byte mark 386 and 387, and
        // the next paragraph begins at 388.
        EXPECT_EQ(Offsets(r.File("paludra.3")), (std::vector<int32_t>{384, 388}));
        EXPECT_EQ(r.w.parind, 1);
        EXPECT_EQ(r.w.pflen, int16_t(c.entry.size()));
    }
}

TEST(Entries, PropertiesStayInForceAcrossParagraphs) {
    DocRun r;
    InitHeader(r.w);
    r.w.indent = 360;
    newline(r.w, 0);
    r.Text("text");
    newline(r.w, 0);
    // newline takes the properties as they stand at the paragraph's end, so this reset reaches
    // only the third paragraph. The second repeats the first one's entry in full; equal neighbours
    // are not merged.
    r.w.indent = 0;
    newline(r.w, 0);
    const Bytes indented = {0x05, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x68, 0x01};
    Bytes want = indented;
    want.insert(want.end(), indented.begin(), indented.end());
    want.insert(want.end(), kPlain.begin(), kPlain.end());
    EXPECT_EQ(r.File("paludra.6"), want);
    // One offset more than there are entries, the last being the end of the text: 384 + 2, then 4
    // letters and a mark to 392, then a mark to 394.
    EXPECT_EQ(Offsets(r.File("paludra.3")), (std::vector<int32_t>{384, 386, 392, 394}));
    EXPECT_EQ(r.w.parind, 3);
}

// Every property at once: 64 bytes before the final byte are accepted, 65 end the run.
TEST(Entries, LongestEntryAcceptedOneMoreEndsTheRun) {
    // All six lengths are non-zero, so they take 6 x 3 bytes, and border 0x1F takes four sides
    // plus a four-sided box, 8 x 3. Tab stops take 4 + 3n bytes; centring and the table mark take
    // 2 each.
    auto everything = [](WordDoc& w, uint8_t tabs, bool centred) {
        w.centered = centred;
        w.bspace = w.aspace = w.space = w.indent = w.findent = w.rindent = 100;
        w.nrows = 1;
        w.border = 0x1F;
        w.tabs = tabs;
        for (auto& t : w.tab) t = 50;
    };
    {
        DocRun r;
        InitHeader(r.w);
        everything(r.w, 2, true);  // 8 + 2 + 18 + 2 + 24 + 10
        newline(r.w, 1);
        Bytes e = r.File("paludra.6");
        ASSERT_EQ(e.size(), 65u);
        // 64 bytes before the closing zero make 32 words.
        EXPECT_EQ(e[0], 32);
        EXPECT_EQ(e[64], 0);
    }
    {
        DocRun r;
        InitHeader(r.w);
        everything(r.w, 3, false);  // 8 + 18 + 2 + 24 + 13
        EXPECT_THROW(newline(r.w, 1), PaludraExit);
        EXPECT_NE(r.Out().find("paragraph formatting entry too long"), std::string::npos);
        // The length is checked before anything is written, so a refused entry leaves no partial
        // bytes behind.
        EXPECT_EQ(r.File("paludra.6"), Bytes{});
        r.Forget();
    }
    {
        // More tab stops than the table holds: no read beyond it, and the
        // entry is still refused for its length.
        DocRun r;
        InitHeader(r.w);
        everything(r.w, 200, true);
        EXPECT_THROW(newline(r.w, 1), PaludraExit);
        r.Forget();
    }
}

TEST(Entries, FormatChangesMakeOneRecordPerNewRun) {
    DocRun r;
    InitHeader(r.w);
    for (int i = 0; i < 150; ++i) r.w.fontmap[i] = uint8_t(i);
    // Descriptor k owns entries 2k and 2k + 1, so descriptor 3 has 6 and 7. FormatEntry compares
    // the numbers after this mapping, which is why going from 0 to 6 starts no run.
    r.w.fontmap[6] = 0;  // descriptor 3 equals descriptor 0
    r.w.fontmap[7] = 1;

    FormatEntry(r.w, 0);  // the first call always records: nothing has 255
    r.Text("abc");
    FormatEntry(r.w, 6);  // same entry as 0: the run goes on
    FormatEntry(r.w, 0);
    r.Text("de");
    FormatEntry(r.w, 7);
    r.Text("f");
    FormatEntry(r.w, 1);  // same as 7
    newline(r.w, 0);       // a paragraph end does not end the run
    FormatEntry(r.w, 2);
    FormatEntry(r.w, 200);  // no such entry: ignored
    r.Text("g");
    FormatEntry(r.w, 1);

    // Runs begin where the text stood at the change: "abcde" from 384, "f" and the paragraph mark
    // from 389, "g" from 392, and the last at 393 with no text yet.
    EXPECT_EQ(Offsets(r.File("paludra.2")), (std::vector<int32_t>{384, 389, 392, 393}));
    EXPECT_EQ(r.File("paludra.1"), (Bytes{0, 1, 2, 1}));
    // The index stands one above the number of records: four here give 5, and the single one of
    // the next test gives 2.
    EXPECT_EQ(r.w.cfcind, 5);
    EXPECT_EQ(r.w.PreviousFormat, 1);
}

// The map is left unfilled here, so 5 and 1 both lead to entry 0 and the first run simply goes on.
TEST(Entries, WithoutFontTableEverythingIsEntryZero) {
    DocRun r;
    InitHeader(r.w);
    FormatEntry(r.w, 0);
    r.Text("x");
    FormatEntry(r.w, 5);
    FormatEntry(r.w, 1);
    EXPECT_EQ(Offsets(r.File("paludra.2")), (std::vector<int32_t>{384}));
    EXPECT_EQ(r.File("paludra.1"), (Bytes{0}));
    EXPECT_EQ(r.w.cfcind, 2);
}
