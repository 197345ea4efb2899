// Contents files: commands, books and topics, with ":Include" followed
// within one folder and never round a loop.
#include "contents.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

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

// One Parser serves the main file and its includes, so their entries land in out in reading order.
struct Parser {
    const ContentsIncluder& include;
    Contents out;
    std::vector<std::string> open;  // keys of the files being read
    // Counted over all files together, blank and comment lines too, so repeated includes cannot
    // multiply the limit.
    size_t lines = 0;

    void Parse(std::string_view text, const std::string& key) {
        open.push_back(key);
        while (!text.empty() && lines < kMaxContentsLines) {
            const size_t nl = text.find('\n');
            std::string_view raw = text.substr(0, nl);
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            ++lines;
            // The excess of an overlong line is dropped, not read as a further line, because text
            // has already moved past the newline.
            std::string_view s = Trim(raw.substr(0, kMaxContentsLine));
            if (s.empty() || s.front() == ';') continue;
            if (s.front() == ':') {
                Command(s.substr(1));
                continue;
            }
            ContentsLine line;
            if (ParseEntry(s, line)) out.lines.push_back(std::move(line));
        }
        // Once closed, a file may be included again; only inclusion within itself is refused.
        open.pop_back();
    }

    // Unknown commands are ignored. A later base or title replaces an earlier one, even when it
    // comes from an included file.
    void Command(std::string_view s) {
        auto argument = [&](size_t word) { return std::string(Trim(s.substr(word))); };
        if (StartsWithWord(s, "base")) {
            out.base = argument(4);
        } else if (StartsWithWord(s, "title")) {
            out.title = argument(5);
        } else if (StartsWithWord(s, "include")) {
            const std::string name = argument(7);
            std::string key, text;
            // open already holds the current file, so the main file counts as 1 and includes may
            // nest kMaxIncludeDepth deep.
            if (!include || name.empty() || int(open.size()) > kMaxIncludeDepth) return;
            if (!include(name, key, text)) return;
            if (std::find(open.begin(), open.end(), key) != open.end()) return;  // a loop
            // Parse works on views into the local text, which stays alive in this frame until the
            // nested file is done.
            Parse(text, key);
        }
    }
};

// The whole of a regular file of at most kMaxContentsFile bytes.
bool ReadText(const std::string& path, std::string& text) {
    struct stat st;
    // Checked before opening, since fopen on a named pipe could block.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    text.resize(std::min<size_t>(size_t(st.st_size), kMaxContentsFile));
    // Shrinks text to what was really read. An empty file still succeeds, with empty text.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return true;
}

}  // namespace

Contents ParseContents(std::string_view text, const std::string& key, const ContentsIncluder& include) {
    Parser p{include, {}, {}, 0};
    p.Parse(text, key);
    return std::move(p.out);
}

std::optional<Contents> LoadContents(const std::string& helpPath) {
    std::string name = helpPath;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // Only a dot after the last slash starts an extension: "docs.v1/help" stays whole, while
    // "docs/help.hlp" becomes "docs/help".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    const std::string folder = slash == std::string::npos ? "" : helpPath.substr(0, slash + 1);
    // The file itself names each file read, whatever the spelling that led to it.
    auto keyOf = [](const std::string& path) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
        // Two spellings such as "a.cnt" and "./a.cnt" must give one key, or the loop test would
        // miss a file including itself.
        return ec ? path : canonical.string();
    };
    const std::string path = DosPath(name + ".cnt");
    std::string text;
    // Only a main file that cannot be read gives nullopt; a failed include just drops its own
    // line.
    if (!ReadText(path, text)) return std::nullopt;
    ContentsIncluder include = [&](const std::string& file, std::string& key, std::string& body) {
        if (file.find_first_of("/\\:") != std::string::npos) return false;  // another folder
        const std::string found = DosPath(folder + file);
        key = keyOf(found);
        return ReadText(found, body);
    };
    return ParseContents(text, keyOf(path), include);
}

}  // namespace hlp

