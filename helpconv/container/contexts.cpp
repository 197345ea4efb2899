// Context names and the maps from names and numbers to topics.
#include "contexts.h"

namespace hlp {

int32_t ContextHashValue(uint8_t c) {
    // The compiler's table for the legal characters: '1'-'9' 1-9, '0' 10,
    // '.' 12, '_' 13, letters 17-42 in either case. Other bytes take the
    // values of the same table, which continues the rule (c - '0') as a
    // signed byte with a few exceptions, so names with other characters still
    // hash as their compiled files file them, and stay apart.
    switch (c) {
    case 0x00: return 0;
    case 0x21: return 11;
    case 0x2E: return 12;
    case 0x30: return 10;
    case 0x5B: return 11;
    case 0x5C: return 12;
    case 0x5D: return 13;
    case 0x5E: return 14;
    case 0x5F: return 13;
    case 0xB4: return 11;
    default: break;
    }
    if (c >= 0x60 && c <= 0x7F) return c - 0x50;
    return int8_t(uint8_t(c - 0x30));
}

int32_t ContextHash(std::string_view name) {
    if (name.empty()) return 1;
    uint32_t h = 0;
    for (char ch : name) h = h * 43 + uint32_t(ContextHashValue(uint8_t(ch)));
    return int32_t(h);
}

bool Read(ByteCursor& c, ContextEntry& e) {
    e.hash = c.i32();
    e.offset = c.u32();
    return !c.overrun();
}

std::vector<ContextEntry> ReadContexts(const BTree& tree) {
    std::vector<ContextEntry> out;
    tree.ForEachEntry([&](ByteCursor& c) {
        ContextEntry e;
        if (!Read(c, e)) return false;
        out.push_back(e);
        return true;
    });
    return out;
}

std::optional<uint32_t> FindContext(const BTree& tree, int32_t hash) {
    // Keys are ordered as signed values.
    const auto e = FindEntry(tree, hash, &ContextEntry::hash, &ByteCursor::i32);
    return e ? std::optional<uint32_t>(e->offset) : std::nullopt;
}

std::vector<CtxoMapEntry> ReadCtxoMap(std::span<const uint8_t> content) {
    ByteCursor c(content.data(), content.size());
    const uint16_t n = c.u16();
    std::vector<CtxoMapEntry> out;
    for (uint32_t i = 0; i < n && c.left() >= 8; ++i) {
        CtxoMapEntry e;
        e.MapID = c.i32();
        e.target = c.u32();
        out.push_back(e);
    }
    return out;
}

std::vector<uint32_t> ReadToMap(std::span<const uint8_t> content) {
    ByteCursor c(content.data(), content.size());
    std::vector<uint32_t> out;
    out.reserve(content.size() / 4);
    while (c.left() >= 4) out.push_back(c.u32());
    return out;
}

}  // namespace hlp
