// "Related Topics" lists: the topics an ALink, KLink or JumpKeyword macro
// names when they are more than one, each list a small page of its own
// (which works without script) and the same list as a popup's text (which
// opens over the page with script). Lists are gathered as the walk finds
// them, each distinct list once, and written when every topic's page and
// title is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

#include "html/frame.h"

namespace html {

class RelatedLists {
public:
    // Lists a site holds at most; a macro past them stays unlinked.
    static constexpr size_t kMaxLists = 10000;

    // The page of the list of these places (in their order), the same for
    // the same list; "" past kMaxLists.
    std::string Add(const std::vector<uint32_t>& places);
    size_t size() const { return lists_.size(); }
    const std::vector<uint32_t>& places(size_t n) const { return lists_[n]; }
    static std::string File(size_t n);  // "related-N.html"

    // The list's markup as the main part of its page, and as a popup's text.
    static std::string PageBody(const std::vector<TopicLink>& topics);
    static std::string PopupBody(const std::vector<TopicLink>& topics);

private:
    std::vector<std::vector<uint32_t>> lists_;
    std::unordered_multimap<uint64_t, size_t> byHash_;  // lists by a hash of their places
};

}  // namespace html
