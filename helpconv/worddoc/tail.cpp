// The bytes that frame the formatting pages: the section properties behind
// the text with the padding to the next page, and the closing tables the
// header points at.
#include <cstring>

#include "paludra.h"
#include "worddoc/records.h"

namespace {

// Section property exception of the single section: page width 11906 and
// height 16838 twips, an A4 page in portrait.
constexpr uint8_t pformat[7] = {0x06, 0x8B, 0x82, 0x2E, 0x8C, 0xC6, 0x41};

// Style sheet (36), section table (14) with its two values filled in by
// WriteRem, page table (18) and the first offset of the character bin table.
constexpr uint8_t kHead[72] = {
    // style sheet
    0x00, 0x00, 0x03, 0x00, 0x00, 0x11, 0x00, 0x0E, 0x00, 0x00, 0x46, 0x00,
    0x03, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x0A, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xDE,
    // section table: cp 0, cp of the section end, descriptor 15 00 and fc
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00,
    0x00, 0x00,
    // page table
    0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x02, 0xFF, 0xFF,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    // character bin table: the first offset
    0x80, 0x01, 0x00, 0x00};
constexpr int kSectionEndCp = 40;
constexpr int kSectionFc = 46;

// Font table (55), command table (2), window state (30), document
// properties (52) and associated strings (47).
constexpr uint8_t kTail[186] = {
    // font table: total length, then Times New Roman, Symbol, Arial, Courier New
    0x37, 0x00,
    0x12, 0x16, 0x00, 'T', 'i', 'm', 'e', 's', ' ', 'N', 'e', 'w', ' ', 'R', 'o', 'm', 'a', 'n', 0x00,
    0x09, 0x16, 0x02, 'S', 'y', 'm', 'b', 'o', 'l', 0x00,
    0x08, 0x26, 0x00, 'A', 'r', 'i', 'a', 'l', 0x00,
    0x0E, 0x35, 0x00, 'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', 'N', 'e', 'w', 0x00,
    // command table
    0x00, 0x00,
    // window state
    0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // document properties; creation and revision both 26 December 1993, 15:34
    0x22, 0x00, 0x02, 0x00, 0x03, 0x03, 0x8D, 0x00, 0x00, 0x00, 0xC6, 0x01,
    0x00, 0x00, 0xA9, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xD3, 0xDC, 0x05,
    0xE2, 0xD3, 0xDC, 0x05, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    // associated strings: total length, six empty, author, last reviser, nine empty
    0x2F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0E, 'A', 'r', 'l', 'e', 'n', ' ', 'Q', 'u', 'i', 's', 't', 'e', 'c', 'k',
    0x0E, 'A', 'R', 'L', 'E', 'N', ' ', 'Q', 'U', 'I', 'S', 'T', 'E', 'C', 'K',
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Copies one bin table's page offsets and page numbers, count of each.
void CopyBinTable(Paludra& p, FILE* offsets, FILE* pages, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        putdocl(p, worddoc::ReadOffset(offsets));
    for (int32_t i = 0; i < count; ++i)
        putdoci(p, worddoc::ReadPage(pages));
}

}  // namespace

void WriteBl(Paludra& p) {
    p.txtend = p.docptr;
    for (uint8_t b : pformat)
        putdoc(p, b);
    // Up to the next page boundary: a whole page when already on one.
    for (int n = 512 - int(p.docptr % 512); n > 0; --n)
        putdoc(p, 0);
}

void WriteRem(Paludra& p) {
    uint8_t head[sizeof kHead];
    std::memcpy(head, kHead, sizeof head);
    long2char(p.txtend - 384, head + kSectionEndCp);
    long2char(p.txtend, head + kSectionFc);
    for (uint8_t b : head)
        putdoc(p, b);

    worddoc::ReopenForReading(p, p.Chformptr, "paludra.7", "reopen paludra.7 failed.");
    worddoc::ReopenForReading(p, p.Chformblk, "paludra.8", "reopen paludra.8 failed.");
    CopyBinTable(p, p.Chformptr, p.Chformblk, int32_t(p.CfcBl) + 1);

    putdocl(p, 384);  // the paragraph bin table's first offset
    worddoc::ReopenForReading(p, p.Parformptr, "paludra.9", "reopen paludra.9 failed.");
    worddoc::ReopenForReading(p, p.Parformblk, "paludra.10", "reopen paludra.10 failed.");
    CopyBinTable(p, p.Parformptr, p.Parformblk, int32_t(p.ParBl) + 1);

    for (uint8_t b : kTail)
        putdoc(p, b);
}
