// WordPerfect 5.1 document writer: the 76-byte prefix and the body codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console.h"
#include "dosfile.h"

namespace vostrake {

// The fixed start of every document: file header, index block and the
// two packets it points at.
std::array<std::uint8_t, 76> document_prefix();

// Code page 437 box-drawing characters 0xB0 to 0xDF as WordPerfect
// characters: the low byte is the character number, the high byte its set.
inline constexpr std::array<std::uint16_t, 48> box_table = [] {
    constexpr std::uint8_t number[48] = {
        0,  1,  2,  9,  16, 40, 44, 35, 31, 27, 20, 22, 23, 36, 32, 11,  // 0xB0
        13, 17, 15, 14, 8,  18, 38, 42, 24, 21, 28, 26, 25, 19, 29, 45,  // 0xC0
        41, 43, 39, 37, 33, 30, 34, 46, 47, 12, 10, 3,  7,  4,  6,  5,   // 0xD0
    };
    std::array<std::uint16_t, 48> t{};
    for (int i = 0; i < 48; ++i)
        t[i] = static_cast<std::uint16_t>(3 << 8 | number[i]);
    return t;
}();

inline constexpr std::array<std::uint8_t, 9> kTabCode = {0xC1, 0x02, 0, 0, 0, 0, 0, 0, 0xC1};
inline constexpr std::array<std::uint8_t, 11> kIndentCode = {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC2};
inline constexpr std::uint8_t kHyphen = 0xA9;
inline constexpr std::uint8_t kHardReturn = 0x0A;
inline constexpr std::uint8_t kHardPage = 0x0C;

class FileOutput {
public:
    // Asks before an existing file is replaced, creates the document and
    // writes its prefix. A FIFO or device of that name is refused before
    // anything is asked. Opens are counted for fault simulation when faults is given.
    FileOutput(const char* name, Console& con, dos::Faults* faults = nullptr);
    ~FileOutput();
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    void put_byte(std::uint8_t b)
    {
        if (!out_.put(b))
            write_failed();
    }
    void put_hyphen() { put_byte(kHyphen); }
    void put_tab() { put_block(kTabCode.data(), kTabCode.size()); }
    void put_indent() { put_block(kIndentCode.data(), kIndentCode.size()); }
    // c is 0xB0 to 0xDF.
    void put_box(std::uint8_t c) { put_block(box_codes_[c - 0xB0].data(), 4); }
    const std::array<std::uint8_t, 4>& box_code(std::uint8_t c) const { return box_codes_[c - 0xB0]; }

    // Closes the document and deletes it.
    void discard();
    // Hands everything written to the system; a failure ends the run.
    void flush();
    // Closes the document at the end of the run, where it is kept; a
    // failure ends the run.
    void close();

    std::optional<dos::FileId> id() const { return out_.id(); }

    // Room for at least n bytes of codes written in place, for the
    // engine's fast path; commit hands back the end of what was written.
    std::uint8_t* room(std::size_t n)
    {
        std::uint8_t* p = out_.room(n);
        if (!p)
            write_failed();
        return p;
    }
    std::uint8_t* room_end() { return out_.room_end(); }
    void commit(std::uint8_t* end) { out_.commit(end); }
    // Where the next byte goes, with nothing handed to the file; the
    // buffer holds piece() bytes from at() - buffered().
    std::uint8_t* at()
    {
        std::uint8_t* p = out_.at();
        if (!p)
            write_failed();
        return p;
    }
    std::size_t buffered() const { return out_.buffered(); }
    std::size_t piece() const { return out_.piece(); }
    // Pieces of the document handed to the file so far.
    std::uint64_t flushes() const { return out_.flushes(); }

private:
    void put_block(const std::uint8_t* data, std::size_t size)
    {
        if (!out_.write(data, size))
            write_failed();
    }
    [[noreturn]] void write_failed();

    Console& con_;
    std::string path_;
    dos::Writer out_;
    std::array<std::array<std::uint8_t, 4>, 48> box_codes_;
};

}  // namespace vostrake
