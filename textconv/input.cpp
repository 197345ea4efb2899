#include "input.h"

#include <cstring>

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

// Length of a line end's characters to drop: line ends, form feeds (and
// ^Z characters when asked), then spaces.
std::size_t kept_length(const char* s, std::size_t n, bool ctrl_z_too)
{
    auto removable = [ctrl_z_too](char c) {
        return c == '\r' || c == '\n' || c == '\f' || (ctrl_z_too && c == '\x1a');
    };
    while (n > 0 && removable(s[n - 1]))
        --n;
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return n;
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

Token FileInput::next_token()
{
    if (at_eof_) {
        con_.write("\nFileInput: LOGIC ERROR - call made when already at EOF.\n");
        throw RunEnd{1};
    }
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
        stray_crlf_ = 1;
        return {SKIP, static_cast<std::uint16_t>(next)};
    }
    case 0x1A:
        no_ctrl_z_ = 0;
        return {SKIP, 0x1A};
    case 0:
        con_.clear_screen();
        con_.write(kNulMessage);
        return fatal();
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

bool FileInput::copy_buffered_lines(bool& last_had_ctrl_z)
{
    for (;;) {
        auto ahead = in_.available();
        const char* line = reinterpret_cast<const char*>(ahead.data());
        std::size_t want = std::min(kLineMax, ahead.size());
        const void* lf = std::memchr(line, '\n', want);
        if (lf == nullptr)
            return true;
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - line) + 1;
        if (n <= 2 && (n == 1 || line[0] == '\r')) {
            // A run of empty lines, each ended by a line feed alone or by a
            // carriage return and line feed: each becomes CR LF.
            std::size_t at = 0, end = ahead.size();
            while (at < end) {
                std::size_t len = line[at] == '\n' ? 1 : (line[at] == '\r' && at + 1 < end && line[at + 1] == '\n') ? 2 : 0;
                if (len == 0)
                    break;
                std::uint8_t* o = temp_.room(2);
                if (o == nullptr) {
                    progress_.step(con_);
                    in_.take(at);
                    return false;
                }
                o[0] = '\r';
                o[1] = '\n';
                temp_.commit(o + 2);
                progress_.step(con_);
                at += len;
            }
            last_had_ctrl_z = false;
            in_.take(at);
            continue;
        }
        bool has_nul = false, has_ctrl_z = false;
        if (n <= 16) {
            for (std::size_t i = 0; i < n; ++i) {
                has_nul |= line[i] == '\0';
                has_ctrl_z |= line[i] == '\x1a';
            }
        } else {
            has_nul = std::memchr(line, '\0', n) != nullptr;
            has_ctrl_z = std::memchr(line, 0x1A, n) != nullptr;
        }
        if (has_nul)
            return true;
        std::size_t kept = kept_length(line, n, false);
        std::uint8_t* o = temp_.room(kept + 2);
        if (o == nullptr) {
            progress_.step(con_);  // as after a piece written through the line buffer
            return false;
        }
        std::memcpy(o, line, kept);
        o[kept] = '\r';
        o[kept + 1] = '\n';
        temp_.commit(o + kept + 2);
        progress_.step(con_);
        last_had_ctrl_z = has_ctrl_z;
        in_.take(n);
    }
}

bool FileInput::write_piece(std::size_t n, bool line_end)
{
    bool ok = temp_.write(line_, n);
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

int FileInput::remove_trailing_spaces()
{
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
            if (!write_piece(kept_length(line_, n, false), true))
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
            if ((n >= 2 || final_line_no_ctrl_z_) && !write_piece(kept_length(line_, n, true), false))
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
