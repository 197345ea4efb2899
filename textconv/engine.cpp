#include "engine.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bytes16.h"
#include "layout.h"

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

Convert::Convert(const char* input_name, const char* output_name, Console& con, dos::Faults* faults,
                 const RunSettings& settings)
    : con_(con),
      settings_(settings),
      options(con),
      input_name(input_name),
      output_name(output_name),
      input(input_name, con, faults),
      lock(con, input.id(), output_name, faults),
      output(output_name, con, faults, settings.layout),
      handler_table{&Convert::on_char,     &Convert::on_mark,  &Convert::on_crlf, &Convert::on_box,
                    &Convert::on_formfeed, &Convert::on_space, &Convert::on_tab}
{
}

void Convert::run()
{
    bool confirmed;
    if (settings_.options)
        options.preset(settings_.options);
    try {
        if (settings_.yes) {
            options.show_options(input_name, output_name);
            confirmed = true;
        } else {
            confirmed = options.confirm_options(input_name, output_name);
        }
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
            if (input.remove_trailing_spaces(options.hard_page_breaks != 0)) {
                output.discard();
                throw RunEnd{1};
            }
        }
        con_.print("\nConverting ", input_name, " to ", output_name, "... ");
        if (settings_.layout) {
            Layout layout(input, output, options, con_, progress_);
            if (!layout.run()) {
                output.discard();
                throw RunEnd{1};
            }
            output.flush();
        } else {
            convert();
        }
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
    build_plain_codes();
    for (;;) {
        // Near the handover the byte after a carriage return alone goes to
        // the handlers; elsewhere that makes no difference but time.
        if (fast_path && !unget_pending && !hold_ && !(input.after_lone_cr() && near_handover()))
            run_plain();
        hold_ = false;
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
    else if (current.character >= 0x80)
        output.put_high(static_cast<std::uint8_t>(current.character));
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
    output.put_high(static_cast<std::uint8_t>(current.character));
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

// What a byte means to the fast path besides its code.
enum PlainFlag : std::uint8_t {
    kPlainStop = 1,    // left to the line end code or the token handlers
    kPlainNoted = 2,   // a token the history notes
    kPlainBox = 4,     // a box-drawing character
    kPlainStray = 8,   // a line feed alone
    kPlainCtrlZ = 16,  // ^Z
    kPlainAsIs = 32,   // written as it is: a word may follow
    kPlainChar = 64,   // of kind CHAR: joined to the line before
    kPlainFirst = 128, // noted, and no space: as a line's first token it decides at once
};
// Facts of the run above the bytes' flags: the line holds a [Tab] made by
// option 6; a space stood right before a line end.
constexpr unsigned kTabLine = 1u << 8;
constexpr unsigned kSpaceBeforeLineEndBit = 9;
constexpr unsigned kSpaceBeforeLineEnd = 1u << kSpaceBeforeLineEndBit;
constexpr unsigned kLineKeepsEnd = kPlainBox | kTabLine;
// In the flags of a carriage return only, so that a stop in a line tells a
// line end from a byte for the token handlers by its flags.
constexpr unsigned kPlainCarriageReturn = 1u << 10;
// A fact of the run after a line end: the line's last noted token is
// neither a space nor a hyphen, so a character starting the next line
// within the paragraph is joined to it by a space.
constexpr unsigned kJoinNext = 1u << 11;

// The last two tokens noted, packed into one value that stays in a
// register: before_last_kind, before_last_char, last_kind, last_char from
// the top byte down.
using History = std::uint32_t;

constexpr History noted(History h, unsigned token)
{
    return h << 16 | token;
}
constexpr unsigned token_of(unsigned kind, unsigned c) { return kind << 8 | c; }
constexpr unsigned last_kind_of(History h) { return h >> 8 & 0xFF; }
constexpr unsigned before_last_kind_of(History h) { return h >> 24; }
constexpr unsigned before_last_char_of(History h) { return h >> 16 & 0xFF; }
constexpr unsigned kCrlfToken = token_of(CRLF, '\n');
// kJoinNext when the history's token before the last joins a character to it.
constexpr unsigned joins_next(History h)
{
    return before_last_kind_of(h) != SPACE && before_last_char_of(h) != '-' ? kJoinNext : 0;
}

// What a space does as the first token of a line.
enum PlainSpace : std::uint8_t {
    kSpaceWrite,  // written, like inside a line
    kSpaceDrop,   // removed, with the spaces after it
    kSpaceStop,   // left to the token handlers
};

// What run_checked does with a byte.
enum CheckedClass : std::uint8_t {
    kCheckedStop,    // leave it to the token handlers (CR LF excepted)
    kCheckedCopy,    // write the byte itself
    kCheckedHyphen,  // write the hyphen code
    kCheckedBox,     // write the box-drawing character's code
    kCheckedHigh,    // write a letter's or symbol's code
    kCheckedTab,     // write [Tab]
    kCheckedSkip,    // nothing written, nothing noted
    kCheckedDrop,    // a leading space that is removed
};

// Written as it is and taken sixteen at a time by run_checked.
constexpr bool as_is(std::uint8_t b)
{
    return b >= 0x20 && b < 0x7F && b != '-';
}

constexpr std::size_t kCodeStore = 16;  // bytes stored for any one code
constexpr std::size_t kMaxCode = 9;     // the longest code in the table, [Tab]
// The most one byte writes (a joining space and a code), and how far past
// that its stores reach.
constexpr std::size_t kMaxOut = 1 + kMaxCode;
constexpr std::ptrdiff_t kStepRoom = 1 + kCodeStore;
// The document goes to the file in pieces of the write buffer's size,
// each handed over where the checked loop (run_checked) finds less room
// than it needs: kChunkRoom at the start of each piece of input, kByteRoom
// before a byte. The fast path writes only where no such look could hand
// anything over, and leaves the last kCheckedRoom bytes before that point
// to the checked loop.
constexpr std::ptrdiff_t kChunkRoom = 64;
constexpr std::ptrdiff_t kByteRoom = 16;
constexpr std::ptrdiff_t kCheckedRoom = 256;

// Carriage return and line feed pairs from p on, at most max of them, to end.
std::size_t crlf_pairs(const std::uint8_t* p, const std::uint8_t* end, std::size_t max)
{
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i pairs = _mm_set1_epi16(0x0A0D);
    while (end - p >= 16 && max - n >= 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, pairs)));
        if (same != 0xFFFF)
            return n + static_cast<unsigned>(std::countr_one(same)) / 2;
        n += 8;
        p += 16;
    }
#endif
    while (end - p >= 2 && n < max && p[0] == '\r' && p[1] == '\n') {
        ++n;
        p += 2;
    }
    return n;
}

inline unsigned not_plain16_fast(const std::uint8_t* p)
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

}  // namespace

unsigned not_plain16(const std::uint8_t* p)
{
    return not_plain16_fast(p);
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

void Convert::build_plain_codes()
{
    bool compress = options.compress_to_space || options.compress_to_tab;
    for (int c = 0; c < 256; ++c) {
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        std::uint8_t flags = 0;
        std::memset(plain_.code[c], 0, sizeof plain_.code[c]);
        plain_.length[c] = 0;
        auto write = [&](const std::uint8_t* bytes, std::size_t n) {
            std::memcpy(plain_.code[c], bytes, n);
            plain_.length[c] = static_cast<std::uint8_t>(n);
            flags = kPlainNoted;
        };
        switch (kKindOf[c]) {
        case CHAR:
            if (c >= 0x80) {
                write(output.high_code(byte).bytes.data(), output.high_code(byte).length);
                flags |= kPlainChar;
            } else {
                write(&byte, 1);
                flags |= kPlainAsIs | kPlainChar;
            }
            break;
        case MARK:
            if (options.hard_return_after_mark)
                flags = kPlainStop;
            else if (c == '-')
                write(&kHyphen, 1);
            else
                write(&byte, 1), flags |= kPlainAsIs;
            break;
        case SPACE:
            if (compress)
                flags = kPlainStop;
            else
                write(&byte, 1), flags |= kPlainAsIs;
            break;
        case BOX:
            write(output.high_code(byte).bytes.data(), output.high_code(byte).length);
            flags |= kPlainBox;
            break;
        case TAB:
            write(kTabCode.data(), kTabCode.size());
            break;
        case FORMFEED:
            if (options.hard_page_breaks)
                flags = kPlainStop;
            break;
        case FATAL:
            flags = kPlainStop;
            break;
        default:
            if (c == '\r')
                flags = kPlainStop;
            else if (c == '\n')
                flags = kPlainStray;
            else if (c == 0x1A)
                flags = kPlainCtrlZ;
        }
        if ((flags & kPlainNoted) && c != ' ')
            flags |= kPlainFirst;
        plain_.flags[c] = static_cast<std::uint16_t>(flags | (c == '\r' ? kPlainCarriageReturn : 0));
        plain_.token[c] = static_cast<std::uint16_t>(kKindOf[c] << 8 | c);
        plain_.before_line_end[c] = static_cast<std::uint16_t>(
            (c == ' ' ? kSpaceBeforeLineEnd : 0) | (kKindOf[c] != SPACE && c != '-' ? kJoinNext : 0));
        plain_.line_end_history[c] = History{plain_.token[c]} << 16 | kCrlfToken;
    }
    static_assert(kTabCode.size() <= kMaxCode && kMaxCode < sizeof plain_.code[0]);

    // A leading space: dropped by option 3 (and 4 within a paragraph), left
    // to the handlers for tabs, [Indent] and compress_spaces, else written.
    const PlainSpace space = compress ? kSpaceStop : kSpaceWrite;
    space_at_line_start_ = (options.remove_leading || options.leading_to_indent) ? kSpaceDrop : space;
    space_at_paragraph_start_ = options.remove_leading                                  ? kSpaceDrop
                                : (options.leading_to_tabs || options.leading_to_indent) ? kSpaceStop
                                                                                         : space;
    plain_words_ = !options.hard_return_after_mark && !compress;

    for (int c = 0; c < 256; ++c) {
        std::uint8_t cls = kCheckedSkip;
        switch (kKindOf[c]) {
        case CHAR:
            cls = c >= 0x80 ? kCheckedHigh : kCheckedCopy;
            break;
        case MARK:
            cls = options.hard_return_after_mark ? kCheckedStop : c == '-' ? kCheckedHyphen : kCheckedCopy;
            break;
        case SPACE:
            cls = compress ? kCheckedStop : kCheckedCopy;
            break;
        case BOX:
            cls = kCheckedBox;
            break;
        case TAB:
            cls = kCheckedTab;
            break;
        case FORMFEED:
            cls = options.hard_page_breaks ? kCheckedStop : kCheckedSkip;
            break;
        case FATAL:
            cls = kCheckedStop;
            break;
        default:
            // A line end, alone or as a pair, and ^Z go to the handlers.
            cls = (c == '\r' || c == '\n' || c == 0x1A) ? kCheckedStop : kCheckedSkip;
        }
        checked_class_[c] = cls;
    }
}

namespace {

// The history after the last two noted tokens among the bytes [from, to).
inline History note_bytes(History h, const PlainTables& t, const std::uint8_t* from, const std::uint8_t* to)
{
    while (to > from) {
        const std::uint8_t last = *--to;
        if (!(t.flags[last] & kPlainNoted))
            continue;
        h = noted(h, t.token[last]);
        while (to > from) {
            const std::uint8_t before = *--to;
            if (t.flags[before] & kPlainNoted)
                return (h & 0xFFFF) | History{t.token[before]} << 16;
        }
        return h;
    }
    return h;
}

// At the first byte of a line or paragraph, p before end, not one
// that decides at once (kPlainFirst): passes over what writes nothing
// there (a run of spaces dropped, a skipped byte, whose flags are seen, a
// carriage return alone) and says what is left to do: the first token (a
// space written), the token handlers, or an empty line's CR LF.
enum class Lead { kPassed, kToken, kStop, kLineEnd };

inline Lead lead_of(const std::uint8_t*& p, const std::uint8_t* end, unsigned flags, std::uint8_t space_rule,
                    unsigned& seen)
{
    if (*p == ' ') {
        if (space_rule != kSpaceDrop)
            return space_rule == kSpaceWrite ? Lead::kToken : Lead::kStop;
        p += run_of(p, end, ' ');
    } else if (!(flags & kPlainStop)) {
        seen |= flags;
        ++p;
    } else if (*p != '\r' || p + 1 == end) {
        return Lead::kStop;
    } else if (p[1] == '\n') {
        return Lead::kLineEnd;
    } else {
        seen |= kPlainStray;
        ++p;
    }
    return Lead::kPassed;
}

}  // namespace

void Convert::run_plain()
{
    fast_begin_ = nullptr;
    for (;;) {
        if (near_handover() ? !run_checked() : !(plain_words_ ? run_plain_as<true>() : run_plain_as<false>()))
            return;
    }
}

// The three places a byte can be at are three parts of the code below, so
// the hot paths read no mode; it is stored only on the way out.
template <bool kWords>
bool Convert::run_plain_as()
{
    // Where the engine stands: what the next token is to its handler.
    enum Mode { kInLine, kLineStart, kParagraphStart };
    Mode mode = at_paragraph_start() ? kParagraphStart : last_kind == CRLF ? kLineStart : kInLine;

    // The state lives in locals here: stores into the output may alias
    // members, which would then be read again after each of them.
    History h = noted(noted(0, token_of(before_last_kind, before_last_char)), token_of(last_kind, last_char));
    // after_hard_break while at a paragraph start; false elsewhere.
    bool hard = after_hard_break;
    // PlainFlag of the bytes written or passed over (kPlainBox for the
    // current line only), and the facts above them.
    unsigned seen = (box_in_line ? unsigned{kPlainBox} : 0u) | (tab_in_line ? kTabLine : 0u) |
                    (space_before_crlf ? kSpaceBeforeLineEnd : 0u) | joins_next(h);
    std::size_t steps = 0;  // progress steps not yet printed
    const PlainTables& t = plain_;
    const std::uint8_t space_line = space_at_line_start_;
    const std::uint8_t space_paragraph = space_at_paragraph_start_;
    // The flags that take a byte inside a line off its plain coding through
    // the table: stops, runs of words, and bytes that set a fact of the run
    // or line (no more box-drawing characters once one is in the line).
    constexpr unsigned kAlwaysChecked = (kWords ? kPlainStop | kPlainAsIs : kPlainStop) | kPlainStray | kPlainCtrlZ;
    std::uint16_t check = kAlwaysChecked | kPlainBox;
    if (seen & kPlainBox)
        check &= ~unsigned{kPlainBox};

    bool stopped = false;
    bool near = false;
    while (!stopped && !near) {
        // The byte before begin and the byte at end can be read (ahead).
        auto ahead = input.ahead();
        if (ahead.empty())
            break;
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        const std::uint8_t* p = begin;
        const std::uint8_t* unnoted = p;  // in a line, noted bytes from here on are not in the history yet
        // The line's first token is in this piece when the piece starts at
        // a line or paragraph start or passes a line end.
        const Mode piece_mode = mode;
        std::uint8_t* o = output.at();
        // Nothing written before o_end can make the checked loop hand the buffer over.
        std::uint8_t* const o_end = o - output.buffered() + (output.piece() - kChunkRoom);
        // Bytes before chunk_end can be written without a look at the room
        // left: each writes at most kMaxOut bytes and stores kStepRoom.
        const std::uint8_t* chunk_end;
        std::size_t b;  // a byte, as an index into the tables
        unsigned flags;
        bool codes_only;

    next_chunk:
        if (p >= end)
            goto buffer_done;
        if (o_end - o < kCheckedRoom) {
            near = true;
            goto buffer_done;
        }
        chunk_end = p + std::min<std::size_t>(static_cast<std::size_t>(end - p),
                                              static_cast<std::size_t>(o_end - o - kStepRoom) / kMaxOut);
        // The chunk ends at a byte after p that the line loop always looks
        // at aside, so that only that look needs to test the bound; at end
        // lies the reader's 0, a stop. Without such a byte the line loop is
        // left for one that writes codes only.
        codes_only = false;
        if (chunk_end < end) {
            const std::uint8_t* q = chunk_end;
            while (q > p && !(t.flags[*q] & kAlwaysChecked))
                --q;
            if (q > p)
                chunk_end = q;
            else
                codes_only = true;
        }
        if (mode == kInLine)
            goto in_line;
        if (mode == kParagraphStart)
            goto paragraph_start;

    line_start:
        // After a line of running text, before the first token of the next;
        // p < chunk_end.
        b = *p;
        flags = t.flags[b];
        if (flags & kPlainFirst) {
            // Within a paragraph one space joins a character to the line
            // before, unless that ended in a space or a hyphen. The space is
            // noted as the character.
            if ((flags & kPlainChar) && (seen & kJoinNext)) {
                *o++ = ' ';
                h = noted(h, t.token[b]);
            }
            goto first_token;
        }
        switch (lead_of(p, end, flags, space_line, seen)) {
        case Lead::kToken:
            goto first_token;
        case Lead::kStop:
            mode = kLineStart;
            goto stop;
        case Lead::kPassed:
            break;
        case Lead::kLineEnd:
            // An empty line after running text ends the paragraph: one
            // [HRt] more than at a paragraph start.
            *o++ = kHardReturn;
            h = noted(h, kCrlfToken);
            goto empty_line;
        }
        if (p < chunk_end)
            goto line_start;
        mode = kLineStart;
        goto next_chunk;

    paragraph_start:
        // After [HRt] or at the start: before the first token of a
        // paragraph; p < chunk_end.
        b = *p;
        flags = t.flags[b];
        if (flags & kPlainFirst)
            goto first_token;
        switch (lead_of(p, end, flags, space_paragraph, seen)) {
        case Lead::kToken:
            goto first_token;
        case Lead::kStop:
            mode = kParagraphStart;
            goto stop;
        case Lead::kPassed:
            break;
        case Lead::kLineEnd:
        empty_line:
            ++steps;
            seen |= unsigned{p[-1] == ' '} << kSpaceBeforeLineEndBit;
            *o++ = kHardReturn;
            h = noted(h, kCrlfToken);
            goto after_hard_return;
        }
        if (p < chunk_end)
            goto paragraph_start;
        mode = kParagraphStart;
        goto next_chunk;

    after_hard_return:
        // p at the carriage return of a line end that wrote [HRt].
        hard = true;
        seen &= ~kLineKeepsEnd;
        check |= kPlainBox;
        p += 2;
        // Further empty lines: one [HRt] each, taken as a run.
        if (std::size_t n = crlf_pairs(p, end, static_cast<std::size_t>(o_end - o - kStepRoom))) {
            std::memset(o, kHardReturn, n);
            o += n;
            p += 2 * n;
            steps += n;
            h = noted(h, kCrlfToken);
        }
        if (p < chunk_end)
            goto paragraph_start;
        mode = kParagraphStart;
        goto next_chunk;

    first_token:
        // The first token is noted with the rest of the line.
        unnoted = p;

    in_line:
        // Inside a line; p < chunk_end. Each byte is coded through the
        // table; a byte that stops, or the first of a run of words, goes
        // elsewhere.
        if (codes_only) {
            // Only the byte at p can need a look.
            b = *p;
            flags = t.flags[b];
            if (flags & kAlwaysChecked) {
                if (flags & kPlainStop)
                    goto in_line_stop;
                std::memcpy(o, t.code[b], kCodeStore);
                o += t.length[b];
                seen |= flags;
                ++p;
            }
            for (; p < chunk_end; ++p) {
                b = *p;
                std::memcpy(o, t.code[b], kCodeStore);
                o += t.length[b];
                seen |= t.flags[b];
            }
            if (seen & kPlainBox)
                check &= ~unsigned{kPlainBox};
            mode = kInLine;
            goto next_chunk;
        }
        for (;;) {
            const std::size_t c = *p;
            const std::uint16_t f = t.flags[c];
            if (f & check) {
                if (p >= chunk_end)
                    break;
                // Most often first: a word's letter, then a line end.
                if (!(kWords && (f & kPlainAsIs))) {
                    if (f & kPlainCarriageReturn)
                        goto line_end;
                    if (f & kPlainStop) {
                        mode = kInLine;
                        goto stop;
                    }
                    // A byte that sets a fact of the run or line (kLook).
                    seen |= f;
                    if (f & kPlainBox)
                        check &= ~unsigned{kPlainBox};
                } else if ((t.flags[p[1]] & kPlainAsIs) && chunk_end - p >= 16) {
                    // Sixteen bytes at a time while they are all written as they are.
                    unsigned bad;
                    do {
                        std::memcpy(o, p, 16);
                        bad = not_plain16_fast(p);
                        if (bad != 0)
                            break;
                        p += 16;
                        o += 16;
                    } while (chunk_end - p >= 16);
                    if (bad != 0) {
                        unsigned k = static_cast<unsigned>(std::countr_zero(bad));
                        p += k;
                        o += k;
                    }
                    if (p >= chunk_end)
                        break;
                    continue;
                }
            }
            std::memcpy(o, t.code[c], kCodeStore);
            o += t.length[c];
            ++p;
        }
        mode = kInLine;
        goto next_chunk;

    in_line_stop:
        // A carriage return, or a byte for the token handlers.
        if (*p != '\r') {
            mode = kInLine;
            goto stop;
        }
    line_end:
        if (p[1] != '\n') {
            if (p + 1 == end) {
                mode = kInLine;
                goto stop;
            }
            seen |= kPlainStray;
            if (++p < chunk_end)
                goto in_line;
            mode = kInLine;
            goto next_chunk;
        }
        ++steps;
        {
            // Noting the line end leaves of the line only its last noted
            // token in the history, which is mostly the byte before.
            const std::uint8_t last = p[-1];
            if (p > unnoted && (t.flags[last] & kPlainNoted)) {
                h = t.line_end_history[last];
                seen = (seen & ~kJoinNext) | t.before_line_end[last];
            } else {
                h = noted(note_bytes(h, t, unnoted, p), kCrlfToken);
                seen = (seen & ~kJoinNext) | (t.before_line_end[last] & kSpaceBeforeLineEnd) | joins_next(h);
            }
        }
        if (seen & kLineKeepsEnd) {
            // A line of boxes or tabs keeps its line end.
            *o++ = kHardReturn;
            goto after_hard_return;
        }
        // The end of a line of running text: nothing is written.
        p += 2;
        if (p < chunk_end)
            goto line_start;
        mode = kLineStart;
        goto next_chunk;

    stop:
        stopped = true;
    buffer_done:
        if (mode == kInLine)
            h = note_bytes(h, t, unnoted, p);
        if (p > begin) {
            // The last token passed over; a line feed is a CRLF's only
            // when the carriage return before it went with it.
            const std::uint8_t last = p[-1];
            bool crlf = last == '\n' && p - begin >= 2 && p[-2] == '\r';
            current = crlf ? Token{CRLF, '\n'} : Token{kKindOf[last], last};
        }
        progress_.steps(con_, steps);
        output.commit(o);
        input.take_ahead(static_cast<std::size_t>(p - begin));
        fast_begin_ = begin;
        // The first token of the line, when in this piece, is where unnoted was set.
        fast_line_first_ = mode == kInLine && (piece_mode != kInLine || steps > 0) ? unnoted : nullptr;
        steps = 0;
    }

    last_kind = static_cast<std::uint16_t>(last_kind_of(h));
    last_char = static_cast<std::uint8_t>(h);
    before_last_kind = static_cast<std::uint16_t>(before_last_kind_of(h));
    before_last_char = static_cast<std::uint8_t>(before_last_char_of(h));
    after_hard_break = mode == kParagraphStart && hard;
    box_in_line = (seen & kPlainBox) != 0;
    tab_in_line = (seen & kTabLine) != 0;
    space_before_crlf = (seen & kSpaceBeforeLineEnd) != 0;
    if (seen & kPlainStray)
        input.note_stray_crlf();
    if (seen & kPlainCtrlZ)
        input.note_ctrl_z();
    return near;
}

// The fast path as it stood before it was made fast, kept for the last
// stretch of each piece of the document: the buffer goes to the file where
// a look at the room left finds too little, and the progress steps printed
// by then and the bytes kept on a full disk depend on where that is. The
// looks come before each piece of input (kChunkRoom), before each byte or
// run of sixteen bytes written as they are (kByteRoom), and in the token
// handlers when the buffer is full; a carriage return alone, a line feed
// alone and ^Z go to the handlers, and so does the byte after a carriage
// return alone.
bool Convert::near_handover() const
{
    return checked_only || output.piece() - output.buffered() < kChunkRoom + kCheckedRoom;
}

bool Convert::run_checked()
{
    enum Mode { kInLine, kLineStart, kParagraphStart };
    Mode mode = at_paragraph_start() ? kParagraphStart : last_kind == CRLF ? kLineStart : kInLine;
    const std::uint64_t flushes = output.flushes();

    const std::uint8_t space = checked_class_[std::uint8_t(' ')];
    const std::uint8_t space_at_line_start =
        (options.remove_leading || options.leading_to_indent) ? std::uint8_t{kCheckedDrop} : space;
    const std::uint8_t space_at_paragraph_start =
        options.remove_leading ? std::uint8_t{kCheckedDrop}
        : (options.leading_to_tabs || options.leading_to_indent) ? std::uint8_t{kCheckedStop}
                                                                 : space;

    // The last two noted tokens among the bytes [from, to) join the history.
    auto note_bytes = [this](const std::uint8_t* from, const std::uint8_t* to) {
        int found = 0;
        while (to > from && found < 2) {
            std::uint8_t b = *--to;
            if (checked_class_[b] == kCheckedSkip)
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

    // The fast path may have left off inside what this loop takes as one
    // step; where it began its piece of input and the line's first token
    // tell where that step began.
    const std::uint8_t* fast_begin = fast_begin_;
    const std::uint8_t* line_first = fast_line_first_;
    fast_begin_ = fast_line_first_ = nullptr;

    for (bool first_piece = true;; first_piece = false) {
        auto ahead = input.ahead();
        if (ahead.empty())
            return false;
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        const std::uint8_t* p = begin;
        const std::uint8_t* unnoted = p;
        if (first_piece && fast_begin && p > fast_begin && p[-1] == '\r' && *p != '\n') {
            // The byte after a carriage return alone goes to the handlers.
            hold_ = true;
            return false;
        }
        std::uint8_t* o = output.room(kChunkRoom);
        std::uint8_t* o_end = output.room_end();
        bool stopped = false;
        bool handed = false;

        if (first_piece && fast_begin && mode == kInLine && plain_words_) {
            // Runs of sixteen start after the last byte taken alone: the
            // line's first token, a byte not written as it is, the byte
            // after a carriage return alone, or where the piece began.
            const std::uint8_t* start = p;
            while (start > fast_begin && as_is(start[-1]))
                --start;
            if (start > fast_begin && start[-1] == '\r')
                ++start;
            if (line_first && line_first + 1 > start)
                start = line_first + 1;
            const std::ptrdiff_t into = (p - start) % 16;
            const std::uint8_t* run = p - into;
            if (into > 0 && end - run >= 16) {
                while (p < run + 16 && as_is(*p))
                    *o++ = *p++;
            }
        }

        auto write_code = [&](std::uint8_t b) {
            switch (checked_class_[b]) {
            case kCheckedHyphen:
                *o++ = kHyphen;
                break;
            case kCheckedBox:
            case kCheckedHigh: {
                const HighCode& code = output.high_code(b);
                std::memcpy(o, code.bytes.data(), code.bytes.size());
                o += code.length;
                if (checked_class_[b] == kCheckedBox)
                    box_in_line = 1;
                break;
            }
            case kCheckedTab:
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
            if (output.flushes() != flushes) {
                handed = true;
                break;
            }
            if (mode == kInLine && plain_words_) {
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
            if (o_end - o < kByteRoom) {
                output.commit(o);
                o = output.room(kChunkRoom);
                o_end = output.room_end();
            }
            std::uint8_t b = *p;
            std::uint8_t cls = checked_class_[b];
            if (b == ' ' && mode != kInLine)
                cls = mode == kLineStart ? space_at_line_start : space_at_paragraph_start;

            if (cls == kCheckedSkip || cls == kCheckedDrop) {
                ++p;
            } else if (cls != kCheckedStop) {
                if (mode == kInLine) {
                    write_code(b);
                } else {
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
                    hard_return();
                    hard_return();
                } else if (mode == kParagraphStart) {
                    hard_return();
                } else {
                    note_bytes(unnoted, p);
                    if (box_in_line || tab_in_line) {
                        hard_return();
                    } else {
                        note(CRLF, '\n');
                        mode = kLineStart;
                    }
                }
                p += 2;
            } else {
                stopped = true;
            }
        }
        if (mode == kInLine)
            note_bytes(unnoted, p);
        if (p > begin) {
            std::uint8_t b = p[-1];
            current = b == '\n' ? Token{CRLF, '\n'} : Token{kKindOf[b], b};
        }
        output.commit(o);
        input.take_ahead(static_cast<std::size_t>(p - begin));
        if (stopped)
            return false;
        if (handed || output.flushes() != flushes)
            return true;
    }
}

}  // namespace vostrake
