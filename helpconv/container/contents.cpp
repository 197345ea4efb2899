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

#include "dosfile.h"

namespace hlp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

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
    if (i == 0 || level < 1 || level >= 1000 || (i < s.size() && !IsBlank(s[i]))) return false;
    line.level = level;
    std::string_view rest = Trim(s.substr(i));
    // The first "=" that no backslash escapes ends the text.
    std::string text;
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
    line.topic = k < rest.size();
    if (line.topic) SplitTarget(rest.substr(k + 1), line);
    return true;
}

struct Parser {
    const ContentsIncluder& include;
    Contents out;
    std::vector<std::string> open;  // keys of the files being read
    size_t scanned = 0, textBytes = 0;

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

    void Parse(std::string_view text, const std::string& key) {
        open.push_back(key);
        while (!text.empty() && scanned < kMaxContentsScanned) {
            const size_t nl = text.find('\n');
            std::string_view raw = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            ++scanned;
            std::string_view s = Trim(raw.substr(0, kMaxContentsLine));
            if (s.empty() || s.front() == ';') continue;
            if (s.front() == ':') {
                Command(s.substr(1));
                continue;
            }
            ContentsLine line;
            if (ParseEntry(s, line)) Keep(std::move(line));
        }
        open.pop_back();
    }

    void Command(std::string_view s) {
        auto argument = [&](size_t word) { return std::string(Trim(s.substr(word))); };
        if (StartsWithWord(s, "base")) {
            out.base = argument(4);
        } else if (StartsWithWord(s, "title")) {
            out.title = argument(5);
        } else if (StartsWithWord(s, "include")) {
            const std::string name = argument(7);
            std::string key, why;
            std::string_view text;
            if (!include || name.empty()) return;
            if (int(open.size()) > kMaxIncludeDepth) return Note(name, "included too deep");
            if (!include(name, key, text, why)) return Note(name, why);
            if (std::find(open.begin(), open.end(), key) != open.end()) return;  // a loop
            Parse(text, key);
        }
    }
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The files of the help file's folder that contents are read from: only
// names of the folder itself, each file read once and kept while the
// contents are parsed.
class Folder {
public:
    explicit Folder(const std::string& path)
        : fd_(open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd_ >= 0) close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The file called name: false with why set when it is not one to read.
    bool Read(const std::string& name, std::string& key, std::string_view& text, std::string& why) {
        if (name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) {
            why = "not a name in the help file's folder";
            return false;
        }
        const std::string entry = Entry(name);
        if (entry.empty()) {
            why = "no such file";
            return false;
        }
        const int fd = openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    // The entry of the folder that name stands for: itself when it is
    // there, else the first in order that matches it without regard to case.
    std::string Entry(const std::string& name) {
        if (!listed_) List();
        if (std::binary_search(names_.begin(), names_.end(), name)) return name;
        for (const std::string& n : names_)
            if (SameIgnoringCase(n, name)) return n;
        return "";
    }

    void List() {
        listed_ = true;
        const int dup = fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        DIR* d = dup < 0 ? nullptr : fdopendir(dup);
        if (!d) {
            if (dup >= 0) close(dup);
            return;
        }
        constexpr size_t kMaxNames = 100000;  // a folder larger than any help set
        while (const dirent* e = readdir(d)) {
            if (names_.size() >= kMaxNames) break;
            const size_t n = std::strlen(e->d_name);
            // Only names that could be a contents file's.
            if (n >= 4 && SameIgnoringCase(std::string_view(e->d_name + n - 4, 4), ".cnt")) names_.emplace_back(e->d_name);
        }
        closedir(d);
        std::sort(names_.begin(), names_.end());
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

    int fd_;
    bool listed_ = false;
    std::vector<std::string> names_;  // sorted
    std::map<std::string, std::string> read_;  // texts by key
    size_t readBytes_ = 0;
};

}  // namespace

Contents ParseContents(std::string_view text, const std::string& key, const ContentsIncluder& include) {
    Parser p{include, {}, {}, 0, 0};
    p.Parse(text, key);
    return std::move(p.out);
}

std::optional<Contents> LoadContents(const std::string& helpPath) {
    // The help file's folder, found as the help file itself was.
    std::string path = helpPath;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) path.erase(0, 2);
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    const size_t last = slash == std::string::npos ? path.size() : path.size() - slash - 1;  // the name's length
    Folder folder(slash == std::string::npos ? "" : DosPath(helpPath.substr(0, helpPath.size() - last)));
    std::string key, why;
    std::string_view text;
    if (name.empty() || !folder.Read(name + ".cnt", key, text, why)) {
        if (why == "no such file") return std::nullopt;
        Contents c;
        c.notes.push_back(name + ".cnt: " + why);
        return c;
    }
    ContentsIncluder include = [&](const std::string& file, std::string& k, std::string_view& body, std::string& w) {
        return folder.Read(file, k, body, w);
    };
    return ParseContents(text, key, include);
}

}  // namespace hlp
