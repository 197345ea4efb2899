// The topic walk's events turned into the Word document's text and format
// records: paragraph ends through newline, character formats through
// FormatEntry, characters through putdoc.
#include "worddoc/wordwriter.h"

#include <algorithm>
#include <cstdio>

#include "worddoc/worddoc.h"

namespace {

// Width of the one column a damaged column count leaves: the width that an
// unusable descriptor gets, scaled.
constexpr uint16_t kDefaultWidth = 500 * 12;

// The bspace, aspace and space a picture and a pop-up jump (0xE1) clear.
void ClearSpacing(WordDoc& w) { w.bspace = w.aspace = w.space = 0; }

// The paragraph entry of a row end: in a table, ends a row, the gap between
// cells, and the table definition with its cell boundaries.
void WriteRowEntry(WordDoc& w) {
    const int nrows = w.nrows;
    const int tflen = 21 + 2 * nrows;
    uint8_t tablenrform[21 + 2 * kMaxTableColumns] = {};
    tablenrform[0] = uint8_t(nrows + 10);
    static constexpr uint8_t kRowProperties[8] = {0x18, 0x01, 0x19, 0x01, 0x94, 0x46, 0x00, 0x9A};
    std::copy(std::begin(kRowProperties), std::end(kRowProperties), tablenrform + 8);
    tablenrform[16] = uint8_t((nrows + 2) * 2);
    tablenrform[17] = 0;
    tablenrform[18] = uint8_t(nrows);
    int2char(int16_t(-w.RowSpace[0]), tablenrform + 19);
    uint16_t rowpos = 0;
    for (int k = 0; k < nrows; k++) {
        rowpos = uint16_t(rowpos + w.RowWidth[k] + w.RowSpace[k]);
        int2char(int16_t(rowpos), tablenrform + 21 + 2 * k);
    }

    putdoc(w, 13);
    putdoc(w, 7);
    uint8_t offset[4];
    long2char(w.docptr, offset);
    fwrite_unlocked(offset, 1, sizeof offset, w.ParFile);
    fwrite_unlocked(tablenrform, 1, size_t(tflen), w.ParvFile);
    w.parind += 1;
}

}  // namespace

void WordWriter::FontTable(std::span<const hlp::FONTDESCRIPTOR> descriptors) {
    BuildFormatEntries(w_, descriptors);
}

void WordWriter::BeginText() { FormatEntry(w_, 0); }

void WordWriter::EndText() {
    w_.txtsize = w_.docptr - 384;
    newline(w_, 0);
}

void WordWriter::TopicBreak(TopicSeparator separator) {
    // No table and no tab stops carry over from one topic to the next.
    w_.nrows = 0;
    w_.tabs = 0;
    if (separator == TopicSeparator::PageBreak) {
        putdoc(w_, 12);
    } else if (separator == TopicSeparator::Paragraphs) {
        newline(w_, 0);
        newline(w_, 0);
    }
}

void WordWriter::TextRecord(const TextRecordStart& record) {
    // A display record ends a run of table rows.
    if (!record.table) w_.nrows = 0;
}

// Spacing, indents, alignment and border hold for this block's paragraphs;
// tab stops stay in force until a block brings a new list.
void WordWriter::Paragraph(const ParaBlock& block) {
    WordDoc& w = w_;
    const ParaBlock::Straight& s = block.straight;
    ParagraphTrace trace;
    int16_t* const fields[6] = {&w.bspace, &w.aspace, &w.space, &w.indent, &w.rindent, &w.findent};
    for (int k = 0; k < 6; ++k) {
        const bool given = s.flag1 & (0x02 << k);
        *fields[k] = !given ? 0 : k == 4 ? worddoc::RightIndentTwips(s.value[k]) : worddoc::Twips(s.value[k]);
        trace.given[k] = given;
        trace.length[k] = *fields[k];
    }
    w.border = (s.flag2 & 0x01) ? s.border : 0;
    trace.bordered = s.flag2 & 0x01;
    trace.border = w.border;
    w.centered = (s.flag2 & 0x08) ? 1 : 0;
    if (s.flag2 & 0x02) {
        if (!s.tabList) {
            trace.tabs = ParagraphTrace::Tabs::Unreadable;
        } else {
            trace.tabs = ParagraphTrace::Tabs::Listed;
            w.tabs = std::min<uint8_t>(s.tabCount, 6);
            for (int i = 0; i < s.tabCount; ++i) {
                const int16_t value = worddoc::TabTwips(s.tab[i]);
                if (i < 6) w.tab[i] = value;
                if (w.run.debug()) trace.stops.push_back(value);
            }
        }
    }
    if (w.run.debug()) PrintParagraphTrace(w.run.console(), trace);
}

void WordWriter::Text(uint32_t, ByteSpan bytes) { putdocs(w_, bytes.data(), bytes.size()); }

// Fonts are selected by the low byte of the number; those without a format
// entry are ignored. Inside a hotspot the hotspot variant is taken.
void WordWriter::Font(uint32_t, uint16_t descriptor) {
    const uint8_t n = uint8_t(descriptor);
    if (n >= w_.NumDesc) return;
    w_.form = uint8_t(2 * n);
    FormatEntry(w_, w_.green == 1 ? uint8_t(w_.form + 1) : w_.form);
}

// A line break is a paragraph end, followed outside a table by a tab.
void WordWriter::LineBreak(uint32_t) {
    newline(w_, 0);
    if (w_.nrows == 0) putdoc(w_, 9);
}

// In a table cell the first paragraph end is held back: the cell mark ends
// that paragraph.
void WordWriter::ParagraphEnd(uint32_t) {
    if (w_.nrows != 0 && w_.firstnl)
        w_.firstnl = 0;
    else
        newline(w_, 0);
}

void WordWriter::Tab(uint32_t) { putdoc(w_, 9); }

void WordWriter::HotspotStart(uint32_t, const Hotspot& hotspot) {
    if (hotspot.code == 0xE1) ClearSpacing(w_);
    w_.green = 1;
    FormatEntry(w_, uint8_t(w_.form + 1));
}

void WordWriter::HotspotEnd(uint32_t) {
    FormatEntry(w_, w_.form);
    w_.green = 0;
}

void WordWriter::FormatsEnd(uint32_t) {
    w_.green = 0;
    FormatEntry(w_, w_.form);
}

// A picture of type 0x22 shows as a bullet; any picture clears the spacing.
void WordWriter::Picture(uint32_t, const ::Picture& picture) {
    if (picture.reference.type == 0x22) putdoc(w_, 0x95);
    ClearSpacing(w_);
}

// The column widths in twips: a width above 3000 is taken as a ratio to its
// space (500 when that is 0); both are scaled by 12.
void WordWriter::TableRow(const ColumnLayout& layout) {
    WordDoc& w = w_;
    if (w.nrows == 0) newline(w, 0);
    if (layout.defaultWidth) {
        w.RowWidth[0] = kDefaultWidth;
        w.RowSpace[0] = 0;
    } else {
        for (int k = 0; k < layout.columns; ++k) {
            uint16_t width = layout.column[k].width;
            const uint16_t space = layout.column[k].space;
            if (width > 3000) width = space != 0 ? uint16_t(width / space) : 500;
            w.RowWidth[k] = uint16_t(width * 12);
            w.RowSpace[k] = uint16_t(space * 12);
        }
    }
    w.nrows = int16_t(layout.columns);
    w.firstnl = 1;
    column_ = 0;
}

// A new column ends the cell before it; a further paragraph of the same
// column is owed the paragraph end held back for the cell mark.
void WordWriter::TableCell(int column) {
    WordDoc& w = w_;
    if (column > column_) {
        column_ = int16_t(column);
        w.firstnl = 1;
        newline(w, column_);
    } else if (w.firstnl == 0) {
        newline(w, 0);
        w.firstnl = 1;
    }
}

void WordWriter::TableRowEnd() {
    newline(w_, int16_t(column_ + 1));
    WriteRowEntry(w_);
}

void WordWriter::TextCut() {
    w_.nrows = 0;
    newline(w_, 0);
}

void WordWriter::Mark(std::string_view mark) {
    putdocs(w_, reinterpret_cast<const uint8_t*>(mark.data()), mark.size());
}

WriterCounts WordWriter::Counts() const { return {w_.docptr, w_.parind, w_.cfcind, {"docptr", "parind", "cfcind"}}; }
