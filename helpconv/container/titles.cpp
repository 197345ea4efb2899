// Topic titles from |TTLBTREE and from topic header records.
#include "titles.h"

#include <cstring>

namespace hlp {

bool Read(ByteCursor& c, TitleEntry& e) {
    e.key = c.u32();
    return ReadStringZ(c, e.title) && !c.overrun();
}

std::vector<TitleEntry> ReadTitles(const BTree& tree) {
    std::vector<TitleEntry> out;
    tree.ForEachEntry([&](ByteCursor& c) {
        // Read can fail with the key already set, so each entry starts afresh and joins the list
        // only once it is whole.
        TitleEntry e;
        if (!Read(c, e)) return false;
        out.push_back(std::move(e));
        return true;
    });
    return out;
}

std::optional<std::string> FindTitle(const BTree& tree, uint32_t key) {
    auto e = FindEntry(tree, key, &TitleEntry::key, &ByteCursor::u32);
    return e ? std::optional<std::string>(std::move(e->title)) : std::nullopt;
}

HeaderText SplitHeaderText(std::span<const uint8_t> text) {
    HeaderText out;
    const char* s = reinterpret_cast<const char*>(text.data());
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const void* zero = std::memchr(s + at, 0, text.size() - at);
        const size_t end = zero ? size_t(static_cast<const char*>(zero) - s) : text.size();
        std::string part(s + at, end - at);
        // The first string is the title even when empty; later empty ones are dropped, so the
        // bytes A 0 0 B 0 give title A and the single macro B.
        if (first)
            out.title = std::move(part);
        else if (!part.empty())
            out.macros.push_back(std::move(part));
        first = false;
        // Steps over the zero byte; where none was found, end is the size and this ends the loop.
        at = end + 1;
    }
    return out;
}

}  // namespace hlp
