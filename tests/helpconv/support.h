// Shared helpers of the help converter tests: private directories, running
// the real program or the in-process entry, and whole-file I/O.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct FaultPlan;

namespace support {

// A fresh directory under the system's temporary folder, removed with all
// its contents when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

struct RunResult {
    int status = -1;       // exit status, or -1 when the process did not exit normally
    int signal = 0;        // the signal that ended it, 0 if none
    bool timedOut = false;
    std::string out, err;  // everything written to standard output and error
};

// Runs argv[0] with the given arguments in dir, feeding input to its standard
// input and closing it; kills it after timeoutSeconds.
RunResult RunCommand(const std::vector<std::string>& argv, const std::string& dir,
                     const std::string& input = "", int timeoutSeconds = 60);

// Runs the built paludra executable with args in dir.
RunResult RunPaludra(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input = "", int timeoutSeconds = 60);

// Runs paludra_main in this process with dir as the current directory,
// capturing its console streams; restores the previous directory after.
// A fault plan, when given, goes to the run.
RunResult RunPaludraInProcess(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& input = "", FaultPlan* faults = nullptr);

// A run of the paludra executable started in the background in dir, its
// console (standard output and error) in the file console, outside dir.
// limitMemory: at most 64 MiB of address space, where no sanitizer
// reserves more.
struct Child {
    pid_t pid = -1;
    std::string console;
};
Child StartPaludra(const std::vector<std::string>& args, const std::string& dir, const std::string& console,
                   bool limitMemory = false);

struct Ended {
    int status = -1, signal = 0;
    bool timedOut = false;
    long peakKiB = 0;
    std::string out;  // the console
};

// Waits for the child, killing it after seconds.
Ended Wait(const Child& c, int seconds);

std::string ReadFile(const std::string& path);  // whole file, binary; empty if missing
void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);  // names, sorted

}  // namespace support
