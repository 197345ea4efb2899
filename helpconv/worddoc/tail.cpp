// The bytes that frame the formatting pages: the section properties behind
// the text with the padding to the next page, and the closing tables the
// header points at.
#include <cstddef>

#include "worddoc/worddoc.h"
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
void PutBytes(WordDoc& w, const uint8_t (&bytes)[N]) {
    putdocs(w, bytes, N);
}

// Section table: the single section runs from character 0 to the end of the
// text; its descriptor points at the section bytes.
void WriteSectionTable(WordDoc& w) {
    putdocl(w, 0);
    putdocl(w, w.txtend - 384);
    putdoci(w, 0x15);
    putdocl(w, w.txtend);
}

// Copies one bin table's page offsets and page numbers, count of each.
void CopyBinTable(WordDoc& w, FILE* offsets, FILE* pages, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        putdocl(w, worddoc::ReadOffset(offsets));
    for (int32_t i = 0; i < count; ++i)
        putdoci(w, worddoc::ReadPage(pages));
}

}  // namespace

void WriteBl(WordDoc& w) {
    w.txtend = w.docptr;
    PutBytes(w, pformat);
    // Up to the next page boundary: a whole page when already on one.
    static constexpr uint8_t kZeros[512] = {};
    for (int n = 512 - int(w.docptr % 512); n > 0; n -= 512)
        putdocs(w, kZeros, size_t(n < 512 ? n : 512));
}

void WriteRem(WordDoc& w) {
    PutBytes(w, kStyleSheet);
    WriteSectionTable(w);
    PutBytes(w, kPageTable);

    putdocl(w, 384);  // the character bin table's first offset
    worddoc::ReopenForReading(w, w.Chformptr, "paludra.7", "reopen paludra.7 failed.");
    worddoc::ReopenForReading(w, w.Chformblk, "paludra.8", "reopen paludra.8 failed.");
    CopyBinTable(w, w.Chformptr, w.Chformblk, int32_t(w.CfcBl) + 1);

    putdocl(w, 384);  // the paragraph bin table's first offset
    worddoc::ReopenForReading(w, w.Parformptr, "paludra.9", "reopen paludra.9 failed.");
    worddoc::ReopenForReading(w, w.Parformblk, "paludra.10", "reopen paludra.10 failed.");
    CopyBinTable(w, w.Parformptr, w.Parformblk, int32_t(w.ParBl) + 1);

    PutBytes(w, kFontTable);
    PutBytes(w, kCommands);
    PutBytes(w, kWindowState);
    PutBytes(w, kDocProperties);
    PutBytes(w, kAssociatedStrings);
}
