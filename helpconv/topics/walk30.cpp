// Topic walk of version 3.0 help files. Their |TOPIC is a chain of 2048-byte
// blocks that are never compressed; the walk first copies the blocks' data
// parts, without headers, into paludra.5 so that the records lie there back
// to back, then reads the records from that file one after another.
#include "topics/walk30.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "dosfile.h"
#include "paludra.h"

namespace {

constexpr int32_t kBlockSize = 2048;
constexpr int32_t kBlockHeader = 12;
constexpr int32_t kBlockData = kBlockSize - kBlockHeader;
constexpr size_t kTopicData = 4084;  // the record buffer as first allocated
constexpr int32_t kLinkHeader = 21;
// A 16-bit help compiler writes no record larger than one allocation; a
// larger one can only come from damage, and ends the walk.
constexpr int32_t kMaxRecord = 0xFFFF;

constexpr const char* kTopicFileName = "paludra.5";

int32_t Get32(const uint8_t* b) {
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

// The fields of the 21-byte TOPICLINK that a version 3.0 walk uses.
struct TopicLink15 {
    int32_t BlockSize;  // header, format part and text part
    int32_t NextBlock;  // distance to the next record, block headers included
    int32_t DataLen1;   // header plus format part
    uint8_t RecordType;
};

TopicLink15 ReadTopicLink15(const uint8_t* b) {
    return {Get32(b), Get32(b + 12), Get32(b + 16), b[20]};
}

// FileSize of a 9-byte FILEHEADER: the bytes of the internal file after it.
int32_t FileHeaderSize(const uint8_t* b) { return Get32(b + 4); }

// Closes paludra.5 however the walk ends; Fail closes it first when the run
// aborts, and leaves nothing for this to do.
struct TopicFileCloser {
    Paludra& p;
    ~TopicFileCloser() { DosClose(p.TopicFile); }
};

// Copies the data part of every block to paludra.5, each as 2036 bytes, until
// FileSize bytes of |TOPIC are read or the help file ends. A short last block
// is padded with what the buffer holds from the block before. Returns how
// many bytes at the start of paludra.5 hold data of |TOPIC: neither padding
// nor bytes of the internal file that follows it.
int64_t CopyTopicBlocks(Paludra& p, std::vector<uint8_t>& TopicData, int32_t FileSize) {
    uint8_t header[kBlockHeader];
    int64_t TotalLen = 0;
    int64_t valid = 0;
    for (;;) {
        const int64_t blockStart = TotalLen;
        const size_t h = std::fread(header, 1, sizeof header, p.HelpFile);
        const size_t d = std::fread(TopicData.data(), 1, kBlockData, p.HelpFile);
        TotalLen += int64_t(h + d);
        if (d == 0)
            break;  // no data left in the help file: nothing to copy
        std::fwrite(TopicData.data(), 1, kBlockData, p.TopicFile);
        valid += std::clamp<int64_t>(int64_t(FileSize) - blockStart - kBlockHeader, 0, int64_t(d));
        if (TotalLen >= FileSize)
            break;
    }
    return valid;
}

// Between two topics: a page break, or two paragraph ends (also in range
// mode); none before the first.
TopicSeparator SeparatorBefore(Paludra& p) {
    if (p.FirstTopic == 1) {
        p.FirstTopic = 0;
        return TopicSeparator::None;
    }
    return p.Pageing != 0 ? TopicSeparator::PageBreak : TopicSeparator::Paragraphs;
}

// The debug mark of a topic: its line on the console, "#nnn " in the document.
void TopicMark(Paludra& p, int16_t number) {
    const WriterCounts c = p.writer->Counts();
    std::fprintf(p.out, "\nTopic# %u  %s %lu  %s %ld  %s %ld\n", unsigned(uint16_t(number)), c.names[0],
                 static_cast<unsigned long>(uint32_t(c.position)), c.names[1], static_cast<long>(int32_t(c.paragraphs)),
                 c.names[2], static_cast<long>(int32_t(c.formats)));
    MarkTopic(p, number);
}

// Reads the records of paludra.5 and converts them until TotalLen reaches
// FileSize or a record cannot be read; a record must lie within the first
// valid bytes, the data of |TOPIC.
void WalkRecords(Paludra& p, std::vector<uint8_t>& TopicData, int32_t FileSize, int64_t valid) {
    std::fprintf(p.out, "writing text section ");
    int64_t TotalLen = 0;
    int16_t Topic = 0;    // topic headers met so far
    int16_t current = 0;  // number of the topic the records belong to
    int64_t pos = 0;      // read position in paludra.5
    do {
        uint8_t head[kLinkHeader];
        if (pos + kLinkHeader > valid || std::fread(head, 1, sizeof head, p.TopicFile) != sizeof head)
            break;
        pos += kLinkHeader;
        const TopicLink15 link = ReadTopicLink15(head);
        if (link.NextBlock < 0)
            break;  // points backwards: the chain is damaged
        // The record's position in |TOPIC: after the first block header,
        // the distances of the records before it.
        const int32_t recordPos = int32_t(std::min<int64_t>(kBlockHeader + TotalLen, INT32_MAX));
        TotalLen += link.NextBlock;

        const int32_t DataLen = RecordDataLen15(link.NextBlock, link.BlockSize);
        if (DataLen <= 0 || DataLen > valid - pos || DataLen > kMaxRecord)
            break;  // nothing to read, or more than |TOPIC holds
        if (size_t(DataLen) > TopicData.size())
            TopicData.resize(size_t(DataLen));
        if (std::fread(TopicData.data(), 1, size_t(DataLen), p.TopicFile) != size_t(DataLen))
            break;
        pos += DataLen;

        // Both parts are cut to the bytes read, whatever the header claims.
        const int64_t FormatLen = std::clamp<int64_t>(int64_t(link.DataLen1) - kLinkHeader, 0, DataLen);
        const int64_t TextLen = std::clamp<int64_t>(int64_t(link.BlockSize) - link.DataLen1, 0, DataLen - FormatLen);
        if (link.RecordType == 2) {
            p.writer->TopicBreak(SeparatorBefore(p));
            current = Topic;
            if (p.Debug != 0 && current >= p.Topic1) {
                p.Link = 0;
                if (p.Debug == 2 && current > p.TopicX)
                    break;
            }
            if (p.Debug < 2 || current >= p.Topic1) {
                TopicHeader topic;
                topic.number = uint32_t(uint16_t(current));
                topic.header = ByteSpan(TopicData.data(), size_t(FormatLen));
                TopicTitle(p, ByteSpan(TopicData.data() + FormatLen, size_t(TextLen)), false, p.topics.Title);
                topic.title = p.topics.Title;
                topic.topicPos = recordPos;
                topic.topicOffset = topic.offsetBeforeReset = uint32_t(recordPos);
                p.writer->TopicStart(topic);
            }
            if (p.Debug != 0 && current >= p.Topic1) TopicMark(p, current);
            Topic = int16_t(Topic + 1);
        }
        if (link.RecordType == 1 && (p.Debug < 2 || current >= p.Topic1)) {
            p.writer->TextRecord({1, false, recordPos, uint32_t(recordPos), 0});
            TopicStringPrint(p, TopicData.data() + FormatLen, int32_t(TextLen), TopicData.data(),
                             int32_t(FormatLen), 0);
        }
    } while (TotalLen < FileSize);
}

}  // namespace

int32_t RecordDataLen15(int32_t NextBlock, int32_t BlockSize) {
    // SizeDiff is the bytes of block headers the record crossed; Blocks caps
    // the count at what a distance of NextBlock can span.
    const int16_t SizeDiff = int16_t(uint32_t(NextBlock) - uint32_t(BlockSize));
    const int16_t Blocks = int16_t(NextBlock / kBlockSize + 1);
    int32_t headers = 0;
    if (SizeDiff > 0)
        headers = std::min<int32_t>(SizeDiff / kBlockHeader, Blocks);
    else if (SizeDiff < 0)
        headers = Blocks;
    return int32_t(int64_t(NextBlock) - kLinkHeader - int64_t(kBlockHeader) * headers);
}

void ProcessTopics15(Paludra& p, int32_t FileStart) {
    std::fprintf(p.out, "copying topic file\n");
    std::vector<uint8_t> TopicData;
    try {
        Allocating(p);
        TopicData.assign(kTopicData, 0);
    } catch (const std::bad_alloc&) {
        Fail(p, "No memory for TopicBlock");
    }

    uint8_t fileHeader[9] = {};
    std::fseek(p.HelpFile, FileStart, SEEK_SET);
    std::fread(fileHeader, 1, sizeof fileHeader, p.HelpFile);
    const int32_t FileSize = FileHeaderSize(fileHeader);

    // The copy is paludra.5, or an unnamed file in a run without fixed
    // temporary files.
    p.TopicFile = CreateTemp(p, kTopicFileName);
    if (p.TopicFile == nullptr)
        Fail(p, "Can't open local Topic File");
    TopicFileCloser closer{p};
    const int64_t valid = CopyTopicBlocks(p, TopicData, FileSize);
    Reopen(p, p.TopicFile, kTopicFileName, "Can't open local Topic File");

    WalkRecords(p, TopicData, FileSize, valid);
}
