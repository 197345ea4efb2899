// The topic walk's events turned into the Word document's text and format
// records: paragraph ends through newline, character formats through
// FormatEntry, characters through putdoc.
#include "worddoc/wordwriter.h"

#include <algorithm>
#include <cstdio>

#include "paludra.h"

namespace {

// Width of the one column a damaged column count leaves: the width that an
// unusable descriptor gets, scaled.
constexpr uint16_t kDefaultWidth = 500 * 12;

// The bspace, aspace and space a picture and a pop-up jump (0xE1) clear.
void ClearSpacing(Paludra& p) { p.bspace = p.aspace = p.space = 0; }

// The paragraph entry of a row end: in a table, ends a row, the gap between
// cells, and the table definition with its cell boundaries.
void WriteRowEntry(Paludra& p) {
    const int nrows = p.nrows;
    const int tflen = 21 + 2 * nrows;
    uint8_t tablenrform[21 + 2 * kMaxTableColumns] = {};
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

void WordWriter::BeginText() { FormatEntry(p_, 0); }

void WordWriter::EndText() {
    p_.txtsize = p_.docptr - 384;
    newline(p_, 0);
}

void WordWriter::TopicBreak(TopicSeparator separator) {
    // No table and no tab stops carry over from one topic to the next.
    p_.nrows = 0;
    p_.tabs = 0;
    if (separator == TopicSeparator::PageBreak) {
        putdoc(p_, 12);
    } else if (separator == TopicSeparator::Paragraphs) {
        newline(p_, 0);
        newline(p_, 0);
    }
}

void WordWriter::TextRecord(const TextRecordStart& record) {
    // A display record ends a run of table rows.
    if (!record.table) p_.nrows = 0;
}

// Spacing, indents, alignment and border hold for this block's paragraphs;
// tab stops stay in force until a block brings a new list.
void WordWriter::Paragraph(const ParaBlock& block) {
    Paludra& p = p_;
    const ParaBlock::Straight& s = block.straight;
    ParagraphTrace trace;
    int16_t* const fields[6] = {&p.bspace, &p.aspace, &p.space, &p.indent, &p.rindent, &p.findent};
    for (int k = 0; k < 6; ++k) {
        const bool given = s.flag1 & (0x02 << k);
        *fields[k] = !given ? 0 : k == 4 ? worddoc::RightIndentTwips(s.value[k]) : worddoc::Twips(s.value[k]);
        trace.given[k] = given;
        trace.length[k] = *fields[k];
    }
    p.border = (s.flag2 & 0x01) ? s.border : 0;
    trace.bordered = s.flag2 & 0x01;
    trace.border = p.border;
    p.centered = (s.flag2 & 0x08) ? 1 : 0;
    if (s.flag2 & 0x02) {
        if (!s.tabList) {
            trace.tabs = ParagraphTrace::Tabs::Unreadable;
        } else {
            trace.tabs = ParagraphTrace::Tabs::Listed;
            p.tabs = std::min<uint8_t>(s.tabCount, 6);
            for (int i = 0; i < s.tabCount; ++i) {
                const int16_t value = worddoc::TabTwips(s.tab[i]);
                if (i < 6) p.tab[i] = value;
                if (p.Debug) trace.stops.push_back(value);
            }
        }
    }
    if (p.Debug) PrintParagraphTrace(p.out, trace);
}

void WordWriter::Text(uint32_t, ByteSpan bytes) { putdocs(p_, bytes.data(), bytes.size()); }

// Fonts are selected by the low byte of the number; those without a format
// entry are ignored. Inside a hotspot the hotspot variant is taken.
void WordWriter::Font(uint32_t, uint16_t descriptor) {
    WorddocState& w = p_.worddoc;
    const uint8_t n = uint8_t(descriptor);
    if (n >= p_.NumDesc) return;
    w.form = uint8_t(2 * n);
    FormatEntry(p_, w.green == 1 ? uint8_t(w.form + 1) : w.form);
}

// A line break is a paragraph end, followed outside a table by a tab.
void WordWriter::LineBreak(uint32_t) {
    newline(p_, 0);
    if (p_.nrows == 0) putdoc(p_, 9);
}

// In a table cell the first paragraph end is held back: the cell mark ends
// that paragraph.
void WordWriter::ParagraphEnd(uint32_t) {
    if (p_.nrows != 0 && p_.firstnl)
        p_.firstnl = 0;
    else
        newline(p_, 0);
}

void WordWriter::Tab(uint32_t) { putdoc(p_, 9); }

void WordWriter::HotspotStart(uint32_t, const Hotspot& hotspot) {
    WorddocState& w = p_.worddoc;
    if (hotspot.code == 0xE1) ClearSpacing(p_);
    w.green = 1;
    FormatEntry(p_, uint8_t(w.form + 1));
}

void WordWriter::HotspotEnd(uint32_t) {
    WorddocState& w = p_.worddoc;
    FormatEntry(p_, w.form);
    w.green = 0;
}

void WordWriter::FormatsEnd(uint32_t) {
    WorddocState& w = p_.worddoc;
    w.green = 0;
    FormatEntry(p_, w.form);
}

// A picture of type 0x22 shows as a bullet; any picture clears the spacing.
void WordWriter::Picture(uint32_t, const ::Picture& picture) {
    if (picture.reference.type == 0x22) putdoc(p_, 0x95);
    ClearSpacing(p_);
}

// The column widths in twips: a width above 3000 is taken as a ratio to its
// space (500 when that is 0); both are scaled by 12.
void WordWriter::TableRow(const ColumnLayout& layout) {
    Paludra& p = p_;
    if (p.nrows == 0) newline(p, 0);
    if (layout.defaultWidth) {
        p.RowWidth[0] = kDefaultWidth;
        p.RowSpace[0] = 0;
    } else {
        for (int k = 0; k < layout.columns; ++k) {
            uint16_t width = layout.column[k].width;
            const uint16_t space = layout.column[k].space;
            if (width > 3000) width = space != 0 ? uint16_t(width / space) : 500;
            p.RowWidth[k] = uint16_t(width * 12);
            p.RowSpace[k] = uint16_t(space * 12);
        }
    }
    p.nrows = int16_t(layout.columns);
    p.firstnl = 1;
    column_ = 0;
}

// A new column ends the cell before it; a further paragraph of the same
// column is owed the paragraph end held back for the cell mark.
void WordWriter::TableCell(int column) {
    Paludra& p = p_;
    if (column > column_) {
        column_ = int16_t(column);
        p.firstnl = 1;
        newline(p, column_);
    } else if (p.firstnl == 0) {
        newline(p, 0);
        p.firstnl = 1;
    }
}

void WordWriter::TableRowEnd() {
    newline(p_, int16_t(column_ + 1));
    WriteRowEntry(p_);
}

void WordWriter::TextCut() {
    p_.nrows = 0;
    newline(p_, 0);
}

void WordWriter::Mark(std::string_view mark) {
    putdocs(p_, reinterpret_cast<const uint8_t*>(mark.data()), mark.size());
}

WriterCounts WordWriter::Counts() const { return {p_.docptr, p_.parind, p_.cfcind, {"docptr", "parind", "cfcind"}}; }
