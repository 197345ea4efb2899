// The private working folder every fuzz target runs in: the converters
// create and delete files in the current folder at every run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzdir {

// Enters a fresh folder named after prefix once per process, on a memory
// file system where there is one.
inline void Enter(const char* prefix) {
    static bool entered = false;
    if (entered) return;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / (std::string(prefix) + "-fuzz-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
    entered = true;
}

// Removes whatever a run left in the folder.
inline void Clear() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
}

}  // namespace fuzzdir
