// What the table and topic fixtures share: temporary files read back
// whole, and a run state whose streams are temporary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "paludra.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// The whole of f, leaving its position where it was.
inline std::string ReadAll(FILE* f) {
    std::fflush(f);
    const long pos = std::ftell(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fseek(f, pos, SEEK_SET);
    return s;
}

// A temporary file holding bytes, read from its start.
inline FILE* TempWith(const Bytes& bytes) {
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// A run state with every stream a temporary file and every format number its
// own character format entry; the help file is the test's to set.
struct TempRun {
    Paludra p;
    TempRun() {
        p.out = std::tmpfile();
        p.err = std::tmpfile();
        p.in = std::tmpfile();
        p.DocFile = std::tmpfile();
        p.CfcvFile = std::tmpfile();
        p.CfcpFile = std::tmpfile();
        p.ParFile = std::tmpfile();
        p.ParvFile = std::tmpfile();
        p.PhraFile = std::tmpfile();
        for (int k = 0; k < 150; ++k) p.fontmap[k] = uint8_t(k);
        p.NumDesc = 10;
        p.FirstTopic = 1;
    }
    ~TempRun() {
        for (FILE* f : {p.out, p.err, p.in, p.HelpFile, p.DocFile, p.CfcvFile, p.CfcpFile, p.ParFile,
                        p.ParvFile, p.PhraFile})
            if (f) std::fclose(f);
    }
    TempRun(const TempRun&) = delete;
    TempRun& operator=(const TempRun&) = delete;
};

}  // namespace fixture
