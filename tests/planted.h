// What a test plants at a fixed name of a run, to show that the run neither
// follows nor opens it: shared by the tests of both programs.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace planted {

enum class Plant { Symlink, HardLink, Dangling, Fifo, Directory };

inline constexpr Plant kAll[] = {Plant::Symlink, Plant::HardLink, Plant::Dangling, Plant::Fifo, Plant::Directory};

inline const char* Name(Plant p) {
    switch (p) {
    case Plant::Symlink: return "symbolic link";
    case Plant::HardLink: return "hard link";
    case Plant::Dangling: return "dangling link";
    case Plant::Fifo: return "FIFO";
    case Plant::Directory: return "directory";
    }
    return "?";
}

// Plants p at `at`: a link to (or a second name of) `other`, a link to
// `missing`, a FIFO or a directory.
inline void At(Plant p, const std::string& at, const std::string& other, const std::string& missing) {
    namespace fs = std::filesystem;
    switch (p) {
    case Plant::Symlink: fs::create_symlink(other, at); break;
    case Plant::HardLink: fs::create_hard_link(other, at); break;
    case Plant::Dangling: fs::create_symlink(missing, at); break;
    case Plant::Fifo: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << at; break;
    case Plant::Directory: fs::create_directory(at); break;
    }
}

// The type of what stands at path, not following a link; 0 for nothing.
inline mode_t TypeAt(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

}  // namespace planted
