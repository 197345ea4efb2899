// Help files laid out by hand, byte by byte in the order given, for tests
// that put damage or an odd layout at an exact place: the container with
// its directory pages as told, a bare |SYSTEM header, the parts of
// |Phrases, and a small plain |TOPIC of one block.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "helpwriter.h"

namespace hw {

// One internal file: its name and its content after the 9-byte FILEHEADER.
struct InternalFile {
    std::string name;
    Bytes content;
};

// Layout of the directory B-tree.
struct DirLayout {
    size_t perLeaf = 0;      // entries per leaf; 0: all in one leaf
    std::vector<int> chain;  // physical page of each leaf in chain order; default 0, 1, ...
    int levels = 0;          // 0: 1 for one leaf, else 2 (an index page after the leaves)
    int64_t total = -1;      // TotalWHIFSEntries; -1: the number of entries
    int lastNext = -1;       // NextPage of the last leaf in the chain
};

// A whole help file: header, the internal files in order, then the
// directory, its entries in the order given.
Bytes container(const std::vector<InternalFile>& files, const DirLayout& d = {});

// |SYSTEM: SYSTEMHEADER (GenDate 0x12345678), then "Title" as a zero-ended
// string whatever the revision.
Bytes systemHeader(unsigned revision, unsigned flags);

// The offset table of |Phrases for phrases laid out one after another,
// counted from the table's first byte.
Bytes phraseTable(const std::vector<std::string>& phrases);

// |Phrases of a compressed file from its parts as given: count, 0x0100,
// the expanded size, the table and the LZ77 groups.
Bytes compressedPhrases(int16_t count, int32_t expanded, const Bytes& table, const Bytes& groups);

// A plain version 3.1 |TOPIC of one block: a topic header per title, each
// followed by one display text record holding its text as one paragraph.
Bytes plainTopic(const std::vector<std::pair<uint32_t, std::string>>& topics);

// A small valid help file: revision 21 plain, one font, the topics given.
Bytes simpleHelp(const std::vector<std::pair<uint32_t, std::string>>& topics = {{1, "Hello"}});

// The bytes of a string and back.
inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string stringOf(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace hw
