// Shared helpers of the text converter's tests: temporary directories, runs
// of the converter (in-process and as a program) and the WordPerfect reader.
#pragma once

#include <gtest/gtest.h>

#include "run.h"

#include <string>
#include <vector>

#include "testsupport.h"

namespace vt {

using Bytes = std::string;

// The shared file helpers under the names these tests use.
inline std::string read_file(const std::string& path) { return support::ReadFile(path); }
inline void write_file(const std::string& path, const Bytes& bytes) { support::WriteFile(path, bytes); }
inline bool file_exists(const std::string& path) { return support::FileExists(path); }

// A fresh directory for one test, removed with everything in it.
class TempDir {
public:
    const std::string& path() const { return dir_.path; }
    std::string operator/(const std::string& name) const { return dir_.file(name); }

private:
    support::TempDir dir_;
};

// Every document the converter left in dir (a file that starts with the
// prefix) must be one the WordPerfect reader accepts.
void expect_documents_read(const std::string& dir);

// A test that runs in its own fresh current directory; at its end every
// document left there is read back.
class InTempDir : public ::testing::Test {
protected:
    InTempDir();
    ~InTempDir() override;
    void TearDown() override { expect_documents_read(dir.path()); }
    TempDir dir;

private:
    std::string old_cwd_;
};

// The 76-byte prefix every document starts with, written out byte by byte.
extern const Bytes kPrefix;

// Keys that answer the dialogue so that the options become `flags` (eight
// letters Y or N, option 1 first), then confirm. The defaults are "NNYNNNNN".
std::string keys_for(const std::string& flags);

struct Outcome {
    int status = -1;
    std::string console;  // all console text (standard error)
    std::string out;      // standard output: only --help and --version write there
};

// What the converter program may do when it runs.
struct Limits {
    bool unprivileged = false;  // run as nobody when the tests run as root
    long file_size = -1;        // largest file it may write, in bytes
};

// The converter program run in dir with the arguments and the keys through
// a pipe on its standard input, which is closed after them.
Outcome run_exe(const std::string& dir, const std::vector<std::string>& args, const std::string& keys,
                const Limits& limits = {});

// A shell script run in dir as run_exe runs the program, which it finds
// in $VOSTRAKE; the console is what the script writes to standard error.
Outcome run_script(const std::string& dir, const std::string& script, const std::string& keys = "");
// The one way both run: the program with args, or else the script.
Outcome run_exe_or_script(const std::string& dir, const std::vector<std::string>* args, const std::string& script,
                          const std::string& keys, const Limits& limits);

// The converter run in-process in the current directory; a fault plan,
// when given, goes to the run.
Outcome run_in_process(const std::vector<std::string>& args, const std::string& keys,
                       vostrake::FaultPlan* faults = nullptr);

// Converts `text` as in.txt to a new out.wp in the current directory with
// the options given; returns the run and leaves the document on disk, read
// back with the WordPerfect reader when the conversion completed.
Outcome convert_text(const Bytes& text, const std::string& flags = "NNYNNNNN");

// The body of a document: what follows its prefix. Fails the test when the
// prefix is not the one every document starts with (or the one given).
Bytes body_of(const std::string& path);
Bytes body_of(const std::string& path, const Bytes& prefix);
// The prefix of documents made with --layout, which names their faces.
Bytes layout_prefix();

// The text wpd2text prints for the document; fails the test when the
// reader is missing or refuses the document.
std::string wp_text(const std::string& path);

// Code page 437 text as UTF-8, through the C library's converter.
std::string cp437_to_utf8(const Bytes& text);
// The characters a conversion keeps from `text`, as UTF-8 without white
// space: printable ASCII as it is, 0x80 to 0xFF as code page 437 shows
// them. Everything else is dropped or becomes white space.
std::string visible_text(const Bytes& text);
// The same without white space from text the reader printed.
std::string without_space(const std::string& utf8);

// Reads the document back and checks that the reader shows every visible
// character of the input text in order.
void expect_reads_back(const std::string& path, const Bytes& text);

// The messages of text that is no text.
extern const std::string kNulMessage;         // a NUL character
extern const std::string kZeroLengthMessage;  // first pass: a line that starts with NUL
extern const std::string kLongLineMessage;    // first pass: a line too long

// An argument vector for a program: its name and the arguments.
class Argv {
public:
    Argv(const std::string& program, const std::vector<std::string>& args);
    int count() const { return static_cast<int>(strings_.size()); }
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// The 48 box-drawing characters 0xB0 to 0xDF as Unicode, as code page 437 has them.
extern const char32_t kCp437Box[48];
std::string utf8(char32_t c);

}  // namespace vt
