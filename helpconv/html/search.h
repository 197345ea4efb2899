// The site's full-text search: an index of the words of every topic's title
// and text, built once and written as a script file, so that the search
// works from file:// without fetching anything. The pages' script reads it
// on the first search and lists the topics that hold every word asked for
// (as the start of one of their words), best first, as links.
//
// Words are runs of letters and digits (any character past ASCII but the
// blanks and punctuation of Latin-1 and U+2000 to U+206F counts as a
// letter), folded to lower case in ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic; the script folds and splits what is typed the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace html {

class SearchIndex {
public:
    // Starts the next topic: its page's file name and title. The title's
    // words count more than those of the text.
    void Topic(std::string_view file, std::string_view title);
    // Text of the current topic, in as many pieces as it comes; a word may
    // run on from one piece into the next.
    void Text(std::string_view utf8);

    // The script file (search-index.js) with everything added.
    std::string Script();

    size_t topics() const { return docs_.size(); }
    // Names topic n (counted from 0) once its page's name and title are known.
    void Name(size_t n, std::string_view file, std::string_view title) {
        if (n < docs_.size()) docs_[n] = {std::string(file), std::string(title)};
    }

    // The words of text as the index holds them, in order (for tests).
    static std::vector<std::string> Words(std::string_view utf8);

private:
    // Splits text into folded words as it comes, in pieces.
    struct Splitter {
        std::string word;     // folded, the first kMaxWordChars characters
        size_t chars = 0;     // characters of the word read
        std::string pending;  // bytes of a character cut off by a piece's end
        template <class Emit>
        void Feed(std::string_view utf8, Emit emit);
        template <class Emit>
        void End(Emit emit);
    };
    struct Posting {
        uint32_t doc;
        uint32_t weight;
    };
    void Count(const std::string& word, bool title);
    void EndTopic();

    struct Doc {
        std::string file, title;
    };
    std::vector<Doc> docs_;
    // The words by number, found by their hash in a table of open
    // addressing, at most half full: slots_ holds a word's number + 1, 0
    // for a free slot.
    uint32_t Id(std::string_view word);
    std::vector<std::string> names_;  // the word of each number
    std::vector<uint32_t> hashes_;    // and its hash
    std::vector<uint32_t> slots_;
    std::vector<std::vector<Posting>> postings_;      // the topics of each
    std::vector<uint32_t> weight_;                    // each word's weight in this topic
    std::vector<uint32_t> touched_;                   // the words of this topic
    Splitter text_;
};

// The search form of every page, hidden until the script shows it (a page
// without script has no use for it).
extern const char kSearchForm[];
// The search part of the pages' script: the field, the lookup and the list.
extern const char kSearchScript[];

}  // namespace html
