// The document part's parallel deflate: its pieces inflate to the input as
// one raw stream with the input's CRC-32, the same bytes come out whatever
// the number of workers and the sizes written, the sink hears only from the
// caller's thread, and no worker outlives the object or takes a signal of
// the run.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "docx/deflate.h"
#include "support.h"

namespace {

constexpr size_t kPiece = ParallelDeflate::kPiece;

struct Collect final : ByteSink {
    void Write(const char* data, size_t n) override {
        bytes.append(data, n);
        if (std::this_thread::get_id() != caller) foreign = true;
        if (onWrite) onWrite();
    }
    std::string bytes;
    std::thread::id caller = std::this_thread::get_id();
    bool foreign = false;
    std::function<void()> onWrite;
};

// Markup-like text with stretches of random bytes, which deflate stores:
// both the well and the badly compressing case in every piece size.
std::string Input(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(n);
    static const char* const words[] = {"<w:r><w:t>", "the ", "help ", "file ", "</w:t></w:r>", "topic ", "<w:p>"};
    while (s.size() < n) {
        if (rng() % 16 == 0) {
            for (size_t k = 0, m = 2000 + rng() % 40000; k < m; ++k) s += char(rng());
        } else {
            s += words[rng() % 7];
        }
    }
    s.resize(n);
    return s;
}

std::string Inflate(const std::string& raw, bool& complete) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out;
    char buf[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    // The stream ends with its final block, exactly at the end of the bytes.
    complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

struct Result {
    std::string bytes;
    uint32_t crc = 0;
    uint64_t size = 0;
    bool ok = false;
};

Result Deflate(const std::string& input, int workers, size_t chunk) {
    Collect sink;
    ParallelDeflate d(sink, 1, workers);
    for (size_t at = 0; at < input.size(); at += chunk) d.Write(input.data() + at, std::min(chunk, input.size() - at));
    Result r;
    r.ok = d.Finish();
    EXPECT_FALSE(sink.foreign);
    r.bytes = sink.bytes;
    r.crc = d.crc();
    r.size = d.size();
    return r;
}

TEST(ParallelDeflate, PiecesJoinIntoTheInputWhateverTheWorkersAndWrites) {
    const size_t sizes[] = {0, 1, 1000, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 12345, 9 * kPiece};
    for (const size_t n : sizes) {
        SCOPED_TRACE(n);
        const std::string input = Input(n, unsigned(n));
        const Result alone = Deflate(input, 0, 65536);
        ASSERT_TRUE(alone.ok);
        bool complete = false;
        EXPECT_TRUE(Inflate(alone.bytes, complete) == input);
        EXPECT_TRUE(complete);
        EXPECT_EQ(alone.crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(input.data()), uInt(input.size()))));
        EXPECT_EQ(alone.size, n);
        for (const int workers : {1, 2, ParallelDeflate::kMaxWorkers}) {
            for (const size_t chunk : {size_t(7), size_t(65536), kPiece + 3}) {
                SCOPED_TRACE(std::to_string(workers) + " workers, chunks of " + std::to_string(chunk));
                const Result r = Deflate(input, workers, chunk);
                EXPECT_TRUE(r.ok);
                EXPECT_TRUE(r.bytes == alone.bytes);
                EXPECT_EQ(r.crc, alone.crc);
            }
        }
    }
}

// The bytes between two cuts decode on their own: moved after what was
// written later (a table of contents placed before the text it lists),
// the spans inflate to the input in their new order, and the spans' CRCs
// joined in that order are the CRC of the whole. Cuts at any offset, an
// empty span included, for any number of workers.
TEST(ParallelDeflate, SpansBetweenCutsMayChangePlaces) {
    const std::string head = Input(1000, 1), text = Input(3 * kPiece + 777, 2), contents = Input(kPiece + 5, 3),
                      tail = Input(40000, 4);
    for (const int workers : {0, 2}) {
        for (const bool emptyText : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + " workers" + (emptyText ? ", no text" : ""));
            const std::string& t = emptyText ? std::string() : text;
            Collect sink;
            ParallelDeflate d(sink, 1, workers);
            d.Write(head.data(), head.size());
            d.Cut();
            const ParallelDeflate::Span first = d.Take();
            const size_t textStart = sink.bytes.size();
            d.Write(t.data(), t.size());
            d.Cut();
            const ParallelDeflate::Span held = d.Take();
            const std::string textBytes = sink.bytes.substr(textStart);
            sink.bytes.resize(textStart);
            d.Write(contents.data(), contents.size());
            d.Cut();
            const ParallelDeflate::Span placed = d.Take();
            sink.bytes += textBytes;
            d.Write(tail.data(), tail.size());
            ASSERT_TRUE(d.Finish());
            const ParallelDeflate::Span all = first.Then(placed).Then(held).Then(d.Take());
            const std::string want = head + contents + t + tail;
            bool complete = false;
            EXPECT_TRUE(Inflate(sink.bytes, complete) == want);
            EXPECT_TRUE(complete);
            EXPECT_EQ(all.size, want.size());
            EXPECT_EQ(all.crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(want.data()), uInt(want.size()))));
        }
    }
}

// Compressing in pieces loses little against one deflate of the whole.
TEST(ParallelDeflate, CompressesAboutAsWellAsOneStream) {
    std::string input = Input(6 * kPiece, 11);
    std::string whole(compressBound(uLong(input.size())), '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef*>(whole.data());
    z.avail_out = uInt(whole.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const size_t one = z.total_out;
    deflateEnd(&z);
    const Result r = Deflate(input, 2, 65536);
    EXPECT_LT(double(r.bytes.size()), 1.01 * double(one)) << r.bytes.size() << " against " << one;
}

// Workers start with the second piece, hold the run's signals blocked, and
// are gone when the object is, finished or not.
TEST(ParallelDeflate, WorkersBlockTheRunsSignalsAndEndWithTheObject) {
    const std::string input = Input(8 * kPiece, 5);
    {
        // A sanitizer starts a thread of its own with the first one.
        Collect sink;
        ParallelDeflate d(sink, 1, 1);
        d.Write(input.data(), 2 * kPiece);
        EXPECT_TRUE(d.Finish());
    }
    const size_t before = support::ThreadsAtRest();
    {
        // One piece is compressed by the caller alone.
        Collect sink;
        size_t during = 0;
        sink.onWrite = [&] { during = support::ThreadCount(); };
        ParallelDeflate d(sink, 1, 3);
        d.Write(input.data(), kPiece - 1);
        EXPECT_TRUE(d.Finish());
        EXPECT_EQ(during, before);
    }
    {
        Collect sink;
        size_t during = 0;
        bool blocked = true;
        sink.onWrite = [&] {
            during = std::max(during, support::ThreadCount());
            // Every other thread of the process is a worker here.
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                if (task.path().filename() == std::to_string(gettid())) continue;
                std::ifstream status(task.path() / "status");
                for (std::string line; std::getline(status, line);) {
                    if (line.rfind("SigBlk:", 0) != 0) continue;
                    const unsigned long mask = std::stoul(line.substr(7), nullptr, 16);
                    for (int sig : {SIGINT, SIGTERM, SIGHUP})
                        if (!(mask & (1ul << (sig - 1)))) blocked = false;
                }
            }
        };
        ParallelDeflate d(sink, 1, 3);
        d.Write(input.data(), input.size());
        EXPECT_TRUE(d.Finish());
        EXPECT_EQ(during, before + 3);
        EXPECT_TRUE(blocked);
        EXPECT_EQ(support::ThreadsSettledTo(before), before);  // Finish ended them
    }
    // Dropped half way, many times in a row: nothing waits, nothing stays.
    for (int round = 0; round < 50; ++round) {
        Collect sink;
        ParallelDeflate d(sink, 1, 4);
        d.Write(input.data(), size_t(round % 8 + 1) * kPiece + 99);
    }
    EXPECT_EQ(support::ThreadsSettledTo(before), before);
}

}  // namespace
