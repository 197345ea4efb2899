// Fixtures of the topic interpretation tests: a run state whose streams are
// temporary files, raw |TOPIC block chains, link records and a small LZ77
// encoder for compressed blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture_common.h"
#include "helpwriter.h"
#include "paludra.h"

namespace topicsfx {

using fixture::Append;
using fixture::Bytes;
using fixture::ReadAll;
using fixture::S;
using fixture::TempWith;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
inline Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// A run state with every stream a temporary file, and every format number
// its own character format entry, so the selected formats can be read back.
struct TopicRun : fixture::TempRun {
    void Help(const Bytes& bytes) { p.HelpFile = TempWith(bytes); }
    // Loads a plain |Phrases with these phrases, as the directory walk would;
    // the phrase file lands in dir.
    void Phrases(const std::vector<std::string>& phrases, const std::string& dir) {
        Bytes file(9, 0);
        const Bytes content = hw::phrasesFile(phrases, false);
        Put32(file, 4, uint32_t(content.size()));
        Append(file, content);
        FILE* help = p.HelpFile;
        p.HelpFile = TempWith(file);
        const std::string back = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::fclose(p.PhraFile);
        p.PhraFile = std::fopen("paludra.4", "wb");
        PhrasesLoad(p, 0);
        std::filesystem::current_path(back);
        std::fclose(p.HelpFile);
        p.HelpFile = help;
    }
    std::string Out() { return ReadAll(p.out); }
    std::string Doc() { return ReadAll(p.DocFile); }
    // Format numbers selected, in order.
    Bytes Formats() {
        std::string s = ReadAll(p.CfcvFile);
        return Bytes(s.begin(), s.end());
    }
};

// A topic link record: 21-byte header, format part, text part.
struct Record {
    int32_t BlockSize = 0;  // 0: header + format + text
    int32_t DataLen2 = -1;  // -1: the text size
    int32_t PrevBlock = 0;
    int32_t NextBlock = 0;
    uint8_t RecordType = 0x20;
    Bytes format, text;

    Bytes Encode() const {
        Bytes b(21);
        const int32_t len1 = int32_t(21 + format.size());
        Put32(b, 0, uint32_t(BlockSize ? BlockSize : len1 + int32_t(text.size())));
        Put32(b, 4, uint32_t(DataLen2 >= 0 ? DataLen2 : int32_t(text.size())));
        Put32(b, 8, uint32_t(PrevBlock));
        Put32(b, 12, uint32_t(NextBlock));
        Put32(b, 16, uint32_t(len1));
        b[20] = RecordType;
        Append(b, format);
        Append(b, text);
        return b;
    }
};

// Format part of a plain display record: three head bytes, 0x80, two
// uninterpreted bytes, the two flag bytes with their values, then the codes.
inline Bytes ParaFormat(const Bytes& flagsAndValues, const Bytes& codes) {
    Bytes f = B({0x00, 0x00, 0x00, 0x80, 0x00, 0x00});
    Append(f, flagsAndValues);
    Append(f, codes);
    return f;
}

// Topic header record (type 2) for topic number n.
inline Record TopicHeaderRecord(uint32_t n, const std::string& title = "") {
    Record r;
    r.RecordType = 2;
    r.format = Bytes(28, 0);
    Put32(r.format, 12, n);
    r.text = S(title);
    return r;
}

// Lays a stream of records out as the topic stream, filling in each
// NextBlock with the position (block number << 14 | offset + 12) of the
// record after it and -1 for the last. Returns the stream bytes.
inline Bytes Chain(std::vector<Record> records, size_t blockData = 4084) {
    Bytes stream;
    std::vector<size_t> starts;
    for (auto& r : records) {
        starts.push_back(stream.size());
        Append(stream, r.Encode());
    }
    starts.push_back(stream.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const size_t s = starts[k + 1];
        const uint32_t pos = k + 1 == records.size()
                                 ? 0xFFFFFFFFu
                                 : uint32_t((s / blockData) << 14 | (s % blockData + 12));
        Put32(stream, starts[k] + 12, pos);
    }
    return stream;
}

// Splits a plain topic stream into 4096-byte blocks. Each block header's
// LastTopicLink names the last record beginning in the block before it,
// found by walking the records' sizes up to the first damage, or among the
// starts of damaged records given. The last block is cut to its data.
inline Bytes PlainBlocks(const Bytes& stream, const std::vector<size_t>& damaged = {}) {
    std::vector<size_t> starts = damaged;
    for (size_t s = 0; s + 4 <= stream.size();) {
        const uint32_t size = stream[s] | stream[s + 1] << 8 | stream[s + 2] << 16 | uint32_t(stream[s + 3]) << 24;
        if (size < 21 || size > stream.size() - s) break;  // damage, not a record
        starts.push_back(s);
        s += size;
    }
    Bytes out;
    const size_t nblocks = (stream.size() + 4083) / 4084;
    for (size_t k = 0; k < nblocks; ++k) {
        Bytes h(12, 0);
        uint32_t last = 0;
        size_t lastStart = 0;
        for (size_t s : starts)
            if (k > 0 && s >= (k - 1) * 4084 && s < k * 4084 && s >= lastStart) {
                lastStart = s;
                last = uint32_t(((k - 1) << 14) | (s % 4084 + 12));
            }
        Put32(h, 0, last);
        Append(out, h);
        const size_t from = k * 4084, to = std::min(stream.size(), from + 4084);
        out.insert(out.end(), stream.begin() + long(from), stream.begin() + long(to));
        if (k + 1 < nblocks) out.resize(out.size() + (from + 4084 - to), 0xEE);
    }
    return out;
}

// A topic stream small enough for one compressed block.
inline Bytes CompressedBlock(const Bytes& stream) {
    Bytes b(12, 0);
    Append(b, hw::lzCompress(stream));
    return b;
}

// A |TOPIC internal file: 9-byte FILEHEADER, then the blocks.
inline Bytes TopicFile(const Bytes& blocks) {
    Bytes f(9, 0);
    Put32(f, 0, uint32_t(blocks.size() + 9));
    Put32(f, 4, uint32_t(blocks.size()));
    Append(f, blocks);
    return f;
}

}  // namespace topicsfx
