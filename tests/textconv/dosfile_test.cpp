// The DOS layer's writes on a full disk and under a file-size limit: each
// write of a file succeeds or fails as the room left says, and the file
// keeps exactly the bytes that fit. The full disk is the fault plan's; the
// limit is the system's own, which the plan's room stands for in tests.
#include <csignal>
#include <cstring>
#include <cstdint>
#include <set>
#include <vector>

#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dosfile.h"
#include "support.h"

namespace {

using namespace vt;
using vostrake::dos::Faults;
using vostrake::dos::File;

// Writes of the sizes a document goes out in, and others that end on,
// before and after 64 KiB boundaries of the file.
const std::vector<std::size_t> kWrites = {76, 65521, 65529, 65459, 1, 65536, 131072, 3, 70000, 65533};

struct Plan {
    Bytes data;                      // all the writes, one after another
    std::vector<std::uint64_t> ends;  // where each write ends in it
};

Plan plan()
{
    Plan p;
    for (std::size_t size : kWrites) {
        for (std::size_t i = 0; i < size; ++i)
            p.data += static_cast<char>(1 + (p.data.size() * 7 + i) % 251);
        p.ends.push_back(p.data.size());
    }
    return p;
}

// Writes that succeed on a disk that takes room bytes: those that end
// within the room.
std::size_t fitting(const Plan& p, std::uint64_t room)
{
    std::size_t n = 0;
    while (n < p.ends.size() && p.ends[n] <= room)
        ++n;
    return n;
}

// Rooms at, before and after every end of a write and every 64 KiB
// boundary, and some way past each end.
std::set<std::uint64_t> rooms(const Plan& p)
{
    std::set<std::uint64_t> r = {0, 1};
    std::vector<std::uint64_t> edges(p.ends.begin(), p.ends.end());
    for (std::uint64_t b = 65536; b < p.data.size() + 65536; b += 65536)
        edges.push_back(b);
    for (std::uint64_t e : edges)
        for (std::uint64_t at : {e - 1, e, e + 1, e + 4096, e + 30000})
            r.insert(at);
    return r;
}

// Makes the writes until one fails; the number that succeeded.
std::size_t write_all(File& f, const Plan& p)
{
    std::size_t start = 0, n = 0;
    for (std::uint64_t end : p.ends) {
        if (!f.write_all(p.data.data() + start, end - start))
            break;
        start = end;
        ++n;
    }
    return n;
}

TEST(DosWrites, AFullDiskTakesTheWritesThatFit)
{
    const Plan p = plan();
    for (std::uint64_t room : rooms(p)) {
        SCOPED_TRACE("room " + std::to_string(room));
        TempDir dir;
        const std::string path = dir / "out.wp";
        Faults faults;
        faults.full_disk = path;
        faults.full_disk_room = room;
        std::vector<std::size_t> sizes;
        faults.full_disk_writes = &sizes;
        File f;
        std::string why;
        ASSERT_TRUE(f.create(path, why, &faults));
        const std::size_t n = write_all(f, p);
        EXPECT_TRUE(f.close());
        const std::size_t expected = fitting(p, room);
        EXPECT_EQ(n, expected);
        // Every write is counted, the failed one too.
        EXPECT_EQ(sizes, std::vector<std::size_t>(kWrites.begin(), kWrites.begin() + std::min(expected + 1, kWrites.size())));
        EXPECT_EQ(read_file(path), p.data.substr(0, std::min<std::uint64_t>(room, p.data.size())));
    }
}

// Under a file-size limit the write that crosses it fails, or, where the
// signal is not ignored, the program dies of SIGXFSZ in that write; the
// file keeps the bytes below the limit. A child process takes the limit.
TEST(DosWrites, AFileSizeLimitEndsTheWritesAtTheOneThatCrossesIt)
{
    const Plan p = plan();
    const std::uint64_t limits[] = {76, 100, 65536, 65597, 65600, 131126, 196608, 200000, 400000, p.data.size()};
    for (std::uint64_t limit : limits) {
        for (bool ignored : {true, false}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (ignored ? ", SIGXFSZ ignored" : ""));
            TempDir dir;
            const std::string path = dir / "out.wp";
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(fds[0]);
                rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                setrlimit(RLIMIT_FSIZE, &r);
                signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
                File f;
                std::string why;
                if (!f.create(path, why))
                    _exit(100);
                std::size_t start = 0, n = 0;
                for (std::uint64_t end : p.ends) {
                    // Each write is announced before it is made.
                    const char at = static_cast<char>(n);
                    if (write(fds[1], &at, 1) != 1)
                        _exit(101);
                    if (!f.write_all(p.data.data() + start, end - start))
                        break;
                    start = end;
                    ++n;
                }
                _exit(f.close() ? static_cast<int>(n) : 102);
            }
            close(fds[1]);
            std::string announced;
            char c;
            while (read(fds[0], &c, 1) == 1)
                announced += c;
            close(fds[0]);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);

            const std::size_t expected = fitting(p, limit);
            if (expected == p.ends.size() || ignored) {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(static_cast<std::size_t>(WEXITSTATUS(status)), expected);
            } else {
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
                // Killed in the write that crosses the limit.
                ASSERT_FALSE(announced.empty());
                EXPECT_EQ(static_cast<std::size_t>(announced.back()), expected);
            }
            EXPECT_EQ(read_file(path), p.data.substr(0, std::min<std::uint64_t>(limit, p.data.size())));
        }
    }
}

// A writer hands its buffer to the file when a piece is full, and the file
// takes it up to the next whole unit of its length, so that the system can
// cache it in large pages; the rest starts the next piece. A flush hands
// over everything, and the pieces after it find the units again.
TEST(DosWrites, AWriterWritesUpToWholeUnitsOfTheFile)
{
    using vostrake::dos::kWriteCarry;
    using vostrake::dos::Writer;
    constexpr std::size_t kUnit = 65536;
    const struct {
        const char* what;
        std::vector<std::size_t> flushes;  // bytes put before each flush
        std::size_t total;
        std::vector<std::size_t> writes;
    } cases[] = {
        {"a prefix flushed", {76}, 4 * kUnit + 100, {76, kUnit - 76, kUnit, kUnit, kUnit + 100}},
        {"no flush", {}, 3 * kUnit + kWriteCarry, {kUnit, kUnit, kUnit + kWriteCarry}},
        {"one piece", {}, kUnit + kWriteCarry, {kUnit + kWriteCarry}},
        {"one byte more", {}, kUnit + kWriteCarry + 1, {kUnit, kWriteCarry + 1}},
        {"flushes within units", {76, 1000, 2 * kUnit + 5000},
         3 * kUnit,
         {76, 924, kUnit - 1000, kUnit, 5000, kUnit - 5000}},
        {"a flush just before a unit ends", {kUnit - 10}, 3 * kUnit + 5000, {kUnit - 10, kUnit + 10, kUnit, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "out.wp";
        Faults faults;
        faults.write_piece = kUnit;
        faults.full_disk = path;
        faults.full_disk_room = ~std::uint64_t{0};
        std::vector<std::size_t> sizes;
        faults.full_disk_writes = &sizes;
        Writer w;
        std::string why;
        ASSERT_TRUE(w.create(path, false, why, &faults));
        EXPECT_EQ(w.piece(), kUnit + kWriteCarry);
        // Bytes one at a time and in codes of up to 9 through room().
        Bytes all;
        std::size_t next_flush = 0;
        while (all.size() < c.total) {
            const std::size_t until = next_flush < c.flushes.size() ? c.flushes[next_flush] : c.total;
            const std::size_t n = std::min<std::size_t>(all.size() % 9 + 1, until - all.size());
            Bytes code;
            for (std::size_t i = 0; i < n; ++i)
                code += static_cast<char>('a' + (all.size() + i) % 26);
            if (n == 1) {
                ASSERT_TRUE(w.put(static_cast<std::uint8_t>(code[0])));
            } else {
                std::uint8_t* at = w.room(n);
                ASSERT_NE(at, nullptr);
                std::memcpy(at, code.data(), n);
                w.commit(at + n);
            }
            all += code;
            if (all.size() == until && next_flush < c.flushes.size()) {
                ASSERT_TRUE(w.flush());
                ++next_flush;
            }
        }
        ASSERT_TRUE(w.close());
        EXPECT_EQ(sizes, c.writes);
        EXPECT_TRUE(read_file(path) == all);
    }
}

// On ext4 a large file has disk space set aside ahead of its writes, and
// closing it gives back what it did not use; a file on the fault plan's
// full disk has none set aside, nor has one under a file-size limit, which
// would leave the space taken should the limit end the run.
TEST(DosWrites, ALargeFileHasSpaceSetAsideUntilItIsClosed)
{
    using vostrake::dos::kReserveStep;
    using vostrake::dos::Writer;
    TempDir dir;
    struct statfs fs;
    ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
    if (fs.f_type != EXT4_SUPER_MAGIC)
        GTEST_SKIP() << "space is set aside on ext4 only";
    const std::string path = dir / "out.wp";
    auto taken = [&] {
        struct stat st;
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return std::pair<std::uint64_t, std::uint64_t>(st.st_size, static_cast<std::uint64_t>(st.st_blocks) * 512);
    };
    const Bytes data(3 << 20, 'x');
    for (const char* how : {"as it is", "on a full disk", "under a size limit"}) {
        SCOPED_TRACE(how);
        const bool aside = std::string(how) == "as it is";
        Faults faults;
        if (std::string(how) == "on a full disk") {
            faults.full_disk = path;
            faults.full_disk_room = ~std::uint64_t{0} >> 1;
        }
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        if (std::string(how) == "under a size limit") {
            struct rlimit limited = old;
            limited.rlim_cur = 1ull << 30;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        Writer w;
        std::string why;
        ASSERT_TRUE(w.create(path, false, why, &faults));
        ASSERT_TRUE(w.write(data.data(), data.size()));
        const auto [size, before] = taken();
        EXPECT_GT(size, std::uint64_t{2} << 20);
        if (aside)
            EXPECT_GE(before, kReserveStep);
        else
            EXPECT_LT(before, size + (64 << 10));
        ASSERT_TRUE(w.close());
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        const auto [closed, after] = taken();
        EXPECT_EQ(closed, data.size());
        EXPECT_LT(after, closed + (64 << 10));
        EXPECT_TRUE(read_file(path) == data);
    }
}

}  // namespace
