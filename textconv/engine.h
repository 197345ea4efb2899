// Conversion engine: turns the token stream into WordPerfect codes.
#pragma once

#include <cstdint>

#include "console.h"
#include "input.h"
#include "options.h"
#include "runlock.h"
#include "wpwriter.h"

namespace vostrake {

// What the engine's fast path writes for each byte inside a line: the
// code, stored as 16 bytes of which `length` count; what the byte means
// besides (flags); and its token as the history notes it, kind << 8 |
// character. One table per field, so that one base reaches them all.
struct PlainTables {
    std::uint8_t code[256][16];
    std::uint8_t length[256];
    std::uint16_t flags[256];
    std::uint16_t token[256];
    // What a byte right before a line end adds to the facts of the run
    // (a space there; whether a character starting the next line joins
    // it, when the byte is noted), and the history after that line end
    // when the byte is noted.
    std::uint16_t before_line_end[256];
    std::uint32_t line_end_history[256];
};

// What the command line's long options ask of a run.
struct RunSettings {
    const char* options = nullptr;  // eight letters Y or N, already checked
    bool yes = false;               // take the options shown without asking
    bool layout = false;            // keep the line breaks that carry meaning (Layout)
};

class Convert {
public:
    // Builds the parts in order: options, input (opened and checked),
    // output (created with its prefix), with the directory's lock taken
    // between the last two. Ends the run on a refusal. Opens are counted
    // for fault simulation when faults is given.
    Convert(const char* input_name, const char* output_name, Console& con, dos::Faults* faults = nullptr,
            const RunSettings& settings = {});

    // The options dialogue, the optional first pass, the conversion and
    // the advisory; then the document is closed.
    void run();

    // Off: every byte goes through the token handlers, which the fast path
    // must match byte for byte. For tests.
    bool fast_path = true;
    // On: the fast path runs byte by byte throughout (run_checked), the
    // loop whose looks at the room left decide where the document is
    // handed to the file, which the fast path must match. For tests.
    bool checked_only = false;

private:
    using Handler = void (Convert::*)();

    void convert();
    void advisory();
    void refuse_temp_file();

    void get_token_char();
    void unget_token_char();
    void note_written();
    void hard_break(std::uint8_t code);
    void plain_written();
    void write_current();
    void drop_spaces();

    void on_char();
    void on_mark();
    void on_crlf();
    void on_box();
    void on_formfeed();
    void on_space();
    void on_tab();
    void compress_spaces();

    bool at_paragraph_start() const { return after_hard_break || last_kind == NONE; }
    bool at_line_start() const { return at_paragraph_start() || last_kind == CRLF; }

    // Fast path over running text, taken whenever no token is pushed back.
    void build_plain_codes();
    void run_plain();
    // The fast path proper; true when it stopped only because the output
    // came near the point where the buffer is handed to the file.
    template <bool kWords>
    bool run_plain_as();
    // The fast path byte by byte, with a look at the room left before
    // each byte and each piece of input, up to the point where that look
    // hands the buffer to the file (true) or a token is left to the
    // handlers (false).
    bool run_checked();
    // The output is so near the point where the buffer is handed to the
    // file that run_checked takes over.
    bool near_handover() const;

    Console& con_;
    RunSettings settings_;
    OptionsClass options;
    const char* input_name;
    const char* output_name;
    FileInput input;
    RunLock lock;
    FileOutput output;
    Handler handler_table[7];

    Token current{NONE, '?'};
    Token saved{NONE, '?'};
    Token ungotten{NONE, '?'};
    std::uint16_t unget_pending = 0;
    std::uint16_t last_kind = NONE;
    std::uint8_t last_char = '?';
    std::uint16_t before_last_kind = NONE;
    std::uint8_t before_last_char = '?';
    std::uint16_t after_hard_break = 0;
    std::uint16_t box_in_line = 0;
    std::uint16_t tab_in_line = 0;
    std::uint16_t space_before_crlf = 0;
    Spinner progress_;

    // What the fast path writes for each byte inside a line under the
    // chosen options.
    PlainTables plain_;
    // What a space does as the first token of a line (PlainSpace).
    std::uint8_t space_at_line_start_ = 0;
    std::uint8_t space_at_paragraph_start_ = 0;
    // Spaces and marks are written as they are, so whole words can be copied.
    bool plain_words_ = false;
    // What run_checked does with each byte (CheckedClass).
    std::uint8_t checked_class_[256];
    // Where the fast path's last piece of input began, and the first token
    // of the line when it lay in that piece; nullptr when not yet known.
    const std::uint8_t* fast_begin_ = nullptr;
    const std::uint8_t* fast_line_first_ = nullptr;
    // The next token goes to the handlers without the fast path.
    bool hold_ = false;
};

// Marks, one bit per byte from bit 0 on, the 16 bytes at p that the fast
// path cannot write as they are (all but 0x20 to 0x7E, and the hyphen); the
// lowest set bit is the first such byte. The second is the portable form
// used where the machine has no vector instructions, which marks only the
// first such byte.
unsigned not_plain16(const std::uint8_t* p);
unsigned not_plain16_words(const std::uint8_t* p);

}  // namespace vostrake
