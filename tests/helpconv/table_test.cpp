// Table records turned into Word table rows, in-process: cell marks, the
// row-end mark and its entry, column scaling, and damaged records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paludra.h"
#include "tables_fixture.h"

using namespace tablesfx;
using namespace std::string_literals;

namespace {

// hw::RawCell texts joined with the zero byte that ends each one.
Bytes CellTexts(const std::vector<std::string>& cells) {
    Bytes t;
    for (const std::string& c : cells) {
        hw::append(t, hw::bytesOf(c));
        // A zero inside a text survives, because the strings carry their length: "A\0"s becomes
        // the three bytes 41 00 00, one zero of its own and this one.
        t.push_back(0);
    }
    return t;
}

// Hands both parts of one record straight to the converter, with no help file around them. Output
// and paragraph entries build up in r, so a second call on the same RunState continues the same
// document.
void Table(RunState& r, const Bytes& format, const Bytes& text) {
    ProcessTable(r.p, text.data(), int32_t(text.size()), format.data(), int32_t(format.size()));
}

// Takes a by value, so a freshly built format part can be extended without touching the caller's
// copy.
Bytes Plus(Bytes a, const Bytes& b) {
    hw::append(a, b);
    return a;
}

// The same two bytes end a cell and end a row, so an expected row closes with kCell twice: once
// for its last cell, once for the row.
const std::string kCell = "\r\x07";
const std::string kPara = "\r\n";

// Reads the little-endian column width at bytes 4 and 5 of a cell's paragraph entry; the entry
// must hold at least six bytes.
uint16_t EntryWidth(const Bytes& e) { return uint16_t(e[4] | e[5] << 8); }

}  // namespace

TEST(Table, RowEntryCarriesTheTableDefinition) {
    RunState r;
    Table(r, hw::rawTableFormat({{100, 10}, {200, 10}}, {{0, {}}, {1, {}}}), CellTexts({"A", "B"}));

    // Widths and spaces are stored times 12: 100 becomes 1200 and 10 becomes 120.
    EXPECT_EQ(r.w.RowWidth[0], 1200);
    EXPECT_EQ(r.w.RowWidth[1], 2400);
    EXPECT_EQ(r.w.RowSpace[0], 120);
    EXPECT_EQ(r.w.RowSpace[1], 120);
    EXPECT_EQ(r.w.nrows, 2);
    const std::string doc = r.Doc();
    EXPECT_EQ(doc, kPara + "A" + kCell + "B" + kCell + kCell);

    const auto entries = r.Paragraphs();
    ASSERT_EQ(entries.size(), 4u);  // the paragraph before, two cells, the row end
    // The first byte, 12, counts the 16-bit words after it: 1 + 2 * 12 = 25 bytes. Byte 16 is 4 +
    // 2 * columns and byte 18 the column count. From byte 19 on stand the boundaries, low byte
    // first. The first is minus the space (88 FF); each later one adds its column's width and the
    // space: -120, then 1200 + 120 = 1320, then 1320 + 2400 + 120 = 3840.
    const Bytes row = {0x0C, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x01, 0x19, 0x01, 0x94, 0x46, 0x00, 0x9A,
                       0x08, 0x00, 0x02, 0x88, 0xFF, 0x28, 0x05, 0x00, 0x0F};
    EXPECT_EQ(entries[3], row);  // boundaries -120, 1320, 3840; 25 bytes
    EXPECT_EQ(EntryWidth(entries[1]), 1200);
    EXPECT_EQ(EntryWidth(entries[2]), 2400);
    EXPECT_EQ(r.w.parind, 4);
    const auto ends = r.ParagraphEnds();
    ASSERT_EQ(ends.size(), 4u);
    // Paragraph ends are positions in the document, whose text starts at 384. The ten bytes
    // written here put the last end at 394, which must also be the write position, or the next
    // paragraph would not join up.
    EXPECT_EQ(ends.back(), 384 + int32_t(doc.size()));
    EXPECT_EQ(ends.back(), r.w.docptr);
}

// A width above 3000 is divided by its space before the scaling by 12: 6000 / 3 = 2000, stored as
// 24000. The division drops the remainder, so 6000 / 7000 gives 0. The space is only multiplied.
// Results are kept in 16 bits, hence 84000 - 65536 = 18464.
TEST(Table, ColumnScaling) {
    struct Case {
        uint16_t width, space, rowWidth, rowSpace;
    } cases[] = {
        {100, 10, 1200, 120},
        {3000, 7, 36000, 84},     // 3000 is not above the limit
        {6000, 3, 24000, 36},     // wide: divided by its space
        {6000, 0, 6000, 0},       // wide without space: 500
        {6000, 7000, 0, 18464},   // 84000 modulo 2^16
        {65535, 1, 65524, 12},    // 786420 modulo 2^16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "/" << c.space);
        // A new state for each case keeps the last paragraph entry that of this case's row.
        RunState r;
        Table(r, hw::rawTableFormat({{c.width, c.space}}, {{0, {}}}), CellTexts({"x"}));
        EXPECT_EQ(r.w.RowWidth[0], c.rowWidth);
        EXPECT_EQ(r.w.RowSpace[0], c.rowSpace);
        const Bytes row = r.Paragraphs().back();
        // Stops the test before bytes 19 to 22 are read from an entry too short to hold them.
        ASSERT_EQ(row.size(), 23u);
        // The casts bring the int results back to 16 bits, as stored: a space of 18464 gives 47072
        // for its negative.
        EXPECT_EQ(uint16_t(row[19] | row[20] << 8), uint16_t(-c.rowSpace));
        // This sum can wrap as well: 65524 + 12 is 65536, so the right boundary of the last case
        // is 0.
        EXPECT_EQ(uint16_t(row[21] | row[22] << 8), uint16_t(c.rowWidth + c.rowSpace));
    }
}

TEST(Table, EachNewColumnEndsTheCellBefore) {
    RunState r;
    Table(r, hw::rawTableFormat({{100, 0}, {200, 0}, {300, 0}}, {{0, {}}, {1, {}}, {2, {}}}),
          CellTexts({"one", "two", "three"}));
    // Column 0 opens the row without a mark before it; the marks after "one" and "two" come from
    // the change of column, the last two from the end of the row.
    EXPECT_EQ(r.Doc(), kPara + "one" + kCell + "two" + kCell + "three" + kCell + kCell);
    const auto e = r.Paragraphs();
    ASSERT_EQ(e.size(), 5u);
    // newline(1), newline(2), newline(3): each cell gets its column's width.
    EXPECT_EQ(EntryWidth(e[1]), 1200);
    EXPECT_EQ(EntryWidth(e[2]), 2400);
    EXPECT_EQ(EntryWidth(e[3]), 3600);
    // Entry 0 belongs to the paragraph before the table and entry 4 to the row end, so only
    // entries 1 to 3 are cells.
    for (int k = 1; k <= 3; k++) EXPECT_EQ(e[size_t(k)][6], 0xFE);
    EXPECT_EQ(e[4][0], 13);  // the row entry of three columns
    // One word more than in a row of two columns, for the extra boundary: 21 + 2 * 3 = 27.
    EXPECT_EQ(e[4].size(), 27u);
}

TEST(Table, TwoParagraphsInOneColumn) {
    // Each cell paragraph ends with a paragraph end code before its 0xFF. The
    // cell mark ends the last paragraph of a cell; the end of every one
    // before it is written when the next begins.
    RunState r;
    const Bytes end = {0x82};
    // Each text brings two zeros, its own and the one from CellTexts, to go with the two codes of
    // its paragraph, 0x82 and 0xFF.
    Table(r, hw::rawTableFormat({{100, 0}, {100, 0}}, {{0, end}, {0, end}, {1, end}}),
          CellTexts({"A\0"s, "C\0"s, "D\0"s}));
    // A and C share column 0, so a plain paragraph end parts them; C gets the cell mark because D
    // moves to column 1.
    EXPECT_EQ(r.Doc(), kPara + "A" + kPara + "C" + kCell + "D" + kCell + kCell);
}

TEST(Table, ConsecutiveRecordsAreConsecutiveRows) {
    RunState r;
    const Bytes format = hw::rawTableFormat({{100, 10}, {200, 10}}, {{0, {}}, {1, {}}});
    Table(r, format, CellTexts({"a", "b"}));
    Table(r, format, CellTexts({"c", "d"}));
    // The second row follows the first row's end mark directly. A paragraph end between them would
    // split the table in two.
    EXPECT_EQ(r.Doc(), kPara + "a" + kCell + "b" + kCell + kCell + "c" + kCell + "d" + kCell + kCell);
    const auto e = r.Paragraphs();
    // One entry for the paragraph before the table, then three for each row: two cells and the row
    // end.
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[3], e[6]);  // both row ends carry the same definition
}

TEST(Table, MoreThanTwentyColumns) {
    RunState r;
    std::vector<hw::Column> columns;
    std::vector<hw::RawCell> cells;
    std::vector<std::string> texts;
    for (int k = 0; k < 25; k++) {
        // Every column has its own width, so the check of RowWidth[19] shows that the twentieth
        // descriptor, 100 + 19, is the last one kept.
        columns.push_back({uint16_t(100 + k), 1});
        cells.push_back({int16_t(k), {}});
        texts.push_back(std::to_string(k).insert(0, 1, 'T'));
    }
    Table(r, hw::rawTableFormat(columns, cells), CellTexts(texts));

    // The message gives the count found in the record, while nrows holds the limit of 20.
    EXPECT_EQ(r.Out(), "\ntoo many table rows: 25\n");
    EXPECT_EQ(r.w.nrows, 20);
    EXPECT_EQ(r.w.RowWidth[19], 119 * 12);
    // The cells are read past the five extra descriptors; the text of the
    // columns beyond the twentieth stays in the last cell.
    std::string want = kPara;
    // T0 to T18 each close with a cell mark. T19 to T24 run together without marks, since columns
    // 20 to 24 fall into the cell of column 19.
    for (int k = 0; k < 19; k++) want += texts[size_t(k)] + kCell;
    for (int k = 19; k < 25; k++) want += texts[size_t(k)];
    want += kCell + kCell;
    EXPECT_EQ(r.Doc(), want);
    const Bytes row = r.Paragraphs().back();
    // The sizes follow the limited count: 21 + 2 * 20 = 61 bytes, first byte 10 + 20, byte 16 4 +
    // 2 * 20.
    EXPECT_EQ(row.size(), 61u);
    EXPECT_EQ(row[0], 30);
    EXPECT_EQ(row[16], 44);
    EXPECT_EQ(row[18], 20);
}

TEST(Table, FormatHeadVariants) {
    struct Case {
        hw::RawTableLayout layout;
        const char* name;
    } cases[] = {
        {{0x04, -1, 2}, "byte 2 even: count at index 3"},
        {{0x05, -1, 2}, "byte 2 odd: count at index 4"},
        {{0x04, -1, 0}, "table kind 0: two more bytes"},
        {{0x05, -1, 0}, "both"},
    };
    // The length of the head depends on byte 2 and on the table kind, and the descriptors and
    // cells start after it. Reading from the wrong index would garble the widths, so the second
    // one, 200 * 12, is checked along with the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState r;
        Table(r, hw::rawTableFormat({{100, 10}, {200, 10}}, {{0, {}}, {1, {}}}, c.layout), CellTexts({"A", "B"}));
        EXPECT_EQ(r.w.nrows, 2);
        EXPECT_EQ(r.w.RowWidth[1], 2400);
        EXPECT_EQ(r.Doc(), kPara + "A" + kCell + "B" + kCell + kCell);
    }
}

TEST(Table, DamagedRecordsKeepAllTheirText) {
    // Three texts for every case, so that a text lost with a damaged cell shows up in the
    // document.
    const Bytes text = CellTexts({"A", "B", "C"});
    struct Case {
        const char* name;
        Bytes format;
        int16_t nrows;
        std::string doc;
    } cases[] = {
        {"negative column count: one column", hw::rawTableFormat({}, {{0, {}}, {1, {}}, {2, {}}}, {0, 0x80, 2}), 1,
         kPara + "ABC" + kCell + kCell},
        {"column count 0xFF", hw::rawTableFormat({}, {{0, {}}, {1, {}}, {2, {}}}, {0, 0xFF, 2}), 1,
         kPara + "ABC" + kCell + kCell},
        {"column count 0", hw::rawTableFormat({}, {{0, {}}, {1, {}}, {2, {}}}, {0, 0, 2}), 1,
         kPara + "ABC" + kCell + kCell},
        {"column beyond the last joins the last cell",
         hw::rawTableFormat({{100, 0}, {100, 0}}, {{0, {}}, {7, {}}, {1, {}}}), 2, kPara + "A" + kCell + "BC" + kCell + kCell},
        {"negative column stays in the current cell",
         hw::rawTableFormat({{100, 0}, {100, 0}}, {{0, {}}, {1, {}}, {-3, {}}}), 2, kPara + "A" + kCell + "BC" + kCell + kCell},
        {"format part ends before a cell's 0xFF",
         hw::rawTableFormat({{100, 0}, {100, 0}}, {{0, {}}, {1, {}, {0, 0}, 0, false}}), 2,
         kPara + "A" + kCell + "BC" + kCell + kCell},
        {"format part ends inside the descriptors", Bytes{0, 0, 0, 3, 2, 100, 0}, 3, kPara + "ABC" + kCell + kCell},
        {"format part ends inside a cell's head", Plus(hw::rawTableFormat({{100, 0}, {100, 0}}, {}), {0}), 2,
         kPara + "ABC" + kCell + kCell},
    };
    // A column outside the table never drops text. With one column, cells 1 and 2 join cell 0,
    // giving ABC. With two, column 7 counts as column 1, so the following cell for column 1 adds
    // to the same cell: A, then BC. When the format part ends early, the remaining text stays in
    // the current cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunState r;
        Table(r, c.format, text);
        EXPECT_EQ(r.w.nrows, c.nrows);
        EXPECT_EQ(r.Doc(), c.doc);
        const Bytes row = r.Paragraphs().back();
        // The row entry follows nrows and not the cells written: the record cut inside its
        // descriptors still defines three columns, though its document has a single cell.
        EXPECT_EQ(row.size(), size_t(21 + 2 * c.nrows));
        EXPECT_EQ(row[0], 10 + c.nrows);
    }
}

TEST(Table, DamagedColumnCountGetsADefaultWidth) {
    RunState r;
    Table(r, hw::rawTableFormat({}, {{0, {}}}, {0, 0x90, 2}), CellTexts({"A"}));
    // The record has no descriptor for its one column, so the width is the 500 * 12 that a wide
    // column without space also gets.
    EXPECT_EQ(r.w.RowWidth[0], 6000);
    const Bytes row = r.Paragraphs().back();
    // With a space of 0 the first boundary is 0, and the second is the width alone: 70 17 is
    // 0x1770, or 6000.
    const Bytes want = {11, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x01, 0x19, 0x01, 0x94, 0x46, 0x00, 0x9A,
                        6, 0, 1, 0, 0, 0x70, 0x17};
    EXPECT_EQ(row, want);
}

TEST(Table, EmptyRecord) {
    RunState r;
    // With both parts null and empty there is still a row of one empty cell, so a row definition
    // has at least one column.
    ProcessTable(r.p, nullptr, 0, nullptr, 0);
    EXPECT_EQ(r.Doc(), kPara + kCell + kCell);
    EXPECT_EQ(r.w.nrows, 1);
}

TEST(Table, PhraseReferenceOnTheLastByteStaysInTheRecord) {
    // The last byte of the text part starts a phrase reference: its second
    // byte is not taken from beyond the record.
    RunState r;
    Bytes text = hw::bytesOf("AB");
    text.push_back(0x01);
    // The cell is built without its closing 0xFF, as in the damaged records above, so the text is
    // read on to the end of the record.
    Table(r, hw::rawTableFormat({{100, 0}}, {{0, {}, {0, 0}, 0, false}}), text);
    // Compares the first four characters only, the paragraph end and AB; what the cut reference
    // turns into is left open.
    EXPECT_EQ(r.Doc().substr(0, 4), kPara + "AB");
}

TEST(Table, DebugTrace) {
    RunState r;
    r.p.Debug = 1;
    hw::RawCell cell{0, {}};
    cell.rflength = 9;
    Table(r, hw::rawTableFormat({{100, 10}, {6000, 3}}, {cell}), CellTexts({"A"}));
    const std::string out = r.Out();
    // The trace shows the values as they stand in the record: 6000 and 3, not the scaled 24000 and
    // 36.
    EXPECT_NE(out.find("Row 0  Width 100  Space 10\nRow 1  Width 6000  Space 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nRow = 0 rflength = 9\n"), std::string::npos) << out;
}

// --- End to end --------------------------------------------------------------

#include <filesystem>

#include "helpwriter.h"
#include "oracle.h"
#include "support.h"

namespace {

// A version 3.1 file, compressed, whose topics mix text and tables: rows of
// two and three columns, cells of two paragraphs, a row of 25 columns.
struct TableHelp {
    hw::HelpFile file;
    std::vector<std::string> words;  // in document order
    // Holds what the converted document should show: at most 20 cells for a row, the paragraphs of
    // one cell joined by a space.
    std::vector<std::vector<std::string>> rows;  // cell texts of every row

    static hw::Text Words(const std::string& s) { return hw::Text().text(s).parEnd(); }

    // Adds the paragraph to the topic and its words to the expected list in one step, so that the
    // two stay in the same order.
    void Prose(hw::TopicFile& t, const std::string& s) {
        t.text(hw::Para(), Words(s));
        for (const std::string& w : oracle::Words(s)) words.push_back(w);
    }
    // One row; each paragraph names its column, and paragraphs of one
    // column form one cell.
    void RowOfParagraphs(hw::TopicFile& t, const std::vector<uint16_t>& widths,
                         const std::vector<std::pair<int16_t, std::string>>& paragraphs) {
        hw::Table table;
        for (uint16_t w : widths) table.col(w, 5);
        // Sized by the columns, so a column without a paragraph is expected as an empty cell.
        // Every paragraph's column must lie from 0 to widths.size() - 1.
        std::vector<std::string> cells(widths.size());
        for (const auto& [column, text] : paragraphs) {
            table.cell(column, hw::Para(), Words(text));
            for (const std::string& w : oracle::Words(text)) words.push_back(w);
            // Columns from 20 on are added to cell 19, as the converter does, so the wide row
            // expects "wide19 wide20 wide21 wide22 wide23 wide24" there.
            cells[size_t(std::min<int>(column, 19))] += (cells[size_t(std::min<int>(column, 19))].empty() ? "" : " ") + text;
        }
        t.table(table);
        // Drops the cells beyond the twentieth, which stayed empty because their text went to cell
        // 19.
        cells.resize(std::min<size_t>(cells.size(), 20));
        rows.push_back(cells);
    }
    void Row(hw::TopicFile& t, const std::vector<uint16_t>& widths, const std::vector<std::string>& cells) {
        std::vector<std::pair<int16_t, std::string>> paragraphs;
        for (size_t k = 0; k < cells.size(); k++) paragraphs.emplace_back(int16_t(k), cells[k]);
        RowOfParagraphs(t, widths, paragraphs);
    }

    // The order of the calls fixes the order of words and rows. Prose stands between the groups of
    // rows, so the five rows form four tables, the first of them with two rows.
    TableHelp() {
        hw::TopicFile t;
        t.topic(1, "Tables");
        Prose(t, "Opening prose before the first table");
        Row(t, {150, 250}, {"alpha cell", "beta cell"});
        Row(t, {150, 250}, {"gamma cell", "delta cell"});
        Prose(t, "Between two tables stands this paragraph");
        Row(t, {100, 100, 200}, {"first column", "second column", "third column"});
        t.topic(2, "Wide");
        Prose(t, "The second topic holds a wide row");
        std::vector<uint16_t> wide(25, 40);
        std::vector<std::string> cells;
        for (int k = 0; k < 25; k++) cells.push_back("wide" + std::to_string(k));
        Row(t, wide, cells);  // the columns beyond the twentieth add paragraphs to the last cell
        Prose(t, "A cell of two paragraphs follows");
        RowOfParagraphs(t, {200, 200}, {{0, "left side"}, {1, "top paragraph"}, {1, "second paragraph"}});
        Prose(t, "Closing words after every table");
        file.system(21, 4, "Tables").fonts(hw::FontTable().add(hw::Font())).topic(t);
    }
};

// The rows of the first table of a LibreOffice HTML export, each a list of
// its cells' words.
std::vector<std::vector<std::string>> HtmlRows(const std::string& html) {
    // Collects the rows of all tables in the page, in document order, which is how TableHelp lists
    // them. It expects no table within a cell, as a cell ends at the first closing tag.
    std::vector<std::vector<std::string>> rows;
    for (size_t tr = html.find("<tr"); tr != std::string::npos; tr = html.find("<tr", tr + 1)) {
        const size_t end = html.find("</tr>", tr);
        std::vector<std::string> cells;
        // The search starts at the row's own tag and stops at its end, so the cells of later rows
        // are not counted here.
        for (size_t td = html.find("<td", tr); td != std::string::npos && td < end; td = html.find("<td", td + 1)) {
            const size_t close = html.find("</td>", td);
            std::string inner;
            bool tag = false;
            // Keeps the text outside tags. Each closing bracket leaves a space, so words parted
            // only by a tag, as two paragraphs of a cell may be, do not run together.
            for (char c : html.substr(td, close - td)) {
                if (c == '<') tag = true;
                else if (c == '>') { tag = false; inner += ' '; }
                else if (!tag) inner += c;
            }
            // Joins the words with single spaces, so line breaks and indentation of the export
            // make no difference.
            std::string joined;
            for (const std::string& w : oracle::Words(inner)) joined += (joined.empty() ? "" : " ") + w;
            cells.push_back(joined);
        }
        rows.push_back(cells);
    }
    return rows;
}

// LibreOffice's HTML export of a Word for Windows 2 document.
std::string LibreOfficeHtml(const std::string& doc, std::string& error) {
    // The office profile and the exported page both go here, so a run does not depend on the
    // user's own profile or on an office already open with it.
    support::TempDir work;
    support::RunResult r = support::RunCommand(
        {"soffice", "-env:UserInstallation=file://" + work.file("profile"), "--headless", "--norestore",
         "--nolockcheck", "--infilter=MS WinWord 5", "--convert-to", "html", "--outdir", work.path, doc},
        work.path, "", 180);
    // soffice names its output after the input: TABLES.DOC gives TABLES.html.
    const std::string html = work.file(std::filesystem::path(doc).stem().string() + ".html");
    // A zero status alone does not count as success; the page must exist too. On failure the
    // caller gets an empty string and the reason in error.
    if (r.status != 0 || !support::FileExists(html)) {
        error = "soffice failed (status " + std::to_string(r.status) + "): " + r.out + r.err;
        return "";
    }
    return support::ReadFile(html);
}

}  // namespace

TEST(TableFile, ConvertsWithEveryCellInATableCell) {
    TableHelp help;
    support::TempDir dir;
    help.file.write(dir.file("tables.hlp"));
    // The name is given without its extension; the converter finds tables.hlp and writes the
    // document under the name in capitals.
    const support::RunResult r = support::RunPaludra({"tables"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\ntoo many table rows: 25\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
    const std::string doc = dir.file("TABLES.DOC");
    ASSERT_TRUE(support::FileExists(doc));
    EXPECT_TRUE(oracle::OpensWithWords(doc, help.words));

    std::string error;
    const std::string html = LibreOfficeHtml(doc, error);
    ASSERT_FALSE(html.empty()) << error;
    // The expected cells go through the same splitting and joining as in HtmlRows, or differences
    // in spacing alone would fail the comparison.
    std::vector<std::vector<std::string>> want;
    for (const auto& row : help.rows) {
        std::vector<std::string> cells;
        for (const std::string& c : row) {
            std::string joined;
            for (const std::string& w : oracle::Words(c)) joined += (joined.empty() ? "" : " ") + w;
            cells.push_back(joined);
        }
        want.push_back(cells);
    }
    EXPECT_EQ(HtmlRows(html), want) << html;
    // Consecutive table records form one table; text between them parts it.
    size_t tables = 0;
    for (size_t at = html.find("<table"); at != std::string::npos; at = html.find("<table", at + 1)) tables++;
    // The two alpha and gamma rows make one table; the row of three columns, the wide row and the
    // row with two paragraphs in a cell make one each.
    EXPECT_EQ(tables, 4u);
}

TEST(TableFile, MultimediaViewerTitleConvertsUnderItsName) {
    TableHelp help;
    support::TempDir dir;
    help.file.write(dir.file("viewer.mvb"));
    const support::RunResult r = support::RunPaludra({"viewer.mvb"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The whole listing is compared, so any further file left beside the input and its document
    // fails the test.
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"VIEWER.DOC", "viewer.mvb"}));
    EXPECT_TRUE(oracle::OpensWithWords(dir.file("VIEWER.DOC"), help.words));
}
