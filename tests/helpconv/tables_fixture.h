// Fixtures of the table and version 3.0 walk tests: a run state whose
// streams are temporary files and the paragraph entries it wrote; the table
// records and version 3.0 |TOPIC blocks come from the helpwriter
// (handmade.h).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture_common.h"
#include "handmade.h"
#include "paludra.h"

namespace tablesfx {

using fixture::Bytes;
using fixture::ReadAll;
using fixture::TempWith;

// One paragraph entry of paludra.6: a count byte, then twice that many bytes.
inline std::vector<Bytes> Entries(const std::string& parv) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < parv.size();) {
        const size_t len = 1 + 2 * uint8_t(parv[i]);
        out.emplace_back(parv.begin() + long(i), parv.begin() + long(std::min(i + len, parv.size())));
        i += len;
    }
    return out;
}

inline std::vector<int32_t> Offsets(const std::string& par) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= par.size(); i += 4)
        out.push_back(int32_t(uint8_t(par[i]) | uint8_t(par[i + 1]) << 8 | uint8_t(par[i + 2]) << 16 |
                              uint32_t(uint8_t(par[i + 3])) << 24));
    return out;
}

// A run state with every stream a temporary file and the document position
// where the text begins.
struct RunState : fixture::TempRun {
    RunState() {
        w.docptr = 384;
        w.blkindex = 384;
    }

    std::vector<Bytes> Paragraphs() { return Entries(ReadAll(p.ParvFile)); }
    std::vector<int32_t> ParagraphEnds() { return Offsets(ReadAll(p.ParFile)); }
};

// Enters a directory for the length of a scope (paludra.5 lands in the
// current directory).
struct InDir {
    std::string before;
    explicit InDir(const std::string& dir) {
        char buf[4096];
        if (getcwd(buf, sizeof buf) != nullptr) before = buf;
        if (chdir(dir.c_str()) != 0) std::perror("chdir");
    }
    ~InDir() {
        if (!before.empty() && chdir(before.c_str()) != 0) std::perror("chdir");
    }
};

}  // namespace tablesfx
