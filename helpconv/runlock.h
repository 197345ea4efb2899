// One conversion at a time per directory: the document and the temporary
// files have fixed names in the current directory, so a second run started
// there while one is going waits for it through an advisory lock on
// paludra.lck, which the run that holds it removes at its end.
#pragma once

#include <cstdio>
#include <string>

#include "dosfile.h"

inline constexpr const char* kRunLockName = "paludra.lck";

class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { Release(); }

    // Takes the lock of the current directory. When another run holds it,
    // prints a line to out and waits until that run ends. A lock that cannot
    // be had (something else at its name, a directory the user may not
    // write, a file system without locks) is no lock: the result is false
    // and why says what went wrong; the run must not go on.
    bool Acquire(DosFiles& dos, FILE* out, std::string& why);
    // Removes the lock file and lets a waiting run go on.
    void Release();

private:
    DosFiles* dos_ = nullptr;
    int fd_ = -1;
    int slot_ = -1;
};
