#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../sanitized.h"
#include "paludra.h"

namespace fs = std::filesystem;

namespace support {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "paludra-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

RunResult RunCommand(const std::vector<std::string>& argv, const std::string& dir,
                     const std::string& input, int timeoutSeconds) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        setpgid(0, 0);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        execvp(args[0], args.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    signal(SIGPIPE, SIG_IGN);

    RunResult r;
    size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) { close(inFd); inFd = -1; }
    else fcntl(inFd, F_SETFL, O_NONBLOCK);
    bool outOpen = true, errOpen = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[65536];
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timedOut = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, n, static_cast<int>(std::min<long long>(left, 1000))) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) { close(inFd); inFd = -1; }
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            std::string& dest = fds[i].fd == outPipe[0] ? r.out : r.err;
            if (got > 0) dest.append(buf, static_cast<size_t>(got));
            else if (fds[i].fd == outPipe[0]) outOpen = false;
            else errOpen = false;
        }
    }
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    return r;
}

RunResult RunPaludra(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input, int timeoutSeconds) {
    std::vector<std::string> argv{PALUDRA_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, dir, input, timeoutSeconds);
}

RunResult RunPaludraInProcess(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& input, FaultPlan* faults) {
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    std::vector<std::string> storage{"paludra"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r;
    r.status = paludra_main(static_cast<int>(storage.size()), argv.data(), out, err, in, faults);
    auto slurp = [](FILE* f) {
        std::string s;
        std::fflush(f);
        std::rewind(f);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    r.out = slurp(out);
    r.err = slurp(err);
    std::fclose(in);
    fs::current_path(previous);
    return r;
}

// AddressSanitizer reserves terabytes of address space, so the limit holds
// only in a build without it.
constexpr rlim_t kAddressSpace = 64u << 20;

Child StartPaludra(const std::vector<std::string>& args, const std::string& dir, const std::string& console,
                   bool limitMemory) {
    Child c;
    c.console = console;
    c.pid = fork();
    if (c.pid == 0) {
        int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (limitMemory && !kSanitized) {
            rlimit r{kAddressSpace, kAddressSpace};
            setrlimit(RLIMIT_AS, &r);
        }
        std::vector<char*> argv{const_cast<char*>(PALUDRA_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return c;
}

Ended Wait(const Child& c, int seconds) {
    Ended e;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int st = 0;
    rusage use{};
    for (;;) {
        pid_t got = wait4(c.pid, &st, WNOHANG, &use);
        if (got == c.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            e.timedOut = true;
            kill(c.pid, SIGKILL);
            wait4(c.pid, &st, 0, &use);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(st)) e.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st) && !e.timedOut) e.signal = WTERMSIG(st);
    e.peakKiB = use.ru_maxrss;
    e.out = ReadFile(c.console);
    return e;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace support
