#include "console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <termios.h>
#include <unistd.h>

namespace vostrake {

void Console::write(std::string_view text)
{
    while (!text.empty()) {
        if (len_ == sizeof buf_)
            flush();
        std::size_t n = std::min(text.size(), sizeof buf_ - len_);
        std::memcpy(buf_ + len_, text.data(), n);
        len_ += n;
        text.remove_prefix(n);
    }
}

void Console::put_cycle(const char (&cycle)[16], std::size_t offset, std::size_t count)
{
    // Sixteen bytes from any offset of the cycle, so the buffer fills in
    // whole stores: the cycle's length is its period.
    char twice[32];
    std::memcpy(twice, cycle, 16);
    std::memcpy(twice + 16, cycle, 16);
    while (count > 0) {
        if (len_ == sizeof buf_)
            flush();
        std::size_t n = std::min(count, sizeof buf_ - len_);
        char* to = buf_ + len_;
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16)
            std::memcpy(to + i, twice + offset, 16);
        std::memcpy(to + i, twice + offset, n - i);
        len_ += n;
        count -= n;
        offset = (offset + n) % 16;
    }
}

void Console::flush()
{
    if (len_ > 0)
        emit(buf_, len_);
    len_ = 0;
}

int Console::read_key()
{
    flush();
    return key();
}

void Console::clear_screen()
{
    if (terminal_)
        write("\x1b[H\x1b[2J");
}

void Console::show_progress()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long t = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    if (t - shown_ns_ >= 40000000) {
        shown_ns_ = t;
        flush();
    }
}

SignalsHeld::SignalsHeld()
{
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &old_);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}

int read_key_upper(Console& con)
{
    int c = con.read_key();
    if (c < 0) {
        con.print("\nThe console input ended before an answer was given.\n"
                  "Program terminated.\n");
        con.flush();
        throw RunEnd{1};
    }
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    return c;
}

namespace {

// What a signal handler must undo: the one piece of process-wide state,
// since a handler can reach nothing else.
struct SignalRestore {
    volatile sig_atomic_t raw = 0;  // the terminal is in raw mode
    termios saved{};                // its settings before
    const char* volatile remove[Console::kRemovedKinds] = {};
};
SignalRestore g_restore;

extern "C" void on_signal(int sig)
{
    if (g_restore.raw)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved);
    for (const char* path : g_restore.remove)
        if (path)
            unlink(path);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

TerminalConsole::TerminalConsole()
    : Console(isatty(STDERR_FILENO) == 1), in_tty_(isatty(STDIN_FILENO) == 1)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // A signal ignored at start stays ignored, as under nohup.
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN)
            sigaction(kSignals[i], &sa, nullptr);
    }
    // Past the file size limit a write fails as on a full disk.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous_file_size_);
}

TerminalConsole::~TerminalConsole()
{
    flush();
    for (auto& path : g_restore.remove)
        path = nullptr;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
    sigaction(SIGXFSZ, &previous_file_size_, nullptr);
}

void TerminalConsole::remove_on_signal(Removed kind, const char* path)
{
    g_restore.remove[kind] = path;
}

namespace {

void write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nowhere left to say anything
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void TerminalConsole::emit(const char* data, std::size_t size)
{
    write_all(STDERR_FILENO, data, size);
}

void TerminalConsole::emit_out(const char* data, std::size_t size)
{
    write_all(STDOUT_FILENO, data, size);
}

namespace {

int read_byte(int fd)
{
    unsigned char c;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

}  // namespace

// On a terminal: raw mode for this one key, without echo and with Enter
// as carriage return; signals stay on so Ctrl-C still ends the program.
int TerminalConsole::key()
{
    if (!in_tty_)
        return read_byte(STDIN_FILENO);
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return read_byte(STDIN_FILENO);
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_restore.saved = saved;
    g_restore.raw = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    int c = read_byte(STDIN_FILENO);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    g_restore.raw = 0;
    return c;
}

}  // namespace vostrake
