// Common set-up of the text converter's fuzz targets: a private working
// folder, the option combinations the dialogue allows and the keys that
// choose them.
#pragma once

#include "fuzzdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"

namespace textfuzz {

// Enters a fresh private folder once per process.
inline void EnterPrivateDir() { fuzzdir::Enter("vostrake"); }

// Removes whatever a run left in the private folder.
inline void ClearPrivateDir() { fuzzdir::Clear(); }

// Whole files through the tests' helpers.
inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
    support::WriteFile(name, std::vector<uint8_t>(data, data + size));
}
using support::FileExists;
using support::ReadFile;

// The 96 option settings the dialogue can produce: option 1, one or none of
// options 2 to 4, one or none of options 5 and 6, options 7 and 8. Returns
// eight letters Y or N, option 1 first.
inline std::string Flags(unsigned pick) {
    pick %= 96;
    std::string f = "NNNNNNNN";
    if (pick & 1) f[0] = 'Y';
    pick >>= 1;
    if (pick & 1) f[6] = 'Y';
    pick >>= 1;
    if (pick & 1) f[7] = 'Y';
    pick >>= 1;  // 0 to 11 left
    if (unsigned g = pick % 4) f[g] = 'Y';  // option 2, 3 or 4
    if (unsigned g = pick / 4) f[3 + g] = 'Y';  // option 5 or 6
    return f;
}

// Keys that answer the dialogue so that the options become flags: N to
// reset them, one answer for every question asked, then Y to confirm.
inline std::string Keys(const std::string& flags) {
    std::string keys = "N";
    for (int i = 0; i < 8; ++i) {
        // Options of a group after a Y in that group are not asked.
        bool skipped = (i == 2 && flags[1] == 'Y') || (i == 3 && (flags[1] == 'Y' || flags[2] == 'Y')) ||
                       (i == 5 && flags[4] == 'Y');
        if (!skipped) keys += flags[i];
    }
    return keys + "Y";
}

}  // namespace textfuzz
