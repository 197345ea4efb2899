// Help files laid out by hand, byte by byte in the order given, for tests
// that put damage or an odd layout at an exact place: the container with
// its directory pages as told, a bare |SYSTEM header, the parts of
// |Phrases, and a small plain |TOPIC of one block.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "helpwriter.h"

namespace hw {

// One internal file: its name and its content after the 9-byte FILEHEADER.
struct InternalFile {
    std::string name;
    Bytes content;
};

// Layout of the directory B-tree.
struct DirLayout {
    size_t perLeaf = 0;      // entries per leaf; 0: all in one leaf
    std::vector<int> chain;  // physical page of each leaf in chain order; default 0, 1, ...
    int levels = 0;          // 0: 1 for one leaf, else 2 (an index page after the leaves)
    int64_t total = -1;      // TotalWHIFSEntries; -1: the number of entries
    int lastNext = -1;       // NextPage of the last leaf in the chain
};

// A whole help file: header, the internal files in order, then the
// directory, its entries in the order given.
Bytes container(const std::vector<InternalFile>& files, const DirLayout& d = {});

// |SYSTEM: SYSTEMHEADER (GenDate 0x12345678), then "Title" as a zero-ended
// string whatever the revision.
Bytes systemHeader(unsigned revision, unsigned flags);

// The offset table of |Phrases for phrases laid out one after another,
// counted from the table's first byte.
Bytes phraseTable(const std::vector<std::string>& phrases);

// |Phrases of a compressed file from its parts as given: count, 0x0100,
// the expanded size, the table and the LZ77 groups.
Bytes compressedPhrases(int16_t count, int32_t expanded, const Bytes& table, const Bytes& groups);

// A plain version 3.1 |TOPIC of one block: a topic header per title, each
// followed by one display text record holding its text as one paragraph.
Bytes plainTopic(const std::vector<std::pair<uint32_t, std::string>>& topics);

// A small valid help file: revision 21 plain, one font, the topics given.
Bytes simpleHelp(const std::vector<std::pair<uint32_t, std::string>>& topics = {{1, "Hello"}});

// A topic link record as it stands in the stream: the 21-byte header with
// the link fields a record forces and, for the others, BlockSize = 21 +
// both parts, DataLen2 = the stored text part, PrevBlock = NextBlock = 0,
// DataLen1 = 21 + the format part; then linkData1 and linkData2. A record's
// own header bytes, when given, stand in place of the 21.
Bytes recordBytes(const Record& r);

// Records back to back as the topic stream, NextBlock of each filled with
// the position (block number << 14 | offset + 12) of the record after it,
// -1 for the last, for blocks of blockData data bytes.
Bytes chainRecords(const std::vector<Record>& records, size_t blockData = 4084);

// A plain topic stream split into 4096-byte blocks. Each block header's
// LastTopicLink names the last record beginning in the block before it,
// found by walking the records' sizes up to the first damage, or among the
// starts of damaged records given. The last block is cut to its data; the
// others are padded with 0xEE.
Bytes plainBlocks(const Bytes& stream, const std::vector<size_t>& damaged = {});

// A topic stream small enough for one compressed block: a zero block
// header and the stream LZ77-compressed.
Bytes compressedBlock(const Bytes& stream);

// An internal file: its FILEHEADER (size + 9, size, 0) and the content.
Bytes withFileHeader(const Bytes& content);

// The format part of a plain display record: three head bytes, 0x80, two
// uninterpreted bytes, the two flag bytes with their values, then the codes.
Bytes plainParaFormat(const Bytes& flagsAndValues, const Bytes& codes);

// A topic header (type 2) whose TOPICHEADER is zero but for TopicNum.
Record bareTopicHeader(uint32_t topicNum, std::string_view title = "");

// A table record's format part laid out field by field, with filler bytes
// in the places the converter passes over: 0x11 0x22, a byte whose odd
// value adds one more (0x33), the column count, the kind (0 adds 0x44
// 0x55), the columns, then per cell its column number, 0x66, rflength,
// 0x77 0x77 0x77, the two uninterpreted bytes 0x01 0x02, the paragraph
// flags with their values, the codes and 0xFF.
struct RawCell {
    int16_t column;
    Bytes codes;          // before the closing 0xFF
    Bytes para = {0, 0};  // flag byte 1, flag byte 2, then their values
    uint8_t rflength = 0;
    bool closed = true;   // ends with 0xFF
};
struct RawTableLayout {
    uint8_t byte2 = 0;  // odd: one more byte before the column count
    int count = -1;     // column count byte; -1: the number of columns given
    uint8_t kind = 2;   // 0 adds two bytes before the descriptors
};
Bytes rawTableFormat(const std::vector<Column>& columns, const std::vector<RawCell>& cells,
                     RawTableLayout layout = {});

// Version 3.0 pieces. The format part of a plain display record: the head,
// the 0x80 that the paragraph block follows, a block without flags, then
// the codes.
Bytes plainDisplayFormat30(const Bytes& codes);
// A display record (type 1) whose text ends in one paragraph end.
Record plainText30(std::string_view s);
// A topic header (type 2): 28 zero bytes, the title "Title".
Record bareTopicHeader30();
// Position in the help file's block layout (from the first block header)
// of byte q of the block data stream: 2048-byte blocks of 12 header bytes.
int64_t blockPos30(int64_t q);
// The content of a version 3.0 |TOPIC after its FILEHEADER: the records
// (type, linkData1, linkData2; the link fields are the layout's) back to
// back in the data parts of 2048-byte blocks, NextBlock counting the block
// headers crossed, the block headers 0xB0 to 0xBB. The last block is as
// long as its data.
Bytes topic30Blocks(const std::vector<Record>& records);
// A help file image with |TOPIC at kTopicImageStart: that many 0xAA bytes,
// the FILEHEADER (FileSize fileSize, by default the content's), the
// content, then the bytes of whatever follows it.
constexpr int32_t kTopicImageStart = 16;
Bytes topicImage(const Bytes& topic, const Bytes& after = Bytes(100, 0xEE), int64_t fileSize = -1);

// The bytes of a string and back.
inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string stringOf(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

}  // namespace hw
