// The document's byte stream: every byte behind the header goes through
// putdoc, which keeps the document offset and the page counters.
#include "paludra.h"

void putdoc(Paludra& p, uint8_t c) {
    // Straight into the stream's own buffer; nothing else runs per byte.
    putc_unlocked(c, p.DocFile);
    p.docptr += 1;
    if (++p.blkindex == 512) {
        // Page numbers are 16-bit in the document: 32767 pages at most,
        // whatever a damaged help file would expand to.
        if (p.Block == INT16_MAX) Fail(p, "Fatal Error:  Document larger than 16 MB");
        p.blkindex = 0;
        if (++p.Block % 16 == 0)
            std::fputc('.', p.out);  // one mark per 8192 bytes of document
    }
}

void putdoci(Paludra& p, int16_t i) {
    putdoc(p, uint8_t(i));
    putdoc(p, uint8_t(uint16_t(i) >> 8));
}

void putdocl(Paludra& p, int32_t l) {
    uint32_t v = uint32_t(l);
    for (int k = 0; k < 4; ++k, v >>= 8)
        putdoc(p, uint8_t(v));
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
