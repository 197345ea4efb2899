// Fixtures of the table and version 3.0 walk tests: a run state whose
// streams are temporary files, the paragraph entries it wrote, and builders
// for table records and version 3.0 |TOPIC block chains.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixture_common.h"
#include "paludra.h"

namespace tablesfx {

using fixture::Append;
using fixture::Bytes;
using fixture::ReadAll;
using fixture::S;
using fixture::TempWith;

inline void Add16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Add32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// One paragraph entry of paludra.6: a count byte, then twice that many bytes.
inline std::vector<Bytes> Entries(const std::string& parv) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < parv.size();) {
        const size_t len = 1 + 2 * uint8_t(parv[i]);
        out.emplace_back(parv.begin() + long(i), parv.begin() + long(std::min(i + len, parv.size())));
        i += len;
    }
    return out;
}

inline std::vector<int32_t> Offsets(const std::string& par) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= par.size(); i += 4)
        out.push_back(int32_t(uint8_t(par[i]) | uint8_t(par[i + 1]) << 8 | uint8_t(par[i + 2]) << 16 |
                              uint32_t(uint8_t(par[i + 3])) << 24));
    return out;
}

// A run state with every stream a temporary file and the document position
// where the text begins; the walk's topic file is closed with it.
struct RunState : fixture::TempRun {
    RunState() {
        p.docptr = 384;
        p.blkindex = 384;
    }
    ~RunState() {
        if (p.TopicFile) std::fclose(p.TopicFile);
    }

    std::string Doc() { return ReadAll(p.DocFile); }
    std::string Out() { return ReadAll(p.out); }
    std::vector<Bytes> Paragraphs() { return Entries(ReadAll(p.ParvFile)); }
    std::vector<int32_t> ParagraphEnds() { return Offsets(ReadAll(p.ParFile)); }
};

// Enters a directory for the length of a scope (paludra.5 lands in the
// current directory).
struct InDir {
    std::string before;
    explicit InDir(const std::string& dir) {
        char buf[4096];
        if (getcwd(buf, sizeof buf) != nullptr) before = buf;
        if (chdir(dir.c_str()) != 0) std::perror("chdir");
    }
    ~InDir() {
        if (!before.empty() && chdir(before.c_str()) != 0) std::perror("chdir");
    }
};

// --- Table records ---------------------------------------------------------

struct Column {
    uint16_t width, space;
};

// One cell: its column number, paragraph flags (with their values) and the
// format codes that its text's zero bytes consume; the final 0xFF is added.
struct Cell {
    int16_t column;
    Bytes codes;            // before the closing 0xFF
    Bytes para = {0, 0};    // flag byte 1, flag byte 2, then their values
    uint8_t rflength = 0;
    bool closed = true;     // ends with 0xFF
};

struct TableLayout {
    uint8_t byte2 = 0;   // odd: one more byte before the column count
    int count = -1;      // column count byte; -1: the number of columns given
    uint8_t kind = 2;    // 0 adds two bytes before the descriptors
};

inline Bytes TableFormat(const std::vector<Column>& columns, const std::vector<Cell>& cells,
                         TableLayout layout = {}) {
    Bytes f = {0x11, 0x22, layout.byte2};
    if (layout.byte2 & 1) f.push_back(0x33);
    f.push_back(uint8_t(layout.count < 0 ? int(columns.size()) : layout.count));
    f.push_back(layout.kind);
    if (layout.kind == 0) {
        f.push_back(0x44);
        f.push_back(0x55);
    }
    for (const Column& c : columns) {
        Add16(f, c.width);
        Add16(f, c.space);
    }
    for (const Cell& c : cells) {
        Add16(f, uint16_t(c.column));
        f.push_back(0x66);
        f.push_back(c.rflength);
        f.push_back(0x77);
        f.push_back(0x77);
        f.push_back(0x77);
        f.push_back(0x01);  // the paragraph block's two uninterpreted bytes
        f.push_back(0x02);
        Append(f, c.para);
        Append(f, c.codes);
        if (c.closed) f.push_back(0xFF);
    }
    return f;
}

// --- Version 3.0 |TOPIC ------------------------------------------------------

struct Record15 {
    uint8_t type;
    Bytes format;
    Bytes text;
};

// The format part of a plain display record of a version 3.0 file: the head,
// the 0x80 that the paragraph block follows, a block without flags, then the
// codes.
inline Bytes DisplayFormat15(const Bytes& codes) {
    Bytes f = {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
    Append(f, codes);
    return f;
}

// A display record whose text ends in one paragraph end.
inline Record15 Text15(const std::string& s) {
    Bytes text = S(s);
    text.push_back(0);
    text.push_back(0);
    return {1, DisplayFormat15({0x82, 0xFF}), text};
}

inline Record15 Header15() { return {2, Bytes(28, 0), S("Title")}; }

// Position in the help file's block layout (from the first block header) of
// byte q of the block data stream.
inline int64_t LayoutPos(int64_t q) { return q / 2036 * 2048 + 12 + q % 2036; }

// The content of a version 3.0 |TOPIC after its FILEHEADER: the records back
// to back in the data parts of 2048-byte blocks, NextBlock counting the
// block headers crossed. The last block is as long as its data.
inline Bytes Topic15(const std::vector<Record15>& records) {
    Bytes stream;
    std::vector<size_t> starts;
    for (const Record15& r : records) {
        starts.push_back(stream.size());
        Add32(stream, uint32_t(21 + r.format.size() + r.text.size()));  // BlockSize
        Add32(stream, uint32_t(r.text.size()));                         // DataLen2
        Add32(stream, 0);                                               // PrevBlock
        Add32(stream, 0);                                               // NextBlock, below
        Add32(stream, uint32_t(21 + r.format.size()));                  // DataLen1
        stream.push_back(r.type);
        Append(stream, r.format);
        Append(stream, r.text);
    }
    for (size_t k = 0; k < starts.size(); k++) {
        const size_t next = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        const uint32_t distance = uint32_t(LayoutPos(int64_t(next)) - LayoutPos(int64_t(starts[k])));
        for (int i = 0; i < 4; i++) stream[starts[k] + 12 + i] = uint8_t(distance >> (8 * i));
    }
    Bytes topic;
    for (size_t at = 0; at < stream.size(); at += 2036) {
        for (int i = 0; i < 12; i++) topic.push_back(uint8_t(0xB0 + i));  // block header
        topic.insert(topic.end(), stream.begin() + long(at),
                     stream.begin() + long(std::min(at + 2036, stream.size())));
    }
    return topic;
}

// A help file image with |TOPIC at FileStart: some leading bytes, the
// FILEHEADER, the content, then trailing bytes of whatever follows it.
constexpr int32_t kTopicStart = 16;
inline Bytes HelpImage(const Bytes& topic, const Bytes& after = Bytes(100, 0xEE),
                       int64_t fileSize = -1) {
    Bytes h(kTopicStart, 0xAA);
    const uint32_t size = uint32_t(fileSize < 0 ? int64_t(topic.size()) : fileSize);
    Add32(h, size + 9);
    Add32(h, size);
    h.push_back(0);
    Append(h, topic);
    Append(h, after);
    return h;
}

}  // namespace tablesfx
