// Advisory lock of the current directory for one conversion run.
#include "runlock.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True while fd is still the file named kRunLockName: a run that ended may
// have removed it, and the lock on a removed file protects nothing.
bool StillNamed(int fd) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(kRunLockName, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

bool RunLock::Acquire(DosFiles& dos, FILE* out, std::string& why) {
    bool told = false;
    for (;;) {
        bool busy = false;
        int fd = dos.Lock(kRunLockName, false, busy, why);
        if (fd < 0 && busy) {
            if (!told) {
                std::fprintf(out, "Waiting for the other PALUDRA run in this directory to end.\n");
                std::fflush(out);
                told = true;
            }
            fd = dos.Lock(kRunLockName, true, busy, why);
        }
        if (fd < 0) return false;
        if (StillNamed(fd)) {
            dos_ = &dos;
            fd_ = fd;
            slot_ = dos.Track(kRunLockName);  // a signal removes it too
            return true;
        }
        close(fd);  // removed by the run we waited for: take the new one
    }
}

void RunLock::Release() {
    if (fd_ < 0) return;
    unlink(kRunLockName);
    dos_->Untrack(slot_);
    close(fd_);
    fd_ = -1;
}
