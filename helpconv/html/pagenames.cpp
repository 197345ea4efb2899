#include "html/pagenames.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace html {

const std::vector<std::string_view> kSitePages = {
    "index", "keywords",
    // Device names that some systems will not take as a file name.
    "con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9",
    "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

const std::vector<std::string_view> kFrameIds = {"top", "contents", "main", "search", "search-field",
                                                 "search-results", "search-status", "popup", "popup-body", "browse"};

namespace {

constexpr size_t kMaxName = 64;

// Letters, digits, "-" and "_" kept, anything else "_", runs of "_" as one;
// empty when no letter or digit is left.
std::string Safe(std::string_view name) {
    std::string out;
    bool alnum = false;
    for (unsigned char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        alnum = alnum || letter;
        const char k = letter || c == '-' ? char(c) : '_';
        if (k == '_' && !out.empty() && out.back() == '_') continue;
        out += k;
        if (out.size() == kMaxName) break;
    }
    return alnum ? out : std::string();
}

std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

}  // namespace

NameClaims::NameClaims(const std::vector<std::string_view>& reserved) {
    for (std::string_view s : reserved) taken_.insert(Folded(std::string(s)));
}

std::string NameClaims::Claim(const std::string& base) {
    uint64_t& n = next_.try_emplace(Folded(base), 2).first->second;
    if (taken_.insert(Folded(base)).second) return base;
    for (;; ++n) {
        std::string name = base + "-" + std::to_string(n);
        if (taken_.insert(Folded(name)).second) return name;
    }
}

// Topics named by number claim first, in their order, names that start
// with "topic-"; the names of other topics that do not start with "topic"
// cannot meet theirs, and are claimed in the order of the topics too.
std::string EarlyNames::Next(uint32_t number, std::string_view firstContext) {
    const std::string base = Safe(firstContext);
    if (base.empty()) return numbered_.Claim("topic-" + std::to_string(number)) + ".html";
    if (Folded(base).rfind("topic", 0) == 0) return "";
    return named_.Claim(base) + ".html";
}

std::vector<Placed> PlacePages(const std::vector<TopicNames>& topics) {
    NameClaims files(kSitePages);
    std::vector<Placed> out(topics.size());
    std::vector<std::string> bases(topics.size());
    // Topics named by number first: their names are unique as the numbers
    // are, and a context name that looks like one gives way to them.
    for (size_t i = 0; i < topics.size(); ++i) {
        if (!topics[i].contexts.empty()) bases[i] = Safe(topics[i].contexts.front());
        if (bases[i].empty()) out[i].file = files.Claim("topic-" + std::to_string(topics[i].number)) + ".html";
    }
    for (size_t i = 0; i < topics.size(); ++i) {
        if (!bases[i].empty()) out[i].file = files.Claim(bases[i]) + ".html";
        NameClaims ids(kFrameIds);
        for (const std::string& context : topics[i].contexts) {
            std::string id = Safe(context);
            // An id starts with a letter, so that it is also a plain CSS name.
            if (id.empty() || !((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= 'A' && id[0] <= 'Z')))
                id = id.empty() ? "c" : "c-" + id;
            out[i].ids.push_back(ids.Claim(id));
        }
    }
    return out;
}

}  // namespace html
