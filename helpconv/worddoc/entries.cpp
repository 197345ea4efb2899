// Paragraph ends and character format changes of the text pass. Each event
// is recorded in the temporary files; the formatting pages are built from
// them after the text.
#include <cstring>

#include "paludra.h"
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
// p.worddoc.parform and returns its length so far: the 8-byte head (count
// byte, style 0, paragraph height) and the property changes in their order.
int16_t EncodeParform(Paludra& p, int16_t Table) {
    uint8_t* e = p.worddoc.parform;
    std::memset(e, 0, kParformRoom);
    int16_t n = 8;
    auto byte = [&](uint8_t b) { e[n++] = b; };
    auto word = [&](uint8_t sprm, int16_t v) {
        byte(sprm);
        int2char(v, e + n);
        n += 2;
    };

    if (p.centered != 0) {
        byte(0x05);  // sprmPJc: centred
        byte(0x01);
    }
    if (p.rindent != 0) word(0x10, p.rindent);  // sprmPDxaRight
    if (p.indent != 0) word(0x11, p.indent);    // sprmPDxaLeft
    if (p.findent != 0) word(0x13, p.findent);  // sprmPDxaLeft1
    if (p.space != 0) word(0x14, p.space);      // sprmPDyaLine
    if (p.bspace != 0) word(0x15, p.bspace);    // sprmPDyaBefore
    if (p.aspace != 0) word(0x16, p.aspace);    // sprmPDyaAfter
    if (p.nrows != 0) {
        byte(0x18);  // sprmPFInTable
        byte(0x01);
    }

    // sprmPBrcTop, Left, Bottom, Right: each named side, then all four of a box.
    static constexpr uint8_t kSides[4][2] = {{0x02, 0x26}, {0x04, 0x27}, {0x08, 0x28}, {0x10, 0x29}};
    for (const auto& side : kSides) {
        if (p.border & side[0]) {
            byte(side[1]);
            byte(BorderCode(p.border, false));
            byte(0x08);
        }
    }
    if (p.border & 0x01) {
        for (const auto& side : kSides) {
            byte(side[1]);
            byte(BorderCode(p.border, true));
            byte(0x08);
        }
    }

    // sprmPChgTabsPapx: nothing deleted, the tabs in force added, all left
    // aligned without leader. The tab table holds no more than seven.
    if (p.tabs != 0) {
        int count = p.tabs < 7 ? p.tabs : 7;
        byte(0x0F);
        byte(uint8_t(3 * count + 2));
        byte(0x00);
        byte(uint8_t(count));
        for (int k = 0; k < count; ++k) {
            int2char(p.tab[k], e + n);
            n += 2;
        }
        for (int k = 0; k < count; ++k)
            byte(0x00);
    }

    // Inside a table the head carries the cell's column width and marks
    // the paragraph height as unknown.
    if (p.nrows != 0) {
        int16_t width = 0;
        if (Table >= 1 && Table <= 20)
            width = int16_t(p.RowWidth[Table - 1]);
        int2char(width, e + 4);
        e[6] = 0xFE;
    }
    return n;
}

}  // namespace

void newline(Paludra& p, int16_t Table) {
    putdoc(p, 13);
    putdoc(p, Table != 0 ? 7 : 10);

    WorddocState& w = p.worddoc;
    w.pflen = EncodeParform(p, Table);
    if (w.pflen > 64)
        Fail(p, "paragraph formatting entry too long");
    w.parform[0] = uint8_t(w.pflen / 2);
    if (w.pflen % 2 == 0)
        w.pflen += 1;  // the byte left 0 makes the entry 2 * cw + 1 long

    worddoc::WriteOffset(p.ParFile, p.docptr);
    worddoc::WriteBytes(p.ParvFile, w.parform, size_t(w.pflen));
    p.parind += 1;
}

void FormatEntry(Paludra& p, uint8_t form) {
    // Format numbers beyond the entry table name no entry: the run goes on.
    if (form >= sizeof p.fontmap)
        return;
    uint8_t f = p.fontmap[form];
    if (f == p.worddoc.PreviousFormat)
        return;
    worddoc::WriteOffset(p.CfcpFile, p.docptr);
    worddoc::WriteByte(p.CfcvFile, f);
    p.cfcind += 1;
    p.worddoc.PreviousFormat = f;
}
