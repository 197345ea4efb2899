// Help files laid out by hand; see handmade.h.
#include "handmade.h"

#include <algorithm>
#include <stdexcept>

namespace hw {

// The file header goes out with a zero directory offset, because that offset is known only once
// the internal files are written. The directory then follows the last file as a header and
// 1024-byte pages.
Bytes container(const std::vector<InternalFile>& files, const DirLayout& d) {
    Buf out;
    out.u32(0x00035F3F).u32(0).u32(uint32_t(-1)).u32(0);
    std::vector<uint32_t> offsets;
    for (const InternalFile& f : files) {
        // Taken before the FILEHEADER is written, so a directory entry points at the header, not
        // at the content.
        offsets.push_back(uint32_t(out.b.size()));
        out.u32(uint32_t(f.content.size() + 9)).u32(uint32_t(f.content.size())).u8(0);
        out.raw(f.content);
    }
    uint32_t whifs = uint32_t(out.b.size());
    out.b[4] = uint8_t(whifs);
    out.b[5] = uint8_t(whifs >> 8);
    out.b[6] = uint8_t(whifs >> 16);
    out.b[7] = uint8_t(whifs >> 24);

    // Never zero, so the division below is defined. With no files there is still one empty leaf;
    // five files at two per leaf give (5 + 2 - 1) / 2 = 3 leaves.
    size_t per = d.perLeaf ? d.perLeaf : (files.empty() ? 1 : files.size());
    size_t leaves = files.empty() ? 1 : (files.size() + per - 1) / per;
    std::vector<int> chain = d.chain;
    // Leaves the caller gave no page for get their own index. Given pages must be distinct and
    // below the number of leaves, since they index the page list directly and the root page is
    // written last.
    for (size_t i = chain.size(); i < leaves; ++i) chain.push_back(int(i));
    int levels = d.levels ? d.levels : (leaves > 1 ? 2 : 1);
    // One index page is added however many levels are claimed; levels forced to 1 leave it out,
    // even with several leaves.
    int pages = int(leaves) + (levels > 1 ? 1 : 0);
    int root = levels > 1 ? int(leaves) : 0;

    Buf h;
    // After 31 zero bytes the root page number lands at offset 35, the page count at 39, the
    // levels at 41 and the entry total at 43, so the pages begin 47 bytes into the directory.
    h.zeros(18 + 13).u16(0).u16(0).u16(uint16_t(root)).u16(0xFFFF).u16(uint16_t(pages));
    h.u16(uint16_t(levels)).u32(uint32_t(d.total >= 0 ? d.total : int64_t(files.size())));
    out.raw(h.b);

    std::vector<Bytes> page(size_t(pages), Bytes(1024, 0));
    for (size_t l = 0; l < leaves; ++l) {
        Buf leaf;
        size_t first = l * per, last = std::min(files.size(), first + per);
        int next = l + 1 < leaves ? chain[l + 1] : d.lastNext;
        int prev = l > 0 ? chain[l - 1] : -1;
        leaf.u16(0).u16(uint16_t(last - first)).u16(uint16_t(prev)).u16(uint16_t(next));
        for (size_t i = first; i < last; ++i) leaf.cstr(files[i].name).u32(offsets[i]);
        // Must come before the copy, which would otherwise run past the end of the 1024-byte page.
        if (leaf.b.size() > 1024) throw std::length_error("leaf page overflow");
        std::copy(leaf.b.begin(), leaf.b.end(), page[size_t(chain[l])].begin());
    }
    if (levels > 1) {
        Buf index;
        // Only the leftmost child is written; keys and further children stay zero, although the
        // count says leaves - 1. The other leaves can be found only through the NextPage links.
        index.u16(0).u16(uint16_t(leaves - 1)).u16(uint16_t(chain[0]));
        std::copy(index.b.begin(), index.b.end(), page[size_t(root)].begin());
    }
    for (const Bytes& p : page) out.raw(p);
    return out.b;
}

Bytes systemHeader(unsigned revision, unsigned flags) {
    return Buf().u8(0x6C).u8(3).u8(revision).u8(0).u16(1).u32(0x12345678).u16(flags).cstr("Title").b;
}

Bytes phraseTable(const std::vector<std::string>& phrases) {
    Buf t;
    // The table has one entry more than there are phrases, so the last phrase has an end too. For
    // "ab" and "cde" the entries are 6, 8 and 11.
    unsigned at = unsigned(2 * (phrases.size() + 1));
    for (const std::string& s : phrases) {
        t.u16(at);
        at += unsigned(s.size());
    }
    t.u16(at);
    return t.b;
}

// Count and expanded size are not compared with the table or the groups, so a test can make them
// disagree or go negative.
Bytes compressedPhrases(int16_t count, int32_t expanded, const Bytes& table, const Bytes& groups) {
    return Buf().u16(uint16_t(count)).u16(0x0100).u32(uint32_t(expanded)).raw(table).raw(groups).b;
}

Bytes plainTopic(const std::vector<std::pair<uint32_t, std::string>>& topics) {
    // A flat list of parts, two per record and four per topic; the loop below relies on this order
    // to pair them and to tell headers from text.
    std::vector<Bytes> records;
    for (const auto& [number, text] : topics) {
        Buf header;  // TOPICHEADER
        header.u32(0).u32(uint32_t(-1)).u32(uint32_t(-1)).u32(number).u32(0).u32(0).u32(uint32_t(-1));
        records.push_back(Buf().raw(header.b).b);  // LinkData1
        records.push_back(Buf().raw("Title").b);   // LinkData2
        Buf format;
        format.u8(0).u8(0).u8(0).u8(0x80).u8(0).u8(0).u8(0).u8(0).u8(0x82).u8(0xFF);
        records.push_back(format.b);
        // One zero byte for each format code above, 0x82 and 0xFF.
        records.push_back(Buf().raw(text).u8(0).u8(0).b);
    }
    Buf block;
    block.u32(uint32_t(-1)).u32(0).u32(uint32_t(-1));
    std::vector<size_t> starts;
    for (size_t r = 0; r < records.size(); r += 2) {
        starts.push_back(block.b.size());
        const Bytes& d1 = records[r];
        const Bytes& d2 = records[r + 1];
        bool header = (r / 2) % 2 == 0;
        uint32_t size = uint32_t(21 + d1.size() + d2.size());
        // The final 0 holds the place of NextBlock, at byte 12 of the record, until all starts are
        // known.
        block.u32(size).u32(uint32_t(d2.size())).u32(uint32_t(-1)).u32(0);
        block.u32(uint32_t(21 + d1.size())).u8(header ? 2 : 0x20);
        block.raw(d1).raw(d2);
    }
    // NextBlock of each record: the position of the next one, -1 for the last.
    for (size_t i = 0; i < starts.size(); ++i) {
        // Everything lies in block 0, so a position is simply the offset in the block, its 12
        // header bytes included. With the one topic "Hello", the header record at 12 takes 21 + 28
        // + 5 = 54 bytes and its NextBlock is 66.
        uint32_t next = i + 1 < starts.size() ? uint32_t(starts[i + 1]) : uint32_t(-1);
        for (int k = 0; k < 4; ++k) block.b[starts[i] + 12 + size_t(k)] = uint8_t(next >> (8 * k));
    }
    if (block.b.size() > 4096) throw std::length_error("topic block overflow");
    return block.b;
}

Bytes simpleHelp(const std::vector<std::pair<uint32_t, std::string>>& topics) {
    return container({{"|SYSTEM", systemHeader(21, 0)},
                      {"|FONT", FontTable().name("Times New Roman").add(Font()).bytes()},
                      {"|TOPIC", plainTopic(topics)}});
}

Bytes recordBytes(const Record& r) {
    Bytes b;
    // Both link parts still follow a header given as bytes, so a short one moves them forward.
    if (r.header) {
        b = *r.header;
    } else {
        const int32_t len1 = int32_t(21 + r.linkData1.size());
        Buf h;
        h.i32(r.blockSize.value_or(len1 + int32_t(r.linkData2.size())));
        h.i32(r.dataLen2.value_or(int32_t(r.linkData2.size())));
        h.i32(r.prevBlock.value_or(0)).i32(r.nextBlock.value_or(0));
        h.i32(r.dataLen1.value_or(len1)).u8(r.recordType.value_or(r.type));
        b = h.b;
    }
    append(b, r.linkData1);
    append(b, r.linkData2);
    return b;
}

Bytes chainRecords(const std::vector<Record>& records, size_t blockData) {
    Bytes stream;
    std::vector<size_t> starts;
    for (const Record& r : records) {
        starts.push_back(stream.size());
        append(stream, recordBytes(r));
    }
    // The extra entry, the end of the stream, lets the loop read starts[k + 1] for the last record
    // as well.
    starts.push_back(stream.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const size_t s = starts[k + 1];
        // With 4084 data bytes per block, a next record at stream offset 5000 is in block 1 at 916
        // + 12 = 928, which gives 16384 + 928 = 17312. The offset has 14 bits, so blockData must
        // not exceed 16372.
        const uint32_t pos = k + 1 == records.size()
                                 ? 0xFFFFFFFFu
                                 : uint32_t((s / blockData) << 14 | (s % blockData + 12));
        // Replaces any nextBlock the record forces, and also writes at byte 12 of a header given
        // as bytes. Damage to this field has to be put in afterwards.
        put32(stream, starts[k] + 12, pos);
    }
    return stream;
}

Bytes plainBlocks(const Bytes& stream, const std::vector<size_t>& damaged) {
    std::vector<size_t> starts = damaged;
    for (size_t s = 0; s + 4 <= stream.size();) {
        const uint32_t size = get32(stream, s);
        // A size below 21 cannot hold a record header, and a size of 0 would keep the walk in
        // place forever. Records behind this point count only if the caller lists them in damaged.
        if (size < 21 || size > stream.size() - s) break;  // damage, not a record
        starts.push_back(s);
        s += size;
    }
    Bytes out;
    // Rounds up: 5000 bytes make two blocks, and an empty stream makes none.
    const size_t nblocks = (stream.size() + 4083) / 4084;
    for (size_t k = 0; k < nblocks; ++k) {
        Bytes h(12, 0);
        uint32_t last = 0;
        size_t lastStart = 0;
        // The damaged starts come first and in any order, so the whole list is searched for the
        // greatest start in the preceding block. If none begins there, the field stays 0, as it
        // does for block 0.
        for (size_t s : starts)
            if (k > 0 && s >= (k - 1) * 4084 && s < k * 4084 && s >= lastStart) {
                lastStart = s;
                last = uint32_t(((k - 1) << 14) | (s % 4084 + 12));
            }
        put32(h, 0, last);
        append(out, h);
        const size_t from = k * 4084, to = std::min(stream.size(), from + 4084);
        out.insert(out.end(), stream.begin() + long(from), stream.begin() + long(to));
        if (k + 1 < nblocks) out.resize(out.size() + (from + 4084 - to), 0xEE);
    }
    return out;
}

Bytes compressedBlock(const Bytes& stream) {
    Bytes b(12, 0);
    append(b, lzCompress(stream));
    return b;
}

Bytes withFileHeader(const Bytes& content) {
    Bytes f = Buf().u32(uint32_t(content.size() + 9)).u32(uint32_t(content.size())).u8(0).b;
    append(f, content);
    return f;
}

Bytes plainParaFormat(const Bytes& flagsAndValues, const Bytes& codes) {
    return Buf().u8(0).u8(0).u8(0).u8(0x80).u8(0).u8(0).raw(flagsAndValues).raw(codes).b;
}

Record bareTopicHeader(uint32_t topicNum, std::string_view title) {
    Record r;
    r.type = 2;
    r.linkData1 = Bytes(28, 0);
    // TopicNum follows three 4-byte fields, as in plainTopic.
    put32(r.linkData1, 12, topicNum);
    r.linkData2 = bytesOf(title);
    return r;
}

Bytes rawTableFormat(const std::vector<Column>& columns, const std::vector<RawCell>& cells,
                     RawTableLayout layout) {
    Buf f;
    f.u8(0x11).u8(0x22).u8(layout.byte2);
    if (layout.byte2 & 1) f.u8(0x33);
    // A forced count changes this byte only; the loop below still writes every column given.
    f.u8(unsigned(layout.count < 0 ? int(columns.size()) : layout.count));
    f.u8(layout.kind);
    if (layout.kind == 0) f.u8(0x44).u8(0x55);
    for (const Column& c : columns) f.u16(c.width).u16(c.space);
    // No closing column number is written after the last cell.
    for (const RawCell& c : cells) {
        f.i16(c.column).u8(0x66).u8(c.rflength).u8(0x77).u8(0x77).u8(0x77);
        f.u8(0x01).u8(0x02);  // the paragraph block's two uninterpreted bytes
        f.raw(c.para).raw(c.codes);
        if (c.closed) f.u8(0xFF);
    }
    return f.b;
}

Bytes plainDisplayFormat30(const Bytes& codes) {
    return Buf().u8(0).u8(0).u8(0x80).zeros(4).raw(codes).b;
}

Record plainText30(std::string_view s) {
    Bytes text = bytesOf(s);
    // The two zero bytes pair with the codes 0x82 and 0xFF below.
    text.push_back(0);
    text.push_back(0);
    Record r;
    r.type = 1;
    r.linkData1 = plainDisplayFormat30({0x82, 0xFF});
    r.linkData2 = text;
    return r;
}

Record bareTopicHeader30() {
    Record r;
    r.type = 2;
    r.linkData1 = Bytes(28, 0);
    r.linkData2 = bytesOf("Title");
    return r;
}

// Byte 2035 is at 2047, the last of the first block; byte 2036 is at 2060, behind the second
// block's header.
int64_t blockPos30(int64_t q) { return q / 2036 * 2048 + 12 + q % 2036; }

Bytes topic30Blocks(const std::vector<Record>& records) {
    Buf stream;
    std::vector<size_t> starts;
    for (const Record& r : records) {
        starts.push_back(stream.size());
        stream.u32(uint32_t(21 + r.linkData1.size() + r.linkData2.size()));  // BlockSize
        stream.u32(uint32_t(r.linkData2.size()));                            // DataLen2
        stream.u32(0).u32(0);                                                // PrevBlock, NextBlock (below)
        stream.u32(uint32_t(21 + r.linkData1.size()));                       // DataLen1
        stream.u8(r.type).raw(r.linkData1).raw(r.linkData2);
    }
    for (size_t k = 0; k < starts.size(); k++) {
        const size_t next = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        // A distance, not a position as in 3.1. A 100-byte record at stream offset 2000 runs into
        // the next block, so it gets 2124 - 2012 = 112, its size plus one block header.
        put32(stream.b, starts[k] + 12, uint32_t(blockPos30(int64_t(next)) - blockPos30(int64_t(starts[k]))));
    }
    Bytes topic;
    for (size_t at = 0; at < stream.size(); at += 2036) {
        for (int i = 0; i < 12; i++) topic.push_back(uint8_t(0xB0 + i));  // block header
        topic.insert(topic.end(), stream.b.begin() + long(at), stream.b.begin() + long(std::min(at + 2036, stream.size())));
    }
    return topic;
}

Bytes topicImage(const Bytes& topic, const Bytes& after, int64_t fileSize) {
    Bytes h(kTopicImageStart, 0xAA);
    // A forced size goes into both header fields, so they agree with each other while the content
    // keeps its real length.
    const uint32_t size = uint32_t(fileSize < 0 ? int64_t(topic.size()) : fileSize);
    append(h, Buf().u32(size + 9).u32(size).u8(0).b);
    append(h, topic);
    append(h, after);
    return h;
}

}  // namespace hw
