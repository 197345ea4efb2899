#include "dosfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vostrake::dos {

namespace {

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
    if (lstat((dir + name).c_str(), &st) == 0)
        return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return name;
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        if (same_letters(entry, name) && (best.empty() || entry < best))
            best = entry;
    }
    closedir(d);
    return best.empty() ? name : best;
}

}  // namespace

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
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += (part == "." || part == "..") ? part : find_entry(path, part);
    }
    return path;
}

bool exists(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return false;
    return !(S_ISLNK(st.st_mode) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::optional<FileId> file_id(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

bool remove(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::open_read(const std::string& path)
{
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool File::create(const std::string& path)
{
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

std::optional<FileId> File::id() const
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

long File::read(void* data, std::size_t size)
{
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

bool File::write_all(const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::close()
{
    if (fd_ < 0)
        return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR;
}

bool Reader::open(const std::string& path)
{
    pos_ = end_ = 0;
    failed_ = false;
    return file_.open_read(path);
}

bool Reader::fill()
{
    pos_ = end_ = 0;
    if (failed_ || !file_.is_open())
        return false;
    long n = file_.read(buf_.get(), kBufferSize);
    if (n < 0)
        failed_ = true;
    if (n <= 0)
        return false;
    end_ = static_cast<std::size_t>(n);
    return true;
}

bool Reader::peek_start(std::size_t n)
{
    while (end_ < n) {
        long got = file_.read(buf_.get() + end_, kBufferSize - end_);
        if (got < 0)
            failed_ = true;
        if (got <= 0)
            return false;
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool Writer::create(const std::string& path)
{
    len_ = 0;
    failed_ = false;
    return file_.create(path);
}

bool Writer::write(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        if (len_ == kBufferSize && !flush())
            return false;
        std::size_t n = std::min(size, kBufferSize - len_);
        std::memcpy(buf_.get() + len_, p, n);
        len_ += n;
        p += n;
        size -= n;
    }
    return !failed_;
}

bool Writer::flush()
{
    if (!failed_ && len_ > 0 && !file_.write_all(buf_.get(), len_))
        failed_ = true;
    len_ = 0;
    return !failed_;
}

bool Writer::close()
{
    bool ok = flush();
    if (!file_.close())
        ok = false;
    return ok;
}

void Writer::abandon()
{
    len_ = 0;
    file_.close();
}

}  // namespace vostrake::dos
