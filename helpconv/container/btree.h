// B+ trees of the help file other than the directory (|CONTEXT, |TTLBTREE,
// |KWBTREE and the like): a 38-byte header, then pages of the size it
// names. Index pages hold (key, child page) pairs after their leftmost
// child; leaf pages are chained through NextPage. The tree is held in
// memory, so a damaged page number, count or chain costs entries, never a
// read outside the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bytes.h"
#include "records.h"

namespace hlp {

// The content of the internal file whose FILEHEADER lies at fileStart: its
// FileSize bytes, or as many of them as the help file holds, and no more
// than most.
std::vector<uint8_t> LoadInternalFile(FILE* f, int32_t fileStart, size_t most = SIZE_MAX);

struct BTREEHEADER {
    static constexpr int Size = 38;
    uint16_t Magic = 0;
    uint16_t Flags = 0;
    uint16_t PageSize = 0;
    char Structure[16] = {};
    int16_t MustBeZero = 0;
    int16_t PageSplits = 0;
    int16_t RootPage = 0;
    int16_t MustBeNegOne = 0;
    int16_t TotalPages = 0;
    int16_t NLevels = 0;
    int32_t TotalBtreeEntries = 0;
};
void Read(ByteCursor& c, BTREEHEADER& h);

// A zero-ended string at the cursor, without its zero; false when the bytes
// end before the zero.
bool ReadStringZ(ByteCursor& c, std::string& s);

class BTree {
public:
    BTree() = default;
    // content: the internal file after its FILEHEADER.
    explicit BTree(std::vector<uint8_t> content);
    // The internal file whose FILEHEADER lies at fileStart, its pages read
    // from f one at a time as they are needed, into one buffer: for a tree
    // of any size read once. f's position moves.
    BTree(FILE* f, int32_t fileStart);

    // The header was read and names a usable page size and at least one level.
    bool ok() const { return ok_; }
    const BTREEHEADER& header() const { return header_; }
    // Pages the content holds, the last one possibly cut short.
    int32_t pageCount() const { return pages_; }

    // Reads one entry at the cursor; false stops the page (an entry that
    // overran it, or one the caller refuses).
    using EntryReader = std::function<bool(ByteCursor&)>;

    // Every leaf entry in chain order: from the root down the leftmost
    // children, then along NextPage until -1, a page already visited or a
    // page the content does not hold. Each leaf is read once.
    void ForEachEntry(const EntryReader& read) const;

    // Searches down the index pages: in each, the child of the last key not
    // above the wanted one, or the leftmost child when the wanted key lies
    // below the first. compare reads one key and returns its order against
    // the wanted key (negative: the wanted key is below it). Then read is
    // called for the entries of the leaf reached. False when no leaf is
    // reached.
    bool Search(const std::function<int(ByteCursor&)>& compare, const EntryReader& read) const;

private:
    bool Valid(int32_t page) const { return page >= 0 && page < pages_; }
    ByteCursor Page(int32_t page) const;
    int32_t FirstLeaf() const;
    // Levels above the leaves, bounded by the pages there are.
    int32_t IndexLevels() const;

    void Start(size_t size);

    std::vector<uint8_t> bytes_;  // the content, or its header when it is read from file_
    FILE* file_ = nullptr;
    int64_t start_ = 0;  // of the content in file_
    size_t size_ = 0;    // of the content
    mutable std::vector<uint8_t> page_;  // the page last read from file_
    BTREEHEADER header_;
    bool ok_ = false;
    int32_t pages_ = 0;
};

// The leaf entry whose key field equals key, found down the index pages of
// a tree of fixed-size integer keys (read at the cursor by readKey), whose
// leaves are ascending. Entry is read with Read(ByteCursor&, Entry&).
template <class Entry, class Key>
std::optional<Entry> FindEntry(const BTree& tree, Key key, Key Entry::*field, Key (ByteCursor::*readKey)()) {
    std::optional<Entry> found;
    tree.Search(
        [&](ByteCursor& c) {
            const Key k = (c.*readKey)();
            return key < k ? -1 : key > k ? 1 : 0;
        },
        [&](ByteCursor& c) {
            Entry e;
            if (!Read(c, e)) return false;
            if (e.*field == key) found = std::move(e);
            return !found && e.*field < key;
        });
    return found;
}

}  // namespace hlp
