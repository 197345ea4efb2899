// vostrake: converts a DOS text file into a WordPerfect 5.1 document.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"
#include "run.h"

int main(int argc, char** argv)
{
    // A console stream closed at start is opened on /dev/null before any
    // file, so that the document does not take its number and its text.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    vostrake::TerminalConsole con;
    return vostrake::vostrake_run(argc, argv, con);
}
