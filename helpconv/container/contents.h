// Contents files (.cnt): the book and topic lines a help file's contents
// tab shows, read from the file of the help file's name that lies beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

// One line "level text" (a book) or "level text=target" (a topic). A topic's
// target is a context string with optional "@file" and ">window" suffixes.
struct ContentsLine {
    int level = 1;
    std::string text;  // "\=" stands for "=" here
    bool topic = false;
    std::string context, file, window;
    bool operator==(const ContentsLine&) const = default;
};

struct Contents {
    std::string base;   // ":Base file.hlp>window", as it stands
    std::string title;  // ":Title text"
    std::vector<ContentsLine> lines;
};

// Limits of a contents file and all it includes: longer lines are cut, and
// reading stops after kMaxContentsLines lines.
constexpr size_t kMaxContentsLine = 1024;
constexpr size_t kMaxContentsLines = 100000;
constexpr size_t kMaxContentsFile = size_t(4) << 20;
constexpr int kMaxIncludeDepth = 8;

// Finds and reads the file an ":Include" names: true with a key that names
// the file itself (for loop detection) and its text.
using ContentsIncluder = std::function<bool(const std::string& name, std::string& key, std::string& text)>;

// Parses a contents file whose own key is `key`. An ":Include" goes through
// include, never into a file already being read (a loop), and never deeper
// than kMaxIncludeDepth.
Contents ParseContents(std::string_view text, const std::string& key = "", const ContentsIncluder& include = {});

// The contents file beside the help file: its name with ".cnt" for its
// extension, found without regard to case. ":Include" follows only names of
// the same folder. Nothing when there is no such file.
std::optional<Contents> LoadContents(const std::string& helpPath);

}  // namespace hlp
