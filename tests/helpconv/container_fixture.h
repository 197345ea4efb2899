// Hand-built help file pieces for the run control and container tests: the
// container with its directory, |SYSTEM, |FONT, |Phrases and a small plain
// |TOPIC, each laid out byte by byte as the converter reads it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "helpwriter.h"

namespace fx {

using Bytes = std::vector<uint8_t>;

struct Buf {
    Bytes b;
    Buf& u8(unsigned v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Buf& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Buf& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Buf& raw(const Bytes& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Buf& str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Buf& cstr(const std::string& s) { return str(s).u8(0); }
    Buf& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

struct File {
    std::string name;
    Bytes content;  // after the 9-byte FILEHEADER
};

// Layout of the directory B-tree.
struct DirLayout {
    size_t perLeaf = 0;      // entries per leaf; 0: all in one leaf
    std::vector<int> chain;  // physical page of each leaf in chain order; default 0, 1, ...
    int levels = 0;          // 0: 1 for one leaf, else 2 (an index page after the leaves)
    int64_t total = -1;      // TotalWHIFSEntries; -1: the number of entries
    int lastNext = -1;       // NextPage of the last leaf in the chain
};

// A whole help file: header, the internal files in order, then the directory.
inline Bytes Container(const std::vector<File>& files, const DirLayout& d = {}) {
    Buf out;
    out.u32(0x00035F3F).u32(0).u32(uint32_t(-1)).u32(0);
    std::vector<uint32_t> offsets;
    for (const File& f : files) {
        offsets.push_back(uint32_t(out.b.size()));
        out.u32(uint32_t(f.content.size() + 9)).u32(uint32_t(f.content.size())).u8(0);
        out.raw(f.content);
    }
    uint32_t whifs = uint32_t(out.b.size());
    out.b[4] = uint8_t(whifs);
    out.b[5] = uint8_t(whifs >> 8);
    out.b[6] = uint8_t(whifs >> 16);
    out.b[7] = uint8_t(whifs >> 24);

    size_t per = d.perLeaf ? d.perLeaf : (files.empty() ? 1 : files.size());
    size_t leaves = files.empty() ? 1 : (files.size() + per - 1) / per;
    std::vector<int> chain = d.chain;
    for (size_t i = chain.size(); i < leaves; ++i) chain.push_back(int(i));
    int levels = d.levels ? d.levels : (leaves > 1 ? 2 : 1);
    int pages = int(leaves) + (levels > 1 ? 1 : 0);
    int root = levels > 1 ? int(leaves) : 0;

    Buf h;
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
        if (leaf.b.size() > 1024) throw std::length_error("leaf page overflow");
        std::copy(leaf.b.begin(), leaf.b.end(), page[size_t(chain[l])].begin());
    }
    if (levels > 1) {
        Buf index;
        index.u16(0).u16(uint16_t(leaves - 1)).u16(uint16_t(chain[0]));
        std::copy(index.b.begin(), index.b.end(), page[size_t(root)].begin());
    }
    for (const Bytes& p : page) out.raw(p);
    return out.b;
}

inline Bytes System(unsigned revision, unsigned flags) {
    return Buf().u8(0x6C).u8(3).u8(revision).u8(0).u16(1).u32(0x12345678).u16(flags).cstr("Title").b;
}

// One font descriptor of |FONT.
struct Font {
    uint8_t attributes = 0, halfPoints = 20, family = 2, name = 0;
    uint8_t r = 1, g = 1, b = 0;
};

inline Bytes FontFile(const std::vector<Font>& fonts, int declared = -1) {
    Buf f;
    uint16_t offset = 8 + 20;  // header and one font name
    f.u16(1).u16(uint16_t(declared >= 0 ? declared : int(fonts.size()))).u16(0).u16(offset);
    f.str("Times New Roman").zeros(5);
    for (const Font& d : fonts)
        f.u8(d.attributes).u8(d.halfPoints).u8(d.family).u8(d.name).u8(0).u8(d.r).u8(d.g).u8(d.b).u8(255).u8(255).u8(255);
    return f.b;
}

// The offset table of phrases laid out one after another.
inline Bytes PhraseTable(const std::vector<std::string>& phrases) {
    Buf t;
    unsigned at = unsigned(2 * (phrases.size() + 1));
    for (const std::string& s : phrases) {
        t.u16(at);
        at += unsigned(s.size());
    }
    t.u16(at);
    return t.b;
}

// |Phrases of an uncompressed file: count, 0x0100, table, plain text.
inline Bytes PlainPhrases(const std::vector<std::string>& phrases) {
    Buf p;
    p.u16(uint16_t(phrases.size())).u16(0x0100).raw(PhraseTable(phrases));
    for (const std::string& s : phrases) p.str(s);
    return p.b;
}

// |Phrases of a compressed file: header with the expanded size, the table
// and the LZ77 groups given.
inline Bytes CompressedPhrases(int16_t count, int32_t expanded, const Bytes& table, const Bytes& groups) {
    return Buf().u16(uint16_t(count)).u16(0x0100).u32(uint32_t(expanded)).raw(table).raw(groups).b;
}

// A plain version 3.1 |TOPIC of one block: a topic header per title, each
// followed by one display text record holding its text as one paragraph.
inline Bytes PlainTopic(const std::vector<std::pair<uint32_t, std::string>>& topics) {
    std::vector<Bytes> records;
    for (const auto& [number, text] : topics) {
        Buf header;  // TOPICHEADER
        header.u32(0).u32(uint32_t(-1)).u32(uint32_t(-1)).u32(number).u32(0).u32(0).u32(uint32_t(-1));
        records.push_back(Buf().raw(header.b).b);  // LinkData1
        records.push_back(Buf().str("Title").b);   // LinkData2
        Buf format;
        format.u8(0).u8(0).u8(0).u8(0x80).u8(0).u8(0).u8(0).u8(0).u8(0x82).u8(0xFF);
        records.push_back(format.b);
        records.push_back(Buf().str(text).u8(0).u8(0).b);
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
        block.u32(size).u32(uint32_t(d2.size())).u32(uint32_t(-1)).u32(0);
        block.u32(uint32_t(21 + d1.size())).u8(header ? 2 : 0x20);
        block.raw(d1).raw(d2);
    }
    // NextBlock of each record: the position of the next one, -1 for the last.
    for (size_t i = 0; i < starts.size(); ++i) {
        uint32_t next = i + 1 < starts.size() ? uint32_t(starts[i + 1]) : uint32_t(-1);
        for (int k = 0; k < 4; ++k) block.b[starts[i] + 12 + size_t(k)] = uint8_t(next >> (8 * k));
    }
    if (block.b.size() > 4096) throw std::length_error("topic block overflow");
    return block.b;
}

// A small valid help file: revision 21 plain, one font, the topics given.
inline Bytes SimpleHelp(const std::vector<std::pair<uint32_t, std::string>>& topics = {{1, "Hello"}}) {
    return Container({{"|SYSTEM", System(21, 0)}, {"|FONT", FontFile({Font{}})}, {"|TOPIC", PlainTopic(topics)}});
}

}  // namespace fx

// ---------------------------------------------------------------------------
// In-process harness: a fresh run state reading a help file from memory, its
// console captured, working in a private directory for paludra.4 and kin.

#include <unistd.h>

#include <memory>

#include "paludra.h"
#include "support.h"

namespace fx {

class Harness {
public:
    explicit Harness(Bytes help, int16_t debug = 0) : help_(std::move(help)), p(std::make_unique<Paludra>()) {
        if (!getcwd(home_, sizeof home_) || chdir(dir_.path.c_str()) != 0) throw std::runtime_error("chdir");
        if (help_.empty()) help_.push_back(0);
        p->HelpFile = fmemopen(help_.data(), help_.size(), "rb");
        p->out = open_memstream(&out_, &outSize_);
        p->err = p->out;
        p->Debug = debug;
    }
    ~Harness() {
        for (FILE** f : {&p->HelpFile, &p->DocFile, &p->CfcvFile, &p->CfcpFile, &p->ParFile, &p->PhraFile,
                         &p->ParvFile, &p->Chformptr, &p->Chformblk, &p->Parformptr, &p->Parformblk,
                         &p->BmpPos, &p->TopicFile, &p->out})
            if (*f) std::fclose(*f);
        std::free(out_);
        if (chdir(home_) != 0) std::perror("chdir");
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Everything printed so far.
    std::string out() {
        std::fflush(p->out);
        return std::string(out_, outSize_);
    }
    // A file of the private directory.
    std::string file(const std::string& name) const { return support::ReadFile(dir_.file(name)); }
    // Opens a file of the private directory for writing into stream.
    void create(FILE*& stream, const std::string& name) { stream = std::fopen(dir_.file(name).c_str(), "wb+"); }
    // Runs f; returns the status Fail ended it with, or -1 when it returned.
    template <typename F>
    int guarded(F&& f) {
        try {
            f();
        } catch (const PaludraExit& e) {
            return e.status;
        }
        return -1;
    }

private:
    Bytes help_;
    support::TempDir dir_;
    char home_[4096] = {};
    char* out_ = nullptr;
    size_t outSize_ = 0;

public:
    std::unique_ptr<Paludra> p;
};

inline std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace fx
