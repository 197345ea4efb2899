/*
 * Makes runs in one directory take turns through a locked file. The constructor loops until the
 * file it locked is the one the path names; the destructor gives it up.
 */
#include "runlock.h"

#include <unistd.h>

namespace vostrake {

RunLock::RunLock(Console& con, std::optional<dos::FileId> input, const char* output_name,
                 dos::Faults* faults)
    : con_(con), path_(kLockName)
{
    // The lock file is removed at the end: it must be neither input nor output.
    auto named = dos::file_id(path_);
    if (named && named == input)
        refuse("it is the text file");
    if (named && named == dos::file_id(dos::host_path(output_name)))
        refuse("it is the WP document");
    bool told = false;
    for (;;) {
        bool busy = false;
        std::string why;
        bool got;
        {
            SignalsHeld held;
            got = file_.lock(path_, false, busy, why, faults);
            if (!got && busy) {
                if (!told) {
                    con_.write("Waiting for the other VOSTRAKE run in this directory to end.\n");
                    con_.flush();
                    told = true;
                }
            } else if (got) {
                con_.remove_on_signal(Console::kLockFile, path_.c_str());
            }
        }
        if (!got && busy) {
            got = file_.lock(path_, true, busy, why, faults);
            if (got)
                con_.remove_on_signal(Console::kLockFile, path_.c_str());
        }
        if (!got)
            refuse(why);
        // A run that ended removed the file we waited on: take the new one.
        if (file_.id() && file_.id() == dos::file_id(path_) && !dos::in_the_way(path_).size())
            break;
        // The path may now name another run's lock file, which a signal here must no longer
        // delete.
        con_.remove_on_signal(Console::kLockFile, nullptr);
        file_.close();
    }
    // With an output named vostrake.lck that did not exist, the checks above found no id; the file
    // just created reveals the clash.
    if (file_.id() == dos::file_id(dos::host_path(output_name))) {
        dos::remove(path_);
        refuse("it is the WP document");
    }
}

RunLock::~RunLock()
{
    // Removed while still locked: after the close, a waiting run could own the path and would lose
    // its file.
    dos::remove(path_);
    con_.remove_on_signal(Console::kLockFile, nullptr);
    file_.close();
}

// The constructor's throw skips ~RunLock, so the signal entry is cleared here. The file is left,
// as it may be the user's text.
void RunLock::refuse(const std::string& why)
{
    con_.remove_on_signal(Console::kLockFile, nullptr);
    file_.close();
    con_.print("Cannot lock \"", kLockName, "\": ", why, ".\n");
    throw RunEnd{1};
}

}  // namespace vostrake
