// One conversion at a time per directory: the document and the temporary
// files have fixed names in the current directory, so a second run started
// there while one is going waits for it through an advisory lock on
// paludra.lck, which the run that holds it removes at its end.
#pragma once

#include <cstdio>

inline constexpr const char* kRunLockName = "paludra.lck";

class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { Release(); }

    // Takes the lock of the current directory. When another run holds it,
    // prints a line to out and waits until that run ends. Where the lock
    // file cannot be made (a read-only directory, a file system without
    // locks), the run goes on without it.
    void Acquire(FILE* out);
    // Removes the lock file and lets a waiting run go on.
    void Release();

private:
    int fd_ = -1;
};
