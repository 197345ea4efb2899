// Table records: each one is one table row: its column layout, then its
// cells, each with its column, paragraph block and text, reported to the
// writer.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "container/bytes.h"
#include "topics/formatpart.h"

namespace {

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

// Reads the column layout at the head of the format part and leaves formind
// on the first cell.
ColumnLayout ReadColumns(Paludra& p, const FormatPart& f) {
    ColumnLayout t;
    if (p.ExactReading) {
        hlp::ByteCursor c(f.data, size_t(f.size));
        hlp::cs32(c);  // TopicSize
        hlp::cu16(c);  // TopicLength
        SetFormind(p, int32_t(c.pos()), f.size);
    } else {
        SetFormind(p, (f.At(2) & 1) != 0 ? 4 : 3, f.size);
    }
    t.count = int8_t(f.At(p.formind));
    Advance(p, f, 1);
    t.kind = f.At(p.formind);
    Advance(p, f, 1);
    // Variable-width tables (kinds 0 and 2) give their minimum width; the
    // Word document's reading takes it for kind 0 only.
    if (t.kind == 0 || (t.kind == 2 && p.ExactReading)) {
        t.minWidth = int16_t(f.At16(p.formind));
        Advance(p, f, 2);
    }
    if (t.count <= 0) {
        // No usable layout: the row keeps all its text in one column.
        t.columns = 1;
        t.defaultWidth = true;
        return t;
    }
    t.columns = std::min<int>(t.count, kMaxTableColumns);
    for (int k = 0; k < t.columns; k++) {
        t.column[k] = {f.At16(p.formind), f.At16(p.formind + 2)};
        Advance(p, f, 4);
    }
    // The descriptors beyond the twentieth are passed over, so the cells are
    // read from where they begin.
    Advance(p, f, 4 * (t.count - t.columns));
    return t;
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

    const ColumnLayout layout = ReadColumns(p, f);
    p.writer->TableRow(layout);
    if (layout.count > kMaxTableColumns) std::fprintf(p.out, "\ntoo many table rows: %i\n", int(layout.count));
    if (p.Debug != 0 && !layout.defaultWidth)
        for (int k = 0; k < layout.columns; k++)
            std::fprintf(p.out, "Row %i  Width %u  Space %u\n", k, unsigned(layout.column[k].width),
                         unsigned(layout.column[k].space));

    int16_t rown = 0;
    int32_t txtlen = 0;
    do {
        int16_t i = int16_t(f.At16(p.formind));
        // A column beyond the table's last keeps its text in the last cell;
        // a negative one, like a repeated one, stays in the current cell.
        i = std::min<int16_t>(i, int16_t(layout.columns - 1));
        rown = std::max(rown, i);
        p.writer->TableCell(rown);
        const uint8_t rflength = f.At(p.formind + 3);
        if (p.Debug != 0)
            std::fprintf(p.out, "\nRow = %i rflength = %i\n", int(rown), int(rflength));
        Advance(p, f, 7);
        ProcessPara(p, Format, f.size);
        const int32_t n = TopicString(p, text.data() + txtlen, Length - txtlen + 1, Format,
                                      rflength / 2 + 1, uint8_t(layout.columns + 1), f.size);
        txtlen += std::max<int32_t>(n, 0) + 1;
    } while (txtlen < Length);
    p.writer->TableRowEnd();
}
