// Topic block reader: turns the chain of 4096-byte |TOPIC blocks into one
// continuous byte stream, expanding compressed blocks and cutting each block
// off at the end of its valid data.
#include <algorithm>
#include <cstring>
#include <new>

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

int32_t Get32(const uint8_t* b) {
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

// Reads a block header; false when the help file ends before its 12 bytes.
bool ReadBlockHeader(FILE* f, TOPICBLOCKHEADER& h) {
    uint8_t b[kHeaderSize];
    if (std::fread(b, 1, kHeaderSize, f) != size_t(kHeaderSize)) return false;
    h.LastTopicLink = Get32(b);
    h.TopicData = Get32(b + 4);
    h.LastTopicHeader = Get32(b + 8);
    return true;
}

void SetUp(Paludra& p) {
    TopicsState& t = p.topics;
    const int32_t size = p.Compressed == 1 ? kExpandedSize : kDataSize;
    try {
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
    // The blocks end with |TOPIC, and never beyond the help file.
    std::fseek(p.HelpFile, 0, SEEK_END);
    const int64_t fileEnd = std::ftell(p.HelpFile);
    t.TopicEnd = fileEnd;
    if (t.TopicSize >= 0) t.TopicEnd = std::min<int64_t>(fileEnd, int64_t(t.TopicStart) + t.TopicSize);
    std::fseek(p.HelpFile, t.TopicStart, SEEK_SET);
    p.DecompSize = 0;
    p.CurrBlockLoc = 0;
    TOPICBLOCKHEADER first;
    ReadBlockHeader(p.HelpFile, first);
}

// The following block's LastTopicLink names the last record that begins in
// the block just loaded; the block's data end where that record's share of
// this block ends. Returns the new end, or the old one when the record does
// not lie in the loaded data or the end it gives does not lie between the
// record's start and the end of the data.
int32_t CutBlock(const Paludra& p, const TOPICBLOCKHEADER& next) {
    const int32_t size = p.DecompSize;
    const int32_t L = next.LastTopicLink & 0x3FFF;
    const int32_t rec = L - kHeaderSize;
    if (rec < 0 || rec + 16 > size) return size;
    const uint8_t* r = p.DCmpBlock.data() + rec;
    const int64_t S = Get32(r);
    if (S < 21) return size;  // no record is shorter than its link header
    int64_t end = rec + S;
    if (end > size) {
        const int32_t N = Get32(r + 12) & 0x3FFF;
        end = L + S - N;
    }
    return end > rec && end <= size ? static_cast<int32_t>(end) : size;
}

// Loads the next block into DCmpBlock; false when |TOPIC holds no further
// block, which leaves the reader exhausted with an empty block.
bool LoadBlock(Paludra& p) {
    TopicsState& t = p.topics;
    p.CurrBlockLoc = 0;
    p.DecompSize = 0;
    if (t.TopicExhausted) return false;
    const int64_t dataStart = int64_t(t.TopicStart) + t.BlkNum * kBlockSize + kHeaderSize;
    if (dataStart >= t.TopicEnd) {
        t.TopicExhausted = true;
        return false;
    }
    t.BlkNum += 1;
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kDataSize, t.TopicEnd - dataStart));
    std::fseek(p.HelpFile, long(dataStart), SEEK_SET);
    if (p.Compressed == 1) {
        p.DecompSize = Decompress(p, want, p.DCmpBlock.data(), int32_t(p.DCmpBlock.size()));
        p.DecompSize = std::clamp<int32_t>(p.DecompSize, 0, int32_t(p.DCmpBlock.size()));
    } else {
        p.DecompSize = static_cast<int32_t>(std::fread(p.DCmpBlock.data(), 1, size_t(want), p.HelpFile));
    }
    // The last block has no following header: its data run to the end.
    const int64_t nextHeader = int64_t(t.TopicStart) + t.BlkNum * kBlockSize;
    if (nextHeader + kHeaderSize <= t.TopicEnd) {
        std::fseek(p.HelpFile, long(nextHeader), SEEK_SET);
        TOPICBLOCKHEADER next;
        if (ReadBlockHeader(p.HelpFile, next)) p.DecompSize = CutBlock(p, next);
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
