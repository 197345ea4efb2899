// A run of the document writer alone: a fresh Paludra whose document,
// console and temporary files are anonymous temporary streams, and readers
// for what the passes leave in them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "paludra.h"

namespace worddoc_test {

using Bytes = std::vector<uint8_t>;

struct DocRun {
    Paludra p;

    DocRun() {
        for (FILE** f : Streams())
            *f = std::tmpfile();
        p.out = std::tmpfile();
        p.Debug = 1;  // a Fail in a test deletes no file of the current directory
    }
    ~DocRun() {
        for (FILE** f : Streams())
            if (*f) std::fclose(*f);
        if (p.out) std::fclose(p.out);
    }
    DocRun(const DocRun&) = delete;
    DocRun& operator=(const DocRun&) = delete;

    std::vector<FILE**> Streams() {
        return {&p.DocFile,   &p.CfcvFile,  &p.CfcpFile,   &p.ParFile,    &p.ParvFile,
                &p.Chformptr, &p.Chformblk, &p.Parformptr, &p.Parformblk};
    }

    // After a Fail the streams have been closed by it: let them go.
    void Forget() {
        for (FILE** f : Streams())
            *f = nullptr;
    }

    // Everything in the stream so far, leaving its position alone.
    static Bytes Contents(FILE* f) {
        Bytes b;
        if (!f) return b;
        std::fflush(f);
        long pos = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        int c;
        while ((c = std::getc(f)) != EOF) b.push_back(uint8_t(c));
        std::fseek(f, pos, SEEK_SET);
        return b;
    }
    Bytes Doc() { return Contents(p.DocFile); }
    std::string Out() {
        Bytes b = Contents(p.out);
        return std::string(b.begin(), b.end());
    }

    void Text(const std::string& s) {
        for (char c : s) putdoc(p, uint8_t(c));
    }
};

inline int32_t Get32(const Bytes& b, size_t at) {
    return int32_t(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                   uint32_t(b.at(at + 3)) << 24);
}
inline int16_t Get16(const Bytes& b, size_t at) { return int16_t(b.at(at) | b.at(at + 1) << 8); }

// A file of 4-byte records, decoded.
inline std::vector<int32_t> Offsets(const Bytes& b) {
    std::vector<int32_t> v;
    for (size_t i = 0; i + 4 <= b.size(); i += 4) v.push_back(Get32(b, i));
    return v;
}
inline std::vector<int16_t> Pages(const Bytes& b) {
    std::vector<int16_t> v;
    for (size_t i = 0; i + 2 <= b.size(); i += 2) v.push_back(Get16(b, i));
    return v;
}

inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + long(at), b.begin() + long(at + n));
}

inline void Put32(Bytes& b, int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
inline void Put16(Bytes& b, int16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(uint16_t(v) >> 8));
}

// One formatting page as a reader sees it: its boundaries, and for each run
// or paragraph the position byte of its entry.
struct Fkp {
    int crun = 0;
    std::vector<int32_t> bounds;
    std::vector<uint8_t> pos;
};
inline Fkp ParseFkp(const Bytes& page) {
    Fkp f;
    f.crun = page.at(511);
    for (int k = 0; k <= f.crun; ++k) f.bounds.push_back(Get32(page, size_t(4 * k)));
    for (int k = 0; k < f.crun; ++k) f.pos.push_back(page.at(size_t(4 * (f.crun + 1) + k)));
    return f;
}

// The character format entry of a Word font: roman, swiss or modern
// family number, half-points, and optionally bold.
inline void SetCharform(Paludra& p, int e, uint8_t font, uint8_t halfPoints, bool bold = false) {
    uint8_t* c = p.charform[e];
    for (int i = 0; i < 20; ++i) c[i] = 0;
    c[0] = 7;
    c[1] = bold ? 1 : 0;
    c[3] = 0x06;
    c[5] = font;
    c[7] = halfPoints;
}
inline void SetHotspot(Paludra& p, int e) {
    for (int i = 0; i < 20; ++i) p.charform[e][i] = p.charform[e - 1][i];
    p.charform[e][0] = 10;
    p.charform[e][3] |= 0x09;
    p.charform[e][10] = 0x2B;
}

}  // namespace worddoc_test
