// Table records: each one is one row of a Word table. The text of every
// column ends with a cell mark through newline(column + 1); the row ends with
// its own mark, whose paragraph entry carries the table definition.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "topics/formatpart.h"

namespace {

constexpr int16_t kMaxColumns = 20;
// Width of the one column a damaged column count leaves: the width that an
// unusable descriptor gets, scaled.
constexpr uint16_t kDefaultWidth = 500 * 12;

// The format part with its true size; bytes outside it read as 0.
struct FormatPart {
    const uint8_t* data;
    int32_t size;
    uint8_t At(int32_t i) const { return FormatByte(data, size, i); }
    uint16_t At16(int32_t i) const { return uint16_t(At(i) | At(i + 1) << 8); }
};

// Moves formind on by n, never beyond the end of the format part, so that it
// stays whole however many cells a damaged record names.
void Advance(Paludra& p, const FormatPart& f, int32_t n) { SetFormind(p, p.formind + n, f.size); }

// Reads the column descriptors at formind into RowWidth and RowSpace, scaled
// to twips, and leaves formind on the first cell. Returns the column count.
int16_t ReadColumns(Paludra& p, const FormatPart& f) {
    SetFormind(p, (f.At(2) & 1) != 0 ? 4 : 3, f.size);
    const int16_t count = int8_t(f.At(p.formind));
    Advance(p, f, 1);
    const uint8_t kind = f.At(p.formind);
    Advance(p, f, 1);
    int16_t columns = count;
    if (count > kMaxColumns) {
        std::fprintf(p.out, "\ntoo many table rows: %i\n", int(count));
        columns = kMaxColumns;
    }
    if (kind == 0)
        Advance(p, f, 2);
    if (count <= 0) {
        // No usable layout: the row keeps all its text in one column.
        p.RowWidth[0] = kDefaultWidth;
        p.RowSpace[0] = 0;
        return 1;
    }
    for (int16_t k = 0; k < columns; k++) {
        uint16_t width = f.At16(p.formind);
        uint16_t space = f.At16(p.formind + 2);
        if (p.Debug != 0)
            std::fprintf(p.out, "Row %i  Width %u  Space %u\n", int(k), unsigned(width), unsigned(space));
        if (width > 3000)
            width = space != 0 ? uint16_t(width / space) : 500;
        p.RowWidth[k] = uint16_t(width * 12);
        p.RowSpace[k] = uint16_t(space * 12);
        Advance(p, f, 4);
    }
    // The descriptors beyond the twentieth are passed over, so the cells are
    // read from where they begin.
    Advance(p, f, 4 * (count - columns));
    return columns;
}

// The paragraph entry of a row end: in a table, ends a row, the gap between
// cells, and the table definition with its cell boundaries.
void WriteRowEntry(Paludra& p) {
    const int nrows = p.nrows;
    const int tflen = 21 + 2 * nrows;
    uint8_t tablenrform[21 + 2 * kMaxColumns] = {};
    tablenrform[0] = uint8_t(nrows + 10);
    static constexpr uint8_t kRowProperties[8] = {0x18, 0x01, 0x19, 0x01, 0x94, 0x46, 0x00, 0x9A};
    std::copy(std::begin(kRowProperties), std::end(kRowProperties), tablenrform + 8);
    tablenrform[16] = uint8_t((nrows + 2) * 2);
    tablenrform[17] = 0;
    tablenrform[18] = uint8_t(nrows);
    int2char(int16_t(-p.RowSpace[0]), tablenrform + 19);
    uint16_t rowpos = 0;
    for (int k = 0; k < nrows; k++) {
        rowpos = uint16_t(rowpos + p.RowWidth[k] + p.RowSpace[k]);
        int2char(int16_t(rowpos), tablenrform + 21 + 2 * k);
    }

    putdoc(p, 13);
    putdoc(p, 7);
    uint8_t offset[4];
    long2char(p.docptr, offset);
    fwrite_unlocked(offset, 1, sizeof offset, p.ParFile);
    fwrite_unlocked(tablenrform, 1, size_t(tflen), p.ParvFile);
    p.parind += 1;
}

}  // namespace

void ProcessTable(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                  int32_t Formlen) {
    const FormatPart f{Format, Format != nullptr ? std::max<int32_t>(Formlen, 0) : 0};
    Length = String != nullptr ? std::max<int32_t>(Length, 0) : 0;
    // The cells' text with one zero byte after it: a phrase reference that
    // starts on the last byte takes its second byte from there.
    // The buffer is the run's, kept from row to row.
    std::vector<uint8_t>& text = p.topics.CellText;
    Allocating(p);
    text.assign(String, String + Length);
    text.push_back(0);

    int16_t rown = 0;
    int32_t txtlen = 0;
    if (p.nrows == 0)
        newline(p, 0);
    p.nrows = ReadColumns(p, f);
    p.firstnl = 1;

    do {
        int16_t i = int16_t(f.At16(p.formind));
        // A column beyond the table's last keeps its text in the last cell;
        // a negative one, like a repeated one, stays in the current cell.
        i = std::min<int16_t>(i, int16_t(p.nrows - 1));
        if (i > rown) {
            rown = i;
            p.firstnl = 1;
            newline(p, i);
        } else if (p.firstnl == 0) {
            // Another paragraph of the same cell: the end of the one before
            // was held back for the cell mark, and is owed now.
            newline(p, 0);
            p.firstnl = 1;
        }
        const uint8_t rflength = f.At(p.formind + 3);
        if (p.Debug != 0)
            std::fprintf(p.out, "\nRow = %i rflength = %i\n", int(rown), int(rflength));
        Advance(p, f, 7);
        ProcessPara(p, Format, f.size);
        const int32_t n = TopicString(p, text.data() + txtlen, Length - txtlen + 1, Format,
                                      rflength / 2 + 1, uint8_t(p.nrows + 1), f.size);
        txtlen += std::max<int32_t>(n, 0) + 1;
    } while (txtlen < Length);
    newline(p, int16_t(rown + 1));

    WriteRowEntry(p);
}
