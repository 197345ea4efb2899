#include "html/related.h"

namespace html {

std::string RelatedLists::Add(const std::vector<uint32_t>& places) {
    const auto found = byPlaces_.find(places);
    if (found != byPlaces_.end()) return File(found->second);
    if (lists_.size() >= kMaxLists) return "";
    byPlaces_.emplace(places, lists_.size());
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
