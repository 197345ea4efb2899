#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "paludra.h"

int main(int argc, char** argv) {
    // A console stream closed at start is opened on /dev/null before any
    // file, so that no file of the run takes its number and its text.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return paludra_main(argc, argv);
}
