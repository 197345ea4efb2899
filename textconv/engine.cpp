#include "engine.h"

#include <bit>
#include <cstring>

namespace vostrake {

namespace {

constexpr const char* kSpaceText =
    "  The program detected at least one occurrence of a space\n"
    "  followed by a CR/LF pair.\n"
    "\n"
    "  There is nothing inherently wrong about this, but you may\n"
    "  want to consider running the program on this file with the\n"
    "  \"Remove trailing spaces\" option set to Y, if it appears\n"
    "  that the WordPerfect document has unexpected multiple spaces\n"
    "  between words.\n"
    "\n";

constexpr const char* kStrayText =
    "  There was at least one occurrence of either a standalone\n"
    "  Carriage Return or a standalone Line Feed (not carried over\n"
    "  into the WordPerfect file). This indicates that the input file\n"
    "  may not be a DOS ASCII text file.\n"
    "\n";

constexpr const char* kCtrlZText =
    "  The input file did not have a terminating ^Z, which indicates\n"
    "  that it is not a DOS ASCII text file in the strict sense.\n"
    "\n";

constexpr const char* kClosingText =
    "  The fact that the input file appears not to be a DOS ASCII\n"
    "  text file does not mean that you cannot use the WordPerfect\n"
    "  document (the conversion did complete). This is simply for\n"
    "  your information.\n";

}  // namespace

Convert::Convert(const char* input_name, const char* output_name, Console& con)
    : con_(con),
      options(con),
      input_name(input_name),
      output_name(output_name),
      input(input_name, con),
      output(output_name, con),
      handler_table{&Convert::on_char,     &Convert::on_mark,  &Convert::on_crlf, &Convert::on_box,
                    &Convert::on_formfeed, &Convert::on_space, &Convert::on_tab}
{
}

void Convert::run()
{
    if (!options.confirm_options(input_name, output_name)) {
        con_.write("\nProgram terminated.\n");
    } else {
        if (options.remove_trailing) {
            refuse_temp_file();
            con_.print("Removing trailing spaces from ", input_name, "... ");
            if (input.remove_trailing_spaces()) {
                output.discard();
                throw RunEnd{1};
            }
        }
        con_.print("\nConverting ", input_name, " to ", output_name, "... ");
        convert();
        Spinner::finish(con_);
        con_.write("\nConversion is complete.");
        advisory();
    }
    output.close();
}

// The first pass writes the temporary file: it must be neither the text
// it reads nor the document.
void Convert::refuse_temp_file()
{
    auto temp = dos::file_id(input.temp_path());
    if (!temp)
        return;
    const char* name = nullptr;
    if (temp == input.id())
        name = input_name;
    else if (temp == output.id())
        name = output_name;
    else
        return;
    con_.print("\nCannot remove trailing spaces: \"", name, "\" is the temporary file ", kTempName,
               " itself.\n(Program terminated.)\n");
    output.discard();
    throw RunEnd{1};
}

void Convert::convert()
{
    build_plain_classes();
    for (;;) {
        if (fast_path && in_plain_state())
            run_plain();
        get_token_char();
        if (current.kind == END)
            break;
        if (current.kind == FATAL) {
            output.discard();
            throw RunEnd{1};
        }
        if (current.kind == CRLF)
            progress_.step(con_);
        if (current.kind <= TAB) {
            (this->*handler_table[current.kind])();
        } else if (current.kind != SKIP) {
            con_.write("\nConvert: PROGRAM ERROR - unknown token returned from FileInput.\n");
            throw RunEnd{1};
        }
    }
    output.flush();
}

void Convert::advisory()
{
    std::uint16_t s = space_before_crlf;
    std::uint16_t r = input.stray_crlf();
    std::uint16_t z = options.remove_trailing ? input.final_line_no_ctrl_z() : input.no_ctrl_z();
    if (options.remove_trailing && s) {
        con_.write("\nConvert: PROGRAM ERROR - There was a first-pass removal of trailing spaces "
                   "and yet a SPACE/CRLF combination.\n");
        throw RunEnd{1};
    }
    if (!s && !r && !z)
        return;
    con_.clear_screen();
    con_.write("  VOSTRAKE 1.1 Post Conversion Advisory:\n\n");
    if (s)
        con_.write(kSpaceText);
    if (r)
        con_.write(kStrayText);
    if (z)
        con_.write(kCtrlZText);
    if (r || z)
        con_.write(kClosingText);
}

void Convert::get_token_char()
{
    saved = current;
    if (unget_pending && ungotten.kind != NONE) {
        current = ungotten;
        unget_pending = 0;
    } else {
        unget_pending = 0;
        current = input.next_token();
    }
}

void Convert::unget_token_char()
{
    if (unget_pending) {
        con_.write("\nConvert: PROGRAM ERROR - Two calls to unget_token_char() in succession.\n");
        throw RunEnd{1};
    }
    ungotten = current;
    unget_pending = 1;
    current = saved;
}

void Convert::note_written()
{
    before_last_kind = last_kind;
    last_kind = current.kind;
    before_last_char = last_char;
    last_char = static_cast<std::uint8_t>(current.character & 0xFF);
}

void Convert::hard_break(std::uint8_t code)
{
    output.put_byte(code);
    note_written();
    after_hard_break = 1;
    box_in_line = 0;
    tab_in_line = 0;
}

void Convert::plain_written()
{
    note_written();
    after_hard_break = 0;
}

void Convert::write_current()
{
    if (current.kind == NONE) {
        con_.write("\nConvert: PROGRAM ERROR - Attempt to write character when current token = NONE.\n");
        throw RunEnd{1};
    }
    if (current.character == '-')
        output.put_hyphen();
    else
        output.put_byte(static_cast<std::uint8_t>(current.character));
    plain_written();
}

// Passes over the run of spaces that starts with the current one.
void Convert::drop_spaces()
{
    do
        get_token_char();
    while (current.kind == SPACE);
    unget_token_char();
}

void Convert::on_char()
{
    // The first character of a line that goes on with the paragraph: one
    // space joins it, unless the line before ended in a space or a hyphen.
    if (!after_hard_break && last_kind == CRLF && before_last_kind != SPACE && before_last_char != '-') {
        output.put_byte(' ');
        plain_written();
    }
    write_current();
}

void Convert::on_mark()
{
    write_current();
    if (options.hard_return_after_mark) {
        get_token_char();
        if (current.kind == CRLF)
            hard_break(kHardReturn);
        else
            unget_token_char();
    }
}

void Convert::on_crlf()
{
    if (saved.kind == SPACE)
        space_before_crlf = 1;
    if (last_kind == CRLF && !after_hard_break) {
        hard_break(kHardReturn);
        hard_break(kHardReturn);
    } else if (after_hard_break || tab_in_line || box_in_line || last_kind == NONE) {
        hard_break(kHardReturn);
    } else {
        // A line of running text ends: the word processor wraps it.
        note_written();
        after_hard_break = 0;
        box_in_line = 0;
        tab_in_line = 0;
    }
}

void Convert::on_box()
{
    output.put_box(static_cast<std::uint8_t>(current.character));
    box_in_line = 1;
    plain_written();
}

void Convert::on_formfeed()
{
    if (options.hard_page_breaks)
        hard_break(kHardPage);
}

void Convert::on_tab()
{
    output.put_tab();
    plain_written();
}

void Convert::on_space()
{
    if (options.leading_to_tabs && at_paragraph_start()) {
        // One [Tab] for every five spaces or part of five.
        unget_token_char();
        int count = 0;
        for (;;) {
            get_token_char();
            if (current.kind != SPACE)
                break;
            if (++count == 5) {
                output.put_tab();
                plain_written();
                count = 0;
            }
        }
        unget_token_char();
        if (count > 0) {
            output.put_tab();
            plain_written();
        }
        return;
    }
    if (options.remove_leading && at_line_start()) {
        drop_spaces();
        return;
    }
    if (options.leading_to_indent) {
        if (at_paragraph_start()) {
            drop_spaces();
            output.put_indent();
            plain_written();
            return;
        }
        if (last_kind == CRLF) {
            drop_spaces();
            return;
        }
    }
    if (options.compress_to_space || options.compress_to_tab) {
        compress_spaces();
        return;
    }
    output.put_byte(' ');
    plain_written();
}

void Convert::compress_spaces()
{
    if (box_in_line) {
        output.put_byte(' ');
        plain_written();
        return;
    }
    if (at_line_start()) {
        for (;;) {
            output.put_byte(' ');
            plain_written();
            get_token_char();
            if (current.kind != SPACE)
                break;
        }
        unget_token_char();
        return;
    }
    get_token_char();
    if (current.kind != SPACE) {
        unget_token_char();
        output.put_byte(' ');
        plain_written();
        return;
    }
    if (options.compress_to_space) {
        output.put_byte(' ');
        plain_written();
    } else if (options.compress_to_tab) {
        output.put_tab();
        plain_written();
        tab_in_line = 1;
    } else {
        con_.write("\nConvert: PROGRAM ERROR - invalid settings of compress options.\n");
        throw RunEnd{1};
    }
    drop_spaces();
}

// The fast path. Between line ends most bytes of a text are written as
// they are, one token each, and their handlers do nothing more than a plain
// write. Here they are taken in bulk straight from the input buffer into the
// output buffer, and the engine's state is brought up to date where it is
// read. Anything else stops the fast path and goes through the handlers.

namespace {

// What the fast path does with a byte.
enum Plain : std::uint8_t {
    kPlainStop,    // leave it to the token handlers
    kPlainCopy,    // write the byte itself
    kPlainHyphen,  // write the hyphen code
    kPlainBox,     // write the extended character
    kPlainTab,     // write [Tab]
    kPlainSkip,    // nothing written, nothing noted
    kPlainDrop,    // a leading space that is removed
};

// How many of the 16 bytes at p, from the first on, are written as they
// are: 0x20 to 0x7E but the hyphen. 16 when all of them are.
unsigned plain_prefix16(const std::uint8_t* p)
{
    std::uint64_t half[2];
#if defined(__GNUC__)
    // Sixteen lanes at once where the compiler has vectors (SSE2, NEON).
    using Lanes = signed char __attribute__((vector_size(16)));
    Lanes v;
    std::memcpy(&v, p, 16);
    Lanes bad = (v < 0x20) | (v == 0x7F) | (v == '-');
    std::memcpy(half, &bad, 16);
#else
    // Word-wide tests: the lowest marked byte is exact, since borrows and
    // carries only run upwards.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    std::memcpy(half, p, 16);
    for (std::uint64_t& w : half) {
        std::uint64_t x = w ^ (ones * '-');
        w = ((w - ones * 0x20) & ~w & high) | (((w + ones) | w) & high) | ((x - ones) & ~x & high);
    }
#endif
    if (half[0])
        return static_cast<unsigned>(std::countr_zero(half[0])) / 8;
    if (half[1])
        return 8 + static_cast<unsigned>(std::countr_zero(half[1])) / 8;
    return 16;
}

}  // namespace

void Convert::build_plain_classes()
{
    bool compress = options.compress_to_space || options.compress_to_tab;
    for (int c = 0; c < 256; ++c) {
        std::uint8_t cls = kPlainSkip;
        switch (kKindOf[c]) {
        case CHAR:
            cls = kPlainCopy;
            break;
        case MARK:
            cls = options.hard_return_after_mark ? kPlainStop : c == '-' ? kPlainHyphen : kPlainCopy;
            break;
        case SPACE:
            cls = compress ? kPlainStop : kPlainCopy;
            break;
        case BOX:
            cls = kPlainBox;
            break;
        case TAB:
            cls = kPlainTab;
            break;
        case FORMFEED:
            cls = options.hard_page_breaks ? kPlainStop : kPlainSkip;
            break;
        case FATAL:
            cls = kPlainStop;
            break;
        default:
            cls = (c == '\r' || c == '\n' || c == 0x1A) ? kPlainStop : kPlainSkip;
        }
        plain_class_[c] = cls;
    }
    plain_words_ = !options.hard_return_after_mark && !compress;
}

// Inside a line (not at its start) or at the start of a line that goes on
// with the paragraph: there every byte of a plain class is one plain write.
bool Convert::in_plain_state() const
{
    return !unget_pending && !after_hard_break && last_kind != NONE;
}

void Convert::run_plain()
{
    // A leading space is removed by options 3 and 4, goes one for one
    // through compress_spaces with option 5 or 6, else is a plain write.
    std::uint8_t leading_space = plain_class_[' '];
    if (options.remove_leading || options.leading_to_indent)
        leading_space = kPlainDrop;
    bool line_start = last_kind == CRLF;

    // The last two noted tokens among the bytes [from, to) become the history.
    auto note_bytes = [this](const std::uint8_t* from, const std::uint8_t* to) {
        int found = 0;
        while (to > from && found < 2) {
            std::uint8_t b = *--to;
            if (plain_class_[b] == kPlainSkip)
                continue;
            if (found++ == 0) {
                before_last_kind = last_kind;
                before_last_char = last_char;
                last_kind = kKindOf[b];
                last_char = b;
            } else {
                before_last_kind = kKindOf[b];
                before_last_char = b;
            }
        }
    };

    for (;;) {
        auto ahead = input.ahead();
        if (ahead.empty())
            return;
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        const std::uint8_t* p = begin;
        const std::uint8_t* unnoted = p;  // noted bytes from here on are not in the history yet
        std::uint8_t* o = output.room(64);
        std::uint8_t* o_end = output.room_end();
        bool stopped = false;

        auto write_code = [&](std::uint8_t b) {
            switch (plain_class_[b]) {
            case kPlainHyphen:
                *o++ = kHyphen;
                break;
            case kPlainBox:
                std::memcpy(o, output.box_code(b).data(), 4);
                o += 4;
                box_in_line = 1;
                break;
            case kPlainTab:
                std::memcpy(o, kTabCode.data(), kTabCode.size());
                o += kTabCode.size();
                break;
            default:
                *o++ = b;
            }
        };

        while (!stopped && p < end) {
            if (!line_start && plain_words_) {
                // Sixteen bytes at a time while they are all written as they are.
                while (end - p >= 16 && o_end - o >= 16) {
                    std::memcpy(o, p, 16);
                    unsigned k = plain_prefix16(p);
                    p += k;
                    o += k;
                    if (k < 16)
                        break;
                }
                if (p == end)
                    break;
            }
            if (o_end - o < 16) {
                output.commit(o);
                o = output.room(64);
                o_end = output.room_end();
            }
            std::uint8_t b = *p;
            std::uint8_t cls = b == ' ' && line_start ? leading_space : plain_class_[b];
            if (line_start) {
                if (cls == kPlainDrop || cls == kPlainSkip) {
                    ++p;
                } else if (cls == kPlainStop) {
                    stopped = true;
                } else {
                    // The first noted token of a line that goes on with the paragraph.
                    bool join = kKindOf[b] == CHAR && before_last_kind != SPACE && before_last_char != '-';
                    if (join)
                        *o++ = ' ';
                    write_code(b);
                    before_last_kind = join ? std::uint16_t{CHAR} : last_kind;
                    before_last_char = join ? b : last_char;
                    last_kind = kKindOf[b];
                    last_char = b;
                    unnoted = ++p;
                    line_start = false;
                }
            } else if (cls == kPlainSkip) {
                ++p;
            } else if (cls != kPlainStop) {
                write_code(b);
                ++p;
            } else if (b == '\r' && end - p >= 2 && p[1] == '\n' && !box_in_line && !tab_in_line) {
                // The end of a line of running text: nothing is written.
                if (p > begin ? p[-1] == ' ' : current.kind == SPACE)
                    space_before_crlf = 1;
                note_bytes(unnoted, p);
                before_last_kind = last_kind;
                before_last_char = last_char;
                last_kind = CRLF;
                last_char = '\n';
                progress_.step(con_);
                p += 2;
                line_start = true;
            } else {
                stopped = true;
            }
        }
        if (!line_start)
            note_bytes(unnoted, p);
        if (p > begin) {
            std::uint8_t b = p[-1];
            current = b == '\n' ? Token{CRLF, '\n'} : Token{kKindOf[b], b};
        }
        output.commit(o);
        input.take_ahead(static_cast<std::size_t>(p - begin));
        if (stopped)
            return;
    }
}

}  // namespace vostrake
