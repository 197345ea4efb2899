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
    // The ":Base" of the contents file the line stands in, when an included
    // file names one of its own: the help file its topics without "@file" are in.
    std::string base;
    bool operator==(const ContentsLine&) const = default;
};

// ":Index title=file.hlp": a help file whose keywords the contents' index shows.
struct ContentsIndex {
    std::string title, file;
    bool operator==(const ContentsIndex&) const = default;
};

struct Contents {
    std::string base;   // ":Base file.hlp>window", as it stands
    std::string title;  // ":Title text"
    std::vector<ContentsLine> lines;
    std::vector<ContentsIndex> indexes;  // the file's own, at most kMaxContentsLines
    std::vector<std::string> includes;   // what the file's own ":Include" lines name, at most kMaxContentsLines
    size_t dropped = 0;              // entries past the bounds, not kept
    std::vector<std::string> notes;  // files not read and why, at most kMaxContentsNotes
};

// Bounds of a contents file and all it includes. Longer lines are cut;
// entries past kMaxContentsLines, or past kMaxContentsText bytes of text
// and targets, are dropped and counted; scanning stops after
// kMaxContentsScanned lines in all, and includes after kMaxContentsIncludes
// followed. Each file holds at most kMaxContentsFile bytes, and all files
// read together kMaxContentsRead.
// The largest contents files in use list some ten thousand entries in a
// few hundred KiB, well inside these.
constexpr size_t kMaxContentsLine = 1024;
constexpr size_t kMaxContentsLines = 32768;
constexpr size_t kMaxContentsText = size_t(2) << 20;
constexpr size_t kMaxContentsScanned = 1000000;
constexpr size_t kMaxContentsFile = size_t(4) << 20;
constexpr size_t kMaxContentsRead = size_t(6) << 20;
constexpr size_t kMaxContentsNotes = 32;
constexpr size_t kMaxContentsIncludes = 65536;

// Finds the file an ":Include" names: true with a key that names the file
// itself (for loop detection) and its text, which the includer keeps for
// as long as the parse lasts. False with why set (empty: say nothing).
using ContentsIncluder =
    std::function<bool(const std::string& name, std::string& key, std::string_view& text, std::string& why)>;

// Parses a contents file whose own key is `key`. An ":Include" goes through
// include, to any depth, never into a file already being read (a loop).
Contents ParseContents(std::string_view text, const std::string& key = "", const ContentsIncluder& include = {});

// The contents file beside the help file: its name with ".cnt" for its
// extension. It and every file an ":Include" names are taken only from the
// help file's own folder, then from the folders given (those of the other
// help files of a run, as runs name them), by a name without a folder (no
// separator, no "..", not absolute) matched without regard to case, and
// only when that name is a regular file: no symbolic link is followed, and
// a FIFO, device or directory is not opened. Each file is read once,
// however often it is included. Nothing when there is no such file.
std::optional<Contents> LoadContents(const std::string& helpPath, const std::vector<std::string>& folders = {});
// The folder of a help file as a run names it ("set/" of "set/a.hlp", ""
// for the current one), for LoadContents.
std::string HelpFolderOf(const std::string& helpPath);

}  // namespace hlp
