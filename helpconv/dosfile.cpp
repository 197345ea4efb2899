// DOS file layer on a POSIX file system.
#include "dosfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "paludra.h"

namespace fs = std::filesystem;

namespace {

// Buffer of a reopened temporary file.
constexpr size_t kReopenBuffer = 32 * 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals component without regard to case; the
// exact name when it exists. Among several matches the smallest name wins, so
// the choice does not depend on the order of the directory.
std::string MatchComponent(const std::string& dir, const std::string& component) {
    std::string exact = dir.empty() ? component : dir + component;
    if (Exists(exact)) return component;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? "." : dir, ec), end;
    std::string best;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, component) && (best.empty() || entry < best)) best = entry;
    }
    return best.empty() ? component : best;
}

}  // namespace

std::string DosPath(const std::string& name, bool create) {
    std::string rest = name;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
        rest.erase(0, 2);

    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (IsSeparator(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);

    std::string path = !rest.empty() && IsSeparator(rest[0]) ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        bool last = i + 1 == parts.size();
        if (c == "." || c == ".." || (last && create))
            path += c;
        else
            path += MatchComponent(path, c);
        if (!last) path += '/';
    }
    return path;
}

FILE* DosOpen(const std::string& name, const char* mode) {
    bool create = mode[0] == 'w' || mode[0] == 'a';
    std::string path = DosPath(name, create);
    if (path.empty()) return nullptr;
    // A directory opens for reading here, but holds no file to read.
    struct stat st;
    if (!create && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool DosClose(FILE*& stream) {
    if (!stream) return true;
    bool ok = std::ferror(stream) == 0;
    if (std::fclose(stream) != 0) ok = false;
    stream = nullptr;
    return ok;
}

void DosBuffer(Paludra& p, FILE* f, size_t n) {
    if (!f) return;
    std::vector<char>& b = p.StreamBuffers.emplace_back(n);
    std::setvbuf(f, b.data(), _IOFBF, b.size());
}

bool DosReopen(Paludra& p, FILE*& stream, const std::string& name, const char* mode) {
    if (!DosClose(stream)) {
        std::string msg = "Can't write " + name + "!";
        Fail(p, msg.c_str());
    }
    stream = DosOpen(name, mode);
    DosBuffer(p, stream, kReopenBuffer);
    return stream != nullptr;
}

void DosRemove(const std::string& name) {
    std::string path = DosPath(name, true);
    if (!path.empty()) unlink(path.c_str());  // files only, never a directory
}

bool DosIsFile(FILE* f, const std::string& name) {
    struct stat a, b;
    if (!f || fstat(fileno(f), &a) != 0) return false;
    std::string path = DosPath(name, true);
    if (path.empty() || stat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
