// Input scanner: opens and checks the text file, can first copy it without
// trailing spaces through a temporary file, and hands it on as tokens.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console.h"
#include "dosfile.h"

namespace vostrake {

// Token kinds; the engine's handler table is indexed by kinds 0 to 6.
enum Kind : std::uint16_t {
    CHAR = 0,      // printable 0x21 to 0x7E except the marks; 0x80 to 0xAF, 0xE0 to 0xFF
    MARK = 1,      // # * + - / = \ _ |
    CRLF = 2,      // carriage return and line feed; the character is the line feed
    BOX = 3,       // 0xB0 to 0xDF, the box-drawing characters of code page 437
    FORMFEED = 4,  // 0x0C
    SPACE = 5,
    TAB = 6,
    END = 8,       // end of input; the character is 0xFFFF
    SKIP = 9,      // everything that is passed over
    FATAL = 10,    // NUL, or input that cannot be read
    NONE = 11,     // no token yet
};

struct Token {
    std::uint16_t kind;
    std::uint16_t character;
};

// The kind of every byte value taken on its own. Carriage return, line
// feed and ^Z are SKIP here; the scanner looks at them more closely.
inline constexpr std::array<std::uint8_t, 256> kKindOf = [] {
    std::array<std::uint8_t, 256> k{};
    for (int c = 0; c < 256; ++c) {
        if (c == 0)
            k[c] = FATAL;
        else if (c == ' ')
            k[c] = SPACE;
        else if (c == '#' || c == '*' || c == '+' || c == '-' || c == '/' || c == '=' ||
                 c == '\\' || c == '_' || c == '|')
            k[c] = MARK;
        else if (c > ' ' && c < 0x7F)
            k[c] = CHAR;
        else if (c == '\t')
            k[c] = TAB;
        else if (c == '\f')
            k[c] = FORMFEED;
        else if (c >= 0xB0 && c <= 0xDF)
            k[c] = BOX;
        else if (c >= 0x80)
            k[c] = CHAR;  // letters and symbols, joined and spaced like any letter
        else
            k[c] = SKIP;
    }
    return k;
}();

inline constexpr const char* kTempName = "VO}TR{KE.TMP";

// What the first pass writes of a line before its line end: the first
// `kept` characters, then `form_feeds` form feeds.
struct Trimmed {
    std::size_t kept;
    std::size_t form_feeds;
};

class FileInput {
public:
    // Opens the file and refuses what cannot be converted; ends the run
    // with status 1 before anything else is touched. Opens are counted
    // for fault simulation when faults is given.
    FileInput(const char* name, Console& con, dos::Faults* faults = nullptr);
    ~FileInput();
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    Token next_token();
    // The first pass: 0 on success, 1 on failure after its message, with
    // the temporary file gone. With keep_form_feeds the form feeds at a
    // line end stay (before its CR LF), for hard page breaks.
    int remove_trailing_spaces(bool keep_form_feeds = false);

    std::uint16_t stray_crlf() const { return stray_crlf_; }
    std::uint16_t final_line_no_ctrl_z() const { return final_line_no_ctrl_z_; }
    std::uint16_t no_ctrl_z() const { return no_ctrl_z_; }

    // The file being read, to tell it apart from the temporary file.
    std::optional<dos::FileId> id() const { return in_.id(); }
    // Where the temporary file is found now: an existing file of that name
    // in any case, else the name itself.
    static std::string temp_path() { return dos::host_path(kTempName); }

    // The bytes buffered ahead of the next token, for the engine's fast
    // path; empty while a character is pushed back, at the end and after an
    // error, where next_token takes over. The byte before the first can be
    // read too: the last byte of the token before, or 0 before the first.
    std::span<const std::uint8_t> ahead()
    {
        if (push_waiting_ || at_eof_)
            return {};
        return in_.available();
    }
    void take_ahead(std::size_t n) { in_.take(n); }
    // The last token was a carriage return alone with a byte after it,
    // which next_token gives next: the fast path leaves that byte to the
    // handlers too.
    bool after_lone_cr() const { return after_lone_cr_; }
    // The fast path passes over bare line ends and ^Z itself and notes
    // what next_token would have noted for them.
    void note_stray_crlf() { stray_crlf_ = 1; }
    // A NUL found by a reader of ahead(): its message, and the input closed.
    Token refuse_nul();
    void note_ctrl_z() { no_ctrl_z_ = 0; }

private:
    int take_char();
    void push_back(int c);
    Token at_end();
    Token fatal();
    void close_input();
    void remove_temp();
    int first_pass_failed(bool clear, const char* message);
    // One line as the C library's line reading gives it: up to 253 bytes,
    // through the first line feed. True when it met the end of the file.
    bool read_line(std::size_t& count);
    bool write_piece(Trimmed t, bool line_end);
    // Writes n bytes that end `pieces` pieces of the temporary file; owed
    // counts the progress steps of pieces written and not yet printed.
    // False on a write error, after the steps printed up to it.
    bool write_pieces(const void* data, std::size_t n, std::size_t pieces, std::size_t& owed);
    // Writes a line anew: its first kept bytes and CR LF, one piece.
    bool write_line(const std::uint8_t* line, Trimmed t, std::size_t& owed);
    // Copies the whole lines at the front of the read buffer; false on a
    // write error.
    bool copy_buffered_lines(bool& last_had_ctrl_z);

    Console& con_;
    dos::Faults* faults_;
    std::uint16_t stray_crlf_ = 0;
    std::uint16_t final_line_no_ctrl_z_ = 0;
    std::uint16_t no_ctrl_z_ = 1;

    dos::Reader in_;
    dos::Writer temp_;
    std::string temp_path_;  // the temporary file created
    bool temp_in_use_ = false;
    bool temp_on_disk_ = false;
    bool at_eof_ = false;
    bool push_waiting_ = false;
    bool after_lone_cr_ = false;
    bool keep_form_feeds_ = false;
    int pushed_ = 0;
    char line_[254];
    Spinner progress_;
};

}  // namespace vostrake
