// The bytes that frame the formatting pages: the section properties behind
// the text with the padding to the next page, and the closing tables the
// header points at.
#include <cstddef>

#include "paludra.h"
#include "worddoc/records.h"

namespace {

// Section property exception of the single section: page width 11906 and
// height 16838 twips, an A4 page in portrait.
constexpr uint8_t pformat[7] = {0x06, 0x8B, 0x82, 0x2E, 0x8C, 0xC6, 0x41};

// Style sheet: no styles beyond the standard ones.
constexpr uint8_t kStyleSheet[36] = {
    0x00, 0x00, 0x03, 0x00, 0x00, 0x11, 0x00, 0x0E, 0x00, 0x00, 0x46, 0x00,
    0x03, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x04, 0x0A, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xDE};

// Page table: the character positions 0 and 2 whatever the text's length.
constexpr uint8_t kPageTable[18] = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08,
                                    0x02, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

// Font table, Word font numbers 0 to 3: length less one, pitch, TrueType and
// family bits, character set, the name.
constexpr uint8_t kFontTable[55] = {
    0x37, 0x00,
    0x12, 0x16, 0x00, 'T', 'i', 'm', 'e', 's', ' ', 'N', 'e', 'w', ' ', 'R', 'o', 'm', 'a', 'n', 0x00,
    0x09, 0x16, 0x02, 'S', 'y', 'm', 'b', 'o', 'l', 0x00,
    0x08, 0x26, 0x00, 'A', 'r', 'i', 'a', 'l', 0x00,
    0x0E, 0x35, 0x00, 'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', 'N', 'e', 'w', 0x00};

constexpr uint8_t kCommands[2] = {0x00, 0x00};

constexpr uint8_t kWindowState[30] = {0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x80};

// Document properties; creation and revision both 26 December 1993, 15:34.
constexpr uint8_t kDocProperties[52] = {
    0x22, 0x00, 0x02, 0x00, 0x03, 0x03, 0x8D, 0x00, 0x00, 0x00, 0xC6, 0x01,
    0x00, 0x00, 0xA9, 0x01, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xD3, 0xDC, 0x05,
    0xE2, 0xD3, 0xDC, 0x05, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00};

// Associated strings: total length, then 17 counted strings, of which only
// the author and the last reviser are not empty.
constexpr uint8_t kAssociatedStrings[47] = {
    0x2F, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x0E, 'A', 'r', 'l', 'e', 'n', ' ', 'Q', 'u', 'i', 's', 't', 'e', 'c', 'k',
    0x0E, 'A', 'R', 'L', 'E', 'N', ' ', 'Q', 'U', 'I', 'S', 'T', 'E', 'C', 'K',
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

template <size_t N>
void PutBytes(Paludra& p, const uint8_t (&bytes)[N]) {
    putdocs(p, bytes, N);
}

// Section table: the single section runs from character 0 to the end of the
// text; its descriptor points at the section bytes.
void WriteSectionTable(Paludra& p) {
    putdocl(p, 0);
    putdocl(p, p.txtend - 384);
    putdoci(p, 0x15);
    putdocl(p, p.txtend);
}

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
    PutBytes(p, pformat);
    // Up to the next page boundary: a whole page when already on one.
    static constexpr uint8_t kZeros[512] = {};
    for (int n = 512 - int(p.docptr % 512); n > 0; n -= 512)
        putdocs(p, kZeros, size_t(n < 512 ? n : 512));
}

void WriteRem(Paludra& p) {
    PutBytes(p, kStyleSheet);
    WriteSectionTable(p);
    PutBytes(p, kPageTable);

    putdocl(p, 384);  // the character bin table's first offset
    worddoc::ReopenForReading(p, p.Chformptr, "paludra.7", "reopen paludra.7 failed.");
    worddoc::ReopenForReading(p, p.Chformblk, "paludra.8", "reopen paludra.8 failed.");
    CopyBinTable(p, p.Chformptr, p.Chformblk, int32_t(p.CfcBl) + 1);

    putdocl(p, 384);  // the paragraph bin table's first offset
    worddoc::ReopenForReading(p, p.Parformptr, "paludra.9", "reopen paludra.9 failed.");
    worddoc::ReopenForReading(p, p.Parformblk, "paludra.10", "reopen paludra.10 failed.");
    CopyBinTable(p, p.Parformptr, p.Parformblk, int32_t(p.ParBl) + 1);

    PutBytes(p, kFontTable);
    PutBytes(p, kCommands);
    PutBytes(p, kWindowState);
    PutBytes(p, kDocProperties);
    PutBytes(p, kAssociatedStrings);
}
