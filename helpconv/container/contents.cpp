// Contents files: commands, books and topics, with ":Include" followed
// within one folder, to regular files only, and never round a loop.
#include "contents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "dosfile.h"

namespace hlp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than it. Dropping '\r' lets CR
// LF files parse like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// word must be given in lower case, as only line is folded. The blank or line end required after
// it keeps "includes" from matching "include".
bool StartsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return line.size() == word.size() || IsBlank(line[word.size()]);
}

// The target "context[@file][>window]" (either suffix may come first).
void SplitTarget(std::string_view target, ContentsLine& line) {
    const size_t at = target.find('@'), gt = target.find('>');
    const size_t end = std::min(at, gt);
    line.context = std::string(Trim(target.substr(0, end)));
    if (at != std::string_view::npos)
        line.file = std::string(Trim(target.substr(at + 1, gt > at ? gt - at - 1 : std::string_view::npos)));
    if (gt != std::string_view::npos)
        line.window = std::string(Trim(target.substr(gt + 1, at > gt ? at - gt - 1 : std::string_view::npos)));
}

// A "level text[=target]" line; false when it does not begin with a level.
bool ParseEntry(std::string_view s, ContentsLine& line) {
    size_t i = 0;
    int level = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && level < 1000) level = level * 10 + (s[i++] - '0');
    // Digit reading stops once level reaches 1000, so a long run of digits cannot overflow and is
    // refused here. A digit run must be followed by a blank or the line end: "3com" is no entry.
    if (i == 0 || level < 1 || level >= 1000 || (i < s.size() && !IsBlank(s[i]))) return false;
    line.level = level;
    std::string_view rest = Trim(s.substr(i));
    // The first "=" that no backslash escapes ends the text.
    std::string text;
    // For "A\=B=ctx" the text becomes "A=B" and the target "ctx".
    size_t k = 0;
    for (; k < rest.size(); ++k) {
        if (rest[k] == '\\' && k + 1 < rest.size() && rest[k + 1] == '=') {
            text.push_back('=');
            ++k;
        } else if (rest[k] == '=') {
            break;
        } else {
            text.push_back(rest[k]);
        }
    }
    line.text = std::string(Trim(text));
    // k stops short of the end only at an unescaped "=". A line without one is a heading; "1
    // Name=" still counts as a topic, with an empty context.
    line.topic = k < rest.size();
    if (line.topic) SplitTarget(rest.substr(k + 1), line);
    return true;
}

struct Parser {
    const ContentsIncluder& include;
    Contents out;
    // The files being read, the including ones first: what is left of each,
    // its key, and the ":Base" its lines belong to.
    struct Open {
        std::string_view text;
        std::string key, base;
    };
    std::vector<Open> open;
    std::set<std::string> openKeys;  // the keys of open, to find a loop at once
    size_t scanned = 0, textBytes = 0, includes = 0;

    void Note(const std::string& name, const std::string& why) {
        if (!why.empty() && out.notes.size() < kMaxContentsNotes) out.notes.push_back(name + ": " + why);
    }

    void Keep(ContentsLine&& line) {
        const size_t bytes = line.text.size() + line.context.size() + line.file.size() + line.window.size();
        if (out.lines.size() >= kMaxContentsLines || bytes > kMaxContentsText - textBytes) {
            ++out.dropped;
            return;
        }
        textBytes += bytes;
        out.lines.push_back(std::move(line));
    }

    // One file after another as they include each other, on a stack of
    // their own, so that a chain of any length needs no deeper calls.
    void Parse(std::string_view text, const std::string& key) {
        open.push_back({text, key, ""});
        openKeys.insert(key);
        while (!open.empty()) {
            std::string_view& rest = open.back().text;
            if (rest.empty() || scanned >= kMaxContentsScanned) {
                openKeys.erase(open.back().key);
                open.pop_back();
                continue;
            }
            const size_t nl = rest.find('\n');
            std::string_view raw = rest.substr(0, nl);
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            ++scanned;
            std::string_view s = Trim(raw.substr(0, kMaxContentsLine));
            if (s.empty() || s.front() == ';') continue;
            if (s.front() == ':') {
                Command(s.substr(1));
                continue;
            }
            ContentsLine line;
            if (!ParseEntry(s, line)) continue;
            if (open.size() > 1) line.base = open.back().base;
            Keep(std::move(line));
        }
    }

    void Command(std::string_view s) {
        auto argument = [&](size_t word) { return std::string(Trim(s.substr(word))); };
        if (StartsWithWord(s, "base")) {
            const std::string base = argument(4);
            if (open.size() == 1) {
                out.base = base;
            } else {
                open.back().base = std::string(Trim(std::string_view(base).substr(0, base.find('>'))));
            }
        } else if (open.size() == 1 && StartsWithWord(s, "title")) {
            out.title = argument(5);
        } else if (StartsWithWord(s, "index")) {
            // "title=file" of the file itself: the last "=" ends the title.
            const std::string arg = argument(5);
            const size_t eq = arg.rfind('=');
            if (open.size() > 1 || eq == std::string::npos || out.indexes.size() >= kMaxContentsLines) return;
            ContentsIndex index{std::string(Trim(std::string_view(arg).substr(0, eq))),
                                std::string(Trim(std::string_view(arg).substr(eq + 1)))};
            if (!index.file.empty()) out.indexes.push_back(std::move(index));
        } else if (StartsWithWord(s, "include")) {
            const std::string name = argument(7);
            std::string key, why;
            std::string_view text;
            if (name.empty()) return;
            if (open.size() == 1 && out.includes.size() < kMaxContentsLines) out.includes.push_back(name);
            if (!include) return;
            if (includes >= kMaxContentsIncludes) return Note(name, "more included files than the run reads");
            ++includes;
            if (!include(name, key, text, why)) return Note(name, why);
            if (!openKeys.insert(key).second) return;  // a loop
            std::string base = open.back().base;
            open.push_back({text, key, std::move(base)});
        }
    }
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The files contents are read from: names of the help file's folder
// itself, then of the run's other folders, each file read once and kept
// while the contents are parsed.
class Folders {
public:
    explicit Folders(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            const int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folders_.push_back({fd, fd < 0, {}});  // one that cannot be opened lists nothing
        }
    }
    ~Folders() {
        for (const Folder& f : folders_)
            if (f.fd >= 0) close(f.fd);
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // The file called name, in the first folder only or in the first that
    // has it: false with why set when it is not one to read.
    bool Read(const std::string& name, bool firstOnly, std::string& key, std::string_view& text, std::string& why) {
        if (name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) {
            why = "not a name in the help file's folder";
            return false;
        }
        Folder* in = nullptr;
        std::string entry;
        for (size_t k = 0; k < folders_.size() && !(firstOnly && k > 0); ++k)
            if (!(entry = Entry(folders_[k], name)).empty()) {
                in = &folders_[k];
                break;
            }
        if (!in) {
            why = "no such file";
            return false;
        }
        const int fd = openat(in->fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
            return false;
        }
        struct stat st;
        const bool stated = fstat(fd, &st) == 0;
        if (!stated || !S_ISREG(st.st_mode)) {
            close(fd);
            why = !stated ? "cannot be read" : S_ISDIR(st.st_mode) ? "a directory" : S_ISFIFO(st.st_mode) ? "a FIFO" : "not a regular file";
            return false;
        }
        key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        auto found = read_.find(key);
        if (found == read_.end()) {
            std::string body;
            const bool ok = ReadAll(fd, size_t(st.st_size), body, why);
            close(fd);
            if (!ok) return false;
            readBytes_ += body.size();
            found = read_.emplace(key, std::move(body)).first;
        } else {
            close(fd);
        }
        text = found->second;
        return true;
    }

private:
    struct Folder {
        int fd;
        bool listed;
        std::vector<std::string> names;  // sorted
    };

    // The entry of the folder that name stands for: itself when it is
    // there, else the first in order that matches it without regard to case.
    static std::string Entry(Folder& f, const std::string& name) {
        if (!f.listed) List(f);
        if (std::binary_search(f.names.begin(), f.names.end(), name)) return name;
        for (const std::string& n : f.names)
            if (SameIgnoringCase(n, name)) return n;
        return "";
    }

    static void List(Folder& f) {
        f.listed = true;
        const int dup = fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
        DIR* d = dup < 0 ? nullptr : fdopendir(dup);
        if (!d) {
            if (dup >= 0) close(dup);
            return;
        }
        constexpr size_t kMaxNames = 100000;  // a folder larger than any help set
        while (const dirent* e = readdir(d)) {
            if (f.names.size() >= kMaxNames) break;
            const size_t n = std::strlen(e->d_name);
            // Only names that could be a contents file's.
            if (n >= 4 && SameIgnoringCase(std::string_view(e->d_name + n - 4, 4), ".cnt")) f.names.emplace_back(e->d_name);
        }
        closedir(d);
        std::sort(f.names.begin(), f.names.end());
    }

    // At most kMaxContentsFile bytes of fd, within what all files together may take.
    bool ReadAll(int fd, size_t size, std::string& body, std::string& why) {
        const size_t want = std::min(size, kMaxContentsFile);
        if (want > kMaxContentsRead - readBytes_) {
            why = "more contents than the run reads";
            return false;
        }
        body.resize(want);
        size_t got = 0;
        while (got < want) {
            const ssize_t n = read(fd, body.data() + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (n == 0) break;
            got += size_t(n);
        }
        body.resize(got);
        return true;
    }

    std::vector<Folder> folders_;
    std::map<std::string, std::string> read_;  // texts by key
    size_t readBytes_ = 0;
};

}  // namespace

Contents ParseContents(std::string_view text, const std::string& key, const ContentsIncluder& include) {
    Parser p{include, {}, {}, {}, 0, 0, 0};
    p.Parse(text, key);
    return std::move(p.out);
}

std::string HelpFolderOf(const std::string& helpPath) {
    std::string path = helpPath;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : helpPath.substr(0, helpPath.size() - (path.size() - slash - 1));
}

std::optional<Contents> LoadContents(const std::string& helpPath, const std::vector<std::string>& folders) {
    // The help file's folder, found as the help file itself was.
    std::string path = helpPath;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    const std::string own = HelpFolderOf(helpPath);
    std::vector<std::string> paths{own.empty() ? "" : DosPath(own)};
    for (const std::string& f : folders)
        if (f != own) paths.push_back(f.empty() ? "" : DosPath(f));
    Folders folder(paths);
    std::string key, why;
    std::string_view text;
    if (name.empty() || !folder.Read(name + ".cnt", true, key, text, why)) {
        if (why == "no such file") return std::nullopt;
        Contents c;
        c.notes.push_back(name + ".cnt: " + why);
        return c;
    }
    ContentsIncluder include = [&](const std::string& file, std::string& k, std::string_view& body, std::string& w) {
        return folder.Read(file, false, k, body, w);
    };
    return ParseContents(text, key, include);
}

}  // namespace hlp
