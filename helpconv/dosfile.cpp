// DOS file layer on a POSIX file system.
#include "dosfile.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

// The mask in force before goes to old_, so the holds nest: an inner one puts back a mask that
// still blocks the signals.
SignalsHeld::SignalsHeld() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kRunSignals) sigaddset(&s, sig);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool StartWorker(pthread_t& t, void* (*fn)(void*), void* arg) {
    // Decoding and deflating go no deeper than a few calls.
    constexpr size_t kStack = size_t(512) << 10;
    // A new thread inherits the mask of the thread that creates it, so the signals are blocked
    // before pthread_create. The caller gets its own mask back on return, whether or not the
    // thread started.
    SignalsHeld held;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kStack);
    const bool ok = pthread_create(&t, &attr, fn, arg) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

// The affinity mask counts the processors left to this process, which may be fewer than the
// machine has. hardware_concurrency may answer 0 when it does not know, hence the lower bound of
// 1.
int Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Buffer of a reopened temporary file.
constexpr size_t kReopenBuffer = 32 * 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds A to Z only, whatever the locale: bytes past ASCII must be equal as they are.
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
    // dir is empty or already ends in a slash, as DosPath builds it, so the two are simply joined.
    std::string exact = dir.empty() ? component : dir + component;
    if (Exists(exact)) return component;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? "." : dir, ec), end;
    std::string best;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameIgnoringCase(entry, component) && (best.empty() || entry < best)) best = entry;
    }
    // A component without a match goes back as given, also when the directory cannot be read; the
    // call that then uses the path reports the failure.
    return best.empty() ? component : best;
}

// What a file of this mode is, for a message; empty for a regular file.
std::string Kind(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISLNK(mode)) return "it is a symbolic link";
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is no file";
}

// lstat looks at the name itself, so a link is reported even when it points at a regular file. A
// missing name gives the same empty string as a regular file.
std::string InTheWay(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? Kind(st.st_mode) : "";
}

// Opens path for writing as a new regular file: never through a link, never
// blocking on a FIFO. The descriptor, or -1 with errno set.
int CreateNew(const std::string& path) {
    // O_EXCL makes the call fail with EEXIST when anything holds the name, a dangling link
    // included; Create and DosOutput::Create rely on that errno.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

// A stream for a descriptor opened without blocking: from here on it blocks.
FILE* Stream(int fd, const char* mode) {
    // Takes over fd: the stream owns it on success, and it is closed here on failure, so callers
    // must not close it again.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

}  // namespace

// Splits the name into components and rebuilds it from the left, each directory matched inside the
// path found so far. "C:\Help\\A.HLP" loses its drive and gives the parts Help and A.HLP; where
// /help exists but /Help does not, the result with create set is "/help/A.HLP". Repeated and
// trailing separators vanish. A bare "C:" gives an empty path, which several callers test for.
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

bool DosClose(FILE*& stream) {
    if (!stream) return true;
    // The error flag is read first because fclose ends the stream; fclose then reports a failure
    // in writing out what was still buffered. The pointer is cleared in either case, so a second
    // call does nothing and returns true.
    bool ok = std::ferror(stream) == 0;
    if (std::fclose(stream) != 0) ok = false;
    stream = nullptr;
    return ok;
}

// Device and inode identify a file, so other spellings, hard links and links followed by stat all
// count as the same file.
bool DosIsFile(FILE* f, const std::string& name) {
    struct stat a, b;
    if (!f || fstat(fileno(f), &a) != 0) return false;
    std::string path = DosPath(name, true);
    if (path.empty() || stat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DosInTheWay(const std::string& name) { return InTheWay(DosPath(name, true)); }

FILE* DosFiles::Open(const std::string& name) {
    std::string path = DosPath(name);
    if (path.empty() || !opens.Pass()) return nullptr;
    // A directory opens for reading here, but holds no file to read.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

FILE* DosFiles::Create(const std::string& name, bool replaceLink, std::string& why) {
    why.clear();
    std::string path = DosPath(name, true);
    if (path.empty() || !opens.Pass()) return nullptr;
    SignalsHeld held;
    int fd = CreateNew(path);
    if (fd < 0 && errno == EEXIST) {
        // Only the name goes: whatever a link there points at stays as it was.
        why = InTheWay(path);
        // An empty why means a regular file, or a name that has gone since the failed attempt.
        if (why.empty() || (replaceLink && why == Kind(S_IFLNK))) {
            why.clear();
            // ENOENT means the name vanished meanwhile, which serves as well. The second attempt
            // is exclusive too: if something takes the name in between, fd stays -1 and nothing is
            // overwritten.
            if (unlink(path.c_str()) == 0 || errno == ENOENT) fd = CreateNew(path);
        }
    }
    // A directory was never a file to create: that is the plain refusal.
    if (why == Kind(S_IFDIR)) why.clear();
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Comes after the check for a regular file, since it may turn fd into a device.
    OnFullDisk(name, fd);
    // The signals are still held, so none can arrive between the file's creation and its entry in
    // a slot. A file that gets no slot is removed again, as a signal would leave it behind.
    if (!keep && Track(path) < 0) {
        close(fd);
        unlink(path.c_str());
        why = "its name is too long";
        return nullptr;
    }
    FILE* f = Stream(fd, "wb");
    if (!f) Remove(name);
    return f;
}

DosReopened DosFiles::Reopen(FILE*& stream, const std::string& name) {
    struct stat written;
    // The file's identity is taken while the stream is open; after the close only the name is
    // left, and another file may have come to stand there.
    const bool known = stream && fstat(fileno(stream), &written) == 0;
    if (!DosClose(stream)) return DosReopened::WriteFault;
    std::string path = DosPath(name, true);
    if (!opens.Pass()) return DosReopened::OpenFault;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosReopened::OpenFault;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (known && (st.st_dev != written.st_dev || st.st_ino != written.st_ino))) {
        close(fd);
        return DosReopened::OpenFault;
    }
    // DosClose has set stream to nullptr, so it stays null on every failure from there on.
    stream = Stream(fd, "rb");
    if (!stream) return DosReopened::OpenFault;
    Buffer(stream, kReopenBuffer);
    return DosReopened::Ok;
}

FILE* DosFiles::CreateUnnamed() {
    if (!opens.Pass()) return nullptr;
    return std::tmpfile();
}

bool DosFiles::Rewind(FILE* stream) {
    // The flush pushes out buffered data, and the error flag also catches a write that failed
    // earlier. Both are asked before the seek, which C requires between writing and reading the
    // same stream.
    return stream && std::fflush(stream) == 0 && std::ferror(stream) == 0 && std::fseek(stream, 0, SEEK_SET) == 0;
}

int DosFiles::Lock(const std::string& name, bool wait, bool& busy, std::string& why) {
    busy = false;
    why.clear();
    std::string path = DosPath(name, true);
    if (!opens.Pass()) {
        why = std::strerror(ENOLCK);
        return -1;
    }
    int fd;
    {
        // Held only while the file is opened and checked: the wait for the lock below runs with
        // the caller's mask, so a signal can arrive during it.
        SignalsHeld held;
        // An existing lock file is taken as it is: it holds no data.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Saved at once, because the lstat in InTheWay may change errno.
            int err = errno;
            why = InTheWay(path);
            if (why.empty()) why = std::strerror(err);
            return -1;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = fstat(fd, &st) == 0 ? Kind(st.st_mode) : std::strerror(errno);
            close(fd);
            return -1;
        }
    }
    int got;
    // A signal handled during the wait interrupts flock with EINTR; the request is then simply
    // made again.
    while ((got = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // The lock lasts as long as this open file, so the caller keeps the descriptor open for as
    // long as it needs the lock.
    if (got == 0) return fd;
    busy = errno == EWOULDBLOCK;
    if (!busy) why = std::strerror(errno);
    close(fd);
    return -1;
}

void DosFiles::OnFullDisk(const std::string& name, int fd) const {
    if (fullDisk.empty() || name != fullDisk) return;
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) return;
    // fd keeps its number but now refers to /dev/full, where writes fail with ENOSPC. The file
    // made under the name stays, empty.
    dup2(full, fd);
    close(full);
}

void DosFiles::Buffer(FILE* f, size_t n) {
    if (!f) return;
    // When buffers_ grows, the inner vectors are moved and their storage stays in place, so the
    // addresses given to earlier streams remain valid.
    std::vector<char>& b = buffers_.emplace_back(n);
    std::setvbuf(f, b.data(), _IOFBF, b.size());
}

void DosFiles::Remove(const std::string& name) {
    std::string path = DosPath(name, true);
    if (path.empty()) return;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    // The slot is freed even when nothing was unlinked, so a later signal leaves alone whatever
    // now has that name.
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i].used && path == slots_[i].path) Untrack(i);
}

int DosFiles::Track(const std::string& path) {
    // The path and its closing zero must fit the slot: 511 bytes pass, 512 do not. Fixed arrays
    // let a signal handler read the names without allocating.
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.used) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before its flag
        s.used = 1;
        return i;
    }
    return -1;
}

void DosFiles::Untrack(int slot) {
    if (slot >= 0 && slot < kSlots) slots_[slot].used = 0;
}

// Uses only unlink and fixed memory, both allowed in a signal handler.
void DosFiles::RemoveTracked() const {
    for (const Slot& s : slots_)
        if (s.used) unlink(s.path);
}

FILE* DosOutput::Create(DosFiles& dos, const std::string& name, bool direct, std::string& why) {
    dos_ = &dos;
    name_ = DosPath(name, true);
    why = InTheWay(name_);
    if (why == Kind(S_IFDIR)) {
        why.clear();  // the plain refusal, as for any name that cannot be created
        return nullptr;
    }
    // A link is let through: rename, like the direct way, replaces the link itself and not the
    // file it points at.
    if (!why.empty() && why != Kind(S_IFLNK)) return nullptr;
    why.clear();
    if (direct) {
        // An empty made_ marks the direct way: Commit then has nothing to move and Discard nothing
        // to remove.
        made_.clear();
        return dos.Create(name, true, why);
    }
    // A name of its own beside the document: random, so that it is no name
    // another run or the user would choose.
    const size_t slash = name_.rfind('/');
    // The same folder means the same file system in the ordinary case, which rename needs.
    const std::string folder = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[6] = {};
        if (getrandom(r, sizeof r, 0) != ssize_t(sizeof r)) return nullptr;
        std::string path = folder + "paludra-";
        // One character for each random byte: 200 % 62 is 14, the letter O.
        for (unsigned char c : r) path += kLetters[c % 62];
        path += ".new";
        if (!dos.opens.Pass()) return nullptr;
        SignalsHeld held;
        int fd = CreateNew(path);
        // The name is taken, so another is drawn; any other error would only repeat and ends the
        // attempts.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return nullptr;
        slot_ = dos.Track(path);
        if (slot_ < 0) {
            close(fd);
            unlink(path.c_str());
            return nullptr;
        }
        made_ = path;
        dos.OnFullDisk(name, fd);
        FILE* f = Stream(fd, "wb");
        if (!f) Discard();
        return f;
    }
    return nullptr;
}

bool DosOutput::Commit() {
    if (made_.empty()) return true;
    // To a signal, the move and the release of the slot are one step.
    SignalsHeld held;
    if (rename(made_.c_str(), name_.c_str()) != 0) {
        Discard();
        return false;
    }
    dos_->Untrack(slot_);
    slot_ = -1;
    made_.clear();
    return true;
}

void DosOutput::Discard() {
    if (made_.empty()) return;
    // Unlinked before its slot is freed, so a signal between the two still finds the file.
    // Clearing made_ makes a second call harmless.
    unlink(made_.c_str());
    dos_->Untrack(slot_);
    slot_ = -1;
    made_.clear();
}
