// Topic walk for version 3.1 files: follows the chain of topic link records
// through the block reader, puts separators between topics and hands each
// text record to the paragraph decoder. A damaged chain is searched for the
// next good record; failing that the walk ends and the document keeps the
// text converted so far.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "container/bytes.h"
#include "container/topicmap.h"
#include "paludra.h"

namespace {

constexpr int32_t kLinkSize = 21;  // the fixed part of a topic link record
// Largest text part taken: its buffer of DataLen2 + 1 bytes must fit a
// 16-bit allocation size. Anything larger is refused like a failed allocation.
constexpr int32_t kMaxText = 0xFFFF - 1;

const char* const LinkError = "Link not found. File will be incomplete.\n";

struct TOPICLINK {
    int32_t BlockSize = 0;
    int32_t DataLen2 = 0;
    int32_t PrevBlock = 0;
    int32_t NextBlock = 0;
    int32_t DataLen1 = 0;
    uint8_t RecordType = 0;
};

TOPICLINK ParseLink(const uint8_t* b) {
    hlp::ByteCursor c(b, kLinkSize);
    TOPICLINK l;
    l.BlockSize = c.i32();
    l.DataLen2 = c.i32();
    l.PrevBlock = c.i32();
    l.NextBlock = c.i32();
    l.DataLen1 = c.i32();
    l.RecordType = c.u8();
    return l;
}

// The 25 bytes of the in-memory link record that the debug trace shows: the
// header as held (DataLen2 possibly replaced) and an empty buffer reference.
void DumpLink(Paludra& p, const TOPICLINK& l) {
    uint8_t b[25] = {};
    long2char(l.BlockSize, b);
    long2char(l.DataLen2, b + 4);
    long2char(l.PrevBlock, b + 8);
    long2char(l.NextBlock, b + 12);
    long2char(l.DataLen1, b + 16);
    b[20] = l.RecordType;
    Dump(p, b, 25);
}

// Format parts up to 10,000 bytes are taken as they stand. A longer one (a
// paragraph of hundreds of hotspots or inline pictures) must lie within the
// record's BlockSize and fit the same 16-bit allocation as a text part.
bool Good(const TOPICLINK& l) {
    const bool format = l.DataLen1 <= 10000 || (l.DataLen1 <= l.BlockSize && l.DataLen1 - kLinkSize <= kMaxText);
    return l.DataLen1 >= kLinkSize && format && l.DataLen2 >= 0 && l.BlockSize != 0;
}

// Reads link headers until a good one turns up, searching the current block
// and the next for the start of a plausible record after a bad one.
// StoredLen2 receives DataLen2 as it stands in the file.
bool ReadGoodLink(Paludra& p, TOPICLINK& l, int32_t& StoredLen2) {
    uint8_t raw[kLinkSize];
    for (int btry = 0; btry < 2; ++btry) {
        for (int tr = 0; tr < 15; ++tr) {
            TopicRead(p, raw, kLinkSize);
            l = ParseLink(raw);
            StoredLen2 = l.DataLen2;
            // 32-bit arithmetic, wrapping as the stored sizes may be anything.
            if (p.Compressed == 1) l.DataLen2 = int32_t(uint32_t(l.BlockSize) - uint32_t(l.DataLen1));
            if (Good(l)) return true;
            if (tr == 0) std::fprintf(p.out, "\nLink Error: Trying to find next link.\n");
            const int32_t imax = std::min<int32_t>(p.DecompSize - p.CurrBlockLoc, 300);
            if (imax < 18) break;
            // Candidate starts: the upper halves of BlockSize and PrevBlock and
            // the middle of DataLen2 are zero in any plausible record.
            const uint8_t* d = p.DCmpBlock.data();
            int32_t found = -1, at = 0;
            for (int32_t i = p.CurrBlockLoc < 18 ? 18 : 0; i < imax; ++i) {
                const int32_t s = p.CurrBlockLoc - 20 + i;
                if (s >= 0 && !d[s + 2] && !d[s + 3] && !d[s + 5] && !d[s + 6] && !d[s + 10] &&
                    !d[s + 11]) {
                    found = s;
                    at = i;
                    break;
                }
            }
            if (found < 0) break;
            if (p.Debug) std::fprintf(p.out, "Offset = %i\n", int(at - 22));
            p.CurrBlockLoc = found;
        }
        p.CurrBlockLoc = p.DecompSize;
        if (p.Debug) std::fprintf(p.out, "trying next block\n");
    }
    return false;
}

// Makes room for n bytes (plus one spare) of a record part; false on failure.
bool Allocate(Paludra& p, std::vector<uint8_t>& v, int32_t n) {
    try {
        Allocating(p);
        v.resize(size_t(n) + 1);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Topic separator and debug mark at a topic header; false ends the walk.
bool AtTopicHeader(Paludra& p, const std::vector<uint8_t>& LinkData1, int32_t Len1, ByteSpan text,
                   int16_t& Topic) {
    TopicSeparator separator = TopicSeparator::None;
    if (p.FirstTopic == 1)
        p.FirstTopic = 0;
    else if (p.Pageing != 0)
        separator = TopicSeparator::PageBreak;
    else if (p.Debug < 2)
        separator = TopicSeparator::Paragraphs;
    p.writer->TopicBreak(separator);
    // TopicNum (TOPICHEADER bytes 12 to 15), of which the low half is the
    // topic's number; what a short header lacks reads as zero.
    hlp::ByteCursor c(LinkData1.data(), size_t(Len1));
    c.skip(4);  // BlockSize
    const uint32_t BrowseBck = c.u32(), BrowseFor = c.u32();
    const uint32_t TopicNum = c.u32();
    const uint32_t NonScroll = c.u32(), Scroll = c.u32();
    Topic = int16_t(TopicNum);
    if (p.Debug != 0 && Topic >= p.Topic1) {
        p.Link = 0;
        if (p.Debug == 2 && Topic > p.TopicX) return false;
    }
    if (p.Debug < 2 || Topic >= p.Topic1) {
        ::TopicHeader topic;
        topic.number = TopicNum;
        topic.header = ByteSpan(LinkData1.data(), size_t(Len1));
        std::vector<uint8_t>& title = p.topics.Title;
        TopicTitle(p, text, HallActive(p), title);
        topic.title = title;
        topic.topicPos = p.topics.offsets.pos;
        topic.topicOffset = p.topics.offsets.offset;
        topic.offsetBeforeReset = p.topics.offsets.beforeReset;
        if (Len1 >= 24) {  // a header that holds them all
            topic.browseBack = BrowseBck;
            topic.browseNext = BrowseFor;
            topic.nonScroll = NonScroll;
            topic.scroll = Scroll;
        }
        p.writer->TopicStart(topic);
    }
    if (p.Debug != 0 && Topic >= p.Topic1) {
        std::fprintf(p.out, "\nTopic# %u\n", unsigned(uint16_t(Topic)));
        MarkTopic(p, Topic);
    }
    return true;
}

}  // namespace

void ProcessTopics(Paludra& p, int32_t FileStart) {
    int16_t Topic = 0;
    std::fseek(p.HelpFile, FileStart, SEEK_SET);
    uint8_t fh[9] = {};
    if (std::fread(fh, 1, sizeof fh, p.HelpFile) == sizeof fh) {
        hlp::ByteCursor c(fh, sizeof fh);
        c.skip(4);  // FilePlusHeader
        p.topics.TopicSize = c.i32();  // FileSize
    }
    std::fprintf(p.out, "writing text section ");
    p.topics.offsets = {p.topics.offsets.blockSize};

    std::vector<uint8_t> LinkData1, LinkData2, Held;
    TOPICLINK l;
    // The two ways the walk ends early: no good record to go on with (the
    // text so far gets its paragraph end), or a record too big to hold.
    auto lost = [&] {
        p.topics.Incomplete = true;
        std::fprintf(p.out, "%s", LinkError);
        p.writer->TextCut();
    };
    auto noMemory = [&](const char* message) {
        p.topics.Incomplete = true;
        std::fprintf(p.out, "%s", message);
        if (p.Debug) DumpLink(p, l);
    };
    for (;;) {
        int32_t StoredLen2 = 0;
        if (!ReadGoodLink(p, l, StoredLen2)) return lost();
        const int32_t Len1 = l.DataLen1 - kLinkSize;
        if (!Allocate(p, LinkData1, Len1)) return noMemory("\nNo Memory: File will be incomplete.");
        bool whole = TopicRead(p, LinkData1.data(), Len1) == Len1;

        // The text part: as stored, or coded with the help file's phrases,
        // in which case the record holds BlockSize - DataLen1 coded bytes.
        const bool hall = HallActive(p);
        const int32_t Len2 = hall ? StoredLen2 : l.DataLen2;
        const int64_t HeldLen = hall ? std::max<int64_t>(int64_t(l.BlockSize) - l.DataLen1, 0) : 0;
        const char* const NoMemory2 = "\nNo Memory: File may be incomplete.";
        if (Len2 > kMaxText || HeldLen > kMaxText) return noMemory(NoMemory2);
        static const uint8_t kNoText[1] = {0};
        const uint8_t* Text = kNoText;
        int32_t TextLen = 0;
        if (hall) {
            const int32_t held = int32_t(HeldLen);
            if (!Allocate(p, Held, held) || (Len2 > held && !Allocate(p, LinkData2, Len2)))
                return noMemory(NoMemory2);
            whole = TopicRead(p, Held.data(), held) == held && whole;
            if (Len2 > held) {
                TextLen = std::clamp<int32_t>(HallExpand(p, Held.data(), held, LinkData2.data(), Len2), 0, Len2);
                Text = LinkData2.data();
            } else if (Len2 > 0) {
                TextLen = Len2;
                Text = Held.data();
            }
        } else if (Len2 > 0) {
            if (!Allocate(p, LinkData2, Len2)) return noMemory(NoMemory2);
            whole = TopicRead(p, LinkData2.data(), Len2) == Len2 && whole;
            Text = LinkData2.data();
            TextLen = Len2;
        }
        // The topic data ended inside this record: nothing more follows.
        if (!whole) return lost();

        const ByteSpan text(Text, size_t(TextLen));
        if (l.RecordType == 2 && !AtTopicHeader(p, LinkData1, Len1, text, Topic)) return;
        const bool display = l.RecordType == 0x20 || l.RecordType == 0x23;
        // The characters the record counts; none when its head is cut short.
        const uint16_t characters =
            display ? uint16_t(std::max(hlp::TopicLength({LinkData1.data(), size_t(std::max(Len1, 0))}), 0)) : 0;
        if (display && (p.Debug < 2 || Topic >= p.Topic1)) {
            const bool table = l.RecordType == 0x23;
            p.writer->TextRecord({l.RecordType, table, p.topics.offsets.pos, p.topics.offsets.offset, characters});
            TopicStringPrint(p, Text, TextLen, LinkData1.data(), Len1, table ? 1 : 0);
        }
        if (l.NextBlock == -1) return;
        // The next record lies where NextBlock says.
        p.topics.offsets.Count(characters);
        p.topics.offsets.MoveTo(l.NextBlock);
    }
}
