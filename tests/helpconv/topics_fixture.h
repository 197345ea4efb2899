// Fixtures of the topic interpretation tests: a run state whose streams are
// temporary files; the |TOPIC block chains and link records come from the
// helpwriter (handmade.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_common.h"
#include "handmade.h"
#include "helpwriter.h"
#include "paludra.h"

namespace topicsfx {

using fixture::Bytes;
using fixture::ReadAll;
using fixture::TempWith;

inline Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// A run state with every stream a temporary file, and every format number
// its own character format entry, so the selected formats can be read back.
struct TopicRun : fixture::TempRun {
    // Loads a plain |Phrases with these phrases, as the directory walk would;
    // the phrase file lands in dir.
    void Phrases(const std::vector<std::string>& phrases, const std::string& dir) {
        Bytes file(9, 0);
        const Bytes content = hw::phrasesFile(phrases, false);
        hw::put32(file, 4, uint32_t(content.size()));
        hw::append(file, content);
        FILE* help = p.HelpFile;
        p.HelpFile = TempWith(file);
        const std::string back = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::fclose(p.PhraFile);
        p.PhraFile = std::fopen("paludra.4", "wb");
        PhrasesLoad(p, 0);
        std::filesystem::current_path(back);
        std::fclose(p.HelpFile);
        p.HelpFile = help;
    }
    // Format numbers selected, in order.
    Bytes Formats() {
        std::string s = ReadAll(p.CfcvFile);
        return Bytes(s.begin(), s.end());
    }
};

}  // namespace topicsfx
