// Keywords: |KWBTREE (keyword, count, offset into |KWDATA) and |KWDATA
// (the topics of each keyword); A-keywords use |AWBTREE and |AWDATA alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "btree.h"

namespace hlp {

// A |xWBTREE leaf entry.
struct KeywordEntry {
    std::string keyword;
    uint16_t Count = 0;
    uint32_t KWDataOffset = 0;  // bytes into |xWDATA
};
bool Read(ByteCursor& c, KeywordEntry& e);

// A keyword and the topics it names: TOPICOFFSETs in 3.1 files, TOPICPOS of
// topic headers in 3.0 files.
struct Keyword {
    std::string keyword;
    std::vector<uint32_t> targets;
    bool operator==(const Keyword&) const = default;
};

// Bounds of one keyword list: the largest help files in use index some
// tens of thousands of keywords, each naming a few topics. Keywords past
// kMaxKeywords and references past kMaxKeywordTargets are dropped.
constexpr size_t kMaxKeywords = 50000;
constexpr size_t kMaxKeywordTargets = 100000;

// The keywords in the help file's own order (its collation, never sorted
// again here). A range that runs past |xWDATA keeps what lies inside; all
// keywords together take no more references than |xWDATA holds. Keywords
// and references past the bounds are counted in dropped.
std::vector<Keyword> ReadKeywords(const BTree& tree, std::span<const uint8_t> data, size_t& dropped);

}  // namespace hlp
