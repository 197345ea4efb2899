// The document's byte stream: every byte behind the header goes through
// putdoc or putdocs, which keep the document offset and the page counters.
#include "paludra.h"

namespace {

constexpr int kPage = 512;
constexpr unsigned kPagesPerMark = 16;  // one progress mark per 8192 bytes

// Counts `pages` page ends onto Block, printing a mark at each page number
// that is a multiple of 16. Block is a 16-bit counter and 65536 is a
// multiple of 16, so the marks fall alike before and after it wraps.
void CountPages(Paludra& p, size_t pages) {
    const unsigned before = uint16_t(p.Block) % kPagesPerMark;
    p.Block = int16_t(uint16_t(uint16_t(p.Block) + uint16_t(pages)));
    for (size_t marks = (before + pages) / kPagesPerMark; marks > 0; --marks)
        std::fputc('.', p.out);
}

}  // namespace

void putdoc(Paludra& p, uint8_t c) {
    // Straight into the stream's own buffer; nothing else runs per byte.
    putc_unlocked(c, p.DocFile);
    p.docptr += 1;
    if (++p.blkindex == kPage) {
        p.blkindex = 0;
        CountPages(p, 1);
    }
}

void putdocs(Paludra& p, const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    // blkindex never leaves the page; should it, the byte-wise path keeps
    // its counting exact.
    if (p.blkindex < 0 || p.blkindex >= kPage) {
        for (size_t i = 0; i < n; ++i) putdoc(p, bytes[i]);
        return;
    }
    fwrite_unlocked(bytes, 1, n, p.DocFile);
    p.docptr = int32_t(uint32_t(p.docptr) + uint32_t(n));
    const size_t fill = size_t(p.blkindex) + n;
    p.blkindex = int16_t(fill % kPage);
    // The marks of a run go out at its end: nothing else reaches the
    // console between two bytes of one run.
    if (fill >= size_t(kPage)) CountPages(p, fill / kPage);
}

void putdoci(Paludra& p, int16_t i) {
    uint8_t b[2];
    int2char(i, b);
    putdocs(p, b, sizeof b);
}

void putdocl(Paludra& p, int32_t l) {
    uint8_t b[4];
    long2char(l, b);
    putdocs(p, b, sizeof b);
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
