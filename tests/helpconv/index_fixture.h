// A help file opened as the converter opens it (header, directory,
// |SYSTEM, |Phrases), its index loaded, and its version 3.1 topic chain
// walked through the block reader as the topic walk reads it, each link
// record fed to a TopicMap with its TOPICPOS. The walk also checks that
// every record lies where the NextBlock before it says.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container/helpindex.h"
#include "container/records.h"
#include "fixture_common.h"
#include "paludra.h"

namespace indexfx {

struct WalkedFile {
    fixture::TempRun run;
    hlp::HelpIndex index;
    hlp::TopicMap map;
    std::vector<std::string> titles;  // per topic header, phrases expanded
    int misplaced = 0;                // records not where NextBlock put them
    int records = 0;

    // Opens path (a phrase file goes into dir) and reads the index.
    void Open(const std::string& path, const std::string& dir) {
        Paludra& p = run.p;
        p.HelpFile = std::fopen(path.c_str(), "rb");
        ASSERT_NE(p.HelpFile, nullptr) << path;
        // The phrase file is built in the current folder.
        struct Cwd {
            std::filesystem::path back = std::filesystem::current_path();
            ~Cwd() { std::filesystem::current_path(back); }
        } cwd;
        std::filesystem::current_path(dir);
        std::fclose(p.PhraFile);
        p.PhraFile = std::fopen("paludra.4", "wb");
        p.container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(p.HelpFile);
        WHIFSGetFirstLeaf(p);
        std::string name;
        int32_t offset = 0, phrases = 0;
        for (uint32_t n = 0; n < p.container.WHIFSHeader.TotalWHIFSEntries && GetFile(p, n, offset, name); ++n) {
            if (name == "|SYSTEM") SysLoad(p, offset);
            if (name == "|Phrases") phrases = offset;
            if (name == "|TOPIC") topic = offset;
        }
        if (phrases) PhrasesLoad(p, phrases);
        index = hlp::LoadHelpIndex(p, path);
        map = hlp::TopicMap(index.topicPosBlockSize);
    }

    // The 3.1 walk: reads every record of the chain up to NextBlock -1.
    void Walk() {
        Paludra& p = run.p;
        ASSERT_NE(topic, 0);
        std::fseek(p.HelpFile, topic, SEEK_SET);
        const hlp::FILEHEADER fh = hlp::ReadRecord<hlp::FILEHEADER>(p.HelpFile);
        p.topics.TopicSize = fh.FileSize;
        const int32_t size = index.topicPosBlockSize;
        int32_t expected = 12;
        for (int guard = 0; guard < 1000000; ++guard) {
            int32_t pos = 12;
            if (!p.DCmpBlock.empty())
                pos = p.CurrBlockLoc < p.DecompSize ? (p.topics.BlkNum - 1) * size + 12 + p.CurrBlockLoc
                                                    : p.topics.BlkNum * size + 12;
            uint8_t head[21];
            if (TopicRead(p, head, 21) != 21) break;
            hlp::ByteCursor c(head, 21);
            const int32_t BlockSize = c.i32(), DataLen2 = c.i32();
            c.skip(4);
            const int32_t NextBlock = c.i32(), DataLen1 = c.i32();
            const uint8_t type = c.u8();
            ASSERT_GE(DataLen1, 21);
            ASSERT_LE(DataLen1, BlockSize);
            std::vector<uint8_t> ld1(size_t(DataLen1 - 21)), ld2(size_t(BlockSize - DataLen1));
            TopicRead(p, ld1.data(), int32_t(ld1.size()));
            TopicRead(p, ld2.data(), int32_t(ld2.size()));
            if (pos != expected) ++misplaced;
            ++records;
            map.Link(pos, NextBlock, type, ld1);
            if (type == 2) titles.push_back(hlp::SplitHeaderText(Expand(ld2)).title);
            if (type == 0x20 && p.Compressed)
                map.Sample(hlp::TopicLength(ld1), DataLen2, BlockSize - DataLen1);
            if (NextBlock == -1) break;
            expected = NextBlock;
        }
    }

    // A stored text part with its phrase references replaced.
    std::vector<uint8_t> Expand(const std::vector<uint8_t>& s) const {
        std::vector<uint8_t> out;
        for (size_t j = 0; j < s.size(); ++j) {
            if (s[j] == 0 || s[j] >= 0x20 || !run.p.container.PhrasesLoaded) {
                out.push_back(s[j]);
                continue;
            }
            const unsigned v = (s[j] - 1u) * 256u + (j + 1 < s.size() ? s[j + 1] : 0);
            ++j;
            const auto phrase = PhraseText(run.p, uint16_t(v / 2));
            out.insert(out.end(), phrase.begin(), phrase.end());
            if (v & 1) out.push_back(' ');
        }
        return out;
    }

    int32_t topic = 0;
};

// A help file whose index parts name its topics: write(path, {}) writes it
// without them, the walk finds each topic's TOPICOFFSET, and write(path,
// starts) writes it again with them. Returns the starts.
template <class Write>
std::vector<uint32_t> WriteWithTopicStarts(const std::string& path, const std::string& dir, Write write) {
    write(path, std::vector<uint32_t>());
    WalkedFile walked;
    walked.Open(path, dir);
    walked.Walk();
    std::vector<uint32_t> starts;
    for (const auto& t : walked.map.topics()) starts.push_back(t.a);
    write(path, starts);
    return starts;
}

// A halibut manual with chapters, sections and a subsection (in the last
// section of its chapter, where halibut's contents file gives the levels the
// source has), cross references and index terms.
inline const char* const kLatheManual = R"(\title Lathe Notes

\C{setup} Setting up

Before anything, read \k{safety}. Terms: \I{chuck}chucks and \i{tailstock}.

\H{mount} Mounting the chuck

Mount the \I{chuck}chuck firmly. See \k{setup} and \k{speeds}.

\H{speeds} Speeds

Slow for \i{steel}, fast for brass. Back to \k{mount}.

\S{fast} Fast work

Keep clear.\I{key}

\C{safety} Safety

Goggles\I{chuck}, always. Also \k{fast}.
)";

}  // namespace indexfx
