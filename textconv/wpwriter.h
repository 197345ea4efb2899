// WordPerfect 5.1 document writer: the 76-byte prefix and the body codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charset.h"
#include "console.h"
#include "dosfile.h"

namespace vostrake {

// The fixed start of every document: file header, index block and the
// two packets it points at.
std::array<std::uint8_t, 76> document_prefix();

// The faces a layout document names: the default one, and the monospaced
// one its aligned blocks are set in.
enum class Face : std::uint8_t { kDefault = 0, kMono = 1 };
// The prefix of a layout document: the fixed one, with the list of the
// fonts used and the pool of their names after it.
std::vector<std::uint8_t> layout_prefix();
// The font change to a face of the layout prefix.
std::array<std::uint8_t, 38> font_change(Face face);

// The document code of a character 0x80 to 0xFF: its bytes and how many count.
struct HighCode {
    std::array<std::uint8_t, 4> bytes;
    std::uint8_t length;
};

inline constexpr std::array<std::uint8_t, 9> kTabCode = {0xC1, 0x02, 0, 0, 0, 0, 0, 0, 0xC1};
inline constexpr std::array<std::uint8_t, 11> kIndentCode = {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC2};
inline constexpr std::uint8_t kHyphen = 0xA9;
inline constexpr std::uint8_t kHardReturn = 0x0A;
inline constexpr std::uint8_t kHardPage = 0x0C;

class FileOutput {
public:
    // Asks before an existing file is replaced, creates the document and
    // writes its prefix. A FIFO or device of that name is refused before
    // anything is asked. Opens are counted for fault simulation when faults
    // is given. With faces, the prefix is the layout one (layout_prefix).
    FileOutput(const char* name, Console& con, dos::Faults* faults = nullptr, bool faces = false);
    ~FileOutput();
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    void put_byte(std::uint8_t b)
    {
        if (!out_.put(b))
            write_failed();
    }
    void put_hyphen() { put_byte(kHyphen); }
    // Bytes written as they are: printable ASCII without the hyphen.
    void put_text(const std::uint8_t* data, std::size_t size) { put_block(data, size); }
    void put_tab() { put_block(kTabCode.data(), kTabCode.size()); }
    void put_indent() { put_block(kIndentCode.data(), kIndentCode.size()); }
    // c is 0x80 to 0xFF: a letter, symbol or box-drawing character.
    void put_high(std::uint8_t c)
    {
        const HighCode& code = high_code(c);
        put_block(code.bytes.data(), code.length);
    }
    const HighCode& high_code(std::uint8_t c) const { return high_codes_[c - 0x80]; }
    // Only in a document made with faces.
    void put_face(Face face)
    {
        const auto& code = face_codes_[static_cast<std::size_t>(face)];
        put_block(code.data(), code.size());
    }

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
    std::array<HighCode, 128> high_codes_;
    std::array<std::array<std::uint8_t, 38>, 2> face_codes_{font_change(Face::kDefault), font_change(Face::kMono)};
};

}  // namespace vostrake
