// The help file's web of topics in one place: contexts, titles, keywords,
// context and topic maps, window names and the contents file, read once on
// request (the help model plans its navigation from them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contents.h"
#include "contexts.h"
#include "jumps.h"
#include "keywords.h"
#include "titles.h"
#include "topicmap.h"

struct Paludra;

namespace hlp {

// The most of one index part that is read: the parts of the largest help
// files in use take a few hundred KiB, none near this; the readers keep
// what lies inside, as of a part cut short.
constexpr size_t kMaxIndexPart = size_t(8) << 20;

struct HelpIndex {
    bool v30 = false;                 // version 3.0: offsets are TOPICPOS
    int32_t topicPosBlockSize = 0x4000;  // for the TopicMap of this file
    BTree contextTree;                // |CONTEXT, for searches by hash
    BTree titleTree;                  // |TTLBTREE
    std::vector<ContextEntry> contexts;  // in the file's order
    std::vector<TitleEntry> titles;
    std::vector<Keyword> keywords;    // K keywords: |KWBTREE, |KWDATA
    std::vector<Keyword> aKeywords;   // A keywords: |AWBTREE, |AWDATA
    size_t keywordsDropped = 0;       // keywords and references of both past their bounds
    std::vector<CtxoMapEntry> ctxoMap;
    std::vector<uint32_t> toMap;      // 3.0
    std::vector<std::string> windows;  // |SYSTEM window names by number
    std::optional<Contents> contents;  // the .cnt beside the help file

    // The TOPICOFFSET filed under a context hash.
    std::optional<uint32_t> ContextOffset(int32_t hash) const { return FindContext(contextTree, hash); }
};

// Reads every part the help file has; a part that is missing or damaged is
// empty or short, never an error. Needs the directory ready (ProcessFile has
// called WHIFSGetFirstLeaf) and the system header loaded; moves the help
// file's position, so it is called before the topic walk starts. helpPath
// is the help file's name as opened, for its contents file. Prints nothing.
HelpIndex LoadHelpIndex(Paludra& p, const std::string& helpPath);

// A topic's title: for 3.1 files the header's own, or |TTLBTREE's when the
// header has none; for 3.0 files |TTLBTREE's first, as headers may hold
// titles cut short.
std::string TopicTitle(const HelpIndex& index, const TopicMap& map, int32_t topic, std::string_view headerTitle);
// The same for a topic whose starts a(i) and b(i) are known (3.0: its
// TOPICPOS for both).
std::string TopicTitle(const HelpIndex& index, uint32_t a, uint32_t b, std::string_view headerTitle);

}  // namespace hlp
