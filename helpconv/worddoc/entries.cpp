// Paragraph ends and character format changes of the text pass. Each event
// is recorded in the temporary files; the formatting pages are built from
// them after the text.
#include <cstring>

#include "worddoc/worddoc.h"
#include "worddoc/records.h"

namespace {

// Border code of one side, low byte: line width 1 or 3, double line; the
// sides of a box of exactly 0x61 get the 0x20 bit in place of 0x10.
uint8_t BorderCode(uint8_t border, bool box) {
    uint8_t b = (border & 0x20) ? 0x0B : 0x09;
    if (border & 0x40)
        b |= (box && border == 0x61) ? 0x20 : 0x10;
    return b;
}

// Encodes the current paragraph properties as a paragraph entry (PAPX) in
// w.parform and returns its length so far: the 8-byte head (count
// byte, style 0, paragraph height) and the property changes in their order.
int16_t EncodeParform(WordDoc& w, int16_t Table) {
    uint8_t* e = w.parform;
    std::memset(e, 0, kParformRoom);
    int16_t n = 8;
    auto byte = [&](uint8_t b) { e[n++] = b; };
    auto word = [&](uint8_t sprm, int16_t v) {
        byte(sprm);
        int2char(v, e + n);
        n += 2;
    };

    if (w.centered != 0) {
        byte(0x05);  // sprmPJc: centred
        byte(0x01);
    }
    if (w.rindent != 0) word(0x10, w.rindent);  // sprmPDxaRight
    if (w.indent != 0) word(0x11, w.indent);    // sprmPDxaLeft
    if (w.findent != 0) word(0x13, w.findent);  // sprmPDxaLeft1
    if (w.space != 0) word(0x14, w.space);      // sprmPDyaLine
    if (w.bspace != 0) word(0x15, w.bspace);    // sprmPDyaBefore
    if (w.aspace != 0) word(0x16, w.aspace);    // sprmPDyaAfter
    if (w.nrows != 0) {
        byte(0x18);  // sprmPFInTable
        byte(0x01);
    }

    // sprmPBrcTop, Left, Bottom, Right: each named side, then all four of a box.
    static constexpr uint8_t kSides[4][2] = {{0x02, 0x26}, {0x04, 0x27}, {0x08, 0x28}, {0x10, 0x29}};
    for (const auto& side : kSides) {
        if (w.border & side[0]) {
            byte(side[1]);
            byte(BorderCode(w.border, false));
            byte(0x08);
        }
    }
    if (w.border & 0x01) {
        for (const auto& side : kSides) {
            byte(side[1]);
            byte(BorderCode(w.border, true));
            byte(0x08);
        }
    }

    // sprmPChgTabsPapx: nothing deleted, the tabs in force added, all left
    // aligned without leader. The tab table holds no more than seven.
    if (w.tabs != 0) {
        int count = w.tabs < 7 ? w.tabs : 7;
        byte(0x0F);
        byte(uint8_t(3 * count + 2));
        byte(0x00);
        byte(uint8_t(count));
        for (int k = 0; k < count; ++k) {
            int2char(w.tab[k], e + n);
            n += 2;
        }
        for (int k = 0; k < count; ++k)
            byte(0x00);
    }

    // Inside a table the head carries the cell's column width and marks
    // the paragraph height as unknown.
    if (w.nrows != 0) {
        int16_t width = 0;
        if (Table >= 1 && Table <= 20)
            width = int16_t(w.RowWidth[Table - 1]);
        int2char(width, e + 4);
        e[6] = 0xFE;
    }
    return n;
}

}  // namespace

void newline(WordDoc& w, int16_t Table) {
    putdoc(w, 13);
    putdoc(w, Table != 0 ? 7 : 10);

    w.pflen = EncodeParform(w, Table);
    if (w.pflen > 64)
        w.run.Fail("paragraph formatting entry too long");
    w.parform[0] = uint8_t(w.pflen / 2);
    if (w.pflen % 2 == 0)
        w.pflen += 1;  // the byte left 0 makes the entry 2 * cw + 1 long

    worddoc::WriteOffset(w.ParFile, w.docptr);
    worddoc::WriteBytes(w.ParvFile, w.parform, size_t(w.pflen));
    w.parind += 1;
}

void FormatEntry(WordDoc& w, uint8_t form) {
    // Format numbers beyond the entry table name no entry: the run goes on.
    if (form >= sizeof w.fontmap)
        return;
    uint8_t f = w.fontmap[form];
    if (f == w.PreviousFormat)
        return;
    worddoc::WriteOffset(w.CfcpFile, w.docptr);
    worddoc::WriteByte(w.CfcvFile, f);
    w.cfcind += 1;
    w.PreviousFormat = f;
}
