// Test support shared by the tests of both converters: private folders,
// whole-file I/O, and the one way the tests start a program.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes (also folders a test made unwritable).
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string ReadFile(const std::string& path);  // whole file, binary; empty if missing
std::string Lower(std::string s);               // ASCII letters in lower case, other bytes as they are
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);  // anything by that name, a dangling link too
std::vector<std::string> ListDir(const std::string& dir);  // names, sorted
size_t ThreadCount();  // threads of this process now
// Threads of this process once no more than expected are left, or after two
// seconds: a thread just joined may still be listed for a moment.
size_t ThreadsSettledTo(size_t expected);
// Threads of this process once the count has held still for 50 ms (at most
// two seconds): the baseline to count against after threads were joined.
size_t ThreadsAtRest();

// A program to start and how.
struct Command {
    std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
    std::string dir;                // working folder; empty: this one
    std::string input;              // written to standard input, which is then closed
    int timeoutSeconds = 60;        // counted from Wait; then the process group is killed
    // Set: standard output and error both go to this file, which the test
    // may read while the program runs; RunResult::out and err stay empty.
    std::string consoleFile;
    // Set: a terminal (a pseudo-terminal's name) becomes the controlling
    // terminal and standard input, output and error of a new session.
    std::string terminal;
    rlim_t addressSpace = 0;   // RLIMIT_AS when nonzero
    long fileSize = -1;        // RLIMIT_FSIZE when >= 0 (SIGXFSZ then ignored)
    bool unprivileged = false;  // as nobody (65534) when the tests run as root
};

struct RunResult {
    int status = -1;       // exit status, or -1 when the process did not exit normally
    int signal = 0;        // the signal that ended it (SIGKILL after a time-out), 0 if none
    bool timedOut = false;
    long peakKiB = 0;      // peak resident memory
    std::string out, err;  // everything written to standard output and error
};

// A started program. Wait for it exactly once.
struct Process {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // the test's ends of the pipes, -1 if none
    std::string input;  // what is still to be written
    int timeoutSeconds = 60;
};

Process Start(const Command& c);
// Feeds the input, gathers the output and reaps the program.
RunResult Wait(Process& p);
RunResult Run(const Command& c);

// Runs argv[0] with the given arguments in dir, feeding input to its standard
// input and closing it; kills it after timeoutSeconds.
RunResult RunCommand(const std::vector<std::string>& argv, const std::string& dir,
                     const std::string& input = "", int timeoutSeconds = 60);

}  // namespace support
