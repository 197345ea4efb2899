// The help file container: HELPHEADER, internal files with their FILEHEADER,
// and the directory B-tree of 1024-byte pages.
#include <algorithm>
#include <stdexcept>

#include "helpwriter.h"

namespace hw {
namespace {

// Assembles a complete help file image in memory. The builder calls queue entries, and build()
// writes them in that order behind a 16-byte header, noting each offset for the directory. Phrases
// and topic entries are queued without data and become bytes only in build(), so settings made by
// later calls still count. The directory is then grown from the leaves up to one root. Its nodes
// refer to each other by index in one vector, and page numbers are given out once the shape is
// known.
constexpr size_t kPage = 1024;
constexpr size_t kLeafHeader = 8;   // Unused, NEntries, PreviousPage, NextPage
constexpr size_t kIndexHeader = 6;  // Unused, NEntries, first child page

// The first size defaults to the content plus the 4 + 4 + 1 header bytes, so 100 bytes of content
// give 109 and 100. A field set in h replaces the derived value, while the content is still
// written whole.
Bytes withFileHeader(const Bytes& content, const FileHeaderFields& h) {
    Buf b;
    b.i32(h.filePlusHeader.value_or(static_cast<int32_t>(content.size() + 9)))
        .i32(h.fileSize.value_or(static_cast<int32_t>(content.size())))
        .u8(h.termNull)
        .raw(content);
    return b.b;
}

struct DirEntry {
    std::string name;
    int32_t offset;
};

// One page of the tree before its number is known.
struct Node {
    bool leaf = true;
    std::vector<DirEntry> entries;  // leaf
    std::vector<int> children;      // index: node ids
    std::string firstKey;
    // Place of the page in the directory. It differs from the node's index in nodes and means
    // nothing until build() has settled the page order.
    int number = 0;
};

// Splits items into groups: at most cap per group (0: by bytes per page).
// With firstFree the first item of each group costs nothing (the first
// child of an index page sits in its header).
template <class SizeOf>
std::vector<std::pair<size_t, size_t>> groups(size_t count, int cap, size_t room, SizeOf sizeOf,
                                              bool firstFree) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = 0;
    while (i < count) {
        size_t start = i, used = 0;
        while (i < count) {
            size_t s = (i == start && firstFree) ? 0 : sizeOf(i);
            if (cap > 0 && i - start >= static_cast<size_t>(cap)) break;
            // The first item of a group is taken even if it exceeds room, so no group is empty and
            // the outer loop always moves on.
            if (i > start && used + s > room) break;
            used += s;
            i++;
        }
        out.emplace_back(start, i);
    }
    return out;
}

}  // namespace

HelpFile& HelpFile::system(uint8_t revision, uint16_t flags, std::string_view title, const Bytes& moreRecords) {
    // Kept besides being written, because build() derives the default phrase compression from both
    // values.
    sysRevision_ = revision;
    sysFlags_ = flags;
    Bytes content = systemFile(revision, flags, title);
    content.insert(content.end(), moreRecords.begin(), moreRecords.end());
    return addFile("|SYSTEM", content);
}

HelpFile& HelpFile::fonts(const FontTable& f) { return addFile("|FONT", f.bytes()); }

HelpFile& HelpFile::phrases(const std::vector<std::string>& p, std::optional<bool> compressed) {
    // A second call replaces the list but queues another entry, and both entries then get the
    // later content.
    phrases_ = p;
    phrasesCompressed_ = compressed;
    entries_.push_back({"|Phrases", {}, {}, Lazy::Phrases});
    return *this;
}

HelpFile& HelpFile::topic(const TopicFile& t) {
    topic_ = t;
    entries_.push_back({"|TOPIC", {}, {}, Lazy::Topic});
    return *this;
}

HelpFile& HelpFile::addFile(std::string_view name, const Bytes& content, FileHeaderFields h) {
    entries_.push_back({std::string(name), withFileHeader(content, h), {}, Lazy::None});
    return *this;
}

// The bytes are written unchanged, so any FILEHEADER has to be part of them already.
HelpFile& HelpFile::addRaw(std::string_view name, const Bytes& whole) {
    entries_.push_back({std::string(name), whole, {}, Lazy::None});
    return *this;
}

// Lists a name at a given offset without writing data. Such an entry shows up in the directory but
// not in Layout::offset.
HelpFile& HelpFile::entry(std::string_view name, int32_t offset) {
    entries_.push_back({std::string(name), {}, offset, Lazy::None});
    return *this;
}

Layout HelpFile::build() const {
    Layout lay;
    Buf out;
    // Room for HELPHEADER, which is filled in last, when the directory offset and the total size
    // are known.
    out.zeros(16);

    // Internal files, in the order given.
    std::vector<DirEntry> dir;
    for (const Entry& e : entries_) {
        if (e.fixedOffset) {
            dir.push_back({e.name, *e.fixedOffset});
            continue;
        }
        Bytes data = e.data;
        if (e.lazy == Lazy::Phrases) {
            // Without an explicit choice the phrases are compressed for flags 4 or 8 unless the
            // revision is 15. If system() was never called there are no flags, and they stay
            // plain.
            bool comp = phrasesCompressed_.value_or(sysFlags_ && (*sysFlags_ == 4 || *sysFlags_ == 8) &&
                                                    sysRevision_.value_or(21) != 15);
            data = withFileHeader(phrasesFile(phrases_, comp), {});
        } else if (e.lazy == Lazy::Topic) {
            // Works on a copy because build() is const. The list given to phrases() is lent only
            // to a topic file that has none of its own.
            TopicFile t = *topic_;
            if (t.options().phrases.empty()) t.options().phrases = phrases_;
            data = withFileHeader(t.bytes(), {});
        }
        uint32_t at = static_cast<uint32_t>(out.size());
        // A repeated name keeps all its directory entries, but here the last offset wins.
        lay.offset[e.name] = at;
        dir.push_back({e.name, static_cast<int32_t>(at)});
        out.raw(data);
    }
    // Index keys are the first names of pages, so a lookup down the tree relies on this order.
    // Being stable, the sort leaves equal names in the order they were added.
    if (dir_.sorted)
        std::stable_sort(dir.begin(), dir.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

    // Leaves.
    std::vector<Node> nodes;
    // Name, ending zero and 32-bit offset: |SYSTEM takes 7 + 1 + 4 = 12 bytes, so 84 entries of
    // that size fit the 1016 bytes of a leaf.
    auto entrySize = [&](size_t i) { return dir[i].name.size() + 1 + 4; };
    size_t leafRoom = kPage - kLeafHeader;
    auto leafGroups = groups(dir.size(), dir_.leafCapacity, leafRoom, entrySize, false);
    // Even an empty directory gets one leaf, because level[0] and leafIds[0] are read below.
    if (leafGroups.empty()) leafGroups.emplace_back(0, 0);
    std::vector<int> level;
    for (auto [s, e] : leafGroups) {
        Node n;
        n.entries.assign(dir.begin() + s, dir.begin() + e);
        n.firstKey = n.entries.empty() ? "" : n.entries[0].name;
        level.push_back(static_cast<int>(nodes.size()));
        nodes.push_back(n);
    }
    std::vector<int> leafIds = level;
    std::vector<std::vector<int>> levels{level};

    // Index levels up to a single root.
    while (level.size() > 1) {
        size_t indexRoom = kPage - kIndexHeader;
        auto keySize = [&](size_t i) { return nodes[level[i]].firstKey.size() + 1 + 2; };
        // The first child costs nothing beyond the header; each further one a key.
        int cap = dir_.indexCapacity > 0 ? dir_.indexCapacity + 1 : 0;
        // indexCapacity counts keys, so a page takes one child more: a capacity of 1 makes pairs,
        // and the level still shrinks.
        auto g = groups(level.size(), cap, indexRoom, keySize, true);
        std::vector<int> up;
        for (auto [s, e] : g) {
            Node n;
            n.leaf = false;
            n.children.assign(level.begin() + s, level.begin() + e);
            // The smallest key of a subtree is that of its leftmost leaf; it is passed up so that
            // the parent level can use it as separator.
            n.firstKey = nodes[n.children[0]].firstKey;
            up.push_back(static_cast<int>(nodes.size()));
            nodes.push_back(n);
        }
        level = up;
        levels.push_back(level);
    }
    int root = level[0];

    // Page numbers.
    std::vector<int> order;
    if (dir_.order == PageOrder::RootFirst) {
        // levels starts with the leaves, so walking it backwards gives the root page 0.
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) order.insert(order.end(), it->begin(), it->end());
    } else {
        // Leaves come first and the root last. Reversed flips the whole list, so the root gets
        // page 0 and the leaves run from high numbers to low.
        for (const auto& l : levels) order.insert(order.end(), l.begin(), l.end());
        if (dir_.order == PageOrder::Reversed) std::reverse(order.begin(), order.end());
    }
    for (size_t i = 0; i < order.size(); i++) nodes[order[i]].number = static_cast<int>(i);

    // Pages.
    std::vector<Bytes> pages(nodes.size());
    for (size_t id = 0; id < nodes.size(); id++) {
        const Node& n = nodes[id];
        Buf p;
        if (n.leaf) {
            auto pos = std::find(leafIds.begin(), leafIds.end(), static_cast<int>(id)) - leafIds.begin();
            // Leaves are chained in key order whatever their page numbers are; -1 ends the chain
            // on either side.
            int prev = pos > 0 ? nodes[leafIds[pos - 1]].number : -1;
            int next = pos + 1 < static_cast<long>(leafIds.size()) ? nodes[leafIds[pos + 1]].number : -1;
            Buf body;
            for (const DirEntry& e : n.entries) body.cstr(e.name).i32(e.offset);
            // The first field is the space left over: two entries of 12 bytes give 1016 - 24 =
            // 992.
            p.u16(static_cast<unsigned>(kPage - kLeafHeader - body.size()))
                .i16(static_cast<int>(n.entries.size()))
                .i16(prev)
                .i16(next)
                .raw(body.b);
        } else {
            Buf body;
            for (size_t c = 1; c < n.children.size(); c++)
                body.cstr(nodes[n.children[c]].firstKey).i16(nodes[n.children[c]].number);
            // The count is that of the keys, one less than the children, since the first child
            // stands in the header without a key.
            p.u16(static_cast<unsigned>(kPage - kIndexHeader - body.size()))
                .i16(static_cast<int>(n.children.size() - 1))
                .i16(nodes[n.children[0]].number)
                .raw(body.b);
        }
        // Only a leaf with a single name longer than 1011 bytes gets here, as groups() lets a
        // first item through unchecked.
        if (p.size() > kPage) throw std::runtime_error("directory page overflow");
        p.zeros(kPage - p.size());
        pages[n.number] = p.b;
    }

    // The directory: its FILEHEADER, BTREEHEADER, pages.
    lay.whifs = static_cast<uint32_t>(out.size());
    Buf tree;
    char structure[16] = "z4";
    tree.u16(0x293B).u16(0x0402).u16(kPage);
    for (char c : structure) tree.u8(static_cast<uint8_t>(c));
    // Three leaves under one root give 0, 3, the root's page, -1, 4 pages and 2 levels, then the
    // number of directory entries.
    tree.i16(0)
        .i16(static_cast<int>(nodes.size()) - 1)
        .i16(nodes[root].number)
        .i16(-1)
        .i16(static_cast<int>(nodes.size()))
        .i16(static_cast<int>(levels.size()))
        .u32(static_cast<uint32_t>(dir.size()));
    for (const Bytes& pg : pages) tree.raw(pg);
    out.raw(withFileHeader(tree.b, {}));
    // The pages start 47 bytes in: 9 for the FILEHEADER and 38 for the BTREEHEADER (6 + 16 + 6 * 2
    // + 4).
    for (size_t i = 0; i < pages.size(); i++) lay.pageOffset.push_back(lay.whifs + 47 + static_cast<uint32_t>(i * kPage));

    // HELPHEADER.
    put32(out.b, 0, magic_);
    put32(out.b, 4, lay.whifs);
    put32(out.b, 8, 0xFFFFFFFF);
    put32(out.b, 12, static_cast<uint32_t>(out.size()));

    lay.rootPage = nodes[root].number;
    lay.firstLeaf = nodes[leafIds[0]].number;
    lay.nLevels = static_cast<int>(levels.size());
    lay.leaves = static_cast<int>(leafIds.size());
    lay.bytes = std::move(out.b);
    return lay;
}

void HelpFile::write(const std::filesystem::path& path) const { writeFile(path, bytes()); }

}  // namespace hw
