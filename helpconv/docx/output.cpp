// The private file is made with mkstemp next to the final name, so that the
// rename stays within one file system; it gets the permissions a newly
// created file would have had.
#include "docx/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "dosfile.h"

bool DocumentFile::Create(const std::string& dosName) {
    Discard();
    final_ = DosPath(dosName, true);
    if (final_.empty()) return false;
    std::string name = final_;
    const size_t slash = name.rfind('/');
    name.insert(slash == std::string::npos ? 0 : slash + 1, ".");  // hidden while it is written
    name += ".XXXXXX";
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    private_ = tmpl.data();
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        close(fd);
        unlink(private_.c_str());
        private_.clear();
        return false;
    }
    return true;
}

bool DocumentFile::Commit() {
    if (!stream_) return false;
    bool ok = std::ferror(stream_) == 0;
    if (std::fclose(stream_) != 0) ok = false;
    stream_ = nullptr;
    if (ok && std::rename(private_.c_str(), final_.c_str()) == 0) {
        private_.clear();
        return true;
    }
    Discard();
    return false;
}

void DocumentFile::Discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!private_.empty()) unlink(private_.c_str());
    private_.clear();
}
