/*
 * Finds files by DOS-style names whatever their case, and does the reading, writing and locking on
 * POSIX descriptors. host_path turns a name into a path, File owns at most one descriptor for such
 * a path, and Reader and Writer add buffers on top of it. Writer collects bytes and hands them to
 * File in pieces that end on whole units of the file, so its close must be checked to know that
 * the last bytes got out. A fault plan given at opening can make the open fail or let the file
 * meet a full disk.
 */
#include "dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace vostrake::dos {

namespace {

// Folds only the ASCII letters, whatever the locale; other bytes, such as those of UTF-8 letters,
// must match exactly.
bool same_letters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// The entry of dir spelt like name but for case, or name itself.
std::string find_entry(const std::string& dir, const std::string& name)
{
    struct stat st;
    // An exact match wins without a search, and lstat lets a dangling link count as one. dir must
    // be empty or end in a slash, since the name is simply appended.
    if (lstat((dir + name).c_str(), &st) == 0)
        return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return name;
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        // The smallest spelling in byte order is taken, so the result does not depend on the order
        // of readdir: of "Readme" and "README", the name "readme" finds "README".
        if (same_letters(entry, name) && (best.empty() || entry < best))
            best = entry;
    }
    closedir(d);
    // A name without a match comes back as given, so that a new file can be created under it.
    return best.empty() ? name : best;
}

// What a file of this mode is, for a message; empty for a regular file.
std::string kind(mode_t mode)
{
    if (S_ISREG(mode))
        return "";
    // This can match only a mode from lstat, as stat and fstat report what a link leads to.
    if (S_ISLNK(mode))
        return "it is a symbolic link";
    if (S_ISDIR(mode))
        return "it is a directory";
    if (S_ISFIFO(mode))
        return "it is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device";
    if (S_ISSOCK(mode))
        return "it is a socket";
    return "it is no file";
}

// A descriptor opened without blocking blocks from here on.
void blocking(int fd)
{
    // O_NONBLOCK is wanted only while opening, where a FIFO could otherwise hold up the program.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool counted(Faults* faults)
{
    // Asked once for each attempt to open, before the disk is touched; the second try within
    // create_new does not ask again.
    return !faults || faults->open_passes();
}

}  // namespace

std::string in_the_way(const std::string& path, bool follow)
{
    struct stat st;
    // An empty answer can mean a regular file or nothing found at all. Without follow, a link is
    // reported as a link and not as its target.
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
        return "";
    return kind(st.st_mode);
}

// Builds the path part by part, looking each part up in the directory found so far. With
// Docs/a.txt on disk, "docs\A.TXT" becomes "Docs/a.txt". Repeated and trailing separators
// disappear, and an empty name stays empty.
std::string host_path(std::string_view dos_name)
{
    std::string path;
    if (!dos_name.empty() && (dos_name[0] == '/' || dos_name[0] == '\\'))
        path.push_back('/');
    std::size_t start = 0;
    while (start <= dos_name.size()) {
        std::size_t stop = dos_name.find_first_of("/\\", start);
        if (stop == std::string_view::npos)
            stop = dos_name.size();
        std::string part(dos_name.substr(start, stop - start));
        start = stop + 1;
        if (part.empty())
            continue;
        // The slash goes on before the lookup because find_entry joins directory and name without
        // adding one.
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += (part == "." || part == "..") ? part : find_entry(path, part);
    }
    return path;
}

bool exists(const std::string& path)
{
    struct stat st;
    // lstat sees the link itself, so a dangling link counts as existing.
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return false;
    // A link that leads to a directory counts as a directory, so it does not exist as a file.
    return !(S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::optional<FileId> file_id(const std::string& path)
{
    struct stat st;
    // Links are followed, so two names that reach the same file give equal ids.
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool remove(const std::string& path)
{
    // Of a symbolic link only the link goes; its target stays.
    return unlink(path.c_str()) == 0;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        room_ = other.room_;
        writes_ = other.writes_;
        // The descriptor now has one owner; otherwise both objects would close it.
        other.fd_ = -1;
    }
    return *this;
}

bool File::open_read(const std::string& path, Faults* faults)
{
    close();
    if (!counted(faults))
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Opening a directory for reading succeeds and only the read would fail, so it is refused
    // here. FIFOs and devices remain allowed as input.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool File::open_again(const std::string& path, FileId written, Faults* faults)
{
    close();
    if (!counted(faults))
        return false;
    std::string why;
    // The name may lead elsewhere by now, so the file must be the one with the id in written, and
    // a link in its place is not followed.
    return keep_regular(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), why, &written);
}

// Takes charge of fd: it either becomes fd_ or is closed. A negative fd is accepted, so callers
// can pass the result of open directly. The callers close the old file first, because fd_ is
// simply overwritten.
bool File::keep_regular(int fd, std::string& why, const FileId* must_be)
{
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (must_be && !(FileId{st.st_dev, st.st_ino} == *must_be))) {
        // The first fstat may be what failed, so it is repeated before the mode is used. A regular
        // file with the wrong id leaves why empty.
        if (fstat(fd, &st) == 0)
            why = kind(st.st_mode);
        ::close(fd);
        return false;
    }
    blocking(fd);
    fd_ = fd;
    return true;
}

bool File::create(const std::string& path, std::string& why, Faults* faults)
{
    close();
    why.clear();
    if (!counted(faults))
        return false;
    // There is no O_TRUNC, so nothing is cut before the type is known. Links are followed here,
    // unlike in create_new.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO that nobody reads refuses a writer that will not wait.
        why = in_the_way(path, true);
        // A directory gets no reason of its own and is reported like any other path that cannot be
        // opened.
        if (why == kind(S_IFDIR))
            why.clear();
        return false;
    }
    // Cut to length 0 only once it is known to be a file, and only when it
    // has a length: ext4 writes a file that was cut out to disk when it is
    // closed, which for a new document is needless work.
    if (!keep_regular(fd, why)) {
        close();
        return false;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || (st.st_size != 0 && ftruncate(fd_, 0) != 0)) {
        close();
        return false;
    }
    full_disk_room(faults, path);
    return true;
}

bool File::create_new(const std::string& path, std::string& why, Faults* faults)
{
    close();
    why.clear();
    if (!counted(faults))
        return false;
    // O_EXCL makes the open fail if the name exists, even as a dangling link, so a success means a
    // file made by this call.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Only the name goes: whatever a link there points at stays as it was.
        why = in_the_way(path);
        // Only a regular file is unlinked; anything else stays and is named in why. ENOENT means
        // the name vanished in the meantime, which serves as well. If the name is taken again
        // before the second open, the call fails.
        if (why.empty() && (::unlink(path.c_str()) == 0 || errno == ENOENT))
            fd = ::open(path.c_str(), kFlags, 0666);
    }
    if (!keep_regular(fd, why))
        return false;
    full_disk_room(faults, path);
    return true;
}

void File::full_disk_room(const Faults* faults, const std::string& path)
{
    const bool full = faults && !faults->full_disk.empty() && faults->full_disk == path;
    // Both values are set for ordinary files too, so nothing from an earlier plan carries over.
    room_ = full ? faults->full_disk_room : kNoLimit;
    writes_ = full ? faults->full_disk_writes : nullptr;
}

bool File::lock(const std::string& path, bool wait, bool& busy, std::string& why, Faults* faults)
{
    close();
    busy = false;
    why.clear();
    if (!counted(faults)) {
        why = std::strerror(ENOLCK);
        return false;
    }
    // An existing lock file is taken as it is: it holds no data.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Kept because the calls in in_the_way may change errno.
        int err = errno;
        why = in_the_way(path);
        if (why.empty())
            why = std::strerror(err);
        return false;
    }
    if (!keep_regular(fd, why))
        return false;
    int got;
    // Without wait, LOCK_NB makes a held lock an immediate error; with it, the call sleeps, and a
    // signal that interrupts the sleep only starts it again.
    while ((got = flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (got != 0) {
        // A lock held elsewhere sets busy and leaves why empty; other failures do the reverse.
        busy = errno == EWOULDBLOCK;
        if (!busy)
            why = std::strerror(errno);
        close();
        return false;
    }
    // The lock lasts as long as fd_ stays open, and close() gives it up; the lock file itself
    // remains.
    return true;
}

std::optional<FileId> File::id() const
{
    struct stat st;
    // Asks the descriptor and not the name, so the id stays right if the file is renamed.
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

long File::read(void* data, std::size_t size)
{
    for (;;) {
        // May return fewer bytes than asked; 0 is the end of the file and a negative value a
        // failure.
        ssize_t n = ::read(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

bool File::write_all(const void* data, std::size_t size)
{
    // Records the size asked for once per call, even if the loop below needs several writes or
    // fails.
    if (writes_)
        writes_->push_back(size);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (room_ == 0) {
            errno = ENOSPC;
            return false;
        }
        // On a simulated full disk with room for 100 bytes, a request for 250 writes at most 100;
        // once the room is 0, the loop fails with ENOSPC, and the bytes already written stay in
        // the file.
        ssize_t n = ::write(fd_, p, static_cast<std::size_t>(std::min<std::uint64_t>(size, room_)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        if (room_ != kNoLimit)
            room_ -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool File::reserve(std::uint64_t offset, std::uint64_t length)
{
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    // A disk the fault plan fills has no space to set aside.
    if (fd_ < 0 || room_ != kNoLimit)
        return false;
    struct statfs fs;
    if (fstatfs(fd_, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC)
        return false;
    // Under a size limit, space past the end would stay taken should the
    // limit end the run.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY)
        return false;
    int rc;
    // KEEP_SIZE sets the blocks aside without changing the file's length, so no stretch of zeros
    // shows at its end.
    while ((rc = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length))) != 0 &&
           errno == EINTR) {
    }
    return rc == 0;
#else
    (void)offset;
    (void)length;
    return false;
#endif
}

void File::release_reserved()
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return;
    // Cutting a file to its own length frees the blocks past its end and
    // leaves every byte as it is; should it fail, only those blocks stay taken.
    int rc = ftruncate(fd_, st.st_size);
    (void)rc;
}

bool File::close()
{
    // Closing twice is harmless, which lets the opening functions start with close().
    if (fd_ < 0)
        return true;
    int rc = ::close(fd_);
    // Forgotten whatever close returned, since on Linux the number is free again even after an
    // error and could soon belong to another file.
    fd_ = -1;
    room_ = kNoLimit;
    writes_ = nullptr;
    return rc == 0 || errno == EINTR;
}

bool Reader::open(const std::string& path, Faults* faults)
{
    pos_ = end_ = 0;
    // buf_[-1] holds the byte before the buffer, so code that looks back one byte can do so at the
    // very start, where it sees 0.
    buf_[-1] = buf_[0] = 0;
    failed_ = false;
    return file_.open_read(path, faults);
}

bool Reader::open_again(const std::string& path, FileId written, Faults* faults)
{
    pos_ = end_ = 0;
    buf_[-1] = buf_[0] = 0;
    failed_ = false;
    return file_.open_again(path, written, faults);
}

bool Reader::fill()
{
    // Must come before the read overwrites the buffer: if one piece ends in a carriage return, the
    // next still finds it at buf_[-1].
    if (end_ > 0)
        buf_[-1] = buf_[end_ - 1];
    pos_ = end_ = 0;
    if (failed_ || !file_.is_open())
        return false;
    long n = file_.read(buf_, kReadBufferSize);
    if (n < 0)
        failed_ = true;
    if (n > 0)
        end_ = static_cast<std::size_t>(n);
    // The zero after the last byte needs one place beyond kReadBufferSize.
    buf_[end_] = 0;
    // False means the end or an error; failed_ tells them apart.
    return n > 0;
}

bool Reader::peek_start(std::size_t n)
{
    // Adds to the buffer without moving pos_, so the bytes are still there to be read. One read
    // may bring too little, as from a pipe, hence the loop. n must not exceed kReadBufferSize; a
    // shorter file returns false but keeps what was read.
    while (end_ < n) {
        long got = file_.read(buf_ + end_, kReadBufferSize - end_);
        if (got < 0)
            failed_ = true;
        if (got <= 0)
            return false;
        end_ += static_cast<std::size_t>(got);
        buf_[end_] = 0;
    }
    return true;
}

bool Writer::create(const std::string& path, bool fresh, std::string& why, Faults* faults)
{
    len_ = 0;
    failed_ = false;
    flushes_ = 0;
    written_ = reserved_ = 0;
    reserving_ = true;
    unit_ = kWriteBufferSize;
    // A piece size of 0 in the plan means the normal size; other values are brought into the
    // allowed range.
    if (faults && faults->write_piece)
        unit_ = std::clamp(faults->write_piece, kReadBufferSize, kWriteBufferSize);
    piece_ = unit_ + kWriteCarry;
    return fresh ? file_.create_new(path, why, faults) : file_.create(path, why, faults);
}

bool Writer::write(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // A full buffer is handed over only when another byte needs its place.
        if (len_ == piece_ && !hand_over())
            return false;
        std::size_t n = std::min(size, piece_ - len_);
        std::memcpy(buf_.get() + len_, p, n);
        len_ += n;
        p += n;
        size -= n;
    }
    return !failed_;
}

bool Writer::hand_over()
{
    if (failed_ || len_ == 0) {
        len_ = 0;
        return !failed_;
    }
    ++flushes_;
    // The bytes past the last whole unit of the file in the buffer wait
    // for the next piece, unless the buffer reaches no such unit.
    const std::size_t rest = static_cast<std::size_t>((written_ + len_) % unit_);
    // With a unit of 100 and room for 110, the first full buffer has a rest of 10: 100 bytes go
    // out and 10 stay. With 130 bytes written and 20 waiting, the rest of 50 exceeds the buffer,
    // so all 20 go.
    const std::size_t n = rest < len_ ? len_ - rest : len_;
    reserve_ahead(n);
    if (!file_.write_all(buf_.get(), n)) {
        failed_ = true;
        len_ = 0;
        return false;
    }
    written_ += n;
    len_ -= n;
    // The kept bytes may overlap their new place, so memcpy would not do.
    std::memmove(buf_.get(), buf_.get() + n, len_);
    return true;
}

void Writer::reserve_ahead(std::size_t n)
{
    // Short files never get this far, and later pieces ask again only when they would pass the end
    // of the reserved space.
    if (!reserving_ || written_ < kReserveFrom || written_ + n <= reserved_)
        return;
    // The first reservation starts at the written length, each later one where the last ended.
    const std::uint64_t from = std::max(reserved_, written_);
    if (file_.reserve(from, kReserveStep)) {
        reserved_ = from + kReserveStep;
        return;
    }
    // Near a full disk the file takes what it would have taken without:
    // the space the last attempt may have taken goes back too.
    reserving_ = false;
    // With this at 0, close() does not release the space a second time.
    reserved_ = 0;
    file_.release_reserved();
}

bool Writer::flush()
{
    // Everything goes out here, even short of a whole unit; the next hand_over finds its way back
    // to the unit boundary through written_.
    if (!failed_ && len_ > 0) {
        ++flushes_;
        if (!file_.write_all(buf_.get(), len_))
            failed_ = true;
        written_ += len_;
    }
    len_ = 0;
    return !failed_;
}

bool Writer::close()
{
    bool ok = flush();
    // Comes after the last write and before the descriptor goes, as both the final length and an
    // open file are needed. A failed flush does not end the function early, so the descriptor is
    // closed in any case.
    if (reserved_ > written_)
        file_.release_reserved();
    if (!file_.close())
        ok = false;
    return ok;
}

void Writer::abandon()
{
    // Drops the bytes still waiting; those already handed over stay in the file, which is not
    // removed here.
    len_ = 0;
    file_.close();
}

}  // namespace vostrake::dos
