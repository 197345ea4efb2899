// Many files per run, without the runs: the command line, the plan over a
// private folder, and the reading of a run's console. The first byte: its
// low bit the debug switch for the plan, the next two bits the exit status
// the console's run ended with (0, 1, 2, or by a signal). The rest is cut at
// each zero byte: the pieces before the first "\x01" piece are the command
// line's arguments, also made as help files (a piece ending in "/" as a
// folder holding a few); the pieces after it are fed to the console reader
// in turn. Checks: a command line without error has 1 to 256 runs when -j
// is given; no two files the plan converts share an output name (without
// regard to case); a run that exited 0 or 2 is never a failure, any other
// never whole; reasons stay short.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "helpfuzz.h"
#include "outputs.h"

namespace {

// A name the private folder may hold: no way out of it.
bool Plain(const std::string& s) {
    return !s.empty() && s.size() < 64 && s.find("..") == std::string::npos && s[0] != '/' &&
           s.find('\0') == std::string::npos;
}

// Makes an empty file; names the folder cannot take are left out.
void Touch(const std::string& name) {
    if (FILE* f = std::fopen(name.c_str(), "wbx")) std::fclose(f);
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    helpfuzz::EnterPrivateDir();
    const uint8_t control = data[0];
    std::vector<std::string> args{"paludra"}, console;
    bool consoleSide = false;
    std::string piece;
    for (size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            piece += char(data[i]);
            continue;
        }
        if (piece == "\x01") consoleSide = true;
        else if (consoleSide) console.push_back(piece);
        else if (args.size() < 64) args.push_back(piece);
        piece.clear();
    }

    // The files the arguments name, in the private folder.
    for (size_t a = 1; a < args.size(); ++a) {
        const std::string& name = args[a];
        if (!Plain(name) || name[0] == '-') continue;
        if (name.back() == '/') {
            const std::string folder = name.substr(0, name.size() - 1);
            if (folder.find('/') != std::string::npos || mkdir(folder.c_str(), 0700) != 0) continue;
            for (const char* inner : {"A.HLP", "a.hlp", "b.Mvb", "c.txt"}) Touch(folder + "/" + inner);
        } else if (name.find('/') == std::string::npos) {
            Touch(name);
        }
    }

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const int argc = int(argv.size());
    argv.push_back(nullptr);
    const BatchCommand c = ParseBatch(argc, argv.data(), argc - int(control >> 3 & 3));
    if (c.error.empty() && c.jobsGiven && (c.jobs < 1 || c.jobs > kMostJobs)) __builtin_trap();
    const Output* docx = FindOutput("--docx");
    if (docx && c.error.empty()) {
        std::set<std::string> taken;
        for (const BatchFile& f : PlanBatch(c.operands, *docx, control & 1)) {
            if (!f.refused.empty()) continue;
            if (f.document.empty() || !taken.insert(Upper(f.document)).second) __builtin_trap();
        }
    }

    ConsoleVerdict verdict;
    for (const std::string& p : console) verdict.Feed(p);
    const int mode = control >> 1 & 3;
    std::string reason;
    const Outcome o = verdict.Judge(mode == 3 ? -1 : mode, mode == 3 ? 9 : 0, reason);
    if ((mode == 0 || mode == 2) == (o == Outcome::Failed)) __builtin_trap();
    if (reason.size() > 300) __builtin_trap();
    helpfuzz::ClearPrivateDir();
    return 0;
}
