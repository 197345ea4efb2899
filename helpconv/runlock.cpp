// Advisory lock of the current directory for one conversion run.
#include "runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// True while fd is still the file named kRunLockName: a run that ended may
// have removed it, and the lock on a removed file protects nothing.
bool StillNamed(int fd) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(kRunLockName, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

void RunLock::Acquire(FILE* out) {
    bool told = false;
    for (;;) {
        int fd = open(kRunLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        int got = flock(fd, LOCK_EX | LOCK_NB);
        if (got != 0 && errno == EWOULDBLOCK) {
            if (!told) {
                std::fprintf(out, "Waiting for the other PALUDRA run in this directory to end.\n");
                std::fflush(out);
                told = true;
            }
            while ((got = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        if (got != 0) {  // no locks on this file system
            close(fd);
            return;
        }
        if (StillNamed(fd)) {
            fd_ = fd;
            return;
        }
        close(fd);  // removed by the run we waited for: take the new one
    }
}

void RunLock::Release() {
    if (fd_ < 0) return;
    unlink(kRunLockName);
    close(fd_);
    fd_ = -1;
}
