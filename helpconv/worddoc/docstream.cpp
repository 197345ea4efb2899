// The document's byte stream: every byte behind the header goes through
// putdoc or putdocs, which keep the document offset and the page counters.
#include <cstdint>

#include "worddoc/worddoc.h"

namespace {

constexpr int kPage = 512;
constexpr unsigned kPagesPerMark = 16;  // one progress mark per 8192 bytes
constexpr size_t kFewBytes = 8;

// Page numbers are 16-bit in the document: 32767 pages at most, whatever a
// damaged help file would expand to. The byte that ends the last page ends
// the run.
[[noreturn]] void TooLarge(WordDoc& w) { w.run.Fail("Fatal Error:  Document larger than 16 MB"); }

// Counts `pages` page ends onto Block (which they keep at or below 32767),
// printing a mark at each page number that is a multiple of 16.
void CountPages(WordDoc& w, size_t pages) {
    const unsigned before = uint16_t(w.Block) % kPagesPerMark;
    w.Block = int16_t(uint16_t(uint16_t(w.Block) + uint16_t(pages)));
    for (size_t marks = (before + pages) / kPagesPerMark; marks > 0; --marks)
        std::fputc('.', w.run.console());
}

}  // namespace

void putdoc(WordDoc& w, uint8_t c) {
    // Straight into the stream's own buffer; nothing else runs per byte.
    putc_unlocked(c, w.DocFile);
    w.docptr += 1;
    if (++w.blkindex == kPage) {
        if (w.Block == INT16_MAX) TooLarge(w);
        w.blkindex = 0;
        CountPages(w, 1);
    }
}

void putdocs(WordDoc& w, const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    // blkindex never leaves the page, nor Block the 16-bit range; should
    // they, the byte-wise path keeps the counting exact.
    if (w.blkindex < 0 || w.blkindex >= kPage || w.Block < 0) {
        for (size_t i = 0; i < n; ++i) putdoc(w, bytes[i]);
        return;
    }
    // The byte that would end page 32767 goes through putdoc, which ends the run.
    const size_t room = size_t(kPage - w.blkindex) + size_t(kPage) * size_t(INT16_MAX - w.Block) - 1;
    if (n > room) {
        putdocs(w, bytes, room);
        putdoc(w, bytes[room]);
        return;  // not reached
    }
    // A few bytes go into the stream's buffer one by one, cheaper than a call.
    if (n <= kFewBytes) {
        for (size_t i = 0; i < n; ++i) putc_unlocked(bytes[i], w.DocFile);
    } else {
        fwrite_unlocked(bytes, 1, n, w.DocFile);
    }
    w.docptr = int32_t(uint32_t(w.docptr) + uint32_t(n));
    const size_t fill = size_t(w.blkindex) + n;
    w.blkindex = int16_t(fill % kPage);
    // The marks of a run go out at its end: nothing else reaches the
    // console between two bytes of one run.
    if (fill >= size_t(kPage)) CountPages(w, fill / kPage);
}

void putdoci(WordDoc& w, int16_t i) {
    uint8_t b[2];
    int2char(i, b);
    putdocs(w, b, sizeof b);
}

void putdocl(WordDoc& w, int32_t l) {
    uint8_t b[4];
    long2char(l, b);
    putdocs(w, b, sizeof b);
}

void int2char(int16_t value, uint8_t* field) {
    field[0] = uint8_t(value);
    field[1] = uint8_t(uint16_t(value) >> 8);
}

void long2char(int32_t value, uint8_t* field) {
    uint32_t v = uint32_t(value);
    for (int k = 0; k < 4; ++k, v >>= 8)
        field[k] = uint8_t(v);
}
