// B+ trees of chosen shape and the index files built on them.
#include "treewriter.h"

#include <algorithm>
#include <stdexcept>

namespace hw {

namespace {

// Both headers count 16-bit fields, four in a leaf and three in an index page. What remains of the
// page is the room that btree fills.
constexpr size_t kLeafHeader = 8;   // unused, NEntries, PreviousPage, NextPage
constexpr size_t kIndexHeader = 6;  // unused, NEntries, leftmost child

// The firstKey of an index node is that of its lowest leaf, so a parent can use it as the
// separator without descending.
struct Node {
    std::vector<size_t> items;  // leaf: entry indexes; index: child node ids
    Bytes firstKey;
    int number = 0;
};

// Splits n items into runs of at most cap (0: as many as fit room bytes).
std::vector<std::pair<size_t, size_t>> runs(size_t n, int cap, size_t room, const std::vector<size_t>& sizes) {
    std::vector<std::pair<size_t, size_t>> out;
    // An item larger than room still gets a run of its own, so the loop always advances; btree
    // rejects the page later. With sizes 5, 5, 5, room 10 and no cap, the runs are (0,2) and
    // (2,3). A positive cap limits the count but does not lift the room limit.
    for (size_t i = 0; i < n;) {
        size_t start = i, used = 0;
        while (i < n && (cap <= 0 || i - start < size_t(cap)) && (i == start || used + sizes[i] <= room))
            used += sizes[i++];
        out.emplace_back(start, i);
    }
    return out;
}

}  // namespace

// Builds the tree bottom up: entries are grouped into leaves, then each level is grouped into
// index pages until one node is left, the root. Pages are numbered and serialized only after that.
// Entries must arrive in key order, since nothing here sorts them.
TreeLayout btree(const std::vector<TreeEntry>& entries, const TreeOptions& o) {
    const size_t page = o.pageSize;
    std::vector<std::vector<Node>> levels(1);
    std::vector<size_t> sizes;
    for (const TreeEntry& e : entries) sizes.push_back(e.leaf.size());
    for (auto [s, e] : runs(entries.size(), o.leafEntries, page - kLeafHeader, sizes)) {
        Node n;
        for (size_t i = s; i < e; ++i) n.items.push_back(i);
        n.firstKey = entries[s].key;
        levels[0].push_back(n);
    }
    // An empty tree still has one leaf, which is also its root, so the later code can rely on
    // levels[0][0].
    if (levels[0].empty()) levels[0].push_back({});
    while (levels.back().size() > 1) {
        const std::vector<Node>& below = levels.back();
        // The first child of each index page costs no key.
        std::vector<Node> up;
        // A page with n keys has n + 1 children, so indexEntries = 2 allows three children.
        const int cap = o.indexEntries > 0 ? o.indexEntries + 1 : 0;
        for (size_t i = 0; i < below.size();) {
            Node n;
            size_t used = 0;
            const size_t start = i;
            while (i < below.size() && (cap <= 0 || i - start < size_t(cap)) &&
                   (i == start || used + below[i].firstKey.size() + 2 <= page - kIndexHeader)) {
                // Every child after the first costs its key and a 16-bit page number, hence the 2.
                if (i > start) used += below[i].firstKey.size() + 2;
                n.items.push_back(i++);
            }
            n.firstKey = below[start].firstKey;
            up.push_back(n);
        }
        // `below` refers into levels, and appending may move its elements, so this must follow the
        // last use of `below`.
        levels.push_back(up);
    }
    // Numbers must be settled before any page is written, because leaves name their neighbours and
    // index pages their children. Five leaves under two index pages and a root get 0 to 4, 5 to 6
    // and 7.
    int number = 0;
    for (auto& level : levels)
        for (Node& n : level) n.number = number++;

    Buf body;
    for (size_t l = 0; l < levels.size(); ++l) {
        for (size_t k = 0; k < levels[l].size(); ++k) {
            const Node& n = levels[l][k];
            Buf p;
            if (l == 0) {
                Buf items;
                for (size_t i : n.items) items.raw(entries[i].leaf);
                const bool last = k + 1 == levels[0].size();
                const int next = last ? o.lastLeafNext.value_or(-1) : levels[0][k + 1].number;
                auto count = o.leafNEntries.find(int(k));
                // The first field receives the page's free bytes. The min keeps the unsigned
                // subtraction from wrapping when the items exceed the room; such a page is then
                // refused below. An override in leafNEntries changes the written count, not the
                // entries.
                p.u16(unsigned(page - kLeafHeader - std::min(items.size(), page - kLeafHeader)))
                    .i16(count != o.leafNEntries.end() ? count->second : int(n.items.size()))
                    .i16(k == 0 ? -1 : levels[0][k - 1].number)
                    .i16(next)
                    .raw(items.b);
            } else {
                Buf items;
                const std::vector<Node>& below = levels[l - 1];
                // Starts at 1 because the first child stands in the page header without a key.
                for (size_t c = 1; c < n.items.size(); ++c)
                    items.raw(below[n.items[c]].firstKey).i16(below[n.items[c]].number);
                p.u16(unsigned(page - kIndexHeader - std::min(items.size(), page - kIndexHeader)))
                    .i16(int(n.items.size()) - 1)
                    .i16(below[n.items[0]].number)
                    .raw(items.b);
            }
            // Reached when a single entry is too big: with 2048-byte pages a leaf entry may have
            // at most 2040 bytes.
            if (p.size() > page) throw std::runtime_error("tree page overflow");
            // Padding to full size puts page N at N * pageSize within the body.
            p.zeros(page - p.size());
            body.raw(p.b);
        }
    }
    TreeLayout lay;
    lay.levels = int(levels.size());
    lay.leaves = int(levels[0].size());
    lay.rootPage = levels.back()[0].number;
    Buf out;
    // The header takes 38 bytes before the pages. Overrides such as pageSizeField alter only what
    // is written here; the pages keep the layout made with pageSize, and the returned TreeLayout
    // keeps the real root and level count.
    out.u16(0x293B).u16(0x0002).u16(o.pageSizeField.value_or(o.pageSize));
    Bytes structure(16, 0);
    // Copies at most 15 characters, so the 16-byte field ends in a zero.
    std::copy_n(o.structure.begin(), std::min<size_t>(o.structure.size(), 15), structure.begin());
    out.raw(structure)
        .i16(0)
        .i16(number > 0 ? number - 1 : 0)
        .i16(o.rootPage.value_or(int16_t(lay.rootPage)))
        .i16(-1)
        .i16(number)
        .i16(o.nLevels.value_or(int16_t(lay.levels)))
        .u32(uint32_t(entries.size()))
        .raw(body.b);
    // The cut is taken from the finished content, so it can reach into the header; a cut beyond
    // the whole size leaves nothing.
    out.b.resize(out.b.size() - std::min(o.cut, out.b.size()));
    lay.content = std::move(out.b);
    return lay;
}

// The stable sort keeps entries with equal hashes in the caller's order. Each leaf entry takes 8
// bytes, so a 2048-byte page holds 255. Any structure string the caller set is replaced.
Bytes contextFile(std::vector<std::pair<int32_t, uint32_t>> entries, TreeOptions o) {
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<TreeEntry> t;
    for (auto [hash, offset] : entries) t.push_back({Buf().i32(hash).b, Buf().i32(hash).u32(offset).b});
    o.structure = "L4";
    return btree(t, o).content;
}

// Keys compare unsigned, so 0x80000000 sorts after 1 here, whereas the same bits as a hash in
// contextFile would sort before it.
Bytes titleFile(std::vector<std::pair<uint32_t, std::string>> entries, TreeOptions o) {
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<TreeEntry> t;
    for (auto& [key, title] : entries) t.push_back({Buf().u32(key).b, Buf().u32(key).cstr(title).b});
    o.structure = "Lz";
    return btree(t, o).content;
}

KeywordFiles keywordFiles(const std::vector<std::pair<std::string, std::vector<uint32_t>>>& keywords,
                          TreeOptions o) {
    KeywordFiles f;
    Buf data;
    std::vector<TreeEntry> t;
    for (const auto& [word, targets] : keywords) {
        // The offset is the size of data before this word's targets are appended, so the entry
        // must be made first. If the first word has two targets, its offset is 0 and the second
        // word's is 8.
        t.push_back({Buf().cstr(word).b, Buf().cstr(word).u16(unsigned(targets.size())).u32(uint32_t(data.size())).b});
        for (uint32_t x : targets) data.u32(x);
    }
    o.structure = "F24";
    f.tree = btree(t, o).content;
    f.data = data.b;
    return f;
}

// Pairs keep the caller's order, and the count is written in 16 bits.
Bytes ctxoMapFile(const std::vector<std::pair<int32_t, uint32_t>>& entries) {
    Buf b;
    b.u16(unsigned(entries.size()));
    for (auto [id, target] : entries) b.i32(id).u32(target);
    return b.b;
}

// The index in positions is the topic number, so topic n is found at byte 4 * n.
Bytes toMapFile(const std::vector<uint32_t>& positions) {
    Buf b;
    for (uint32_t x : positions) b.u32(x);
    return b.b;
}

Bytes systemWithWindows(const std::vector<std::string>& windows, uint8_t revision, uint16_t flags) {
    Buf b;
    b.raw(systemFile(revision, flags));
    for (const std::string& name : windows) {
        // WINDOW: Flags (0x0002: the name is set), type[10], name[9], caption[51], geometry.
        Buf w;
        w.u16(0x0002).zeros(10);
        Bytes field(9, 0);
        // Longer names are cut to 8 characters, which leaves the ninth byte as the terminator.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 8), field.begin());
        w.raw(field).zeros(51).zeros(18);
        // Each record is its type, its data size and its data; the fields above add up to 90
        // bytes.
        b.u16(6).u16(unsigned(w.size())).raw(w.b);
    }
    return b.b;
}

// Treats the string as digits in base 43, wrapping modulo 2^32; the result is then read as signed
// and can be negative. Both letter cases give the same value: "AB" and "ab" yield 17 * 43 + 18 =
// 749. The empty string gives 1.
int32_t hashOf(std::string_view context) {
    uint32_t h = 0;
    for (char ch : context) {
        const unsigned char c = static_cast<unsigned char>(ch);
        uint32_t v;
        if (c >= '1' && c <= '9') v = c - '0';
        else if (c == '0') v = 10;
        else if (c == '.') v = 12;
        else if (c == '_') v = 13;
        else if (c >= 'A' && c <= 'Z') v = c - 'A' + 17;
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 17;
        else throw std::invalid_argument("not a legal context character");
        h = h * 43 + v;
    }
    return context.empty() ? 1 : int32_t(h);
}

}  // namespace hw
