// B+ trees held in memory or read page by page from the help file:
// enumeration along the leaf chain and search down the index pages, each
// bounded by the pages the content holds.
#include "btree.h"

#include <algorithm>

namespace hlp {

namespace {

// A page smaller than a leaf header and one entry holds nothing.
constexpr int kMinPageSize = 16;

}  // namespace

namespace {

// Where the content of the internal file whose FILEHEADER lies at
// fileStart begins, and its size as far as the help file holds it.
bool InternalFileSpan(FILE* f, int32_t fileStart, int64_t& start, size_t& size) {
    if (!f || fileStart < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(f);
    SeekTo(f, fileStart);
    const FILEHEADER h = ReadRecord<FILEHEADER>(f);
    start = int64_t(fileStart) + FILEHEADER::Size;
    if (h.FileSize <= 0 || start >= end) return false;
    size = size_t(std::min<int64_t>(h.FileSize, end - start));
    return true;
}

// Up to size bytes of f from start; fewer where the file ends.
void ReadAt(FILE* f, int64_t start, size_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    SeekTo(f, start);
    out.resize(std::fread(out.data(), 1, out.size(), f));
}

}  // namespace

std::vector<uint8_t> LoadInternalFile(FILE* f, int32_t fileStart, size_t most) {
    std::vector<uint8_t> out;
    int64_t start = 0;
    size_t size = 0;
    if (InternalFileSpan(f, fileStart, start, size)) ReadAt(f, start, std::min(size, most), out);
    return out;
}

void Read(ByteCursor& c, BTREEHEADER& h) {
    h.Magic = c.u16();
    h.Flags = c.u16();
    h.PageSize = c.u16();
    c.bytes(reinterpret_cast<uint8_t*>(h.Structure), sizeof h.Structure);
    h.MustBeZero = c.i16();
    h.PageSplits = c.i16();
    h.RootPage = c.i16();
    h.MustBeNegOne = c.i16();
    h.TotalPages = c.i16();
    h.NLevels = c.i16();
    h.TotalBtreeEntries = c.i32();
}

bool ReadStringZ(ByteCursor& c, std::string& s) {
    s.clear();
    while (c.left() > 0) {
        const uint8_t b = c.u8();
        if (b == 0) return true;
        s.push_back(char(b));
    }
    // The loop stops at the last byte without reading past it, so only this skip sets overrun(),
    // which the entry loops test. s keeps the bytes read so far.
    c.skip(1);  // marks the overrun
    return false;
}

BTree::BTree(std::vector<uint8_t> content) : bytes_(std::move(content)) { Start(bytes_.size()); }

BTree::BTree(FILE* f, int32_t fileStart) {
    size_t size = 0;
    if (!InternalFileSpan(f, fileStart, start_, size)) return;
    file_ = f;
    ReadAt(f, start_, std::min<size_t>(size, BTREEHEADER::Size), bytes_);
    Start(size);
}

void BTree::Start(size_t size) {
    size_ = size;
    if (bytes_.size() < size_t(BTREEHEADER::Size)) return;
    ByteCursor c(bytes_.data(), bytes_.size());
    Read(c, header_);
    // Every tree has a leaf level.
    if (header_.PageSize < kMinPageSize || header_.NLevels < 1) return;
    const size_t body = size_ - BTREEHEADER::Size;
    pages_ = int32_t(std::min<size_t>((body + header_.PageSize - 1) / header_.PageSize, 0x8000));
    ok_ = true;
}

ByteCursor BTree::Page(int32_t page) const {
    const size_t start = BTREEHEADER::Size + size_t(page) * header_.PageSize;
    const size_t n = std::min<size_t>(header_.PageSize, size_ - start);
    if (!file_) return ByteCursor(bytes_.data() + start, n);
    ReadAt(file_, start_ + int64_t(start), n, page_);
    return ByteCursor(page_.data(), page_.size());
}

// NLevels counts the leaf level too, so 3 levels mean 2 index pages on the way down.
int32_t BTree::IndexLevels() const {
    return std::clamp<int32_t>(int32_t(header_.NLevels) - 1, 0, pages_);
}

int32_t BTree::FirstLeaf() const {
    int32_t page = header_.RootPage;
    for (int32_t level = 0; level < IndexLevels(); ++level) {
        if (!Valid(page)) return -1;
        ByteCursor c = Page(page);
        BTREEINDEXHEADER h;
        Read(c, h);
        page = c.i16();  // the leftmost child
    }
    return Valid(page) ? page : -1;
}

void BTree::ForEachEntry(const EntryReader& read) const {
    if (!ok_) return;
    std::vector<bool> visited(size_t(pages_), false);
    for (int32_t page = FirstLeaf(); Valid(page) && !visited[size_t(page)];) {
        visited[size_t(page)] = true;
        ByteCursor c = Page(page);
        BTREENODEHEADER h;
        Read(c, h);
        for (int i = 0; i < h.NEntries && !c.overrun(); ++i)
            if (!read(c)) break;
        // Reached even when read returned false: a refusal ends this page, not the walk along the
        // chain.
        page = h.NextPage;
    }
}

bool BTree::Search(const std::function<int(ByteCursor&)>& compare, const EntryReader& read) const {
    if (!ok_) return false;
    int32_t page = header_.RootPage;
    for (int32_t level = 0; level < IndexLevels(); ++level) {
        if (!Valid(page)) return false;
        ByteCursor c = Page(page);
        BTREEINDEXHEADER h;
        Read(c, h);
        int32_t child = c.i16();
        for (int i = 0; i < h.NEntries; ++i) {
            // compare must consume exactly one key, since the child number is read right behind
            // it. With keys 10, 20, 30 and 20 wanted, the orders are 1, 0, -1, so the child after
            // 20 is taken.
            const int order = compare(c);
            const int16_t next = c.i16();
            // Tested before next is used: past the end the cursor yields 0, which would pass for
            // page 0.
            if (c.overrun() || order < 0) break;
            child = next;
        }
        page = child;
    }
    if (!Valid(page)) return false;
    ByteCursor c = Page(page);
    BTREENODEHEADER h;
    Read(c, h);
    for (int i = 0; i < h.NEntries && !c.overrun(); ++i)
        if (!read(c)) break;
    // Tells only that a leaf was reached; whether an entry matched is for read to record.
    return true;
}

}  // namespace hlp
