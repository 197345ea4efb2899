/*
 * Starts child programs with chosen streams, limits and user, gathers what they write, and offers
 * folder, file and thread-count helpers for checking their effects. Start makes the pipes and
 * forks; Exec turns the child into the program. The returned Process carries the test's pipe ends
 * and the unsent input to Wait, which moves data both ways until the output ends, then reaps the
 * child. Throughout, a descriptor of -1 means there is none, so each close is followed by that
 * mark.
 */
#include "testsupport.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace support {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "docconv-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders a test made unwritable must be opened again to be removed.
    for (auto& e : fs::recursive_directory_iterator(path, ec))
        if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // A symbolic link inside is removed itself; what it points to stays.
    fs::remove_all(path, ec);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string, so callers cannot tell it from an empty
    // file.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // A path that cannot be examined, for instance for lack of search permission, sets ec and
    // counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

size_t ThreadsSettledTo(size_t expected) {
    size_t n = ThreadCount();
    // At most 200 naps of 10 ms. A count still too high is returned as it is, for the caller to
    // compare.
    for (int k = 0; k < 200 && n > expected; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

size_t ThreadsAtRest() {
    size_t n = ThreadCount();
    // Any change resets still. Readings of 4, 4, 3, 3, 3, 3, 3, 3 give still = 1, 0, 1, 2, 3, 4,
    // 5, so 3 is returned after seven naps.
    for (int k = 0, still = 0; k < 200 && still < 5; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = ThreadCount();
        still = now == n ? still + 1 : 0;
        n = now;
    }
    return n;
}

namespace {

// In the child: its streams, limits and user, then the program. Never returns.
[[noreturn]] void Exec(const Command& c, int inPipe[2], int outPipe[2], int errPipe[2]) {
    if (!c.terminal.empty()) {
        // Leaving the old session first is what lets the terminal opened next become the
        // controlling one. It also makes the child a group leader, as setpgid does in the other
        // branch, so Wait can kill the whole group by the child's pid.
        setsid();
        int tty = open(c.terminal.c_str(), O_RDWR);
        if (tty < 0) _exit(126);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
    } else {
        setpgid(0, 0);
        dup2(inPipe[0], 0);
        if (!c.consoleFile.empty()) {
            // Both streams share this one open file and its offset, so neither overwrites the
            // other.
            int console = open(c.consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (console < 0) _exit(126);
            dup2(console, 1);
            dup2(console, 2);
        } else {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
        }
    }
    // The child must drop its copy of the input pipe's write end, or it would never see end of
    // input. The test for > 2 spares the standard streams and skips -1.
    for (int* p : {inPipe, outPipe, errPipe})
        for (int k = 0; k < 2; ++k)
            if (p[k] > 2) close(p[k]);
    // The test ignores SIGPIPE; the program gets the default back.
    signal(SIGPIPE, SIG_DFL);
    if (c.addressSpace) {
        rlimit r{c.addressSpace, c.addressSpace};
        setrlimit(RLIMIT_AS, &r);
    }
    if (c.fileSize >= 0) {
        rlimit r{static_cast<rlim_t>(c.fileSize), static_cast<rlim_t>(c.fileSize)};
        setrlimit(RLIMIT_FSIZE, &r);
        // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
        // instead of killing the program.
        signal(SIGXFSZ, SIG_IGN);
    }
    // Groups go first and the user last, since after setuid the right to change the others is
    // gone. The folder change below then happens as the new user, who needs access to it.
    if (c.unprivileged && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
    if (!c.dir.empty() && chdir(c.dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A relative path with a slash is resolved after chdir, so it counts from c.dir.
    if (c.argv[0].find('/') != std::string::npos)
        execv(args[0], args.data());
    else
        execvp(args[0], args.data());
    // Reached only when exec failed. 127 marks that, 126 a failed setup step before it.
    _exit(127);
}

}  // namespace

Process Start(const Command& c) {
    if (c.argv.empty()) throw std::invalid_argument("Start: no program");
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const bool pipes = c.terminal.empty();
    const bool capture = pipes && c.consoleFile.empty();
    if (pipes && pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
    if (capture && (pipe(outPipe) != 0 || pipe(errPipe) != 0)) throw std::runtime_error("pipe failed");
    // A program that ends before reading its input costs the test no SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    Process p;
    p.pid = fork();
    if (p.pid < 0) throw std::runtime_error("fork failed");
    if (p.pid == 0) Exec(c, inPipe, outPipe, errPipe);
    // While the test held these write ends, its reads would never reach end of file.
    for (int fd : {inPipe[0], outPipe[1], errPipe[1]})
        if (fd >= 0) close(fd);
    p.in = inPipe[1];
    p.out = outPipe[0];
    p.err = errPipe[0];
    p.input = c.input;
    p.timeoutSeconds = c.timeoutSeconds;
    if (p.in >= 0) {
        // Input larger than the pipe must not block the test. If the pipe takes 65536 of 100000
        // bytes, 34464 stay in p.input for Wait.
        fcntl(p.in, F_SETFL, O_NONBLOCK);
        // What fits into the pipe goes now, for a test that lets the
        // program run before it waits; Wait writes the rest.
        ssize_t w = p.input.empty() ? 0 : write(p.in, p.input.data(), p.input.size());
        if (w > 0) p.input.erase(0, size_t(w));
        if (p.input.empty() || (w < 0 && errno != EAGAIN)) {
            close(p.in);
            p.in = -1;
        }
    }
    return p;
}

RunResult Wait(Process& p) {
    RunResult r;
    size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(p.timeoutSeconds);
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    };
    char buf[65536];
    // Input and output while the output pipes are open.
    while ((p.out >= 0 || p.err >= 0) && left() > 0) {
        pollfd fds[3];
        int n = 0;
        if (p.out >= 0) fds[n++] = {p.out, POLLIN, 0};
        if (p.err >= 0) fds[n++] = {p.err, POLLIN, 0};
        if (p.in >= 0) fds[n++] = {p.in, POLLOUT, 0};
        // Waits at most a second at a time, so the deadline is checked again; an interrupted poll
        // is simply repeated.
        if (poll(fds, nfds_t(n), int(std::min<long long>(left(), 1000))) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == p.in) {
                // Feeding and reading share one loop because a program blocked on a full output
                // pipe would stop reading its input.
                ssize_t w = write(p.in, p.input.data() + written, p.input.size() - written);
                if (w > 0) written += size_t(w);
                if ((w < 0 && errno != EAGAIN) || written == p.input.size()) {
                    close(p.in);
                    p.in = -1;
                }
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            int& fd = fds[i].fd == p.out ? p.out : p.err;
            std::string& dest = fds[i].fd == p.out ? r.out : r.err;
            if (got > 0) {
                dest.append(buf, size_t(got));
            } else {
                // End of file comes only when every holder of the write end has closed it,
                // including processes the program started.
                close(fd);
                fd = -1;
            }
        }
    }
    // Input for a program whose output goes elsewhere, then its end.
    int st = 0;
    rusage use{};
    for (;;) {
        if (p.in >= 0) {
            ssize_t w = write(p.in, p.input.data() + written, p.input.size() - written);
            if (w > 0) written += size_t(w);
            if ((w < 0 && errno != EAGAIN) || written == p.input.size()) {
                close(p.in);
                p.in = -1;
            }
        }
        // Tried before the deadline is checked, so a program that has already ended is not
        // reported as timed out.
        if (wait4(p.pid, &st, WNOHANG, &use) == p.pid) break;
        if (left() <= 0) {
            r.timedOut = true;
            kill(-p.pid, SIGKILL);
            // Reaches the child even if it has not yet formed its own group.
            kill(p.pid, SIGKILL);
            wait4(p.pid, &st, 0, &use);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int* fd : {&p.in, &p.out, &p.err})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.peakKiB = use.ru_maxrss;
    return r;
}

RunResult Run(const Command& c) {
    Process p = Start(c);
    return Wait(p);
}

RunResult RunCommand(const std::vector<std::string>& argv, const std::string& dir, const std::string& input,
                     int timeoutSeconds) {
    // Fields not set here keep their defaults: output captured through pipes, no limits, same
    // user.
    Command c;
    c.argv = argv;
    c.dir = dir;
    c.input = input;
    c.timeoutSeconds = timeoutSeconds;
    return Run(c);
}

}  // namespace support
