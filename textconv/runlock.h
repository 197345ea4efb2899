// One conversion at a time per directory: the temporary file has a fixed
// name in the current directory, so a run started there while another is
// going waits for it through an advisory lock on vostrake.lck, which the
// run that holds it removes at its end.
#pragma once

#include <string>

#include "console.h"
#include "dosfile.h"

namespace vostrake {

inline constexpr const char* kLockName = "vostrake.lck";

class RunLock {
public:
    // Takes the lock of the current directory, after a line on the console
    // when another run holds it. A lock that cannot be had, or a lock file
    // that is the text or the document, ends the run with status 1 before
    // anything is made.
    RunLock(Console& con, std::optional<dos::FileId> input, const char* output_name,
            dos::Faults* faults = nullptr);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    [[noreturn]] void refuse(const std::string& why);

    Console& con_;
    std::string path_;
    dos::File file_;
};

}  // namespace vostrake
