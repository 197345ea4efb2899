// |TOPIC: the record stream cut into blocks. Version 3.1 files hold 4096-byte
// blocks (12-byte TOPICBLOCKHEADER, 4084 data bytes stored plain or as LZ77)
// addressed by block << 14 | offset; version 3.0 files 2048-byte blocks
// whose records are addressed by byte distances in the file.
#include <algorithm>
#include <stdexcept>

#include "helpwriter.h"

namespace hw {
namespace {

constexpr int32_t kHeader = 21;
constexpr size_t kData31 = 4084;  // data bytes of a 4096-byte block
constexpr size_t kBlock30 = 2048, kData30 = 2036;
constexpr size_t kMaxStart = 0x3FFF - 12;  // last offset a 14-bit position reaches

struct Span {
    size_t start, len;
};

size_t headerSize(const Record& r) { return r.header ? r.header->size() : kHeader; }
size_t recordSize(const Record& r) { return headerSize(r) + r.linkData1.size() + r.linkData2.size(); }

// Text part size once the phrase references are replaced, as compilers
// write DataLen2.
int32_t expandedLen(const Bytes& d2, const std::vector<std::string>& phrases) {
    if (phrases.empty()) return static_cast<int32_t>(d2.size());
    int32_t n = 0;
    for (size_t j = 0; j < d2.size(); j++) {
        uint8_t x = d2[j];
        if (x >= 1 && x <= 31 && j + 1 < d2.size()) {
            unsigned v = (x - 1u) * 256u + d2[j + 1];
            j++;
            n += (v / 2 < phrases.size() ? static_cast<int32_t>(phrases[v / 2].size()) : 2) + (v & 1);
        } else {
            n++;
        }
    }
    return n;
}

}  // namespace

TopicFile& TopicFile::add(const Record& r) {
    records_.push_back(r);
    return *this;
}

TopicFile& TopicFile::topic(uint32_t topicNum, std::string_view title) {
    return add(topicHeader(topicNum, title, opt_.version));
}

TopicFile& TopicFile::text(const Para& p, const Text& t) { return add(displayText(p, t, opt_.version)); }

TopicFile& TopicFile::table(const Table& t) { return add(tableRecord(t)); }

TopicLayout TopicFile::build() const {
    const bool v30 = opt_.version == Ver::V30;
    const bool comp = !v30 && opt_.compressed;
    const size_t n = records_.size();
    TopicLayout lay;

    // Offsets in the stream do not depend on the link values, so they are
    // fixed before anything is cut.
    std::vector<size_t> unitStart(n), recStart(n);
    size_t streamLen = 0;
    for (size_t i = 0; i < n; i++) {
        const Record& r = records_[i];
        unitStart[i] = streamLen;
        streamLen += r.garbageBefore.size();
        recStart[i] = streamLen;
        streamLen += recordSize(r);
    }
    lay.streamOffset = recStart;

    // The stream with the link fields for given positions.
    auto serialize = [&](const std::vector<int32_t>& pos, int32_t lastNext) {
        Bytes s;
        s.reserve(streamLen);
        for (size_t i = 0; i < n; i++) {
            const Record& r = records_[i];
            int32_t blockSize = static_cast<int32_t>(recordSize(r));
            int32_t dataLen1 = static_cast<int32_t>(kHeader + r.linkData1.size());
            int32_t dataLen2 = v30 ? static_cast<int32_t>(r.linkData2.size())
                                   : (comp ? expandedLen(r.linkData2, opt_.phrases)
                                           : static_cast<int32_t>(r.linkData2.size()));
            int32_t prev = i > 0 ? (v30 ? pos[i] - pos[i - 1] : pos[i - 1]) : -1;
            int32_t next = i + 1 < n ? (v30 ? pos[i + 1] - pos[i] : pos[i + 1]) : lastNext;
            s.insert(s.end(), r.garbageBefore.begin(), r.garbageBefore.end());
            Buf h;
            h.i32(r.blockSize.value_or(blockSize))
                .i32(r.dataLen2.value_or(dataLen2))
                .i32(r.prevBlock.value_or(prev))
                .i32(r.nextBlock.value_or(next))
                .i32(r.dataLen1.value_or(dataLen1))
                .u8(r.recordType.value_or(r.type));
            Bytes d1 = r.linkData1;
            if (r.autoTopicHeader && r.type == 2 && d1.size() >= 28) {
                // TOPICHEADER: size of the topic's records, its scrolling
                // region and the next topic header.
                size_t j = i + 1;
                int32_t total = blockSize;
                while (j < n && records_[j].type != 2) {
                    total += static_cast<int32_t>(recordSize(records_[j]));
                    j++;
                }
                put32(d1, 0, static_cast<uint32_t>(total));
                put32(d1, 16, 0xFFFFFFFF);
                put32(d1, 20, i + 1 < n ? static_cast<uint32_t>(pos[i + 1]) : 0xFFFFFFFF);
                put32(d1, 24, j < n ? static_cast<uint32_t>(pos[j]) : 0xFFFFFFFF);
            }
            if (r.header) h.b = *r.header;
            s.insert(s.end(), h.b.begin(), h.b.end());
            s.insert(s.end(), d1.begin(), d1.end());
            s.insert(s.end(), r.linkData2.begin(), r.linkData2.end());
        }
        return s;
    };

    // Where a new block must begin: before a unit marked newBlock.
    auto forcedEnd = [&](size_t s) {
        size_t lim = streamLen;
        if (!v30)
            for (size_t i = 0; i < n; i++)
                if (records_[i].newBlock && unitStart[i] > s) {
                    lim = std::min(lim, unitStart[i]);
                    break;
                }
        return lim;
    };

    auto positionsFor = [&](const std::vector<Span>& blocks) {
        std::vector<int32_t> pos(n);
        size_t k = 0;
        for (size_t i = 0; i < n; i++) {
            while (k + 1 < blocks.size() && recStart[i] >= blocks[k].start + blocks[k].len) k++;
            size_t off = recStart[i] - blocks[k].start;
            if (v30)
                pos[i] = static_cast<int32_t>(k * kBlock30 + 12 + off);
            else
                pos[i] = static_cast<int32_t>(k << 14 | (12 + off));
        }
        return pos;
    };

    // Places where a block may end short of full: the start of a unit or of
    // a record (what lies before it then ends in the block), and the end.
    std::vector<size_t> bounds;
    for (size_t i = 0; i < n; i++) {
        bounds.push_back(unitStart[i]);
        bounds.push_back(recStart[i]);
    }
    bounds.push_back(streamLen);
    auto isBound = [&](size_t x) { return std::binary_search(bounds.begin(), bounds.end(), x); };
    auto lastBound = [&](size_t s, size_t lim) {  // the last one in (s, lim], or 0
        auto it = std::upper_bound(bounds.begin(), bounds.end(), lim);
        while (it != bounds.begin()) {
            --it;
            if (*it <= s) break;
            return *it;
        }
        return size_t(0);
    };
    // The first record that begins too far into a block started at s for its
    // 14-bit position.
    auto startLimit = [&](size_t s) {
        auto it = std::upper_bound(recStart.begin(), recStart.end(), s + kMaxStart);
        return it == recStart.end() ? streamLen : *it;
    };

    // Link fields hold positions, known only once the blocks are cut: they
    // stay literals in the compressed form, so the cut does not depend on them.
    Bytes keep(comp ? streamLen : 0, 0);
    if (comp) {
        for (size_t i = 0; i < n; i++) {
            if (!records_[i].header) std::fill_n(keep.begin() + recStart[i] + 8, 8, 1);  // PrevBlock, NextBlock
            if (records_[i].autoTopicHeader && records_[i].type == 2 && records_[i].linkData1.size() >= 28)
                std::fill_n(keep.begin() + recStart[i] + headerSize(records_[i]) + 20, 8, 1);  // Scroll, NextTopic
        }
    }
    // The options for a block whose data begin at stream offset s.
    auto lzAt = [&](size_t s) {
        LzOptions o;
        o.keepLiteral = comp ? keep.data() + s : nullptr;
        return o;
    };

    std::vector<Span> blocks;
    std::vector<size_t> blockLimit;  // compressed: the input limit each block was cut with
    std::vector<int32_t> pos(n, 0);
    std::vector<Bytes> stored;       // per block: bytes after its header, unpadded
    int32_t lastNext = -1;

    // Cutting, with the link fields still 0.
    Bytes stream = serialize(pos, -1);
    const size_t dataSize = v30 ? kData30 : kData31;
    size_t cap = v30 ? kData30
                     : comp ? (opt_.maxExpandedBlock > 0 ? static_cast<size_t>(opt_.maxExpandedBlock) : SIZE_MAX)
                            : static_cast<size_t>(std::clamp<int32_t>(opt_.plainBlockData, 1, kData31));
    for (size_t s = 0; s < streamLen || blocks.empty();) {
        size_t hard = forcedEnd(s);
        if (comp) hard = std::min(hard, startLimit(s));
        size_t lim = cap == SIZE_MAX ? hard : std::min(hard, s + cap);
        auto cut = [&](size_t limit, size_t& e, bool& isFull) {
            if (comp) {
                size_t used = 0;
                lzCompressPrefix(stream.data() + s, streamLen - s, limit - s, kData31, &used, lzAt(s));
                e = s + used;
                isFull = e < limit;  // stopped by the 4084 compressed bytes
            } else {
                e = std::min(s + dataSize, limit);
                isFull = e - s == dataSize;
            }
        };
        size_t e = 0;
        bool isFull = false;
        cut(lim, e, isFull);
        if (!isFull && e < streamLen && !isBound(e)) {
            // Capped in the middle of a record: end behind the last record
            // that fits, or, if none does, fill the block after all.
            if (size_t b = lastBound(s, e); b != 0) {
                lim = b;
            } else {
                lim = hard;
            }
            cut(lim, e, isFull);
        }
        if (e == s && streamLen > 0) throw std::runtime_error("topic block: nothing fits");
        blocks.push_back({s, e - s});
        blockLimit.push_back(lim);
        s = e;
        if (streamLen == 0) break;
    }
    pos = positionsFor(blocks);

    if (v30 && n > 0) {
        lastNext = static_cast<int32_t>(recordSize(records_[n - 1]));
        if (opt_.lastNextToEnd) {
            // Grow the last NextBlock past the end of |TOPIC in steps of a
            // block header, to a value whose header count (the smaller of
            // NextBlock - BlockSize and NextBlock / 2048 + 1) still gives the
            // record's own size.
            size_t nb = blocks.size();
            size_t fileEnd = opt_.padLastBlock ? nb * kBlock30 : nb * 12 + streamLen;
            int32_t blockSize = lastNext;
            int32_t natural = static_cast<int32_t>((nb - 1) * kBlock30 + 12 + blocks.back().len) - pos[n - 1];
            int32_t need = static_cast<int32_t>(fileEnd) + 12 - pos[n - 1];
            int32_t x0 = std::max(natural, need);
            x0 += ((blockSize - x0) % 12 + 12) % 12;  // keep NextBlock - BlockSize a multiple of 12
            for (int32_t x = x0; x < x0 + 12 * 400; x += 12) {
                int32_t sizeDiff = static_cast<int16_t>(x - blockSize);
                int32_t blocks16 = static_cast<int16_t>(x / 2048 + 1);
                int32_t h = sizeDiff > 0 ? std::min(sizeDiff, blocks16) : (sizeDiff == 0 ? 0 : blocks16);
                if (x - 12 * h == blockSize) {
                    lastNext = x;
                    break;
                }
            }
        }
    }

    // The final stream, and each block's stored bytes.
    stream = serialize(pos, lastNext);
    for (size_t k = 0; k < blocks.size(); k++) {
        const Span& b = blocks[k];
        if (comp) {
            size_t used = 0;
            stored.push_back(lzCompressPrefix(stream.data() + b.start, streamLen - b.start, blockLimit[k] - b.start,
                                              kData31, &used, lzAt(b.start)));
            if (used != b.len) throw std::runtime_error("topic block: cut moved with the link fields");
        } else {
            stored.emplace_back(stream.begin() + b.start, stream.begin() + b.start + b.len);
        }
    }

    // Block headers: the last record and topic header that begin before the
    // block, the first record that begins in it.
    Bytes out;
    BlockHeader running;  // links of the records before the current block
    size_t next = 0;      // first record not yet passed
    for (size_t k = 0; k < blocks.size(); k++) {
        while (next < n && recStart[next] < blocks[k].start) {
            running.lastTopicLink = pos[next];
            if (records_[next].type == 2) running.lastTopicHeader = pos[next];
            next++;
        }
        BlockHeader h = running;
        h.topicData = next < n && recStart[next] < blocks[k].start + blocks[k].len ? pos[next] : -1;
        if (auto it = opt_.blockHeaders.find(static_cast<int>(k)); it != opt_.blockHeaders.end()) h = it->second;
        Buf b;
        b.i32(h.lastTopicLink).i32(h.topicData).i32(h.lastTopicHeader);
        b.raw(stored[k]);
        bool last = k + 1 == blocks.size();
        if (!last || opt_.padLastBlock) b.zeros(dataSize - std::min(dataSize, stored[k].size()));
        out.insert(out.end(), b.b.begin(), b.b.end());
        lay.blocks.push_back({blocks[k].start, blocks[k].len, stored[k].size(), h});
    }
    lay.content = std::move(out);
    lay.stream = std::move(stream);
    lay.position = pos;
    return lay;
}

}  // namespace hw
