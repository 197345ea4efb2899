// Keywords and the topics they name.
#include "keywords.h"

#include <algorithm>

namespace hlp {

bool Read(ByteCursor& c, KeywordEntry& e) {
    if (!ReadStringZ(c, e.keyword)) return false;
    e.Count = c.u16();
    e.KWDataOffset = c.u32();
    return !c.overrun();
}

std::vector<Keyword> ReadKeywords(const BTree& tree, std::span<const uint8_t> data, size_t& dropped) {
    std::vector<Keyword> out;
    // In a sound file the ranges partition |xWDATA; damaged ones that
    // overlap cannot make the list grow beyond it.
    size_t budget = std::min(data.size() / 4, kMaxKeywordTargets);
    tree.ForEachEntry([&](ByteCursor& c) {
        KeywordEntry e;
        if (!Read(c, e)) return false;
        if (out.size() >= kMaxKeywords) {
            ++dropped;
            return true;
        }
        Keyword k;
        k.keyword = std::move(e.keyword);
        const size_t at = e.KWDataOffset;
        const size_t inside = at < data.size() ? std::min<size_t>(e.Count, (data.size() - at) / 4) : 0;
        const size_t n = std::min(inside, budget);
        dropped += inside - n;
        budget -= n;
        k.targets.reserve(n);
        if (n > 0) {
            ByteCursor d(data.data() + at, 4 * n);
            for (size_t j = 0; j < n; ++j) k.targets.push_back(d.u32());
        }
        out.push_back(std::move(k));
        return true;
    });
    out.shrink_to_fit();
    return out;
}

}  // namespace hlp
