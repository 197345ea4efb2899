// The help files of one run of many, as each file's run sees the others: a
// jump into a file the run converts links to that file's output, at a
// context it holds. The batch makes the set once and hands it to every
// file's run; a run of one file has none and links as it always has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct RunSet {
    struct Member {
        std::string path;    // the help file as the run names it
        std::string output;  // the name of its output ("OTHER.DOCX", the site "OTHER", "OTHE$.DOCX" in debug mode)
    };
    std::vector<Member> members;  // the files the run converts, in its order

    void Add(std::string path, std::string output);
    // The member a jump's file names: by its name alone (no folder, drive
    // or ">window"), completed as a run completes a name and compared
    // without regard to case; nullptr when the run does not convert it.
    const Member* Find(std::string_view file) const;
    // The folders of the members, each once, in the run's order ("" for
    // the current one): where contents files include others from.
    std::vector<std::string> Folders() const;
    // The key Find compares: "OTHER.HLP" for "..\\help\\other>main".
    static std::string Key(std::string_view file);

private:
    std::unordered_map<std::string, size_t> byKey_;
};

// Every byte of a name but letters, digits and "-._~" percent-encoded: a
// relative URI reference of the file (UTF-8 names stay UTF-8 once decoded).
std::string UriReference(std::string_view bytes);

// The contexts of the other files of a run, read from each file's |CONTEXT
// the first time a jump leads into it, for one run (one per conversion).
class RunLinks {
public:
    explicit RunLinks(const RunSet& set) : set_(set) {}

    // Where a jump into file to the context hash lands: outside the run
    // (member nullptr), or at member's output, where holds says whether the
    // file has the context. A file whose contexts cannot be read (damaged,
    // or past the bound below) is taken to hold every one.
    struct Landing {
        const RunSet::Member* member = nullptr;
        bool holds = false;
    };
    Landing Land(std::string_view file, int32_t hash);

    // The hashes kept of all files together (4 MiB): far more than the
    // files a help file jumps into hold, so that a run's memory stays near
    // that of a run of one file.
    static constexpr size_t kMostHashes = size_t(1) << 20;

private:
    const RunSet& set_;
    std::unordered_map<const RunSet::Member*, std::optional<std::vector<int32_t>>> read_;
    size_t held_ = 0;
};

// The context hashes of the help file at path (a name as a run takes it),
// sorted; nullopt when it is no help file or its directory cannot be read.
std::optional<std::vector<int32_t>> ContextHashesOf(const std::string& path);
