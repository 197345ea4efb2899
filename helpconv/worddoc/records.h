// Little-endian records of the writer's temporary files, and the reopening
// of a temporary file for reading. Internal to the document writer. The
// streams are this run's own, so the records go through stdio's unlocked
// byte calls, which stay in the stream's buffer: records are written and
// read for every paragraph and format change.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dosfile.h"
#include "worddoc/worddoc.h"

namespace worddoc {

// Appends a 4-byte document offset (paludra.2, .3, .7, .9).
inline void WriteOffset(FILE* f, int32_t v) {
    uint8_t b[4];
    long2char(v, b);
    for (uint8_t c : b) putc_unlocked(c, f);
}

// Appends a 2-byte page number (paludra.8, .10).
inline void WritePage(FILE* f, int16_t v) {
    uint8_t b[2];
    int2char(v, b);
    for (uint8_t c : b) putc_unlocked(c, f);
}

// Reads up to n bytes, fewer at the end of the file, byte by byte: a
// record is only a few bytes long.
inline void ReadBytes(FILE* f, uint8_t* b, int n) {
    for (int k = 0; k < n; ++k) {
        const int c = getc_unlocked(f);
        if (c == EOF) return;
        b[k] = uint8_t(c);
    }
}

// Reads a 4-byte record; a record cut short by the end of the file reads as
// its bytes present, the rest zero.
inline int32_t ReadOffset(FILE* f) {
    uint8_t b[4] = {};
    ReadBytes(f, b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

inline int16_t ReadPage(FILE* f) {
    uint8_t b[2] = {};
    ReadBytes(f, b, 2);
    return int16_t(b[0] | b[1] << 8);
}

// Reads one byte; 0 at the end of the file.
inline uint8_t ReadByte(FILE* f) {
    int c = getc_unlocked(f);
    return c == EOF ? 0 : uint8_t(c);
}

// Reopens the temporary file name, open for writing under f, for binary
// reading from its start; ends the run with msg when it cannot be reopened.
inline void ReopenForReading(WordDoc& w, FILE*& f, const char* name, const char* msg) {
    w.run.Reopen(f, name, msg);
}

// Appends n bytes of an entry (paludra.6) or one format number (paludra.1).
inline void WriteBytes(FILE* f, const uint8_t* b, size_t n) { fwrite_unlocked(b, 1, n, f); }
inline void WriteByte(FILE* f, uint8_t b) { putc_unlocked(b, f); }

}  // namespace worddoc
