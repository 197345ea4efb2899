#include "input.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "bytes16.h"

namespace vostrake {

namespace {

constexpr int kEof = -1;
constexpr std::size_t kLineMax = 253;  // characters of the 254-byte line buffer

constexpr const char* kNulMessage =
    "VOSTRAKE 1.1 - FATAL FILE PROCESSING ERROR:\n"
    "\n"
    "The program has detected a NULL (zero) character.\n"
    "\n"
    "This indicates that the input file is not a text file.\n"
    "\n"
    "(Processing terminated).\n"
    "\n";

constexpr const char* kZeroLengthMessage =
    "VOSTRAKE 1.1 - FATAL PROCESSING ERROR:\n"
    "\n"
    "You specified \"Remove trailing spaces\" and the\n"
    "program encountered a zero length line.\n"
    "\n"
    "This indicates that the input file is not a text file.\n"
    "\n"
    "Processing is terminated.\n"
    "\n";

constexpr const char* kLongLineMessage =
    " VOSTRAKE 1.1 FILE PROCESSING ERROR\n"
    "\n"
    " The input file has a line greater than 250 characters long.\n"
    "\n"
    " This is far too much for a text document, and there is no\n"
    " way to arbitrarily establish a line length without possibly\n"
    " losing information.\n";  // the message and its line feed

constexpr const char* kReadError = "\nFileInput: SYSTEM EROR - invalid input read\n";

// What stays of a line: the characters before its end, which drops line
// ends, form feeds (and ^Z characters when asked), then spaces. Form feeds
// kept for hard page breaks are counted, to be written after what stays.
Trimmed trimmed(const char* s, std::size_t n, bool ctrl_z_too, bool keep_form_feeds)
{
    // The removable characters as bits of a mask, tested one shift each.
    const std::uint32_t removable = 1u << '\r' | 1u << '\n' | 1u << '\f' | (ctrl_z_too ? 1u << 0x1a : 0u);
    auto is_removable = [removable](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 && (removable >> u & 1);
    };
    std::size_t form_feeds = 0;
    while (n > 0 && is_removable(s[n - 1]))
        form_feeds += s[--n] == '\f';
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return {n, keep_form_feeds ? form_feeds : 0};
}

// Form feeds kept at a line end are written from here.
constexpr std::array<char, kLineMax> kFormFeeds = [] {
    std::array<char, kLineMax> a{};
    a.fill('\f');
    return a;
}();

// The line feeds among the sixteen bytes at p, or the fewer before end.
unsigned line_feeds16(const std::uint8_t* p, const std::uint8_t* end)
{
    if (end - p >= 16)
        return equal16(p, '\n');
    std::uint8_t last[16] = {};
    std::memcpy(last, p, static_cast<std::size_t>(end - p));
    return equal16(last, '\n') & ((1u << (end - p)) - 1);
}

}  // namespace

FileInput::FileInput(const char* name, Console& con, dos::Faults* faults) : con_(con), faults_(faults)
{
    if (!in_.open(dos::host_path(name), faults_)) {
        con_.print("Cannot open file \"", name, "\".\n");
        throw RunEnd{1};
    }
    if (!in_.peek_start(4)) {
        if (in_.failed())
            con_.write(kReadError);
        else
            con_.print("File \"", name, "\" is either empty or to small to process.\n(Program terminted.)");
        throw RunEnd{1};
    }
    // The first four bytes stay buffered, so the scan starts at the file's start.
    auto start = in_.available();
    if (start[0] == 0xFF && start[1] == 'W' && start[2] == 'P' && start[3] == 'C') {
        con_.print("File \"", name, "\" is a WordPerfect Corporation File!");
        throw RunEnd{1};
    }
}

FileInput::~FileInput()
{
    close_input();
    remove_temp();
}

void FileInput::close_input()
{
    in_.close();
}

// The temporary file never outlives the run, however it ends.
void FileInput::remove_temp()
{
    if (!temp_on_disk_)
        return;
    temp_.abandon();
    dos::remove(temp_path_);
    temp_on_disk_ = false;
    con_.remove_on_signal(Console::kTempFile, nullptr);
}

int FileInput::take_char()
{
    if (push_waiting_) {
        push_waiting_ = false;
        return pushed_;
    }
    return in_.get();
}

void FileInput::push_back(int c)
{
    if (push_waiting_) {
        con_.write("\nFileInput: PROGRAM ERROR - Attempt to unget char when one is already ungotten.\n");
        throw RunEnd{1};
    }
    pushed_ = c;
    push_waiting_ = true;
}

Token FileInput::at_end()
{
    if (in_.failed()) {
        con_.write(kReadError);
        return fatal();
    }
    at_eof_ = true;
    close_input();
    if (temp_in_use_)
        remove_temp();
    return {END, 0xFFFF};
}

Token FileInput::fatal()
{
    close_input();
    if (temp_in_use_)
        remove_temp();
    return {FATAL, 0};
}

Token FileInput::refuse_nul()
{
    con_.clear_screen();
    con_.write(kNulMessage);
    return fatal();
}

Token FileInput::next_token()
{
    if (at_eof_) {
        con_.write("\nFileInput: LOGIC ERROR - call made when already at EOF.\n");
        throw RunEnd{1};
    }
    after_lone_cr_ = false;
    int c = take_char();
    if (c == kEof)
        return at_end();
    std::uint16_t kind = kKindOf[c];
    if (kind <= TAB)
        return {kind, static_cast<std::uint16_t>(c)};
    switch (c) {
    case '\n':
        stray_crlf_ = 1;
        return {SKIP, '\n'};
    case '\r': {
        // The next byte is looked at where it lies, not taken and pushed
        // back, so a run of carriage returns leaves the fast path free.
        auto ahead = in_.available();
        if (!ahead.empty() && ahead[0] == '\n') {
            in_.take(1);
            return {CRLF, '\n'};
        }
        int next = ahead.empty() ? kEof : ahead[0];
        if (next == kEof)
            push_back(next);
        else
            after_lone_cr_ = true;
        stray_crlf_ = 1;
        return {SKIP, static_cast<std::uint16_t>(next)};
    }
    case 0x1A:
        no_ctrl_z_ = 0;
        return {SKIP, 0x1A};
    case 0:
        return refuse_nul();
    default:
        return {SKIP, static_cast<std::uint16_t>(c)};
    }
}

bool FileInput::read_line(std::size_t& count)
{
    count = 0;
    while (count < kLineMax) {
        auto ahead = in_.available();
        if (ahead.empty()) {
            line_[count] = '\0';
            return true;
        }
        std::size_t want = std::min(kLineMax - count, ahead.size());
        const void* lf = std::memchr(ahead.data(), '\n', want);
        std::size_t n = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - ahead.data()) + 1 : want;
        std::memcpy(line_ + count, ahead.data(), n);
        in_.take(n);
        count += n;
        if (lf)
            break;
    }
    line_[count] = '\0';
    return false;
}

bool FileInput::write_pieces(const void* data, std::size_t n, std::size_t pieces, std::size_t& owed)
{
    const std::size_t room = temp_.piece() - temp_.buffered();
    if (n <= room) {
        owed += pieces;
        return temp_.write(data, n);
    }
    // The byte at room hands the buffer to the file: the steps of the
    // pieces before it are printed first, and on a failure the step of the
    // piece it belongs to.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t before = static_cast<std::size_t>(std::count(bytes, bytes + room, '\n'));
    bool ok = temp_.write(bytes, room);
    progress_.steps(con_, owed + before);
    owed = pieces - before;
    if (!ok || !temp_.write(bytes + room, n - room)) {
        progress_.step(con_);
        return false;
    }
    return true;
}

[[gnu::always_inline]] inline bool FileInput::write_line(const std::uint8_t* line, Trimmed t, std::size_t& owed)
{
    // Most lines go into the buffer at once: they leave the piece unfilled
    // or fill it, which hands nothing over before the byte after it.
    std::uint8_t* o = temp_.at();
    const std::size_t kept = t.kept + t.form_feeds;
    if (o && kept + 2 <= temp_.piece() - temp_.buffered()) {
        if (t.kept > 0)
            std::memcpy(o, line, t.kept);
        if (t.form_feeds > 0)
            std::memset(o + t.kept, '\f', t.form_feeds);
        o[kept] = '\r';
        o[kept + 1] = '\n';
        temp_.commit(o + kept + 2);
        ++owed;
        return true;
    }
    return write_pieces(line, t.kept, 0, owed) && write_pieces(kFormFeeds.data(), t.form_feeds, 0, owed) &&
           write_pieces("\r\n", 2, 1, owed);
}

bool FileInput::copy_buffered_lines(bool& last_had_ctrl_z)
{
    // Line ends of empty lines, written from here.
    static constexpr auto kLineEnds = [] {
        std::array<char, 2048> a{};
        for (std::size_t i = 0; i < a.size(); i += 2) {
            a[i] = '\r';
            a[i + 1] = '\n';
        }
        return a;
    }();
    for (;;) {
        auto ahead = in_.available();
        if (ahead.empty())
            return true;
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        // A line that holds a NUL is left to the line buffer, which reports it.
        const void* found_nul = std::memchr(begin, '\0', ahead.size());
        const std::uint8_t* const nul = found_nul ? static_cast<const std::uint8_t*>(found_nul) : end;

        const std::uint8_t* line = begin;      // the next line to copy
        const std::uint8_t* verbatim = begin;  // the lines from here to line stay as they are
        std::size_t verbatim_lines = 0;
        const std::uint8_t* last_line = nullptr;
        std::size_t owed = 0;  // progress steps of the pieces written, not yet printed
        bool written = true;
        // Copies the lines that stay as they are; false on a write error.
        auto write_verbatim = [&] {
            if (line > verbatim &&
                !write_pieces(verbatim, static_cast<std::size_t>(line - verbatim), verbatim_lines, owed))
                written = false;
            verbatim = line;
            verbatim_lines = 0;
            return written;
        };

        // The line feeds of the sixteen bytes at scan, those before line taken.
        const std::uint8_t* scan = line;
        unsigned feeds = line_feeds16(scan, end);
        for (;;) {
            while (feeds == 0) {
                scan += 16;
                // No line feed among the first kLineMax characters: the
                // line buffer refuses the line.
                if (scan >= end || scan - line >= static_cast<std::ptrdiff_t>(kLineMax))
                    goto copied;
                feeds = line_feeds16(scan, end);
            }
            const std::uint8_t* const lf = scan + std::countr_zero(feeds);
            feeds &= feeds - 1;
            const std::size_t n = static_cast<std::size_t>(lf - line) + 1;
            if (n > kLineMax || lf >= nul)
                break;
            if (n == 1) {
                // Empty lines ended by a line feed alone: each becomes CR LF.
                std::size_t run = run_of(lf, nul, '\n');
                if (!write_verbatim())
                    break;
                for (std::size_t left = run; left > 0 && written;) {
                    std::size_t k = std::min(left, kLineEnds.size() / 2);
                    if (!write_pieces(kLineEnds.data(), 2 * k, k, owed))
                        written = false;
                    left -= k;
                }
                if (!written)
                    break;
                last_line = lf + run - 1;
                line = verbatim = lf + run;
                scan = line;
                feeds = line_feeds16(scan, end);
                continue;
            }
            // A line that ends in CR LF with nothing to remove before them
            // stays as it is; any other is written anew.
            const bool stays = lf[-1] == '\r' && (n == 2 || (lf[-2] != ' ' && lf[-2] != '\f' && lf[-2] != '\r'));
            if (stays) {
                ++verbatim_lines;
            } else {
                if (!write_verbatim())
                    break;
                // Its line feed and a carriage return before it go first.
                const std::size_t bare = n - 1 - std::size_t{n >= 2 && lf[-1] == '\r'};
                const Trimmed kept =
                    trimmed(reinterpret_cast<const char*>(line), bare, false, keep_form_feeds_);
                if (!write_line(line, kept, owed)) {
                    written = false;
                    break;
                }
                verbatim = lf + 1;
            }
            last_line = line;
            line = lf + 1;
        }
    copied:
        if (written)
            write_verbatim();
        // After a write error its steps are printed already.
        if (!written)
            return false;
        progress_.steps(con_, owed);
        if (last_line)
            last_had_ctrl_z = std::memchr(last_line, 0x1A, static_cast<std::size_t>(line - last_line)) != nullptr;
        in_.take(static_cast<std::size_t>(line - begin));
        if (line < end)
            return true;
    }
}

bool FileInput::write_piece(Trimmed t, bool line_end)
{
    bool ok = temp_.write(line_, t.kept);
    ok = temp_.write(kFormFeeds.data(), t.form_feeds) && ok;
    if (line_end)
        ok = temp_.write("\r\n", 2) && ok;
    progress_.step(con_);
    return ok;
}

int FileInput::first_pass_failed(bool clear, const char* message)
{
    if (clear)
        con_.clear_screen();
    con_.write(message);
    close_input();
    remove_temp();
    return 1;
}

int FileInput::remove_trailing_spaces(bool keep_form_feeds)
{
    keep_form_feeds_ = keep_form_feeds;
    temp_path_ = temp_path();
    {
        // Made as a new file of this run: a link or FIFO there is left alone.
        SignalsHeld held;
        std::string why;
        if (!temp_.create(temp_path_, true, why, faults_)) {
            con_.write("\nERROR: Cannot open temporary output file.\n");
            if (!why.empty())
                con_.print(kTempName, ": ", why, ".\n");
            close_input();
            return 1;
        }
        temp_on_disk_ = true;
        con_.remove_on_signal(Console::kTempFile, temp_path_.c_str());
    }
    temp_in_use_ = true;

    constexpr const char* kWriteError = "\nERROR: Cannot write temporary output file.\n";
    bool last_had_ctrl_z = false;
    for (;;) {
        // Lines that lie whole in the read buffer, with their line feed and
        // no NUL, are copied from there; the rest go through the line buffer.
        if (!copy_buffered_lines(last_had_ctrl_z))
            return first_pass_failed(false, kWriteError);
        std::size_t count;
        bool eof = read_line(count);
        if (in_.failed())
            return first_pass_failed(false, kReadError);
        std::size_t n = std::strlen(line_);
        if (count > 0 && n == 0)
            return first_pass_failed(true, kZeroLengthMessage);
        // A NUL inside a line would cut the rest of it away unseen.
        if (n < count)
            return first_pass_failed(true, kNulMessage);
        bool has_ctrl_z = std::memchr(line_, 0x1A, n) != nullptr;
        if (!eof) {
            if (std::memchr(line_, '\n', n) == nullptr && n >= kLineMax)
                return first_pass_failed(true, kLongLineMessage);
            if (!write_piece(trimmed(line_, n, false, keep_form_feeds_), true))
                return first_pass_failed(false, kWriteError);
            last_had_ctrl_z = has_ctrl_z;
            continue;
        }
        // The end of the file: the last piece, if any, gets no line end.
        if (count == 0) {
            if (!last_had_ctrl_z)
                final_line_no_ctrl_z_ = 1;
        } else {
            if (!has_ctrl_z)
                final_line_no_ctrl_z_ = 1;
            if ((n >= 2 || final_line_no_ctrl_z_) && !write_piece(trimmed(line_, n, true, keep_form_feeds_), false))
                return first_pass_failed(false, kWriteError);
        }
        break;
    }
    Spinner::finish(con_);
    close_input();
    const auto written = temp_.id();
    if (!temp_.close())
        return first_pass_failed(false, kWriteError);
    if (!written || !in_.open_again(temp_path_, *written, faults_)) {
        con_.write("\nERROR: Cannot open temp file second time.\n");
        remove_temp();
        return 1;
    }
    return 0;
}

}  // namespace vostrake
