// TOPICOFFSET bookkeeping and the resolution of offsets to topics.
#include "topicmap.h"

#include <algorithm>

#include "bytes.h"
#include "records.h"

namespace hlp {

namespace {

constexpr uint32_t kBlockBase = 0x8000;  // TOPICOFFSET of a block's first character
constexpr int32_t kTopicPosBase = 12;    // TOPICPOS of a block's first data byte
constexpr int64_t kTopicBlock = 4096;    // a 3.1 block in the help file

}  // namespace

int32_t TopicLength(std::span<const uint8_t> linkData1) {
    ByteCursor c(linkData1.data(), linkData1.size());
    cs32(c);  // TopicSize: its value is not needed
    // A TopicSize that uses up all the bytes leaves none for the length, the same failure as one
    // cut off.
    if (c.overrun() || c.left() == 0) return -1;
    const uint16_t length = cu16(c);
    return c.overrun() ? -1 : length;
}

int32_t TopicPosBlockSize(FILE* f, int32_t topicFileStart, bool v30, bool compressed) {
    if (v30) return 2048;
    if (compressed || !f) return 0x4000;
    SeekTo(f, topicFileStart);
    const FILEHEADER h = ReadRecord<FILEHEADER>(f);
    const int64_t first = int64_t(topicFileStart) + FILEHEADER::Size;
    // The first block headers that name a link decide; 16 of them at most.
    const int64_t blocks = (int64_t(h.FileSize) + kTopicBlock - 1) / kTopicBlock;
    // Block 0 is left out: its data starts at TOPICPOS 12 under either size and so tells nothing.
    for (int64_t k = 1; k < std::min<int64_t>(blocks, 17); ++k) {
        uint8_t raw[8];
        SeekTo(f, first + k * kTopicBlock);
        if (ReadZeroFilled(f, raw, sizeof raw) < sizeof raw) break;
        ByteCursor c(raw, sizeof raw);
        c.skip(4);  // LastTopicLink
        const int64_t topicData = c.u32();
        // 4084 is the 4096-byte block less its 12-byte header. For k = 1 a link from 4096 to 8179
        // means 4084-byte blocks, one from 16396 to 20479 means 0x4000; a value outside both
        // ranges leaves the choice to the next block.
        if (topicData >= kTopicPosBase + k * 4084 && topicData < kTopicPosBase + (k + 1) * 4084) return 4084;
        if (topicData >= kTopicPosBase + k * 0x4000 && topicData < kTopicPosBase + k * 0x4000 + 4084)
            return 0x4000;
    }
    return 0x4000;
}

void OffsetCounter::MoveTo(int32_t next) {
    const auto block = [&](int32_t at) { return at >= kTopicPosBase ? (int64_t(at) - kTopicPosBase) / blockSize : 0; };
    // Saved before the reset, so it equals offset unless the block changes. With 300 characters
    // counted in block 0 and 0x4000-byte blocks, a move to 16396 leaves 300 here and sets offset
    // to 0x8000.
    beforeReset = offset;
    if (block(next) != block(pos)) offset = uint32_t(block(next) * kBlockBase);
    pos = next;
}

uint32_t TopicMap::Link(int32_t topicPos, int32_t nextBlock, uint8_t recordType,
                        std::span<const uint8_t> linkData1) {
    // The move comes first so that here is this record's own offset; its characters are counted
    // afterwards and show up in the next record's.
    counter_.MoveTo(topicPos);
    const uint32_t here = counter_.offset;
    if (recordType == 2) {
        Topic t;
        t.a = here;
        t.b = counter_.beforeReset;
        t.topicPos = topicPos;
        // Text records that follow are appended from this index on, so a topic's records form one
        // run that Resolve can cut out by firstRecord and records.
        t.firstRecord = int32_t(records_.size());
        t.sentinel = nextBlock <= 0;
        topics_.push_back(t);
    } else if (recordType == 0x20 || recordType == 0x23) {
        // The -1 of a LinkData1 too short becomes 0; cast to unsigned it would add 0xFFFFFFFF to
        // the counter.
        const int32_t length = std::max(TopicLength(linkData1), 0);
        Record r{here, uint32_t(length), int32_t(topics_.size()) - 1};
        if (!topics_.empty()) {
            Topic& t = topics_.back();
            if (t.c == kNone) t.c = here;
            t.records += 1;
        }
        records_.push_back(r);
        counter_.Count(uint32_t(length));
    }
    return here;
}

void TopicMap::Link30(int32_t topicPos, int32_t nextBlock, uint8_t recordType, int32_t topicSize) {
    if (recordType != 2) return;
    Topic t;
    t.a = t.b = t.c = uint32_t(topicPos);
    t.topicPos = topicPos;
    t.firstRecord = int32_t(records_.size());
    // Widened so that a large NextBlock cannot overflow the sum.
    t.sentinel = int64_t(topicPos) + nextBlock >= topicSize;
    topics_.push_back(t);
}

void TopicMap::Sample(int32_t topicLength, int64_t expandedWithPictures, int64_t stored) {
    if (expandedWithPictures == stored) return;
    if (topicLength == expandedWithPictures) ++votesA_;
    if (topicLength == stored) ++votesB_;
}

TopicMap::Place TopicMap::Resolve(uint32_t x) const {
    Place place;
    if (x == kNone || topics_.empty()) return place;
    // The last topic whose start is not above x. Starts ascend in a sound
    // file; in a damaged one the answer is some topic, never a wrong index.
    auto it = std::upper_bound(topics_.begin(), topics_.end(), x,
                               [](uint32_t v, const Topic& t) { return v < t.start(); });
    if (it == topics_.begin()) return place;
    const int32_t i = int32_t(it - topics_.begin()) - 1;
    const Topic& t = topics_[size_t(i)];
    if (t.sentinel) return place;
    place.topic = i;
    const auto first = records_.begin() + t.firstRecord;
    const auto last = first + t.records;
    // Finds the last record starting at or before x. In a topic whose only record is at 300 with
    // length 100, x = 350 gives chars 50, while x = 400 is past it and yields the topic alone.
    auto r = std::upper_bound(first, last, x, [](uint32_t v, const Record& rec) { return v < rec.offset; });
    if (r != first) {
        --r;
        if (x - r->offset < r->length) {
            place.record = int32_t(r - records_.begin());
            place.chars = x - r->offset;
        }
    }
    return place;
}

}  // namespace hlp
