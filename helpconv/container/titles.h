// Topic titles: |TTLBTREE (topic start to title) and the text part of a
// topic header record (the title, then the topic's entry macros).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "btree.h"

namespace hlp {

// A |TTLBTREE leaf entry. The key is the topic's start: a TOPICOFFSET in
// 3.1 files, the TOPICPOS of the topic header in 3.0 files. The title is
// stored plain, never phrase-coded.
struct TitleEntry {
    uint32_t key = 0;
    std::string title;
    bool operator==(const TitleEntry&) const = default;
};
bool Read(ByteCursor& c, TitleEntry& e);

std::vector<TitleEntry> ReadTitles(const BTree& tree);
// The title filed under key, found down the index pages (keys unsigned).
std::optional<std::string> FindTitle(const BTree& tree, uint32_t key);

// A topic header's text part, phrases already expanded: the first
// zero-ended string is the title, the further ones its entry macros (empty
// ones dropped). Without any zero byte the whole text is the title.
struct HeaderText {
    std::string title;
    std::vector<std::string> macros;
};
HeaderText SplitHeaderText(std::span<const uint8_t> text);

}  // namespace hlp
