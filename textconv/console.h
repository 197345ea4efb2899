// Console layer of the text converter: buffered text out, single keys in,
// clear screen, and the way a run ends with an exit status.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace vostrake {

// Ends the run with an exit status. Thrown where the program stops and
// caught by vostrake_run, so no part of the library ends the process.
struct RunEnd {
    int status;
};

// The console of one run: all text goes to the error stream through a
// buffer, keys come one at a time without echo.
class Console {
public:
    // terminal: text goes to a screen, where clearing and progress mean something.
    explicit Console(bool terminal) : terminal_(terminal) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console() = default;

    void write(std::string_view text);
    void put(char c)
    {
        if (len_ == sizeof buf_)
            flush();
        buf_[len_++] = c;
    }
    // count bytes of the 16-byte cycle, starting at its byte offset.
    void put_cycle(const char (&cycle)[16], std::size_t offset, std::size_t count);
    template <class... Parts>
    void print(const Parts&... parts)
    {
        (write(std::string_view(parts)), ...);
    }
    void flush();
    // Text for standard output (help and version), after what the error
    // stream holds so far.
    void write_out(std::string_view text)
    {
        flush();
        emit_out(text.data(), text.size());
    }

    // One key, without echo; 0 to 255, or -1 when the console input has ended.
    int read_key();
    // Clears the screen when the console is a terminal; elsewhere does nothing.
    void clear_screen();
    // A progress step was printed: on a terminal it is shown every 40 ms
    // at most, elsewhere it leaves with the buffer.
    void progress_shown(std::size_t steps = 1)
    {
        if (terminal_ && (ticks_ + steps) / 64 != ticks_ / 64)
            show_progress();
        ticks_ += steps;
    }
    // The files a signal ending the run must remove, one of each kind.
    enum Removed { kTempFile, kDocument, kLockFile, kRemovedKinds };
    // Names the file of that kind, or none (nullptr). The name must stay
    // valid while it is named.
    virtual void remove_on_signal(Removed kind, const char* path)
    {
        (void)kind;
        (void)path;
    }

protected:
    virtual void emit(const char* data, std::size_t size) = 0;
    virtual void emit_out(const char* data, std::size_t size) = 0;
    virtual int key() = 0;

private:
    void show_progress();

    // Small enough that a run killed on the way has shown its progress
    // nearly up to where it stopped.
    char buf_[8192];
    std::size_t len_ = 0;
    bool terminal_;
    std::size_t ticks_ = 0;
    long long shown_ns_ = 0;
};

// Holds back the signals that end a run while a file is made and named for
// removal, so that no file escapes the clean-up.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// A key converted to upper case (only a to z change). When the console
// input has ended, says so and ends the run with status 1.
int read_key_upper(Console& con);

// The turning progress indicator "|/-\|/-\": a character and a backspace.
class Spinner {
public:
    void step(Console& con)
    {
        pos_ = (pos_ + 1) % 8;
        con.put("|/-\\|/-\\"[pos_]);
        con.put('\b');
        con.progress_shown();
    }
    // n steps at once, as n calls of step print them.
    void steps(Console& con, std::size_t n)
    {
        if (n == 0)
            return;
        static constexpr char cycle[16] = {'|', '\b', '/', '\b', '-', '\b', '\\', '\b',
                                           '|', '\b', '/', '\b', '-', '\b', '\\', '\b'};
        con.put_cycle(cycle, static_cast<std::size_t>((pos_ + 1) % 8) * 2, 2 * n);
        pos_ = static_cast<int>((static_cast<std::size_t>(pos_ + 8) + n) % 8);
        con.progress_shown(n);
    }
    // The end character 0x02 in place of the indicator.
    static void finish(Console& con)
    {
        con.put('\x02');
        con.flush();
    }

private:
    int pos_ = -1;
};

// The process's own console: standard input for keys (raw mode on a
// terminal, one byte from a pipe), standard error for text. While it
// exists, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a console that went
// away) restore the terminal and remove the registered files before the
// process ends by the signal.
class TerminalConsole final : public Console {
public:
    TerminalConsole();
    ~TerminalConsole() override;
    void remove_on_signal(Removed kind, const char* path) override;

protected:
    void emit(const char* data, std::size_t size) override;
    void emit_out(const char* data, std::size_t size) override;
    int key() override;

private:
    bool in_tty_;
    static constexpr int kSignalCount = 5;
    static constexpr int kSignals[kSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    struct sigaction previous_[kSignalCount];
    struct sigaction previous_file_size_;
};

// A console for tests and fuzzing: keys from a string, text into a string.
class StringConsole final : public Console {
public:
    explicit StringConsole(std::string keys) : Console(false), keys_(std::move(keys)) {}
    // Everything written so far.
    const std::string& text()
    {
        flush();
        return text_;
    }
    // Everything written for standard output.
    const std::string& out() const { return out_; }

protected:
    void emit(const char* data, std::size_t size) override { text_.append(data, size); }
    void emit_out(const char* data, std::size_t size) override { out_.append(data, size); }
    int key() override
    {
        if (next_ == keys_.size())
            return -1;
        return static_cast<unsigned char>(keys_[next_++]);
    }

private:
    std::string keys_;
    std::size_t next_ = 0;
    std::string text_;
    std::string out_;
};

}  // namespace vostrake
