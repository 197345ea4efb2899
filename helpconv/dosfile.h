// DOS file layer: DOS-style file names on a POSIX file system, and every
// file a run creates.
//
// A name may carry a drive prefix ("C:", dropped), "\" and "/" both separate
// directories, and every component that already exists is found without
// regard to case (an exact match wins). Files that are created keep their
// last component exactly as given, so WINHELP.DOC is created as WINHELP.DOC.
//
// A run's files live in a folder others may share: they are created only as
// new regular files, never through a link, and no open ever blocks. The
// layer remembers what it created, so that a signal can remove it.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

// Fault simulation: makes the n-th event of its kind fail (n from 1; 0 never
// fails), and counts the events, so a test can reach every failure path.
struct Countdown {
    long failAt = 0;
    long count = 0;
    // False when this event is the one to fail.
    bool Pass() { return ++count != failAt; }
};

// The signals that end a run with its clean-up: the three a user or a
// session sends, SIGQUIT, and SIGPIPE for a console that was closed.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kRunSignalCount = int(sizeof kRunSignals / sizeof kRunSignals[0]);

// The signals that end a run with its clean-up, blocked in the calling
// thread for the object's life: while a file is made and its name recorded,
// so that no file escapes the clean-up, and while a thread that must leave
// them to the run's own thread is started (it keeps the mask).
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// The processors this process may run on (at least 1).
int Processors();

// Starts a worker thread running fn(arg): with a small stack, so that the
// run's address space stays small, and with the run's signals blocked, so
// that they stay with the run's own thread. False when it cannot start.
bool StartWorker(pthread_t& t, void* (*fn)(void*), void* arg);

// Host path for a DOS-style name. With create set, the last component is
// taken as it stands; otherwise it is matched like the directories.
std::string DosPath(const std::string& name, bool create = false);

// Closes stream if it is open and sets it to nullptr. Returns false when a
// write to it failed or the close itself failed (data did not reach the file).
bool DosClose(FILE*& stream);

// True when name designates the file that the open stream f reads or writes.
bool DosIsFile(FILE* f, const std::string& name);

// What stands at a name that is not a regular file ("it is a symbolic
// link", "it is a FIFO", ...), or an empty string.
std::string DosInTheWay(const std::string& name);

// The result of reopening a stream.
enum class DosReopened {
    Ok,
    WriteFault,  // the data written before did not all reach the file
    OpenFault,   // the file could not be opened again
};

class DosFiles {
public:
    DosFiles() = default;
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // File opens of the run; a lock taken counts as one.
    Countdown opens;
    // Files made but kept on a signal: debug mode keeps everything.
    bool keep = false;
    // For tests: the file of this name is created on a full disk.
    std::string fullDisk;
    // Makes writes to fd fail as on a full disk when name is fullDisk.
    void OnFullDisk(const std::string& name, int fd) const;

    // Opens an existing file for binary reading; nullptr on failure.
    FILE* Open(const std::string& name);

    // Creates name as a new, empty regular file for binary writing. A
    // regular file there is replaced by removing the name and creating it
    // anew; a link there is replaced that way too when replaceLink is set.
    // Anything else at the name is left alone: the result is nullptr and
    // why says what is in the way (empty when the system refused).
    FILE* Create(const std::string& name, bool replaceLink, std::string& why);

    // Reopens stream, written by this run under name, for binary reading
    // from its start. The file must still be the one written.
    DosReopened Reopen(FILE*& stream, const std::string& name);

    // Creates an unnamed temporary file for writing and reading back: no
    // name in any folder, gone when it is closed or the process ends.
    FILE* CreateUnnamed();
    // Turns an unnamed file from writing to reading from its start. False
    // when its data did not all reach it.
    bool Rewind(FILE* stream);

    // Opens or creates the lock file name and takes its advisory lock; wait
    // says whether to wait for another holder. The descriptor, -1 when the
    // lock is held elsewhere (busy set) or cannot be had (why says why).
    int Lock(const std::string& name, bool wait, bool& busy, std::string& why);

    // Gives the freshly opened stream f a buffer of n bytes, larger than
    // stdio's own; the layer keeps it until it is destroyed.
    void Buffer(FILE* f, size_t n);

    // Removes name when it is a regular file; anything else stays.
    void Remove(const std::string& name);

    // The names removed on a signal: every file made and not yet removed or
    // kept. Track returns a slot, -1 when none is free; Untrack frees it.
    int Track(const std::string& path);
    void Untrack(int slot);
    // Removes every tracked file. Safe in a signal handler.
    void RemoveTracked() const;

private:
    std::vector<std::vector<char>> buffers_;

    static constexpr int kSlots = 16;
    static constexpr size_t kPathMax = 512;
    struct Slot {
        char path[kPathMax] = {};
        volatile sig_atomic_t used = 0;
    };
    Slot slots_[kSlots];
};

// The document of a run, made under a name of its own in the document's
// folder and moved onto its name only when the run completes, so that a run
// that fails leaves an earlier document as it was. Any output writer can use
// it: it gives a stream, the writer fills it and closes it.
class DosOutput {
public:
    DosOutput() = default;
    DosOutput(const DosOutput&) = delete;
    DosOutput& operator=(const DosOutput&) = delete;

    // Creates the file that becomes name. Direct: under name itself, for a
    // document that stays however the run ends. A FIFO, device or directory
    // at name is refused (why says so); a link there is replaced.
    FILE* Create(DosFiles& dos, const std::string& name, bool direct, std::string& why);
    // After the stream is closed: moves the file onto its name. False when
    // that fails; the file is removed then.
    bool Commit();
    // Removes the file unless it was made directly under its name.
    void Discard();

private:
    DosFiles* dos_ = nullptr;
    std::string name_, made_;  // host paths: the document, the file written
    int slot_ = -1;
};
