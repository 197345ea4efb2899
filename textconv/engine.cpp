#include "engine.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Convert::Convert(const char* input_name, const char* output_name, Console& con, dos::Faults* faults)
    : con_(con),
      options(con),
      input_name(input_name),
      output_name(output_name),
      input(input_name, con, faults),
      lock(con, input.id(), output_name, faults),
      output(output_name, con, faults),
      handler_table{&Convert::on_char,     &Convert::on_mark,  &Convert::on_crlf, &Convert::on_box,
                    &Convert::on_formfeed, &Convert::on_space, &Convert::on_tab}
{
}

void Convert::run()
{
    bool confirmed;
    try {
        confirmed = options.confirm_options(input_name, output_name);
    } catch (const RunEnd& end) {
        // The console ended before an answer: no conversion, so no document.
        if (end.status)
            output.discard();
        throw;
    }
    if (!confirmed) {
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
        if (fast_path && !unget_pending)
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
            Handler handler = handler_table[current.kind];
            (this->*handler)();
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

// The fast path. Most bytes of a text are written as they are, one token
// each, whose handler does no more than a plain write; most line ends only
// join lines or end paragraphs. Here these are taken in bulk straight from
// the input buffer into the output buffer, and the engine's state is
// brought up to date where it is read. Anything else stops the fast path
// and goes through the token handlers.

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

}  // namespace

unsigned not_plain16(const std::uint8_t* p)
{
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, everything from 0x80 up is below the space too.
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))));
    return static_cast<unsigned>(_mm_movemask_epi8(bad));
#else
    return not_plain16_words(p);
#endif
}

unsigned not_plain16_words(const std::uint8_t* p)
{
    // Word-wide tests mark a byte in its top bit. The lowest marked byte is
    // exact, since borrows and carries only run upwards; the ones above it
    // may be marked falsely, so only the lowest is kept.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    std::uint64_t half[2];
    std::memcpy(half, p, 16);
    for (int i = 0; i < 2; ++i) {
        std::uint64_t w = half[i];
        std::uint64_t x = w ^ (ones * '-');
        std::uint64_t marked = ((w - ones * 0x20) & ~w & high) | (((w + ones) | w) & high) | ((x - ones) & ~x & high);
        if (marked)
            return 1u << (8 * i + std::countr_zero(marked) / 8);
    }
    return 0;
}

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

void Convert::run_plain()
{
    // Where the engine stands: what the next token is to its handler.
    enum Mode { kInLine, kLineStart, kParagraphStart };
    Mode mode = at_paragraph_start() ? kParagraphStart : last_kind == CRLF ? kLineStart : kInLine;

    // A leading space: dropped by option 3 (and 4 within a paragraph),
    // left to the handlers for tabs, [Indent] and compress_spaces, else a
    // plain write.
    const std::uint8_t space = plain_class_[std::uint8_t(' ')];
    const std::uint8_t space_at_line_start =
        (options.remove_leading || options.leading_to_indent) ? std::uint8_t{kPlainDrop} : space;
    const std::uint8_t space_at_paragraph_start =
        options.remove_leading ? std::uint8_t{kPlainDrop}
        : (options.leading_to_tabs || options.leading_to_indent) ? std::uint8_t{kPlainStop}
                                                                 : space;

    // The last two noted tokens among the bytes [from, to) join the history.
    auto note_bytes = [this](const std::uint8_t* from, const std::uint8_t* to) {
        int found = 0;
        while (to > from && found < 2) {
            std::uint8_t b = *--to;
            if (plain_class_[b] == kPlainSkip || kKindOf[b] == SKIP)  // also bare line ends and ^Z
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
    auto note = [this](std::uint16_t kind, std::uint8_t c) {
        before_last_kind = last_kind;
        before_last_char = last_char;
        last_kind = kind;
        last_char = c;
    };

    for (;;) {
        auto ahead = input.ahead();
        if (ahead.empty())
            return;
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        const std::uint8_t* p = begin;
        const std::uint8_t* unnoted = p;  // in a line, noted bytes from here on are not in the history yet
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
        auto hard_return = [&] {
            *o++ = kHardReturn;
            note(CRLF, '\n');
            after_hard_break = 1;
            box_in_line = 0;
            tab_in_line = 0;
            mode = kParagraphStart;
        };

        while (!stopped && p < end) {
            if (mode == kInLine && plain_words_) {
                // Sixteen bytes at a time while they are all written as they are.
                while (end - p >= 16 && o_end - o >= 16) {
                    std::memcpy(o, p, 16);
                    if (unsigned bad = not_plain16(p)) {
                        unsigned k = static_cast<unsigned>(std::countr_zero(bad));
                        p += k;
                        o += k;
                        break;
                    }
                    p += 16;
                    o += 16;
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
            std::uint8_t cls = plain_class_[b];
            if (b == ' ' && mode != kInLine)
                cls = mode == kLineStart ? space_at_line_start : space_at_paragraph_start;

            if (cls == kPlainSkip || cls == kPlainDrop) {
                ++p;
            } else if (cls != kPlainStop) {
                if (mode == kInLine) {
                    write_code(b);
                } else {
                    // The first noted token of a line. Within a paragraph one
                    // space joins a character to the line before, unless that
                    // ended in a space or a hyphen.
                    bool join = mode == kLineStart && kKindOf[b] == CHAR && before_last_kind != SPACE &&
                                before_last_char != '-';
                    if (join) {
                        *o++ = ' ';
                        note(kKindOf[b], b);
                    }
                    write_code(b);
                    note(kKindOf[b], b);
                    after_hard_break = 0;
                    mode = kInLine;
                    unnoted = p + 1;
                }
                ++p;
            } else if (b == '\r' && end - p >= 2 && p[1] == '\n') {
                progress_.step(con_);
                if (p > begin ? p[-1] == ' ' : current.kind == SPACE)
                    space_before_crlf = 1;
                if (mode == kLineStart) {
                    // An empty line after running text ends the paragraph.
                    hard_return();
                    hard_return();
                } else if (mode == kParagraphStart) {
                    hard_return();
                    // Further empty lines: one [HRt] each, taken as a run.
                    while (end - p >= 4 && p[2] == '\r' && p[3] == '\n' && o_end - o >= 16) {
                        p += 2;
                        progress_.step(con_);
                        hard_return();
                    }
                } else {
                    note_bytes(unnoted, p);
                    if (box_in_line || tab_in_line) {
                        hard_return();
                    } else {
                        // The end of a line of running text: nothing is written.
                        note(CRLF, '\n');
                        mode = kLineStart;
                    }
                }
                p += 2;
            } else if (b == '\n' || (b == '\r' && end - p >= 2)) {
                // A line feed alone (a carriage return before it would have
                // been taken with it), or a carriage return without a line
                // feed after it: skipped, and noted as a stray line end.
                input.note_stray_crlf();
                ++p;
            } else if (b == 0x1A) {
                input.note_ctrl_z();
                ++p;
            } else {
                stopped = true;
            }
        }
        if (mode == kInLine)
            note_bytes(unnoted, p);
        if (p > begin) {
            // The last token passed over; a line feed is a CRLF's only
            // when the carriage return before it went with it.
            std::uint8_t b = p[-1];
            bool crlf = b == '\n' && p - begin >= 2 && p[-2] == '\r';
            current = crlf ? Token{CRLF, '\n'} : Token{kKindOf[b], b};
        }
        output.commit(o);
        input.take_ahead(static_cast<std::size_t>(p - begin));
        if (stopped)
            return;
    }
}

}  // namespace vostrake
