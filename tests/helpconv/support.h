// Helpers of the help converter tests: the shared private folders, file
// I/O and process runner (testsupport.h), and runs of the real program or
// the in-process entry.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport.h"

struct FaultPlan;

namespace support {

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
    Process process;
};
Child StartPaludra(const std::vector<std::string>& args, const std::string& dir, const std::string& console,
                   bool limitMemory = false);

struct Ended {
    int status = -1, signal = 0;  // signal: not the time-out's
    bool timedOut = false;
    long peakKiB = 0;
    std::string out;  // the console
};

// Waits for the child, killing it after seconds.
Ended Wait(const Child& c, int seconds);

}  // namespace support
