// Context names: the hash of a context string, |CONTEXT (hash to
// TOPICOFFSET), |CTXOMAP (map numbers) and |TOMAP (version 3.0 topic
// numbers to TOPICPOS).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "btree.h"

namespace hlp {

// The hash under which the help compiler files a context string: h * 43 +
// v(c) per byte, 32-bit wrap-around, taken as signed; letters count alike in
// either case. The empty string hashes to 1.
int32_t ContextHash(std::string_view name);
// The value one byte adds.
int32_t ContextHashValue(uint8_t c);

// A |CONTEXT leaf entry: the hash and the TOPICOFFSET it names. Several
// hashes may name one offset (aliases), and an offset may lie inside a topic.
struct ContextEntry {
    int32_t hash = 0;
    uint32_t offset = 0;
    bool operator==(const ContextEntry&) const = default;
};
bool Read(ByteCursor& c, ContextEntry& e);

// Every entry in leaf order (ascending signed hash in a sound file).
std::vector<ContextEntry> ReadContexts(const BTree& tree);
// The offset filed under hash, found down the index pages.
std::optional<uint32_t> FindContext(const BTree& tree, int32_t hash);

// |CTXOMAP: u16 N, then N pairs. The target is a TOPICOFFSET (3.0: the
// TOPICPOS of a topic header); 0xFFFFFFFF names no topic.
struct CtxoMapEntry {
    int32_t MapID = 0;
    uint32_t target = 0;
    bool operator==(const CtxoMapEntry&) const = default;
};
// The pairs the content holds, at most N.
std::vector<CtxoMapEntry> ReadCtxoMap(std::span<const uint8_t> content);

// |TOMAP (3.0): u32 per topic number, the TOPICPOS of its topic header
// (numbers below 16 are not topics).
std::vector<uint32_t> ReadToMap(std::span<const uint8_t> content);

}  // namespace hlp
