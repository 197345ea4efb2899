// DOS file layer: DOS names on the host file system, and buffered binary
// reading and writing whose every failure is seen by the caller. The files
// a run makes in a folder others share are created only as new regular
// files, never through a link, and no open blocks on a FIFO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vostrake::dos {

// The host path of a DOS name. Both `\` and `/` separate directories, and
// DOS names know no case: each component that exists is found whatever its
// case (the exact spelling first, else the first match in sorted order);
// the rest stay as typed, so a new file gets the name the user gave.
std::string host_path(std::string_view dos_name);

// A directory entry other than a directory exists at the path; the entry
// is not opened, so an unreadable file exists too.
bool exists(const std::string& path);

// Identity of a file on the host: two names of one file have equal ids.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::string& path);

bool remove(const std::string& path);

// What stands at path when it is no regular file ("it is a symbolic link",
// "it is a FIFO", ...); empty for a regular file or none. follow: what a
// link there points at.
std::string in_the_way(const std::string& path, bool follow = false);

// Fault simulation of a run, for tests and fuzzing: makes the n-th file
// open fail (n from 1; 0 for none; a lock taken counts as an open), counts
// the opens, and can put one file on a full disk.
struct Faults {
    long fail_open = 0;
    long opens = 0;         // made so far
    std::string full_disk;  // host path of a file whose writes fail
    // The bytes that file takes before the disk is full: a write takes
    // what fits and fails, as on a real disk.
    std::uint64_t full_disk_room = 0;
    // When given, the size of each write to that file is added to it.
    std::vector<std::size_t>* full_disk_writes = nullptr;
    // When not 0, the size of the units files are written in, from
    // kReadBufferSize to kWriteBufferSize: small texts then fill many.
    std::size_t write_piece = 0;
    bool open_passes() { return ++opens != fail_open; }
};

// An open file descriptor, closed once.
class File {
public:
    File() = default;
    File(File&& other) noexcept : fd_(other.fd_), room_(other.room_), writes_(other.writes_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    ~File() { close(); }

    // Opens an existing file for reading; a directory does not open.
    bool open_read(const std::string& path, Faults* faults = nullptr);
    // Opens for reading the file this run wrote as `written`, by its name;
    // false when the name is no longer that file.
    bool open_again(const std::string& path, FileId written, Faults* faults = nullptr);
    // Creates the file, or cuts an existing one to length 0, for writing.
    // Never blocks: a FIFO or device there is refused, and why says so.
    bool create(const std::string& path, std::string& why, Faults* faults = nullptr);
    // Creates the file as a new regular file for writing. A regular file
    // there is replaced by removing the name and creating it anew; anything
    // else stays as it was, and why says what is in the way.
    bool create_new(const std::string& path, std::string& why, Faults* faults = nullptr);
    // Opens or creates the lock file path and takes its advisory lock,
    // waiting for another holder when wait is set. False when another holds
    // it (busy) or it cannot be had (why says why).
    bool lock(const std::string& path, bool wait, bool& busy, std::string& why, Faults* faults = nullptr);

    bool is_open() const { return fd_ >= 0; }
    std::optional<FileId> id() const;
    // Bytes read, 0 at the end of the file, -1 on an error.
    long read(void* data, std::size_t size);
    bool write_all(const void* data, std::size_t size);
    // Sets disk space aside for the bytes from offset on, length of them,
    // leaving the file's length as it is; only on ext4, where it pays, and
    // with no file-size limit set. False when no space was set aside.
    bool reserve(std::uint64_t offset, std::uint64_t length);
    // Gives back the space set aside past the file's end.
    void release_reserved();
    // False when the system reports that the file could not be closed cleanly.
    bool close();

private:
    // Keeps fd, opened without blocking, when it is a regular file (the
    // file must_be, when given); else closes it, and why says what it is.
    bool keep_regular(int fd, std::string& why, const FileId* must_be = nullptr);

    // Puts the file on the full disk of the plan, when it names path.
    void full_disk_room(const Faults* faults, const std::string& path);

    static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
    int fd_ = -1;
    std::uint64_t room_ = kNoLimit;  // bytes the file takes before its writes fail
    std::vector<std::size_t>* writes_ = nullptr;
};

constexpr std::size_t kReadBufferSize = 64 * 1024;
// A file goes out in units of this size, at offsets that are multiples of
// it. Such writes let the system cache a large document in large pages:
// measured on ext4, they cost it a fifth less than writes of that size at
// other offsets, and 40% less than 64 KiB writes.
constexpr std::size_t kWriteBufferSize = 512 * 1024;
// Past its first MiB a file has disk space set aside ahead of its writes,
// in steps of this size: ext4 then skips most of the work it does for each
// block written, which cuts what writing a large document costs it by
// about 40%. What is left when the file is closed is given back.
constexpr std::uint64_t kReserveFrom = 1 << 20;
constexpr std::uint64_t kReserveStep = 8 << 20;
// A piece, what the buffer holds, is a unit and this much more. Each piece
// is handed over when the byte after it comes, and the file takes it up to
// its last whole unit; the rest starts the next piece.
constexpr std::size_t kWriteCarry = 4096;

// Buffered reading. A read error is not taken for the end of the file.
class Reader {
public:
    Reader() : store_(new std::uint8_t[kReadBufferSize + 2]), buf_(store_.get() + 1) { buf_[-1] = buf_[0] = 0; }

    bool open(const std::string& path, Faults* faults = nullptr);
    // Reads the file this run wrote as `written` from its start (File::open_again).
    bool open_again(const std::string& path, FileId written, Faults* faults = nullptr);
    void close() { file_.close(); }
    bool is_open() const { return file_.is_open(); }
    std::optional<FileId> id() const { return file_.id(); }

    // The next byte, or -1 at the end of the file or on an error.
    int get()
    {
        if (pos_ == end_ && !fill())
            return -1;
        return buf_[pos_++];
    }
    // The bytes buffered and not yet taken, refilling when none are; empty
    // only at the end of the file or on an error. The byte before the
    // first can be read too: the byte taken before it, or 0 at the start;
    // so can the byte after the last, which is 0.
    std::span<const std::uint8_t> available()
    {
        if (pos_ == end_)
            fill();
        return {buf_ + pos_, end_ - pos_};
    }
    void take(std::size_t n) { pos_ += n; }
    // Buffers at least n bytes from the start of the file without taking
    // them; false when the file ends or fails first. For a first look only.
    bool peek_start(std::size_t n);
    bool failed() const { return failed_; }

private:
    bool fill();

    File file_;
    std::unique_ptr<std::uint8_t[]> store_;
    std::uint8_t* buf_;  // one byte into store_, which keeps the byte before and a 0 after
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
};

// Buffered writing. After the first failure every call reports failure.
class Writer {
public:
    Writer() : buf_(new std::uint8_t[kWriteBufferSize + kWriteCarry]) {}

    // File::create, or File::create_new when fresh is set.
    bool create(const std::string& path, bool fresh, std::string& why, Faults* faults = nullptr);
    bool is_open() const { return file_.is_open(); }
    std::optional<FileId> id() const { return file_.id(); }

    bool put(std::uint8_t b)
    {
        if (len_ == piece_ && !hand_over())
            return false;
        buf_[len_++] = b;
        return !failed_;
    }
    bool write(const void* data, std::size_t size);
    // Room for at least n bytes (n up to kWriteCarry), or nullptr after a
    // failure; the caller fills it and hands back its end to commit.
    std::uint8_t* room(std::size_t n)
    {
        if (piece_ - len_ < n && !hand_over())
            return nullptr;
        return failed_ ? nullptr : buf_.get() + len_;
    }
    std::uint8_t* room_end() { return buf_.get() + piece_; }
    // The bytes of each piece: a unit and kWriteCarry.
    std::size_t piece() const { return piece_; }
    // Where the next byte goes, without handing anything over; nullptr
    // after a failure.
    std::uint8_t* at() { return failed_ ? nullptr : buf_.get() + len_; }
    // Bytes in the buffer, not yet handed over.
    std::size_t buffered() const { return len_; }
    // Pieces handed over so far, failed ones too.
    std::uint64_t flushes() const { return flushes_; }
    void commit(std::uint8_t* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
    // Hands everything buffered to the file.
    bool flush();
    // Flushes and closes; false when anything written was lost.
    bool close();
    // Closes without caring what becomes of the data, for a file about to go.
    void abandon();

private:
    // Hands a full piece to the file, up to its last whole unit.
    bool hand_over();
    // Sets space aside for the next n bytes when they pass what is set
    // aside; where that fails, gives it all back and stops.
    void reserve_ahead(std::size_t n);

    File file_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t unit_ = kWriteBufferSize;
    std::size_t piece_ = kWriteBufferSize + kWriteCarry;  // unit_ + kWriteCarry
    std::uint64_t written_ = 0;   // bytes the file has taken
    std::uint64_t reserved_ = 0;  // the file's space is set aside up to here
    bool reserving_ = true;
    std::size_t len_ = 0;
    bool failed_ = false;
    std::uint64_t flushes_ = 0;
};

}  // namespace vostrake::dos
