/*
 * Builds a site in a randomly named folder beside the wanted one and renames it into place when it
 * is complete. Begin checks what stands at the name and makes the folder; MakeDir, Create, Write,
 * Reserve and Refill fill it; Commit adds the marker and puts it in place, while Discard removes
 * it. parent_ is the open folder around the site and root_ the open folder being built, so names
 * are resolved from these descriptors. partial_ with partialSet_ names what has to be removed if
 * the work stops early.
 */
#include "html/sitefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace html {

namespace {

// Whether the folder name in parent is a site written here: a real folder
// holding the marker as a regular file with the marker's text.
bool IsSite(int parent, const char* name) {
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    const int fd = openat(dir, kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    if (fd < 0) return false;
    struct stat st {};
    // Two bytes longer than the marker's text, so that a longer file shows: for a text of 10
    // characters the buffer takes 12, and a file of 11 reads as 11, not 10.
    char text[sizeof kMarkerText + 1] = {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = regular ? read(fd, text, sizeof text) : -1;
    close(fd);
    return n == ssize_t(sizeof kMarkerText - 1) && std::memcmp(text, kMarkerText, size_t(n)) == 0;
}

// A name in the site: letters, digits, "-", "_" and "." (not leading).
bool SafeName(std::string_view s) {
    // Refusing a leading dot also rules out "." and "..", so a name cannot lead out of the site.
    if (s.empty() || s.size() > 200 || s[0] == '.') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.'))
            return false;
    return true;
}

bool SafeRel(std::string_view rel) {
    const size_t slash = rel.find('/');
    if (slash == std::string_view::npos) return SafeName(rel);
    // The second part may hold no further slash: "img/a.png" passes, "img/b/a.png" does not. Files
    // lie at most one folder deep.
    return SafeName(rel.substr(0, slash)) && SafeName(rel.substr(slash + 1));
}

// Empties the open folder dir; depth counts the folders above it.
bool Empty(int dir, int depth) {
    // Reading entries into a buffer on the stack needs no heap, unlike opendir; RemovePartial
    // comes through here on a signal, when the heap may be in the middle of a change.
    alignas(struct dirent64) char buf[4096];
    // Every round removes at least one entry or ends.
    for (long round = 0; round < (1L << 24); ++round) {
        // Back to the start each round, because removing entries while reading on could skip some.
        if (lseek(dir, 0, SEEK_SET) < 0) return false;
        const ssize_t n = getdents64(dir, buf, sizeof buf);
        if (n < 0) return false;
        bool any = false, removed = false;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
            // An entry of length 0 would keep the loop at the same place for good.
            if (d->d_reclen == 0) return false;
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            any = true;
            // Tried as a file first: this fails on a folder, and a symbolic link goes itself while
            // its target stays.
            if (unlinkat(dir, name, 0) == 0) {
                removed = true;
                continue;
            }
            // RemoveTree starts at depth 1, so folders are entered down to depth 4; one lying
            // deeper stays and makes its parents' removal fail.
            if (depth >= 4) continue;
            const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            Empty(sub, depth + 1);
            close(sub);
            // The result of the inner call is not needed: a folder that still holds something
            // cannot be removed here.
            if (unlinkat(dir, name, AT_REMOVEDIR) == 0) removed = true;
        }
        if (!any) return true;
        // No entry of this round could be removed, so another round would meet the same ones.
        if (!removed) return false;
    }
    return false;
}

}  // namespace

// Threads writing pages may add a file while the folder is emptied (a
// signal's removal does not wait for them): it is emptied again then.
bool RemoveTree(int parent, const char* name) {
    const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that is not there counts as removed; a link or a file at the name does not.
    if (dir < 0) return errno == ENOENT;
    bool removed = false;
    for (int round = 0; round < 64 && !removed; ++round) {
        Empty(dir, 1);
        removed = unlinkat(parent, name, AT_REMOVEDIR) == 0;
        // Only a folder found filled again is worth another round; other errors would come back.
        if (!removed && errno != ENOTEMPTY && errno != EEXIST) break;
    }
    close(dir);
    return removed;
}

SiteFolder::~SiteFolder() {
    // Before parent_ is closed, since the removal finds the folder through it.
    Discard();
    if (parent_ >= 0) close(parent_);
}

bool SiteFolder::Fail(std::string& why, const std::string& what) {
    why = what;
    return false;
}

bool SiteFolder::Begin(const std::string& name, std::string& why) {
    // A site begun earlier and not committed is dropped, while parent_ still refers to its own
    // parent folder.
    Discard();
    name_ = name;
    while (name_.size() > 1 && name_.back() == '/') name_.pop_back();
    const size_t slash = name_.rfind('/');
    // "out/docs" gives folder "out" and base "docs"; "docs" gives "." and "/docs" gives "/". A
    // bare "/" leaves base empty and is refused below.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name_.substr(0, slash);
    const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
    if (base.empty() || base == "." || base == ".." || base.size() + 20 > kNameMax)
        return Fail(why, "\"" + name + "\" cannot name a site folder");
    if (parent_ >= 0) close(parent_);
    parent_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) return Fail(why, "the folder of " + name_ + " cannot be opened: " + std::strerror(errno));
    struct stat st {};
    if (fstatat(parent_, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return Fail(why, name_ + " is a symbolic link; it is left as it is");
        if (!S_ISDIR(st.st_mode)) return Fail(why, name_ + " exists and is not a folder; it is left as it is");
        // Checked early so that no site is built in vain; Commit checks again, as the folder may
        // change in between.
        if (!IsSite(parent_, base.c_str()))
            return Fail(why, "the folder " + name_ + " was not written by paludra --html (it holds no " +
                                 kMarkerName + "); it is left as it is");
    } else if (errno != ENOENT) {
        return Fail(why, name_ + " cannot be examined: " + std::strerror(errno));
    }
    // A name of its own beside the site: random, so that it is no name
    // another run or the user would choose.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[6] = {};
        if (getrandom(r, sizeof r, 0) != ssize_t(sizeof r)) break;
        std::string made = "paludra-";
        // Each random byte picks one of 62 characters: 200 % 62 = 14 gives "O".
        for (unsigned char c : r) made += kLetters[c % 62];
        made += ".site";
        SignalsHeld held;
        // Mode 0700 keeps other users out of the half-built site until Commit opens it to them.
        if (mkdirat(parent_, made.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        // The name has 8 + 6 + 5 = 19 characters, so 20 bytes are copied with the closing zero. It
        // is copied before partialSet_ is set, so that the flag never vouches for a name not yet
        // there.
        std::memcpy(partial_, made.c_str(), made.size() + 1);
        partialSet_ = 1;
        root_ = openat(parent_, made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        building_ = folder + "/" + made;
        if (root_ < 0) {
            Discard();
            break;
        }
        return true;
    }
    return Fail(why, "no folder can be made beside " + name_ + ": " + std::strerror(errno));
}

// Takes a single name without a slash. The folder must be made before files are created in it, as
// opening a file makes no folders.
bool SiteFolder::MakeDir(std::string_view rel, std::string& why) {
    if (root_ < 0 || !SafeName(rel))
        return Fail(why, std::string("\"").append(rel).append("\" cannot name a folder of the site"));
    if (!Pass() || mkdirat(root_, std::string(rel).c_str(), 0755) != 0)
        return Fail(why, building_ + "/" + std::string(rel) + " cannot be made: " + std::strerror(errno));
    return true;
}

// The caller owns the stream and closes it. A name already taken in the site is an error, since
// Open uses O_EXCL.
FILE* SiteFolder::Create(std::string_view rel, std::string& why) {
    if (root_ < 0 || !SafeRel(rel)) {
        Fail(why, std::string("\"").append(rel).append("\" cannot name a file of the site"));
        return nullptr;
    }
    const int fd = Open(std::string(rel), why);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!f && fd >= 0) {
        // The message is put together before close, which could change errno.
        Fail(why, building_ + "/" + std::string(rel) + " cannot be created: " + std::strerror(errno));
        close(fd);
    }
    return f;
}

bool SiteFolder::Pass() {
    // Threads that write pages share creates, so it is asked under a lock.
    std::lock_guard<std::mutex> hold(counting_);
    return creates.Pass();
}

int SiteFolder::Open(const std::string& path, std::string& why) {
    // When Pass refuses, no system call sets errno; this gives the message a reason.
    errno = EIO;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    const int fd = Pass() ? openat(root_, path.c_str(), flags, 0644) : -1;
    if (fd < 0) Fail(why, building_ + "/" + path + " cannot be created: " + std::strerror(errno));
    return fd;
}

// The bytes go out in as few writes as the system takes, straight from
// the caller's memory; the file is closed either way.
bool SiteFolder::Fill(int fd, std::string_view rel, std::string_view bytes, std::string& why) {
    // Open has already filled why, so it is left alone.
    if (fd < 0) return false;
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure, or the loop might never end.
        if (n <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(size_t(n));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(fd) != 0) written = false;
    if (!written) return Fail(why, building_ + "/" + std::string(rel) + " cannot be written");
    return true;
}

bool SiteFolder::Write(std::string_view rel, std::string_view bytes, std::string& why) {
    if (root_ < 0 || !SafeRel(rel))
        return Fail(why, std::string("\"").append(rel).append("\" cannot name a file of the site"));
    return Fill(Open(std::string(rel), why), rel, bytes, why);
}

// Makes the file empty to claim its name; Refill writes the contents later.
bool SiteFolder::Reserve(std::string_view rel, std::string& why) {
    if (root_ < 0 || !SafeRel(rel))
        return Fail(why, std::string("\"").append(rel).append("\" cannot name a file of the site"));
    const int fd = Open(std::string(rel), why);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool SiteFolder::Refill(std::string_view rel, std::string_view bytes, std::string& why) {
    if (root_ < 0 || !SafeRel(rel))
        return Fail(why, std::string("\"").append(rel).append("\" cannot name a file of the site"));
    // Without O_CREAT, so only a file already there is opened; O_NONBLOCK keeps a pipe at the name
    // from holding up the open.
    const int fd = openat(root_, std::string(rel).c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // Only an empty regular file is accepted, so contents already written are not overwritten.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        Fail(why, building_ + "/" + std::string(rel) + " cannot be written: it is not the file made for it");
        if (fd >= 0) close(fd);
        return false;
    }
    return Fill(fd, rel, bytes, why);
}

// Frees the name, so that Reserve, Write or Create can make it anew.
void SiteFolder::Unreserve(std::string_view rel) {
    if (root_ >= 0 && SafeRel(rel)) unlinkat(root_, std::string(rel).c_str(), 0);
}

bool SiteFolder::Commit(std::string& why) {
    if (root_ < 0) return Fail(why, "no site is being built");
    // The marker comes last: a folder left half built has none, and IsSite does not take it for a
    // site.
    if (!Fill(Open(kMarkerName, why), kMarkerName, kMarkerText, why)) {
        Discard();
        return false;
    }
    fchmod(root_, 0755);
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is taken.
    const std::string base = name_.substr(name_.rfind('/') + 1);
    const char* made = partial_;
    SignalsHeld held;
    errno = EIO;
    // RENAME_NOREPLACE checks and moves in one step, so nothing that appears at the name in
    // between is overwritten.
    bool moved = Pass() && renameat2(parent_, made, parent_, base.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno == EEXIST) {
        // An earlier site: the two change places, and the earlier one, now
        // under the name built, goes. Anything else that came to stand at the
        // name meanwhile changes back and stays.
        if (renameat2(parent_, made, parent_, base.c_str(), RENAME_EXCHANGE) == 0) {
            // made now names what stood at the site's name, so the very folder about to be removed
            // is tested.
            if (IsSite(parent_, made)) {
                moved = true;
            } else {
                renameat2(parent_, made, parent_, base.c_str(), RENAME_EXCHANGE);
                errno = EEXIST;
            }
        }
    }
    if (!moved) {
        // Worked out before Discard, whose system calls may change errno.
        const std::string reason = errno == EEXIST ? "something not written by paludra --html stands there"
                                                   : std::strerror(errno);
        Discard();
        return Fail(why, name_ + " cannot be replaced: " + reason);
    }
    close(root_);
    root_ = -1;
    building_.clear();
    // Without an earlier site the name is gone, which RemoveTree accepts.
    RemoveTree(parent_, made);  // the earlier site, when there was one
    partialSet_ = 0;
    return true;
}

// May be called at any stage: with no folder open and partialSet_ clear it removes nothing, so a
// committed site stays.
void SiteFolder::Discard() {
    if (root_ >= 0) close(root_);
    root_ = -1;
    if (partialSet_ && parent_ >= 0) {
        SignalsHeld held;
        RemoveTree(parent_, partial_);
        partialSet_ = 0;
    }
    building_.clear();
}

// Changes no field, so a later Discard tries the removal again and finds the folder gone, which
// does no harm.
void SiteFolder::RemovePartial() const {
    if (partialSet_ && parent_ >= 0) RemoveTree(parent_, partial_);
}

}  // namespace html
