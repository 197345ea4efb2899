// Run control: command line, document and temporary files, the seven passes,
// the single abort path and the debug trace.
#include "run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "batch.h"
#include "model/codepage.h"
#include "dosfile.h"
#include "html/sitefolder.h"
#include "outputs.h"
#include "paludra.h"
#include "paludrarun.h"
#include "runlock.h"

namespace {

const char kUsage1[] = "\nUsage: PALUDRA [-p] helpfile[.hlp]\n";
const char kUsage2[] = "  or   PALUDRA [-p] helpfile.mvb\n";

// The usage of command lines with long options (--help prints it), with a
// line of each document's option.
std::string LongUsage() {
    std::string s = "Usage: paludra [-p | -d | -s] helpfile[.hlp|.mvb]\n";
    for (const Output& o : Outputs())
        if (o.option) {
            s += std::string("       paludra ") + o.option + o.synopsis + " [-p | -d | -s] helpfile[.hlp|.mvb]\n";
            if (!o.fixedTempFiles) s += BatchUsage(o);
        }
    s += "       paludra --help | --version\n"
         "Converts a compiled Windows help file into HELPFILE.DOC, a Word for Windows 2.0\n"
         "document, or with --docx into HELPFILE.DOCX, an Office Open XML document, or\n"
         "with --html into the website HELPFILE/ (index.html), in the current directory.\n"
         "   -p            - Page breaks between topics\n"
         "   -d            - Debug mode: a trace on the console, the document named HELPFIL$;\n"
         "                   the .DOC also shows marks and keeps paludra.1 ... paludra.11\n"
         "   -s            - Debug mode for a range of topics (asks for the first and last)\n";
    for (const Output& o : Outputs()) {
        if (!o.option) continue;
        char line[160];
        std::snprintf(line, sizeof line, "   %-14s- %s\n", o.option, o.summary);
        s += line;
    }
    return s + BatchSwitchUsage() +
           "   --codepage NAME - The code page of the text (1251, cp936, gbk, big5,\n"
           "                   shift_jis, euc-kr, ...) in place of the one the help file\n"
           "                   declares; the .DOC keeps the help file's bytes\n"
           "   --help        - Show this text and exit\n"
           "   --version     - Show the version and exit\n"
           "Exit status:  0  the document is complete\n"
           "              1  an error ended the run (\"PALUDRA aborted.\")\n"
           "              2  the document was written, but holds the text only up to\n"
           "                 damaged or oversized topic data (\"File will be incomplete.\"\n"
           "                 or \"File may be incomplete.\")\n";
}

struct TempFile {
    const char* name;
    FILE* Paludra::*stream;
};

// The temporary files main creates, in the order it creates them.
constexpr TempFile kTempFiles[] = {
    {"paludra.1", &Paludra::CfcvFile},   {"paludra.2", &Paludra::CfcpFile},
    {"paludra.3", &Paludra::ParFile},    {"paludra.6", &Paludra::ParvFile},
    {"paludra.4", &Paludra::PhraFile},   {"paludra.7", &Paludra::Chformptr},
    {"paludra.8", &Paludra::Chformblk},  {"paludra.9", &Paludra::Parformptr},
    {"paludra.10", &Paludra::Parformblk}, {"paludra.11", &Paludra::BmpPos},
};

// Stream buffer sizes: the help file is read in 4096-byte blocks at seeks
// that mostly stay within one buffer; the document takes every byte.
constexpr size_t kHelpBuffer = 64 * 1024;
constexpr size_t kDocBuffer = 64 * 1024;
constexpr size_t kRecordBuffer = 64 * 1024;  // paludra.1, .2, .3 and .6

// Exit status of a run that wrote its document: 0, or 2 when the topic
// walk ended early and the document holds the text up to there only.
int CompletedStatus(const Paludra& p) { return p.topics.Incomplete ? 2 : 0; }

// Removes the temporary files, and stale ones an earlier run left; a link,
// FIFO or directory at one of the names is not the run's and stays.
void RemoveTempFiles(Paludra& p) {
    for (int n = 1; n <= 12; ++n) p.dos.Remove("paludra." + std::to_string(n));
}

// The run a signal ends: its files are removed, then the signal takes its
// usual course, so the shell sees the status it gives.
DosFiles* volatile g_signalled = nullptr;
const html::SiteFolder* volatile g_site = nullptr;  // the HTML site being built

extern "C" void OnSignal(int sig) {
    const int saved = errno;  // the interrupted code may still look at it before the signal ends the run
    if (DosFiles* dos = g_signalled) dos->RemoveTracked();
    if (const html::SiteFolder* site = g_site) site->RemovePartial();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

// Catches the run's signals for one run, and gives back the handlers and
// the run that were there before. A signal the caller ignores stays
// ignored, as under nohup. SIGXFSZ is ignored while the run lasts: a write
// past the file size limit then fails as on a full disk, and the run says
// so and cleans up on its usual path.
class SignalScope {
public:
    explicit SignalScope(DosFiles& dos) : previousRun_(g_signalled) {
        g_signalled = &dos;
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < kRunSignalCount; ++i) {
            sigaction(kRunSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) sigaction(kRunSignals[i], &sa, nullptr);
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previousFileSize_);
    }
    ~SignalScope() {
        for (int i = 0; i < kRunSignalCount; ++i) sigaction(kRunSignals[i], &previous_[i], nullptr);
        sigaction(SIGXFSZ, &previousFileSize_, nullptr);
        g_signalled = previousRun_;
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    struct sigaction previous_[kRunSignalCount];
    struct sigaction previousFileSize_;
    DosFiles* previousRun_;
};

// Closes every stream of the run. Returns the name of the first written file
// whose data did not all reach the disk, or an empty string.
std::string CloseAll(Paludra& p) {
    std::string fault;
    auto note = [&fault](bool ok, const std::string& name) {
        if (!ok && fault.empty()) fault = name;
    };
    if (p.HelpFile) {
        std::fclose(p.HelpFile);
        p.HelpFile = nullptr;
    }
    note(DosClose(p.DocFile), p.docname);
    for (const TempFile& t : kTempFiles) note(DosClose(p.*t.stream), t.name);
    note(DosClose(p.TopicFile), "paludra.5");
    return fault;
}

// Creates the document p.docname through p.Doc: under a name of its own
// that it takes when the run completes, so a run that fails leaves an
// earlier one as it was, or directly under its name. False with the
// message printed when it cannot be made.
bool CreateDocument(Paludra& p, bool direct) {
    std::string why;
    p.DocFile = p.Doc.Create(p.dos, p.docname, direct, why);
    if (!p.DocFile) {
        if (why.empty())
            std::fprintf(p.out, "Can't create %s!", p.docname.c_str());
        else
            std::fprintf(p.out, "Can't create %s: %s!", p.docname.c_str(), why.c_str());
        return false;
    }
    p.dos.Buffer(p.DocFile, kDocBuffer);
    return true;
}

// The end of a run that wrote everything: every stream closed, the
// document moved onto its name.
void Complete(Paludra& p) {
    std::string fault = CloseAll(p);
    if (!fault.empty()) {
        std::string msg = "Can't write " + fault + "!";
        Fail(p, msg.c_str());
    }
    if (!p.Doc.Commit()) {
        std::string msg = "Can't create " + p.docname + "!";
        Fail(p, msg.c_str());
    }
}

// Reads one topic number for switch s after its prompt. End of input or a
// reply that is no number ends the run with a message.
bool ReadTopic(Paludra& p, const char prompt[18], int16_t& topic) {
    std::fwrite(prompt, 1, 18, p.err);
    std::fflush(p.err);
    long value = 0;
    int got = std::fscanf(p.in, "%li", &value);
    if (got != 1) {
        std::fwrite("\n", 1, 1, p.err);
        std::fprintf(p.out, got == EOF ? "\nNo topic number: end of input.\n"
                                       : "\nNot a topic number.\n");
        return false;
    }
    topic = static_cast<int16_t>(value);
    return true;
}

// A dot-only stem (".", "..") names no file.
bool OnlyDots(const std::string& s) { return s.find_first_not_of('.') == std::string::npos; }

void DropDirectory(std::string& name) {
    size_t colon = name.find(':');
    if (colon != std::string::npos) name.erase(0, colon + 1);
    size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) name.erase(0, sep + 1);
}

// The switch of a two-argument command line (only its second character
// counts). False after a refused switch or range, with the message printed.
bool Switch(Paludra& p, const char* sw) {
    char letter = sw[0] != '\0' ? sw[1] : '\0';
    switch (letter) {
    case 'd':
        p.Debug = 1;
        return true;
    case 'p':
        p.Pageing = 1;
        return true;
    case 's':
        p.Debug = 2;
        std::fflush(p.out);
        if (!ReadTopic(p, "Enter 1.Topic#    ", p.Topic1)) return false;
        if (!ReadTopic(p, "Enter last Topic# ", p.TopicX)) return false;
        std::fwrite("\n", 1, 1, p.err);
        return true;
    default:
        std::fprintf(p.out, "%s%s", kUsage1, kUsage2);
        return false;
    }
}

// A run of one document of the table. With fixed temporary files the
// run holds the folder's lock and its files have fixed names (one run at a
// time); without, it may run beside another.
int RunOutput(Paludra& p, const Output& o, const std::string& filename, RunLock& lock) {
    UseOutput(p, o);
    if (o.fixedTempFiles) {
        // The lock file goes at the end, so it must not be the input.
        if (DosIsFile(p.HelpFile, kRunLockName)) {
            std::fprintf(p.out, "Can't create %s: that is the help file!", kRunLockName);
            return 1;
        }
        std::string why;
        if (!lock.Acquire(p.dos, p.out, why)) {
            std::fprintf(p.out, "Can't lock %s: %s!", kRunLockName, why.c_str());
            return 1;
        }
    }
    p.docname = OutputName(o, filename, p.Debug != 0);
    // Creating the document or a temporary file over the help file, or
    // deleting one that is the help file, would destroy the input.
    std::string clash = DosIsFile(p.HelpFile, p.docname) ? p.docname : "";
    for (int n = 1; n <= 12 && clash.empty() && o.fixedTempFiles; ++n)
        if (DosIsFile(p.HelpFile, "paludra." + std::to_string(n))) clash = "paludra." + std::to_string(n);
    if (!clash.empty()) {
        std::fprintf(p.out, "Can't create %s: that is the help file!", clash.c_str());
        return 1;
    }
    // Debug mode keeps the temporary files, and writes a document that
    // shows what a failed run wrote under its name from the start.
    const bool direct = p.Debug != 0 && o.debugDirect;
    p.dos.keep = p.Debug != 0 && o.fixedTempFiles;
    if (!o.folder && !CreateDocument(p, direct)) return 1;
    if (p.Debug) std::fprintf(p.out, "File:  %s            ", p.docname.c_str());

    if (o.fixedTempFiles) {
        for (const TempFile& t : kTempFiles) {
            p.*t.stream = CreateTemp(p, t.name);
            if (!(p.*t.stream)) Fail(p, "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)");
        }
        for (FILE* f : {p.CfcvFile, p.CfcpFile, p.ParFile, p.ParvFile}) p.dos.Buffer(f, kRecordBuffer);
    }
    PaludraRun run(p);
    o.convert(run, filename);
    Complete(p);
    if (!p.Debug && o.fixedTempFiles) RemoveTempFiles(p);
    if (p.Debug) std::fputs(p.figures.c_str(), p.out);
    std::fprintf(p.out, "\nPALUDRA complete.\n");
    return CompletedStatus(p);
}

// The command line without its long options, which are taken out first:
// a document's option, --codepage NAME, --help, --version, and "--", after
// which nothing is an option. given receives the options a run of one of
// many files takes, plainFrom where "--" left the rest (argc: nowhere).
// Returns -1 to go on, or the exit status when the run is already done.
int LongOptions(Paludra& p, int& argc, char** argv, const Output*& output, std::vector<std::string>& given,
                int& plainFrom) {
    int kept = 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            argv[kept++] = argv[i];
        } else if (a == "--") {
            options = false;
            plainFrom = kept;
        } else if (const Output* o = FindOutput(a)) {
            output = o;
            given.push_back(a);
        } else if (a == "--codepage" || a.rfind("--codepage=", 0) == 0) {
            const bool joined = a.size() > 10;
            const std::string name = joined ? a.substr(11) : i + 1 < argc ? argv[++i] : "";
            p.CodePage = CodePageNamed(name);
            if (p.CodePage == 0) {
                std::fprintf(p.out, "\nPALUDRA Version %1.2f\n\n", 1.37);
                std::fprintf(p.out, "Unknown code page %s\n\n%s", name.c_str(), LongUsage().c_str());
                return 1;
            }
            given.push_back("--codepage=" + name);
        } else if (a == "--help") {
            std::fprintf(p.out, "%s", LongUsage().c_str());
            return 0;
        } else if (a == "--version") {
            std::fprintf(p.out, "paludra %1.2f\n", 1.37);
            return 0;
        } else {
            std::fprintf(p.out, "\nPALUDRA Version %1.2f\n\n", 1.37);
            std::fprintf(p.out, "Unknown option %s\n\n%s", a.c_str(), LongUsage().c_str());
            return 1;
        }
    }
    if (options) plainFrom = kept;
    argc = kept;
    return -1;
}

bool HasLongOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).compare(0, 2, "--") == 0) return true;
    return false;
}

int Run(Paludra& p, int argc, char** argv, RunLock& lock) {
    const bool longOptions = HasLongOption(argc, argv);
    // The remaining arguments are read as before, in a copy.
    std::vector<char*> args(argv, argv + argc);
    const Output* output = &DefaultOutput();
    std::vector<std::string> given;
    int plainFrom = argc;
    if (longOptions) {
        const int done = LongOptions(p, argc, args.data(), output, given, plainFrom);
        if (done >= 0) return done;
    }
    std::fprintf(p.out, "\nPALUDRA Version %1.2f\n\n", 1.37);
    if (argc < 2) {
        if (longOptions) {
            std::fprintf(p.out, "%s", LongUsage().c_str());
            return 1;
        }
        std::fprintf(p.out, "%s%s\n", kUsage1, kUsage2);
        std::fprintf(p.out, "   -p            - Page breaks between topics\n");
        return 1;
    }
    // Many files, a folder or -j: a batch of runs (not for the .DOC, whose
    // fixed temporary names take one run per folder).
    if (!output->fixedTempFiles) {
        const BatchCommand batch = ParseBatch(argc, args.data(), plainFrom);
        if (ManyFiles(batch)) {
            if (batch.error.empty() && !batch.operands.empty()) return RunBatch(p, *output, batch, given);
            std::fprintf(p.out, "%s\n\n%s", batch.error.empty() ? "No help file." : batch.error.c_str(),
                         LongUsage().c_str());
            return 1;
        }
    }
    if (argc == 3 && !Switch(p, args[1])) return 1;

    std::string filename = CompleteHelpName(args[size_t(argc - 1)]);
    p.HelpFile = p.dos.Open(filename);
    if (!p.HelpFile) {
        std::fprintf(p.out, "Can't open %s!", filename.c_str());
        return 1;
    }
    p.dos.Buffer(p.HelpFile, kHelpBuffer);
    return RunOutput(p, *output, filename, lock);
}

}  // namespace

SignalledSite::SignalledSite(const html::SiteFolder& site) : previous_(g_site) { g_site = &site; }
SignalledSite::~SignalledSite() { g_site = previous_; }

std::string CompleteHelpName(const std::string& arg) {
    std::string name = arg;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (name.find('.') == std::string::npos) name += ".HLP";
    return name;
}

std::string OutputName(const Output& o, const std::string& filename, bool debug) {
    const std::string doc = DocName(filename, debug);
    return doc.substr(0, doc.size() - 4) + o.extension;
}

std::string DocName(const std::string& filename, bool debug) {
    std::string stem;
    if (filename.size() >= 5) {
        std::string name = filename.substr(0, filename.size() - 4);
        if (debug) name.back() = '$';
        name += ".DOC";
        DropDirectory(name);
        if (!OnlyDots(name.substr(0, name.size() - 4))) return name;
    } else {
        stem = filename;
        DropDirectory(stem);
        stem = stem.substr(0, stem.find('.'));
    }
    if (stem.empty()) stem = "NONAME";
    if (debug) stem.back() = '$';
    return stem + ".DOC";
}

[[noreturn]] void Fail(Paludra& p, const char* s) {
    std::fprintf(p.out, "\n%s\n", s);
    CloseAll(p);
    p.Doc.Discard();  // a document made under its own name stays
    if (!p.Debug && p.FixedTempFiles) RemoveTempFiles(p);
    std::fprintf(p.out, "\nPALUDRA aborted.\n");
    throw PaludraExit{1};
}

void Dump(Paludra& p, const uint8_t* addr, int16_t number) { Dump(p.out, addr, number); }

FILE* CreateTemp(Paludra& p, const char* name) {
    if (!p.FixedTempFiles) return p.dos.CreateUnnamed();
    std::string why;
    FILE* f = p.dos.Create(name, false, why);
    if (!f && !why.empty()) {
        std::string msg = std::string("Can't create ") + name + ": " + why + "!";
        Fail(p, msg.c_str());
    }
    return f;
}

void Reopen(Paludra& p, FILE*& f, const char* name, const char* msg) {
    if (!p.FixedTempFiles) {
        if (!p.dos.Rewind(f)) Fail(p, msg);
        return;
    }
    switch (p.dos.Reopen(f, name)) {
    case DosReopened::Ok:
        return;
    case DosReopened::WriteFault: {
        std::string fault = std::string("Can't write ") + name + "!";
        Fail(p, fault.c_str());
    }
    case DosReopened::OpenFault:
        Fail(p, msg);
    }
}

void Allocating(Paludra& p) {
    if (!p.allocations.Pass()) throw std::bad_alloc();
}

int paludra_main(int argc, char** argv, FILE* out, FILE* err, FILE* in, FaultPlan* faults, const RunSet* set) {
    auto run = std::make_unique<Paludra>();
    Paludra& p = *run;
    p.out = out;
    p.err = err;
    p.in = in;
    p.runSet = set;
    if (faults) {
        p.allocations.failAt = faults->failAllocation;
        p.dos.opens.failAt = faults->failOpen;
        p.dos.fullDisk = faults->fullDisk;
    }
    SignalScope signals(p.dos);
    int status = 1;
    RunLock lock;  // released last, after every file of the run is done with
    try {
        try {
            status = Run(p, argc, argv, lock);
        } catch (const std::bad_alloc&) {
            Fail(p, "Not enough memory.");
        } catch (const std::exception& e) {
            std::string msg = std::string("Fatal Error:  ") + e.what();
            Fail(p, msg.c_str());
        }
    } catch (const PaludraExit& e) {
        status = e.status;
    }
    CloseAll(p);
    p.Doc.Discard();  // after a commit there is nothing left to discard
    std::fflush(out);
    if (faults) {
        faults->allocations = p.allocations.count;
        faults->opens = p.dos.opens.count;
    }
    return status;
}
