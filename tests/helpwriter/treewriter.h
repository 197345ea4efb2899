// Writers of the help file's B+ trees and index files for the tests: a
// generic tree of chosen page size, fan-out and damage, and on it |CONTEXT,
// |TTLBTREE, |KWBTREE with |KWDATA; also |CTXOMAP, |TOMAP and contents
// files. Each returns the content after the FILEHEADER, for
// HelpFile::addFile.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpwriter.h"

namespace hw {

// One entry: its key as index pages hold it, and its whole leaf entry.
struct TreeEntry {
    Bytes key;
    Bytes leaf;
};

struct TreeOptions {
    uint16_t pageSize = 2048;
    int leafEntries = 0;   // entries per leaf; 0: as many as fit a page
    int indexEntries = 0;  // keys per index page; 0: as many as fit
    std::string structure = "L4";
    // Damage.
    std::optional<int16_t> lastLeafNext;       // NextPage of the last leaf (-1 when sound)
    std::map<int, int16_t> leafNEntries;       // NEntries written for leaf k
    std::optional<int16_t> rootPage, nLevels;  // header fields
    std::optional<uint16_t> pageSizeField;     // PageSize written in the header
    size_t cut = 0;                            // bytes cut off the end
};

// Where the pages went: leaves first, then each index level up to the root.
struct TreeLayout {
    Bytes content;
    int levels = 1;
    int leaves = 1;
    int rootPage = 0;
};

TreeLayout btree(const std::vector<TreeEntry>& entries, const TreeOptions& o = {});

// |CONTEXT: (hash, TOPICOFFSET), written in signed hash order.
Bytes contextFile(std::vector<std::pair<int32_t, uint32_t>> entries, TreeOptions o = {});
// |TTLBTREE: (key, title) in unsigned key order.
Bytes titleFile(std::vector<std::pair<uint32_t, std::string>> entries, TreeOptions o = {});

// |KWBTREE and |KWDATA, keywords in the order given (the compiler's
// collation); each keyword's targets form one range of |KWDATA.
struct KeywordFiles {
    Bytes tree, data;
};
KeywordFiles keywordFiles(const std::vector<std::pair<std::string, std::vector<uint32_t>>>& keywords,
                          TreeOptions o = {});

// |CTXOMAP: u16 count, then (MapID, target) pairs.
Bytes ctxoMapFile(const std::vector<std::pair<int32_t, uint32_t>>& entries);
// |TOMAP: one u32 per topic number.
Bytes toMapFile(const std::vector<uint32_t>& positions);

// |SYSTEM of a 3.1 file with WINDOW records (type 6) of these names.
Bytes systemWithWindows(const std::vector<std::string>& windows, uint8_t revision = 21, uint16_t flags = 4);

// The hash the help compiler files a context string under (legal
// characters only: digits, letters, '.', '_').
int32_t hashOf(std::string_view context);

}  // namespace hw
