// vostrake: converts a DOS text file into a WordPerfect 5.1 document.
#include "console.h"
#include "run.h"

int main(int argc, char** argv)
{
    vostrake::TerminalConsole con;
    return vostrake::vostrake_run(argc, argv, con);
}
