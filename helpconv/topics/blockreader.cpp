// Topic block reader: turns the chain of 4096-byte |TOPIC blocks into one
// continuous byte stream, expanding compressed blocks and cutting each block
// off at the end of its valid data.
#include <algorithm>
#include <cstring>
#include <new>

#include "container/bytes.h"
#include "paludra.h"

namespace {

constexpr int64_t kBlockSize = 4096;       // a block in the help file
constexpr int32_t kHeaderSize = 12;        // TOPICBLOCKHEADER
constexpr int32_t kDataSize = 4084;        // data part after the header
// 4084 compressed bytes expand to at most 240 full groups of eight 18-byte
// back-references (34,560 bytes) plus one cut group of a back-reference and
// a literal (19 bytes).
constexpr int32_t kExpandedSize = 34579;

struct TOPICBLOCKHEADER {
    int32_t LastTopicLink;
    int32_t TopicData;
    int32_t LastTopicHeader;
};

TOPICBLOCKHEADER ParseBlockHeader(const uint8_t* b) {
    hlp::ByteCursor c(b, kHeaderSize);
    TOPICBLOCKHEADER h;
    h.LastTopicLink = c.i32();
    h.TopicData = c.i32();
    h.LastTopicHeader = c.i32();
    return h;
}

// Reads a block header; false when the help file ends before its 12 bytes.
bool ReadBlockHeader(FILE* f, TOPICBLOCKHEADER& h) {
    uint8_t b[kHeaderSize];
    if (std::fread(b, 1, kHeaderSize, f) != size_t(kHeaderSize)) return false;
    h = ParseBlockHeader(b);
    return true;
}

void SetUp(Paludra& p) {
    TopicsState& t = p.topics;
    const int32_t size = p.Compressed == 1 ? kExpandedSize : kDataSize;
    try {
        Allocating(p);
        p.DCmpBlock.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        p.DCmpBlock.clear();
        if (p.Debug) std::fprintf(p.out, "\n\nmemory requested: %ld Bytes", long(size));
        Fail(p, p.Compressed == 1 ? "Not enough memory to decompress |TOPIC file"
                                  : "Not enough memory to handle |TOPIC file");
    }
    t.TopicStart = static_cast<int32_t>(std::ftell(p.HelpFile));
    t.BlkNum = 0;
    t.TopicExhausted = false;
    t.AheadBlock = -1;
    // The blocks end with |TOPIC, and never beyond the help file.
    std::fseek(p.HelpFile, 0, SEEK_END);
    const int64_t fileEnd = std::ftell(p.HelpFile);
    t.TopicEnd = fileEnd;
    if (t.TopicSize >= 0) t.TopicEnd = std::min<int64_t>(fileEnd, int64_t(t.TopicStart) + t.TopicSize);
    std::fseek(p.HelpFile, t.TopicStart, SEEK_SET);
    p.DecompSize = 0;
    p.CurrBlockLoc = 0;
    TOPICBLOCKHEADER first{};
    t.HeaderLinkKnown = ReadBlockHeader(p.HelpFile, first);
    t.HeaderLink = first.LastTopicLink;
}

// Reads block `index` (numbered from 0) into buf, expanding it when the file
// is compressed; returns the bytes it holds, or -1 when |TOPIC has no such
// block. Reads stop at the end of |TOPIC. The data and the header of the
// following block are read in one piece; `next` receives that header when
// |TOPIC holds it whole, else `hasNext` is false.
int32_t ReadBlockData(Paludra& p, int64_t index, uint8_t* buf, int32_t cap, TOPICBLOCKHEADER* next = nullptr,
                      bool* hasNext = nullptr) {
    const TopicsState& t = p.topics;
    if (hasNext) *hasNext = false;
    const int64_t dataStart = int64_t(t.TopicStart) + index * kBlockSize + kHeaderSize;
    if (dataStart >= t.TopicEnd) return -1;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kDataSize, t.TopicEnd - dataStart));
    const size_t span = size_t(std::min<int64_t>(kBlockSize, t.TopicEnd - dataStart));
    uint8_t raw[kBlockSize];
    // Blocks are mostly read in order, and the read before leaves the help
    // file where this one begins; only a seek elsewhere costs a system call.
    if (std::feof(p.HelpFile) || std::ftell(p.HelpFile) != long(dataStart))
        std::fseek(p.HelpFile, long(dataStart), SEEK_SET);
    const size_t got = std::fread(raw, 1, span, p.HelpFile);
    if (got == size_t(kBlockSize) && next && hasNext) {
        *next = ParseBlockHeader(raw + kDataSize);
        *hasNext = true;
    }
    const int32_t data = std::min(want, static_cast<int32_t>(got));
    if (p.Compressed == 1) return std::clamp<int32_t>(DecompressBytes(raw, data, buf, cap), 0, cap);
    const int32_t n = std::max(std::min(data, cap), 0);
    std::memcpy(buf, raw, size_t(n));
    return n;
}

// The size of the last block, read ahead into the spare buffer, where the
// next load takes it from; -1 when it cannot be read.
int32_t ReadAhead(Paludra& p, int32_t index) {
    TopicsState& t = p.topics;
    try {
        Allocating(p);
        t.Ahead.resize(p.DCmpBlock.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    t.AheadSize = ReadBlockData(p, index, t.Ahead.data(), int32_t(t.Ahead.size()));
    t.AheadBlock = t.AheadSize >= 0 ? index : -1;
    return t.AheadSize;
}

// The following block's LastTopicLink names the last record that begins in
// the block just loaded; the block's data end where that record's share of
// this block ends: where the record ends, or, when it runs on into the next
// block, the record's end less its N - 12 bytes there.
// A compressed block's expansion may run on past its data, since padding
// after the compressed bytes expands too, so a record's end inside the
// expansion does not prove that the record ends in this block. Two cases
// are therefore decided exactly: a record whose NextBlock names the
// following block by its block number takes the second form; the last
// record of the chain, when the following block is the last of |TOPIC,
// leaves all that block's data to be its end.
// Returns the new end, or the old one when the record does not lie in the
// loaded data or the end found does not lie between the record's start and
// the end of the data.
int32_t CutBlock(Paludra& p, const TOPICBLOCKHEADER& next) {
    TopicsState& t = p.topics;
    const int32_t size = p.DecompSize;
    const int32_t L = next.LastTopicLink & 0x3FFF;
    const int32_t rec = L - kHeaderSize;
    if (rec < 0 || rec + 16 > size) return size;
    // The record's BlockSize and NextBlock (bytes 0 and 12 of its link header).
    hlp::ByteCursor c(p.DCmpBlock.data() + rec, 16);
    const int64_t S = c.i32();
    if (S < 21) return size;  // no record is shorter than its link header
    c.skip(8);
    const int32_t NextBlock = c.i32();
    const int32_t N = NextBlock & 0x3FFF;
    auto inData = [&](int64_t end) { return end > rec && end <= size; };
    // Whatever the end, the part of the record past it is still to come.
    auto cut = [&](int32_t end) {
        if (end < rec + S) {
            t.SpanLeft = rec + S - end;
            t.SpanNext = NextBlock;
        }
        return end;
    };

    if (NextBlock != -1 && (NextBlock >> 14) == t.BlkNum) {
        const int64_t end = L + S - N;
        return cut(inData(end) ? static_cast<int32_t>(end) : size);
    }
    const bool followingIsLast = int64_t(t.TopicStart) + (int64_t(t.BlkNum) + 1) * kBlockSize >= t.TopicEnd;
    if (NextBlock == -1 && followingIsLast) {
        const int32_t rest = ReadAhead(p, t.BlkNum);
        if (rest >= 0 && inData(rec + S - rest)) return static_cast<int32_t>(rec + S - rest);
    }
    int64_t end = rec + S;
    if (end > size) end = L + S - N;
    return cut(inData(end) ? static_cast<int32_t>(end) : size);
}

// A block in the middle of a long record holds only that record's bytes:
// all its data, or, when the record after it begins in the following block
// at N, the record's rest less its N - 12 bytes there. The end found must
// lie within the data.
int32_t MiddleBlockEnd(Paludra& p) {
    TopicsState& t = p.topics;
    int32_t end = p.DecompSize;
    if (t.SpanLeft < 0) return end;
    if (t.SpanNext != -1 && (t.SpanNext >> 14) == t.BlkNum) {
        const int64_t share = t.SpanLeft - ((t.SpanNext & 0x3FFF) - kHeaderSize);
        if (share > 0 && share <= end) end = static_cast<int32_t>(share);
    }
    t.SpanLeft = t.SpanLeft > end ? t.SpanLeft - end : -1;
    return end;
}

// Loads the next block into DCmpBlock; false when |TOPIC holds no further
// block, which leaves the reader exhausted with an empty block.
bool LoadBlock(Paludra& p) {
    TopicsState& t = p.topics;
    p.CurrBlockLoc = 0;
    p.DecompSize = 0;
    if (t.TopicExhausted) return false;
    int32_t size;
    TOPICBLOCKHEADER next{};
    bool hasNext = false;
    if (t.AheadBlock == t.BlkNum) {
        std::swap(p.DCmpBlock, t.Ahead);
        size = t.AheadSize;
        t.AheadBlock = -1;
    } else {
        size = ReadBlockData(p, t.BlkNum, p.DCmpBlock.data(), int32_t(p.DCmpBlock.size()), &next, &hasNext);
    }
    if (size < 0) {
        t.TopicExhausted = true;
        return false;
    }
    t.BlkNum += 1;
    p.DecompSize = size;
    const int32_t own = t.HeaderLink;
    const bool ownKnown = t.HeaderLinkKnown;
    t.HeaderLinkKnown = false;
    // The last block has no following header: its data run to the end.
    const int64_t nextHeader = int64_t(t.TopicStart) + t.BlkNum * kBlockSize;
    if (nextHeader + kHeaderSize <= t.TopicEnd) {
        if (!hasNext) {
            std::fseek(p.HelpFile, long(nextHeader), SEEK_SET);
            hasNext = ReadBlockHeader(p.HelpFile, next);
        }
        // A block in the middle of a long record is all record: no record
        // begins in it, so the following header names the one its own does,
        // or none (-1).
        const bool middle = hasNext && ((ownKnown && next.LastTopicLink == own) || next.LastTopicLink == -1);
        if (middle) {
            p.DecompSize = MiddleBlockEnd(p);
        } else if (hasNext) {
            t.SpanLeft = -1;
            p.DecompSize = CutBlock(p, next);
        }
        t.HeaderLink = next.LastTopicLink;
        t.HeaderLinkKnown = hasNext;
    }
    return true;
}

}  // namespace

// Copies the next NumBytes bytes of the topic stream to Dest. Returns the
// bytes delivered: NumBytes, or fewer when |TOPIC ends first, in which case
// the rest of Dest is cleared.
int32_t TopicRead(Paludra& p, uint8_t* Dest, int32_t NumBytes) {
    if (p.DCmpBlock.empty()) SetUp(p);
    int32_t done = 0;
    while (done < NumBytes) {
        if (p.CurrBlockLoc >= p.DecompSize) {
            if (!LoadBlock(p)) break;
            continue;
        }
        const int32_t n = std::min(NumBytes - done, p.DecompSize - p.CurrBlockLoc);
        std::memcpy(Dest + done, p.DCmpBlock.data() + p.CurrBlockLoc, size_t(n));
        p.CurrBlockLoc += n;
        done += n;
    }
    if (done < NumBytes && NumBytes > 0) std::memset(Dest + done, 0, size_t(NumBytes - done));
    return done;
}
