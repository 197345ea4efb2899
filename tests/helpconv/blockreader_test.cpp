// Block reader: the |TOPIC block chain as one byte stream.
#include <gtest/gtest.h>

#include "topics_fixture.h"

using namespace topicsfx;

namespace {

// A block of 12 header bytes and its data part.
Bytes Block(uint32_t lastTopicLink, const Bytes& data) {
    Bytes b(12, 0);
    hw::put32(b, 0, lastTopicLink);
    hw::append(b, data);
    return b;
}

// Data bytes numbered from seed, so every byte shows where it came from.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t(seed + k * 7 + k / 251);
    return b;
}

// Puts the two fields the reader uses (BlockSize, NextBlock) of a record
// that starts at index at of a block's data.
void LastRecord(Bytes& data, size_t at, int32_t blockSize, int32_t nextBlock) {
    hw::put32(data, at, uint32_t(blockSize));
    hw::put32(data, at + 12, uint32_t(nextBlock));
}

struct Reader : TopicRun {
    // The help file holds prefix bytes, then the blocks; the stream stands at
    // the first block as the walk leaves it after the FILEHEADER.
    Reader(const Bytes& blocks, int32_t topicSize, bool compressed = false, const Bytes& after = {}) {
        Bytes file(9, 0xAB);
        hw::append(file, blocks);
        hw::append(file, after);
        Help(file);
        std::fseek(p.HelpFile, 9, SEEK_SET);
        p.topics.TopicSize = topicSize;
        p.Compressed = compressed;
    }
    Bytes Read(int32_t n, int32_t* got = nullptr) {
        Bytes b(size_t(n) + 8, 0x5A);
        const int32_t r = TopicRead(p, b.data(), n);
        if (got) *got = r;
        EXPECT_EQ(b[size_t(n)], 0x5A) << "wrote past the request";
        b.resize(size_t(n));
        return b;
    }
};

Bytes Slice(const Bytes& b, size_t from, size_t n) { return Bytes(b.begin() + long(from), b.begin() + long(from + n)); }

}  // namespace

// Block 0 is cut where its last record ends; block 1 is the last block and
// runs to the end of |TOPIC.
TEST(BlockReader, PlainDeliveryAcrossTheCut) {
    Bytes d0 = Pattern(4084, 1), d1 = Pattern(4084, 2);
    LastRecord(d0, 3828, 172, 0x4000 | 12);  // ends at 4000: 84 bytes of padding
    const Bytes blocks = [&] {
        Bytes b = Block(0, d0);
        hw::append(b, Block(3840, d1));
        return b;
    }();
    Reader r(blocks, int32_t(blocks.size()));

    // The first call sets up, loads block 0 and reads block 1's header.
    EXPECT_EQ(r.Read(21), Slice(d0, 0, 21));
    EXPECT_EQ(r.p.DCmpBlock.size(), 4084u);
    EXPECT_EQ(r.p.topics.BlkNum, 1);
    EXPECT_EQ(r.p.DecompSize, 4000);
    EXPECT_EQ(r.p.CurrBlockLoc, 21);

    // 5 bytes before the cut, then the start of block 1's data: its header
    // and block 0's padding never reach the caller.
    EXPECT_EQ(r.Read(3974), Slice(d0, 21, 3974));
    Bytes across = r.Read(21);
    Bytes want = Slice(d0, 3995, 5);
    hw::append(want, Slice(d1, 0, 16));
    EXPECT_EQ(across, want);
    EXPECT_EQ(r.p.topics.BlkNum, 2);

    // The last block has no following header: all its data are delivered.
    int32_t got = 0;
    EXPECT_EQ(r.Read(4084 - 16, &got), Slice(d1, 16, 4084 - 16));
    EXPECT_EQ(got, 4084 - 16);
    EXPECT_EQ(r.p.CurrBlockLoc, r.p.DecompSize);

    // Past the end: nothing more, the request is cleared and comes up short.
    EXPECT_EQ(r.Read(10, &got), Bytes(10, 0));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r.p.CurrBlockLoc, r.p.DecompSize);
}

// A request ending exactly at the cut leaves the block used up; only the
// next byte asked for loads the following block.
TEST(BlockReader, RequestEndingAtTheCutLoadsNothing) {
    Bytes d0 = Pattern(4084, 3), d1 = Pattern(100, 4);
    LastRecord(d0, 0, 4084, 0x4000 | 12);  // one record fills block 0 exactly
    Bytes blocks = Block(0, d0);
    hw::append(blocks, Block(12, d1));
    Reader r(blocks, int32_t(blocks.size()));
    EXPECT_EQ(r.Read(4084), d0);
    EXPECT_EQ(r.p.CurrBlockLoc, 4084);
    EXPECT_EQ(r.p.DecompSize, 4084);
    EXPECT_EQ(r.p.topics.BlkNum, 1);
    EXPECT_EQ(r.Read(1), Slice(d1, 0, 1));
    EXPECT_EQ(r.p.topics.BlkNum, 2);
}

// A record that runs on into the next block: the block ends at L + S - N.
TEST(BlockReader, RecordRunningIntoTheNextBlock) {
    Bytes d0 = Pattern(4084, 5), d1 = Pattern(4084, 6);
    // Starts at 3828 (L = 3840), 300 bytes long, 44 of them in block 1,
    // but block 0 holds 40 bytes of padding: its share ends at 4044.
    LastRecord(d0, 3828, 300 - 40, 0x4000 | (12 + 44));
    LastRecord(d0, 3828, 300, 0x4000 | (12 + 44 + 40));
    Bytes blocks = Block(0, d0);
    hw::append(blocks, Block(0x8000 | 3840, d1));
    Reader r(blocks, int32_t(blocks.size()));
    r.Read(1);
    EXPECT_EQ(r.p.DecompSize, 3840 + 300 - (12 + 44 + 40));
}

// A record over several blocks: the blocks between its first and its last
// hold no record start (their following headers name the record, as their
// own do) and belong to it whole, whatever their bytes at the record's
// offset look like; its last block ends its share N - 12 bytes before the
// record after it, or, when that record begins the following block, where
// the record's length says, before the padding.
TEST(BlockReader, RecordOverManyBlocks) {
    struct Case {
        const char* name;
        int lastBlock;      // the block in which the record ends
        int32_t lastShare;  // its bytes there
        int32_t padding;    // unused bytes after them in that block
        bool noneNamed;     // the headers after the first name no record (-1)
    } cases[] = {
        {"next record inside the last block", 3, 500, 0, false},
        {"next record begins the following block", 3, 4000, 84, false},
        {"one block between first and last", 2, 1200, 0, false},
        {"headers naming no record", 3, 500, 0, true},
        {"headers naming no record, next record in a block of its own", 3, 4000, 84, true},
    };
    for (const Case& c : cases) {
        const int32_t start = 1000, L = 12 + start;
        std::vector<Bytes> d;
        for (int k = 0; k <= c.lastBlock + 1; ++k) d.push_back(Pattern(4084, uint8_t(20 + k)));
        const int32_t S = (4084 - start) + 4084 * (c.lastBlock - 1) + c.lastShare;
        const bool nextInLast = c.padding == 0;
        const int32_t after = nextInLast ? c.lastBlock << 14 | (12 + c.lastShare) : (c.lastBlock + 1) << 14 | 12;
        LastRecord(d[0], size_t(start), S, after);
        // Bytes that would pass for a short record where the long one began.
        for (int k = 1; k < c.lastBlock; ++k) LastRecord(d[size_t(k)], size_t(start), 64, 0x4000 | 12);
        d[size_t(c.lastBlock)].resize(size_t(c.lastShare + c.padding), 0);
        d[size_t(c.lastBlock)].resize(4084, 0);
        if (nextInLast) LastRecord(d[size_t(c.lastBlock)], size_t(c.lastShare), 4084 - c.lastShare, (c.lastBlock + 1) << 14 | 12);
        else LastRecord(d[size_t(c.lastBlock + 1)], 0, 4084, (c.lastBlock + 2) << 14 | 12);
        Bytes blocks = Block(0xFFFFFFFF, d[0]);
        for (int k = 1; k <= c.lastBlock; ++k)
            hw::append(blocks, Block(k > 1 && c.noneNamed ? 0xFFFFFFFF : uint32_t(L), d[size_t(k)]));
        const uint32_t lastLink = nextInLast ? uint32_t(after) : c.noneNamed ? 0xFFFFFFFF : uint32_t(L);
        hw::append(blocks, Block(lastLink, d[size_t(c.lastBlock + 1)]));
        if (!nextInLast) hw::append(blocks, Block(uint32_t(after), Pattern(100, 90)));
        Reader r(blocks, int32_t(blocks.size()));

        Bytes want = Slice(d[0], size_t(start), size_t(4084 - start));
        for (int k = 1; k < c.lastBlock; ++k) hw::append(want, d[size_t(k)]);
        hw::append(want, Slice(d[size_t(c.lastBlock)], 0, size_t(c.lastShare)));
        r.Read(start);
        EXPECT_EQ(r.Read(S), want) << c.name;
        // The record after it follows at once.
        const Bytes& next = nextInLast ? d[size_t(c.lastBlock)] : d[size_t(c.lastBlock + 1)];
        EXPECT_EQ(r.Read(16), Slice(next, nextInLast ? size_t(c.lastShare) : 0, 16)) << c.name;
    }
}

// Block headers whose LastTopicLink does not name a record inside the loaded
// data, or whose record gives an end outside the buffer, leave the block whole.
TEST(BlockReader, UnsoundLastTopicLinkKeepsTheBlockWhole) {
    struct Case {
        const char* name;
        uint32_t link;
        int32_t size, next;
        int32_t want;
    } cases[] = {
        {"link before the data", 5, 100, 0, 4084},
        {"link at 0", 0, 100, 0, 4084},
        {"record header past the data", 0x3FFF, 100, 0, 4084},
        {"record header cut by the data end", 4084 + 12 - 15, 100, 0, 4084},
        {"negative size", 12 + 100, -500, 0, 4084},
        {"size below a link header", 12 + 4000, 20, 0, 4084},
        {"share ending before the record", 12 + 4000, 200, 300, 4084},
        {"end beyond the buffer", 12 + 4000, 200, 5, 4084},
        {"sound record for comparison", 12 + 4000, 50, 0, 4050},
        {"record ending at the data end", 12 + 4000, 84, 0, 4084},
    };
    for (const Case& c : cases) {
        Bytes d0 = Pattern(4084, 7);
        if ((c.link & 0x3FFF) >= 12 && (c.link & 0x3FFF) - 12 + 16 <= 4084)
            LastRecord(d0, (c.link & 0x3FFF) - 12, c.size, c.next);
        Bytes blocks = Block(0, d0);
        hw::append(blocks, Block(c.link, Pattern(50, 8)));
        Reader r(blocks, int32_t(blocks.size()));
        r.Read(1);
        EXPECT_EQ(r.p.DecompSize, c.want) << c.name;
        EXPECT_EQ(r.Read(c.want - 1), Slice(d0, 1, size_t(c.want) - 1)) << c.name;
    }
}

// The end of |TOPIC comes from its FILEHEADER: another internal file after it
// is neither read as a block header nor as data.
TEST(BlockReader, LastBlockEndsWithTheTopicFile) {
    Bytes d0 = Pattern(4084, 9), d1 = Pattern(700, 10);
    LastRecord(d0, 0, 4084, 0x4000 | 12);
    LastRecord(d1, 0, 20, 0);
    Bytes blocks = Block(0, d0);
    hw::append(blocks, Block(12, d1));
    // What follows, read as block 1's data, would end in a header that cuts
    // block 1 after its first record.
    Bytes after(4200, 0);
    hw::put32(after, 2 * 4096 - blocks.size(), 12);
    Reader r(blocks, int32_t(blocks.size()), false, after);
    EXPECT_EQ(r.Read(4084), d0);
    int32_t got = 0;
    EXPECT_EQ(r.Read(800, &got), [&] {
        Bytes b = d1;
        b.resize(800, 0);
        return b;
    }());
    EXPECT_EQ(got, 700);
}

// Without a known size the help file's end bounds the blocks, and a final
// block header that is missing or short cuts nothing.
TEST(BlockReader, UnknownSizeStopsAtTheFileEnd) {
    Bytes d0 = Pattern(4084, 11);
    LastRecord(d0, 0, 4084, 0x4000 | 12);
    Bytes blocks = Block(0, d0);
    hw::append(blocks, B({12, 0, 0}));  // a cut-off header
    Reader r(blocks, -1);
    int32_t got = 0;
    EXPECT_EQ(r.Read(5000, &got), [&] {
        Bytes b = d0;
        b.resize(5000, 0);
        return b;
    }());
    EXPECT_EQ(got, 4084);
    EXPECT_EQ(r.p.CurrBlockLoc, r.p.DecompSize);
}

// Empty |TOPIC: reads come back cleared and short, however often asked.
TEST(BlockReader, EmptyTopicFile) {
    Reader r({}, 0);
    for (int k = 0; k < 3; ++k) {
        int32_t got = -1;
        EXPECT_EQ(r.Read(21, &got), Bytes(21, 0));
        EXPECT_EQ(got, 0);
    }
}

// A compressed block may expand beyond 16,336 bytes (real files reach
// 16,393); the whole expansion is delivered, and the cut applies to it
// unchanged: the compressed block's padding expands to bytes that are cut.
TEST(BlockReader, CompressedBlockLargerThanSixteenK) {
    Bytes e0;
    for (int k = 0; e0.size() < 16393; ++k) hw::append(e0, hw::bytesOf("Paragraph " + std::to_string(k % 37) + " of the topic text. "));
    e0.resize(16393);
    LastRecord(e0, 16000, 393, 0x4000 | 12);  // ends with the expansion
    Bytes e1 = Pattern(3000, 12);
    const Bytes c0 = hw::lzCompress(e0), c1 = hw::lzCompress(e1);
    ASSERT_LE(c0.size(), 4000u);
    ASSERT_LE(c1.size(), 4084u);
    Bytes blocks = Block(0, c0);
    blocks.resize(4096, 0);
    hw::append(blocks, Block(12 + 16000, c1));
    Reader r(blocks, int32_t(blocks.size()), true);

    EXPECT_EQ(r.Read(16392), Slice(e0, 0, 16392));
    EXPECT_EQ(r.p.DecompSize, 16393);
    EXPECT_GE(r.p.DCmpBlock.size(), 34578u);
    Bytes across = r.Read(11);
    Bytes want = Slice(e0, 16392, 1);
    hw::append(want, Slice(e1, 0, 10));
    EXPECT_EQ(across, want);
    EXPECT_EQ(r.Read(2990), Slice(e1, 10, 2990));
    EXPECT_EQ(r.p.topics.BlkNum, 2);
}

// The largest expansion of one block: a literal, then back-references of
// 18 bytes only; 4084 bytes expand to 34,579.
TEST(BlockReader, CompressedBlockOfTheLargestExpansion) {
    const Bytes ref = B({0x00, 0xF0});  // 18 bytes from 1 back
    Bytes c = B({0xFE, 'x'});
    for (int k = 0; k < 7; ++k) hw::append(c, ref);
    for (int g = 0; g < 239; ++g) {
        c.push_back(0xFF);
        for (int k = 0; k < 8; ++k) hw::append(c, ref);
    }
    c.push_back(0x03);  // a group cut short by the end of the block
    hw::append(c, ref);
    hw::append(c, ref);
    ASSERT_EQ(c.size(), 4084u);
    Bytes blocks = Block(0, c);
    Reader r(blocks, int32_t(blocks.size()), true);
    int32_t got = 0;
    Bytes all = r.Read(40000, &got);
    EXPECT_EQ(got, 34579);
    EXPECT_EQ(Slice(all, 0, 34579), Bytes(34579, 'x'));
}

// A compressed block padded after its data expands past them (the padding
// expands to zeros). Its last record runs on into the next block: the cut
// must follow the record, not the padded expansion.
TEST(BlockReader, PaddedCompressedBlockIsCutAtItsData) {
    struct Case {
        const char* name;
        int32_t nextBlock;  // of the record at 1800, 400 bytes long
        size_t next;        // bytes of block 1
        int32_t want;       // data end of block 0
    } cases[] = {
        {"next record named in block 1", 0x4000 | (12 + 200), 1000, 2000},
        {"last record of the chain, block 1 the last", -1, 200, 2000},
        // Without the block number the record's end inside the expansion is
        // taken, as the stored positions give nothing better.
        {"next record position without its block", 12 + 200, 1000, 2200},
    };
    for (const Case& c : cases) {
        Bytes e0 = Pattern(2000, 13), e1 = Pattern(c.next, 14);
        LastRecord(e0, 1800, 400, c.nextBlock);
        Bytes blocks = Block(0, hw::lzCompress(e0));
        blocks.resize(4096, 0);
        hw::append(blocks, Block(12 + 1800, hw::lzCompress(e1)));
        Reader r(blocks, int32_t(blocks.size()), true);
        EXPECT_EQ(r.Read(2000), e0) << c.name;
        EXPECT_EQ(r.p.DecompSize, c.want) << c.name;
        if (c.want == 2000) {
            EXPECT_EQ(r.Read(int32_t(c.next)), e1) << c.name;
            EXPECT_EQ(r.p.topics.BlkNum, 2) << c.name;
        }
    }
}
