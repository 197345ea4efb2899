// A run of the document writer alone: the run state with its document and
// temporary files, and readers for what the passes leave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "paludra.h"
#include "runstate.h"
#include "support.h"

namespace worddoc_test {

using Bytes = std::vector<uint8_t>;

// The one run state with the document writer's files by name in its
// private folder, as the passes reopen them there; in debug mode, so that a
// Fail in a test deletes no file.
struct DocRun : fixture::RunState {
    DocRun() {
        OpenNamed();
        p.Debug = 1;
    }
    Bytes Doc() { return File("TEST.DOC"); }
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
inline void SetCharform(WordDoc& w, int e, uint8_t font, uint8_t halfPoints, bool bold = false) {
    uint8_t* c = w.charform[e];
    for (int i = 0; i < 20; ++i) c[i] = 0;
    c[0] = 7;
    c[1] = bold ? 1 : 0;
    c[3] = 0x06;
    c[5] = font;
    c[7] = halfPoints;
}
inline void SetHotspot(WordDoc& w, int e) {
    for (int i = 0; i < 20; ++i) w.charform[e][i] = w.charform[e - 1][i];
    w.charform[e][0] = 10;
    w.charform[e][3] |= 0x09;
    w.charform[e][10] = 0x2B;
}

}  // namespace worddoc_test
