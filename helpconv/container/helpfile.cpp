// Help file header and internal directory: the B-tree of named internal files.
#include <cstring>
#include <string>
#include <unordered_map>

#include "bytes.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

namespace {

constexpr int kPageSize = 1024;

int64_t PageOffset(const ContainerState& c, int16_t page) {
    return int64_t(c.FirstPageLoc) + int64_t(kPageSize) * page;
}

// Reads leaf page `page`: its header and the entries that lie whole within it.
// Returns false when the page lies beyond the end of the help file.
bool ReadLeaf(Paludra& p, int16_t page, BTREENODEHEADER& header, std::vector<DirEntry>* entries) {
    uint8_t raw[kPageSize];
    SeekTo(p.HelpFile, PageOffset(p.container, page));
    if (ReadZeroFilled(p.HelpFile, raw, kPageSize) < size_t(BTREENODEHEADER::Size)) return false;
    ByteCursor c(raw, kPageSize);
    Read(c, header);
    if (entries) entries->clear();
    uint32_t count = 0;
    for (int i = 0; i < header.NEntries; ++i) {
        const uint8_t* start = raw + c.pos();
        const void* end = std::memchr(start, 0, c.left());
        if (!end) break;
        size_t len = static_cast<const uint8_t*>(end) - start;
        if (c.left() < len + 1 + 4) break;
        DirEntry e;
        e.name.assign(reinterpret_cast<const char*>(start), len);
        c.skip(len + 1);
        e.offset = c.i32();
        if (entries) entries->push_back(std::move(e));
        ++count;
    }
    header.NEntries = int16_t(count);
    return true;
}

// Follows the leaf chain one leaf further.
void ExtendChain(Paludra& p) {
    ContainerState& c = p.container;
    int16_t page = c.leaves.empty() ? c.WHIFSLeafOne : c.leaves.back().NextPage;
    if (c.visited.empty()) {
        Allocating(p);
        c.visited.assign(65536, false);
    }
    BTREENODEHEADER header;
    if (page == -1 || c.visited[uint16_t(page)] || !ReadLeaf(p, page, header, nullptr)) {
        c.chainEnded = true;
        return;
    }
    c.visited[uint16_t(page)] = true;
    c.leaves.push_back({page, header.NextPage, c.entriesKnown, uint32_t(header.NEntries)});
    c.entriesKnown += uint32_t(header.NEntries);
}

}  // namespace

void WHIFSGetFirstLeaf(Paludra& p) {
    ContainerState& c = p.container;
    SeekTo(p.HelpFile, c.HelpHeader.WHIFS);
    c.WHIFSHeader = ReadRecord<WHIFSBTREEHEADER>(p.HelpFile);
    c.FirstPageLoc = int32_t(uint32_t(c.HelpHeader.WHIFS) + WHIFSBTREEHEADER::Size);
    // The first-child chain from the root page: the page reached after
    // NLevels - 1 steps is the first leaf (page 0 when no step is taken). A
    // damaged tree may name pages again for thousands of levels; once a page
    // repeats, the chain goes round that cycle, and the page it ends on
    // follows without reading further.
    const int steps = c.WHIFSHeader.NLevels - 1;
    std::vector<int16_t> chain{c.WHIFSHeader.RootPage};
    std::unordered_map<int16_t, int> seenAt{{chain[0], 0}};
    int16_t current = 0;
    for (int k = 0; k < steps; ++k) {
        SeekTo(p.HelpFile, PageOffset(c, chain[size_t(k)]));
        ReadRecord<BTREEINDEXHEADER>(p.HelpFile);
        uint8_t child[2];
        ReadZeroFilled(p.HelpFile, child, 2);
        const int16_t next = int16_t(child[0] | child[1] << 8);
        const auto [seen, fresh] = seenAt.emplace(next, k + 1);
        if (!fresh) {
            const int from = seen->second, cycle = k + 1 - from;
            current = chain[size_t(from + (steps - from) % cycle)];
            break;
        }
        chain.push_back(next);
        current = next;
    }
    c.WHIFSLeafOne = current;
}

void ForEachInternalFile(Paludra& p, const std::function<void(const std::string& name, int32_t offset)>& visit) {
    std::string name;
    int32_t offset = 0;
    for (uint32_t n = 0; n < p.container.WHIFSHeader.TotalWHIFSEntries; ++n) {
        if (!GetFile(p, n, offset, name)) break;
        visit(name, offset);
    }
}

// Entry Number of the directory in leaf order. Returns false when the leaf
// chain ends before that entry.
bool GetFile(Paludra& p, uint32_t Number, int32_t& Offset, std::string& Name) {
    ContainerState& c = p.container;
    while (!c.chainEnded && c.entriesKnown <= Number) ExtendChain(p);
    if (Number >= c.entriesKnown) return false;
    size_t lo = 0, hi = c.leaves.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        (c.leaves[mid].first <= Number ? lo : hi) = mid;
    }
    // The last leaf that starts at or before Number holds it: leaves without
    // entries share their first number with the leaf that follows them.
    if (c.cachedLeaf != int32_t(lo)) {
        BTREENODEHEADER header;
        ReadLeaf(p, c.leaves[lo].page, header, &c.cachedEntries);
        c.cachedLeaf = int32_t(lo);
    }
    size_t index = Number - c.leaves[lo].first;
    if (index >= c.cachedEntries.size()) return false;  // the page changed under us
    const DirEntry& e = c.cachedEntries[index];
    Offset = e.offset;
    Name = e.name;
    return true;
}

void ProcessFile(Paludra& p, const std::function<void()>& beforeWalk) {
    ContainerState& c = p.container;
    SeekTo(p.HelpFile, 0);
    c.HelpHeader = ReadRecord<HELPHEADER>(p.HelpFile);
    if ((c.HelpHeader.MagicNumber & 0xFFFF) != 0x5F3F || (c.HelpHeader.MagicNumber >> 16) != 0x0003)
        Fail(p, "Fatal Error:  Not a valid WinHelp file");
    WHIFSGetFirstLeaf(p);

    int32_t phrases = 0, topic = 0, font = 0;
    int32_t phrIndex = 0, phrImage = 0;
    bool haveIndex = false, haveImage = false;
    ForEachInternalFile(p, [&](const std::string& name, int32_t offset) {
        if (name == "|SYSTEM") {
            SysLoad(p, offset);
        } else if (name == "|Phrases") {
            phrases = offset;
        } else if (name == "|TOPIC") {
            topic = offset;
        } else if (name == "|FONT") {
            font = offset;
        } else if (name == "|PhrIndex") {
            phrIndex = offset;
            haveIndex = true;
        } else if (name == "|PhrImage") {
            phrImage = offset;
            haveImage = true;
        }
    });

    // Revision 33 files keep their phrases in |PhrIndex and |PhrImage.
    if (c.Revision == 33 && haveIndex && haveImage)
        HallLoad(p, phrIndex, phrImage);
    else if (phrases != 0)
        PhrasesLoad(p, phrases);
    if (font != 0) {
        ReadFonts(p, font);
        p.writer->FontTable(std::span(c.FontDesc, size_t(c.NumDesc)));
    }
    if (topic == 0) Fail(p, "No Topic file found!");
    if (beforeWalk) beforeWalk();
    p.FirstTopic = 1;  // no separator before the first topic
    p.writer->BeginText();
    if (p.V15)
        ProcessTopics15(p, topic);
    else
        ProcessTopics(p, topic);
    p.writer->EndText();
}
