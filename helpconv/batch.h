// Many help files in one run: every help file named and every .hlp or .mvb
// of a folder named, each converted by a child process exactly as a run of
// its own would convert it, up to -j at a time, with a line for each file
// as it ends, a summary, and the worst status of the files as the run's.
//
// A child process per file, rather than runs side by side in this process:
// a run's signal handling and DOS file layer are the process's own (its
// handlers, the files a signal removes), so each child keeps them exactly
// as a run alone does; a crash or a memory failure of one file ends only
// its child; and a child's memory goes back to the system when it ends, so
// a folder of a thousand files needs no more than -j runs' peaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Output;
struct Paludra;

// A command line of many files, its long options taken out.
struct BatchCommand {
    char sw = 0;                        // 'p', 'd', or 0 for neither
    int jobs = 0;                       // -j N; 0 when not given
    bool jobsGiven = false;
    std::vector<std::string> operands;  // files and folders, as given
    std::string error;                  // why the command line is refused; empty when it is not
};

// Reads argv[1] to argv[argc - 1]: "-p", "-d", "-j N" (or "-jN") and
// operands; from argv[plainFrom] on (after "--") everything is an operand.
BatchCommand ParseBatch(int argc, char** argv, int plainFrom);

// True when the command is one for many files: more than one operand, a
// folder among them, or -j.
bool ManyFiles(const BatchCommand& c);

// At most this many runs at a time.
inline constexpr int kMostJobs = 256;

// One file of a batch, or an operand that gives none.
struct BatchFile {
    std::string path;      // as named, or a folder's path and the name in it
    std::string document;  // the name of its output; empty when it has none
    std::string refused;   // why it is not converted; empty to convert it
};

// The help files of a folder (a host path): its regular files whose names
// end in .hlp or .mvb, without regard to case, sorted by name. False when
// the folder cannot be read, why saying so.
bool HelpFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why);

// The files of a run in the order named, a folder's in the order of their
// names, each with the name of its output; a file whose output an earlier
// file of the run already has is refused, so nothing is written twice.
std::vector<BatchFile> PlanBatch(const std::vector<std::string>& operands, const Output& o, bool debug);

// How one file's run ended.
enum class Outcome { Converted, Incomplete, Failed };

// The console of one file's run, read as it comes: keeps only what the
// summary needs (the line that says the document is incomplete, the last
// message), a few hundred bytes whatever the run prints.
class ConsoleVerdict {
public:
    void Feed(std::string_view bytes);
    // The outcome of a run that printed what was fed and ended with exit
    // status status, or by signal sig (status -1); reason says why a file
    // is not whole. Status 2, or 0 after a line that says so, is an
    // incomplete document; any status but 0 and 2 a failure.
    Outcome Judge(int status, int sig, std::string& reason) const;

private:
    static constexpr size_t kLineMost = 240;
    std::string line_;        // the line being read, cut at kLineMost
    std::string last_;        // the last message line
    std::string incomplete_;  // the first line that says the document is incomplete
    void EndLine();
};

// The usage lines of many files for the output o, and what -j does.
std::string BatchUsage(const Output& o);
std::string BatchSwitchUsage();

// Converts the files of c, a command without error and with operands, to
// the output o. longArgs: the long options of
// the command line as each file's run takes them ("--docx",
// "--codepage=NAME"). Returns the worst status: 1 when a file failed or was
// not converted, else 2 when a document is incomplete, else 0.
int RunBatch(Paludra& p, const Output& o, const BatchCommand& c, const std::vector<std::string>& longArgs);
