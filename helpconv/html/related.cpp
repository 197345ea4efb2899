/*
 * Numbers each distinct list of places in the order it is first added, finding repeats by hash,
 * and makes the markup of its page and popup.
 */
#include "html/related.h"

namespace html {

std::string RelatedLists::Add(const std::vector<uint32_t>& places) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the places
    for (const uint32_t p : places)
        for (int shift = 0; shift < 32; shift += 8) hash = (hash ^ ((p >> shift) & 0xFF)) * 1099511628211ull;
    const auto [from, to] = byHash_.equal_range(hash);
    // Lists with equal hashes are still compared, in order: 1, 2 and 2, 1 are two lists. Searching
    // before the limit is checked lets a known list keep its page.
    for (auto it = from; it != to; ++it)
        if (lists_[it->second] == places) return File(it->second);
    if (lists_.size() >= kMaxLists) return "";
    byHash_.emplace(hash, lists_.size());
    lists_.push_back(places);
    return File(lists_.size() - 1);
}

std::string RelatedLists::File(size_t n) { return "related-" + std::to_string(n + 1) + ".html"; }

std::string RelatedLists::PageBody(const std::vector<TopicLink>& topics) {
    return "<h1>Related Topics</h1>\n" + TopicList(topics);
}

std::string RelatedLists::PopupBody(const std::vector<TopicLink>& topics) {
    return "<h2 class=\"related-title\">Related Topics</h2>\n" + TopicList(topics);
}

}  // namespace html
