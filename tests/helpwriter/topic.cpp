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
constexpr size_t kBlock31 = 4096, kData31 = 4084;
constexpr size_t kBlock30 = 2048, kData30 = 2036;
constexpr size_t kMaxStart = 0x3FFF - 12;  // last offset a 14-bit position reaches

struct Span {
    size_t start, len;
};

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
        streamLen += kHeader + r.linkData1.size() + r.linkData2.size();
    }
    lay.streamOffset = recStart;

    // The stream with the link fields for given positions.
    auto serialize = [&](const std::vector<int32_t>& pos, int32_t lastNext) {
        Bytes s;
        s.reserve(streamLen);
        for (size_t i = 0; i < n; i++) {
            const Record& r = records_[i];
            int32_t blockSize = static_cast<int32_t>(kHeader + r.linkData1.size() + r.linkData2.size());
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
                    total += static_cast<int32_t>(kHeader + records_[j].linkData1.size() + records_[j].linkData2.size());
                    j++;
                }
                put32(d1, 0, static_cast<uint32_t>(total));
                put32(d1, 16, 0xFFFFFFFF);
                put32(d1, 20, i + 1 < n ? static_cast<uint32_t>(pos[i + 1]) : 0xFFFFFFFF);
                put32(d1, 24, j < n ? static_cast<uint32_t>(pos[j]) : 0xFFFFFFFF);
            }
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

    std::vector<Span> blocks;
    std::vector<int32_t> pos(n, 0);
    std::vector<Bytes> stored;  // per block: bytes after its header, unpadded
    Bytes stream;
    int32_t lastNext = -1;

    if (!comp) {
        size_t cap = v30 ? kData30 : static_cast<size_t>(std::clamp<int32_t>(opt_.plainBlockData, 1, kData31));
        for (size_t s = 0; s < streamLen || blocks.empty();) {
            size_t e = std::min(s + cap, forcedEnd(s));
            blocks.push_back({s, e - s});
            s = e;
            if (streamLen == 0) break;
        }
        pos = positionsFor(blocks);
        if (v30 && n > 0) {
            lastNext = static_cast<int32_t>(kHeader + records_[n - 1].linkData1.size() + records_[n - 1].linkData2.size());
            if (opt_.lastNextToEnd) {
                // Grow the last NextBlock past the end of |TOPIC in steps of
                // a block header, to a value whose header count (the smaller
                // of NextBlock - BlockSize and NextBlock / 2048 + 1) still
                // gives the record's own size.
                size_t nb = blocks.size();
                size_t fileEnd = opt_.padLastBlock ? nb * kBlock30 : nb * 12 + streamLen;
                int32_t blockSize = lastNext;
                int32_t natural =
                    static_cast<int32_t>((nb - 1) * kBlock30 + 12 + blocks.back().len) - pos[n - 1];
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
        stream = serialize(pos, lastNext);
        for (const Span& b : blocks) stored.emplace_back(stream.begin() + b.start, stream.begin() + b.start + b.len);
    } else {
        int32_t maxExp = std::max<int32_t>(opt_.maxExpandedBlock, 1);
        bool done = false;
        for (int iter = 0; iter < 40 && !done; iter++) {
            size_t budget = kData31 - std::min<size_t>(kData31 - 64, static_cast<size_t>(iter) * 32);
            stream = serialize(pos, -1);
            blocks.clear();
            for (size_t s = 0; s < streamLen || blocks.empty();) {
                size_t lim = std::min(s + static_cast<size_t>(maxExp), forcedEnd(s));
                // No record may begin beyond what 14 bits of position reach.
                for (size_t i = 0; i < n; i++)
                    if (recStart[i] > s + kMaxStart && recStart[i] < lim) {
                        lim = recStart[i];
                        break;
                    }
                size_t used = 0;
                lzCompressPrefix(stream.data() + s, streamLen - s, lim - s, budget, &used);
                if (used == 0 && streamLen > 0) throw std::runtime_error("topic block: nothing fits");
                blocks.push_back({s, used});
                s += used;
                if (streamLen == 0) break;
            }
            pos = positionsFor(blocks);
            stream = serialize(pos, -1);
            stored.clear();
            done = true;
            for (const Span& b : blocks) {
                stored.push_back(lzCompress(stream.data() + b.start, b.len));
                if (stored.back().size() > kData31) done = false;
            }
        }
        if (!done) throw std::runtime_error("topic blocks do not settle");
    }

    // Block headers: the last record and topic header that begin before the
    // block, the first record that begins in it.
    Bytes out;
    for (size_t k = 0; k < blocks.size(); k++) {
        BlockHeader h;
        for (size_t i = 0; i < n; i++) {
            if (recStart[i] < blocks[k].start) {
                h.lastTopicLink = pos[i];
                if (records_[i].type == 2) h.lastTopicHeader = pos[i];
            } else if (recStart[i] < blocks[k].start + blocks[k].len && h.topicData == -1) {
                h.topicData = pos[i];
            }
        }
        if (auto it = opt_.blockHeaders.find(static_cast<int>(k)); it != opt_.blockHeaders.end()) h = it->second;
        Buf b;
        b.i32(h.lastTopicLink).i32(h.topicData).i32(h.lastTopicHeader);
        b.raw(stored[k]);
        size_t dataSize = v30 ? kData30 : kData31;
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
