// Topic positions: the TOPICOFFSET of every topic link record (3.1: block
// x 0x8000 + characters counted so far), the starts of the topics, and the
// resolution of any TOPICOFFSET (3.0: TOPICPOS) to a topic, a record and a
// character count within it. The topic walk feeds it one link record at a
// time; nothing here reads the help file but TopicPosBlockSize.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace hlp {

// A display or table record's TopicLength: LinkData1 opens with a
// compressed TopicSize (2 or 4 bytes) and a compressed unsigned short (1 or
// 2 bytes). -1 when LinkData1 is too short to hold both.
int32_t TopicLength(std::span<const uint8_t> linkData1);

// The block size of TOPICPOS arithmetic (TOPICPOS = block x size + 12 +
// offset in the block's data): 2048 for version 3.0, 0x4000 for compressed
// files. Uncompressed 3.1 files were written either way; the first link of
// a later block (its block header's second field) tells which: 4084 when it
// lies where 4084-byte blocks put it, else 0x4000.
int32_t TopicPosBlockSize(FILE* f, int32_t topicFileStart, bool v30, bool compressed);

// How a 3.1 compiler counted the characters of a record's TopicLength:
// A (and WinHelp 4): the expanded text plus each picture's hotspot count;
// B: the stored bytes, phrase references included.
enum class Flavour { A, B };

// The TOPICOFFSET counter of a 3.1 topic chain, kept by the topic walk (and
// by TopicMap): the characters of the records read so far, counted from the
// base of their block (block x 0x8000) and started afresh at the base of a
// new block whenever a record lies in another block than the one before.
// Blocks are blockSize bytes in TOPICPOS arithmetic (TopicPosBlockSize).
struct OffsetCounter {
    int32_t blockSize = 0x4000;
    int32_t pos = 12;          // TOPICPOS of the current record
    uint32_t offset = 0;       // its TOPICOFFSET
    uint32_t beforeReset = 0;  // the count before the block reset that came with it

    // Past a record that counts characters.
    void Count(uint32_t characters) { offset += characters; }
    // On to the record at TOPICPOS next.
    void MoveTo(int32_t next);
};

class TopicMap {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    explicit TopicMap(int32_t blockSize = 0x4000) { counter_.blockSize = blockSize > 0 ? blockSize : 0x4000; }

    // 3.1: one call per link record, in the order the walk reads them, with
    // the record's TOPICPOS, its NextBlock, RecordType and LinkData1 (the
    // format part after the 21-byte header). Returns its TOPICOFFSET.
    uint32_t Link(int32_t topicPos, int32_t nextBlock, uint8_t recordType, std::span<const uint8_t> linkData1);
    // 3.0: one call per link record with its TOPICPOS (its byte offset in
    // |TOPIC, block headers included), NextBlock and RecordType; topicSize is
    // |TOPIC's FileSize, which the sentinel's NextBlock reaches.
    void Link30(int32_t topicPos, int32_t nextBlock, uint8_t recordType, int32_t topicSize);

    // One display record's counts after its text was read: its TopicLength,
    // DataLen2 (the text expanded) plus the hotspot counts of its pictures,
    // and BlockSize - DataLen1 (the text as stored). A record whose counts
    // agree says nothing.
    void Sample(int32_t topicLength, int64_t expandedWithPictures, int64_t stored);
    // B when more records agree with B than with A; A otherwise.
    Flavour flavour() const { return votesB_ > votesA_ ? Flavour::B : Flavour::A; }

    // A topic header: a(i), its own TOPICOFFSET; b(i), the count before the
    // block reset that came with it (a(i) unless it opened a new block);
    // c(i), the TOPICOFFSET of its first text record (kNone without one).
    // In 3.0 all three are its TOPICPOS.
    struct Topic {
        uint32_t a = 0, b = 0, c = kNone;
        int32_t topicPos = 0;
        int32_t firstRecord = 0, records = 0;  // its text records
        bool sentinel = false;                 // the empty header that ends |TOPIC
        uint32_t start() const { return b < a ? b : a; }
    };
    // A display or table record of a topic.
    struct Record {
        uint32_t offset = 0;
        uint32_t length = 0;  // TopicLength
        int32_t topic = -1;   // -1 before the first topic header
    };
    const std::vector<Topic>& topics() const { return topics_; }
    const std::vector<Record>& records() const { return records_; }

    // Where a TOPICOFFSET (3.0: TOPICPOS) lands: the topic whose start is the
    // last one not above it, and the record it falls into, chars characters
    // in (record -1: at no record, the topic's start). Not found for
    // 0xFFFFFFFF, for a value before the first topic and for the sentinel.
    struct Place {
        int32_t topic = -1;
        int32_t record = -1;
        uint32_t chars = 0;
        bool found() const { return topic >= 0; }
    };
    Place Resolve(uint32_t x) const;

private:
    OffsetCounter counter_;
    std::vector<Topic> topics_;
    std::vector<Record> records_;
    int64_t votesA_ = 0, votesB_ = 0;
};

}  // namespace hlp
