// The names of a site's pages and of the places in them: a topic's page is
// named by its first context name, made safe for a file name and for a URL,
// unique in the folder (without regard to case, as some file systems
// compare), and the same for the same help file in every run; a topic
// without one is named by its number. Every context name of a topic gets
// an id on its page, safe and unique within the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace html {

// A topic as its page is named: its number and its context names, first
// the one that names the page.
struct TopicNames {
    uint32_t number = 0;
    std::vector<std::string> contexts;
};

// Where a topic went: its page's file name ("setup.html") and the id of
// each of its context names, in their order.
struct Placed {
    std::string file;
    std::vector<std::string> ids;
};

// Names of pages the site writes itself ("index", "keywords", ...); no
// topic's page takes them.
extern const std::vector<std::string_view> kSitePages;
// Ids the page frame uses ("contents", "search", ...); no context takes them.
extern const std::vector<std::string_view> kFrameIds;

// Places every topic, in the order given; the result has one entry a topic.
std::vector<Placed> PlacePages(const std::vector<TopicNames>& topics);

// The names taken, without regard to case, and for each name asked for the
// suffix to try next, so that many names alike cost no more than others.
class NameClaims {
public:
    explicit NameClaims(const std::vector<std::string_view>& reserved);
    // Takes base, or base-2, base-3, ... the first not yet taken.
    std::string Claim(const std::string& base);

private:
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, uint64_t> next_;
};

// The pages' names PlacePages will give that are certain before every
// topic is known: told each topic in order, its number and its first
// context (its first context name, else its first place, "" for none),
// the file name its page will have, or "" when that waits for the later
// topics.
class EarlyNames {
public:
    std::string Next(uint32_t number, std::string_view firstContext);

private:
    NameClaims numbered_{kSitePages}, named_{kSitePages};
};

}  // namespace html
