// Many help files per run: the plan, the child runs and the summary.
#include "batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "bookshelf.h"
#include "dosfile.h"
#include "html/shelf.h"
#include "outputs.h"
#include "paludra.h"
#include "run.h"
#include "runset.h"

namespace {

// A folder to convert: not a name a run alone reads as NAME.hlp or
// NAME.mvb, whose --html site is a folder of that name beside it.
bool IsFolder(const std::string& operand) {
    struct stat st;
    if (stat(DosPath(operand).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    for (const char* ext : {".hlp", ".mvb"})
        if (stat(DosPath(operand + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return false;
    return true;
}

bool HelpFileName(const std::string& name) {
    if (name.size() < 5) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".hlp" || ext == ".mvb";
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A number of runs at a time: digits only, 1 to kMostJobs.
bool Jobs(const char* text, int& jobs) {
    if (!*text || std::strlen(text) > 4 || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    jobs = std::atoi(text);
    return jobs >= 1 && jobs <= kMostJobs;
}

// ---------------------------------------------------------------------------
// Signals: a signal to the batch goes to every file's run, which removes
// its own files; once they have ended, the batch ends by the signal too.

volatile sig_atomic_t g_children[kMostJobs];

extern "C" void OnBatchSignal(int sig) {
    html::RemovePartialShelf();
    for (int i = 0; i < kMostJobs; ++i)
        if (const pid_t pid = g_children[i]) kill(pid, sig);
    for (int i = 0; i < kMostJobs; ++i)
        if (const pid_t pid = g_children[i]) waitpid(pid, nullptr, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Catches the run's signals for the batch and gives back the handlers
// that were there before; a signal the caller ignores stays ignored, in
// the batch and in every file's run. SIGCHLD takes its default while the
// batch lasts: ignored, it would let the runs end unseen, without status.
class BatchSignals {
public:
    BatchSignals() {
        struct sigaction child {};
        child.sa_handler = SIG_DFL;
        sigemptyset(&child.sa_mask);
        sigaction(SIGCHLD, &child, &previousChild_);
        struct sigaction sa {};
        sa.sa_handler = OnBatchSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : kRunSignals) sigaddset(&sa.sa_mask, sig);
        for (int i = 0; i < kRunSignalCount; ++i) {
            sigaction(kRunSignals[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) sigaction(kRunSignals[i], &sa, nullptr);
        }
    }
    ~BatchSignals() {
        for (int i = 0; i < kRunSignalCount; ++i) sigaction(kRunSignals[i], &previous_[i], nullptr);
        sigaction(SIGCHLD, &previousChild_, nullptr);
    }
    BatchSignals(const BatchSignals&) = delete;
    BatchSignals& operator=(const BatchSignals&) = delete;

    // In a file's run, before its signals are let through: the batch's
    // handlers give way to the defaults, which the run replaces with its own.
    static void Child() {
        struct sigaction sa {};
        for (int sig : kRunSignals) {
            sigaction(sig, nullptr, &sa);
            if (sa.sa_handler == OnBatchSignal) signal(sig, SIG_DFL);
        }
    }

private:
    struct sigaction previous_[kRunSignalCount];
    struct sigaction previousChild_;
};

// ---------------------------------------------------------------------------
// The runs.

// One file's run going on: its child, the pipe of its console, what the
// console said, and in debug mode the whole console, shown when it ends.
struct Job {
    size_t file = 0;
    int slot = -1;
    pid_t pid = -1;
    int console = -1;
    ConsoleVerdict verdict;
    FILE* trace = nullptr;
};

// Runs one file in the child, with its console on the pipe and no input;
// never returns.
[[noreturn]] void RunChild(std::vector<std::string> argv, int console, const RunSet& set) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(console, 1) < 0 || dup2(console, 2) < 0) _exit(1);
    close(null);
    close(console);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int status = paludra_main(int(argv.size()), args.data(), stdout, stderr, stdin, nullptr, &set);
    std::fflush(stdout);
    _exit(status);
}

struct Counts {
    size_t converted = 0, incomplete = 0, failed = 0;
};

class Batch {
public:
    Batch(Paludra& p, const Output& o, const BatchCommand& c, std::vector<BatchFile> files,
          std::vector<std::string> baseArgs)
        : p_(p), sites_(o.folder), debug_(c.sw == 'd'), files_(std::move(files)), baseArgs_(std::move(baseArgs)),
          outcomes_(files_.size(), Outcome::Failed), reasons_(files_.size()) {
        // The files converted; one refused for its output's name is not in the run.
        for (const BatchFile& f : files_)
            if (f.refused.empty()) set_.Add(f.path, f.document);
        jobs_ = c.jobsGiven ? c.jobs : std::min(Processors(), kMostJobs);
    }

    int Run() {
        BatchSignals signals;
        size_t next = 0;
        std::vector<Job> running;
        while (next < files_.size() || !running.empty()) {
            while (next < files_.size() && running.size() < size_t(jobs_)) {
                const size_t f = next++;
                if (!files_[f].refused.empty()) {
                    End(f, Outcome::Failed, files_[f].refused);
                    continue;
                }
                Job job;
                job.file = f;
                std::string why;
                if (Start(job, why)) {
                    running.push_back(std::move(job));
                } else if (errno == EAGAIN && !running.empty()) {
                    next = f;  // no process to spare: again once a run has ended
                    break;
                } else {
                    End(f, Outcome::Failed, why);
                }
            }
            if (!running.empty()) Gather(running);
        }
        // Sites: the bookshelves among them become the page beside them.
        if (sites_) {
            std::vector<bool> built;
            for (size_t f = 0; f < files_.size(); ++f)
                if (files_[f].refused.empty()) built.push_back(outcomes_[f] != Outcome::Failed);
            shelfWritten_ = WriteBookshelves(set_, built, p_.CodePage, shelfLine_);
        }
        return Summary();
    }

private:
    Paludra& p_;
    bool sites_;  // the outputs are sites, which a bookshelf's page joins
    bool debug_;
    int jobs_ = 1;
    std::vector<BatchFile> files_;
    std::vector<std::string> baseArgs_;
    RunSet set_;
    std::vector<Outcome> outcomes_;
    std::vector<std::string> reasons_;
    size_t ended_ = 0;
    bool shelfWritten_ = true;
    std::string shelfLine_;  // what the summary says of the bookshelves' page

    // Starts the run of job's file. False, why saying so and errno set,
    // when it cannot start.
    bool Start(Job& job, std::string& why) {
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) {
            why = std::string("Can't start its run: ") + std::strerror(errno);
            return false;
        }
        if (debug_) job.trace = p_.dos.CreateUnnamed();
        std::vector<std::string> argv = baseArgs_;
        argv.push_back(files_[job.file].path);
        std::fflush(nullptr);  // nothing buffered here is written twice
        pid_t pid;
        {
            SignalsHeld held;  // the child is in the table before a signal is handled
            pid = fork();
            if (pid == 0) {
                BatchSignals::Child();
            } else if (pid > 0) {
                for (int i = 0; i < kMostJobs; ++i)
                    if (g_children[i] == 0) {
                        g_children[i] = pid;
                        job.slot = i;
                        break;
                    }
            }
        }
        if (pid == 0) {
            close(pipefd[0]);
            RunChild(std::move(argv), pipefd[1], set_);
        }
        if (pid < 0) {
            const int error = errno;
            close(pipefd[0]);
            close(pipefd[1]);
            if (job.trace) std::fclose(job.trace);
            why = std::string("Can't start its run: ") + std::strerror(error);
            errno = error;
            return false;
        }
        close(pipefd[1]);
        job.pid = pid;
        job.console = pipefd[0];
        return true;
    }

    // Reads the consoles that have something to say; ends the runs whose
    // console closed.
    void Gather(std::vector<Job>& running) {
        std::vector<pollfd> fds;
        for (const Job& j : running) fds.push_back({j.console, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) return;  // a signal: look again
        char buffer[16384];
        for (size_t i = running.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            Job& j = running[i];
            const ssize_t n = read(j.console, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                j.verdict.Feed(std::string_view(buffer, size_t(n)));
                if (j.trace) std::fwrite(buffer, 1, size_t(n), j.trace);
                continue;
            }
            Finish(j);
            running.erase(running.begin() + std::ptrdiff_t(i));
        }
    }

    void Finish(Job& j) {
        close(j.console);
        g_children[j.slot] = 0;  // before it is reaped: its number may be taken again
        int st = 0;
        pid_t reaped;
        while ((reaped = waitpid(j.pid, &st, 0)) < 0 && errno == EINTR) {
        }
        if (j.trace) {
            if (p_.dos.Rewind(j.trace)) {
                char buffer[16384];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, j.trace)) > 0) std::fwrite(buffer, 1, n, p_.out);
            }
            std::fclose(j.trace);
            std::fprintf(p_.out, "\n");
        }
        std::string reason;
        if (reaped != j.pid) {
            End(j.file, Outcome::Failed, std::string("Its run ended unseen: ") + std::strerror(errno));
            return;
        }
        const Outcome o = WIFEXITED(st) ? j.verdict.Judge(WEXITSTATUS(st), 0, reason)
                                        : j.verdict.Judge(-1, WIFSIGNALED(st) ? WTERMSIG(st) : 0, reason);
        End(j.file, o, reason);
    }

    static const char* Word(Outcome o, bool refused) {
        if (refused) return "not converted";
        return o == Outcome::Converted ? "converted" : o == Outcome::Incomplete ? "incomplete" : "failed";
    }

    // The progress line of a file that ended.
    void End(size_t f, Outcome o, const std::string& reason) {
        outcomes_[f] = o;
        reasons_[f] = reason;
        const BatchFile& file = files_[f];
        std::fprintf(p_.out, "[%zu/%zu] %s: %s", ++ended_, files_.size(), file.path.c_str(),
                     Word(o, !file.refused.empty()));
        if (o != Outcome::Failed) std::fprintf(p_.out, ", %s", file.document.c_str());
        std::fprintf(p_.out, "\n");
        std::fflush(p_.out);
    }

    int Summary() {
        Counts n;
        for (Outcome o : outcomes_) (o == Outcome::Converted ? n.converted : o == Outcome::Incomplete ? n.incomplete : n.failed)++;
        std::fprintf(p_.out, "\nHelp files: %zu, converted: %zu, incomplete: %zu, failed: %zu.\n", files_.size(), n.converted,
                     n.incomplete, n.failed);
        for (size_t f = 0; f < files_.size(); ++f)
            if (outcomes_[f] != Outcome::Converted)
                std::fprintf(p_.out, "%s: %s: %s\n", files_[f].path.c_str(), Word(outcomes_[f], !files_[f].refused.empty()),
                             reasons_[f].c_str());
        if (!shelfLine_.empty()) std::fprintf(p_.out, "%s\n", shelfLine_.c_str());
        std::fflush(p_.out);
        return n.failed || !shelfWritten_ ? 1 : n.incomplete ? 2 : 0;
    }
};

}  // namespace

BatchCommand ParseBatch(int argc, char** argv, int plainFrom) {
    BatchCommand c;
    auto refuse = [&c](const std::string& why) {
        if (c.error.empty()) c.error = why;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i >= plainFrom || a.size() < 2 || a[0] != '-') {
            c.operands.push_back(a);
        } else if (a == "-p" || a == "-d") {
            if (c.sw && c.sw != a[1]) refuse("Give one of -p and -d.");
            c.sw = a[1];
        } else if (a.compare(0, 2, "-j") == 0) {
            c.jobsGiven = true;
            const char* n = a.size() > 2 ? argv[i] + 2 : i + 1 < argc ? argv[++i] : "";
            if (!Jobs(n, c.jobs)) refuse("Not a number of runs from 1 to " + std::to_string(kMostJobs) + ": -j " + n);
        } else if (a == "-s") {
            refuse("-s takes one help file.");
        } else {
            refuse("Unknown switch " + a);
        }
    }
    return c;
}

bool ManyFiles(const BatchCommand& c) {
    return c.operands.size() > 1 || c.jobsGiven || std::any_of(c.operands.begin(), c.operands.end(), IsFolder);
}

bool HelpFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why) {
    names.clear();
    DIR* d = opendir(folder.c_str());
    if (!d) {
        why = std::strerror(errno);
        return false;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        struct stat st;
        if (HelpFileName(name) && fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

std::vector<BatchFile> PlanBatch(const std::vector<std::string>& operands, const Output& o, bool debug) {
    std::vector<BatchFile> files;
    std::unordered_map<std::string, size_t> owner;  // an output's name in upper case -> its file
    auto add = [&](const std::string& path) {
        BatchFile f{path, OutputName(o, CompleteHelpName(path), debug), ""};
        const auto [at, fresh] = owner.emplace(Upper(f.document), files.size());
        if (!fresh) f.refused = f.document + " is the output of " + files[at->second].path;
        files.push_back(std::move(f));
    };
    for (const std::string& operand : operands) {
        if (!IsFolder(operand)) {
            add(operand);
            continue;
        }
        std::vector<std::string> names;
        std::string why;
        if (!HelpFilesIn(DosPath(operand), names, why))
            files.push_back({operand, "", "Can't read the folder: " + why});
        else if (names.empty())
            files.push_back({operand, "", "No .hlp or .mvb file in the folder"});
        const bool separated = !operand.empty() && (operand.back() == '/' || operand.back() == '\\');
        for (const std::string& name : names) add(operand + (separated ? "" : "/") + name);
    }
    return files;
}

void ConsoleVerdict::EndLine() {
    // Progress dots and the last line of a run are no message.
    const size_t start = line_.find_first_not_of('.');
    const std::string text = start == std::string::npos ? "" : line_.substr(start);
    line_.clear();
    if (text.empty() || text == "PALUDRA complete." || text == "PALUDRA aborted.") return;
    if (incomplete_.empty() && text.find("be incomplete.") != std::string::npos) incomplete_ = text;
    last_ = text;
}

void ConsoleVerdict::Feed(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\n') {
            EndLine();
        } else if (c != '\r' && line_.size() < kLineMost) {
            line_ += c;
        }
    }
}

Outcome ConsoleVerdict::Judge(int status, int sig, std::string& reason) const {
    std::string last = last_;
    ConsoleVerdict rest = *this;  // a last line without its line end
    if (!rest.line_.empty()) {
        rest.EndLine();
        last = rest.last_;
    }
    // A document written whole, or up to damage it says it is incomplete
    // for (status 0 with that line, or 2).
    if (status == 0 && rest.incomplete_.empty()) return Outcome::Converted;
    if (status == 0 || status == 2) {
        reason = rest.incomplete_.empty() ? "The document is incomplete." : rest.incomplete_;
        return Outcome::Incomplete;
    }
    if (status < 0) {
        reason = "Ended by signal " + std::to_string(sig);
        if (const char* name = strsignal(sig)) reason += std::string(" (") + name + ")";
    } else {
        reason = last.empty() ? "Ended with status " + std::to_string(status) : last;
    }
    return Outcome::Failed;
}

std::string BatchUsage(const Output& o) {
    return std::string("       paludra ") + o.option + o.synopsis + " [-p | -d] [-j N] file|folder ...\n";
}

std::string BatchSwitchUsage() {
    return "   -j N          - With many help files, or the .hlp and .mvb files of folders:\n"
           "                   N runs at a time (default: the processors), a line for each\n"
           "                   file as it ends and a summary; the status is 1 when a file\n"
           "                   failed, else 2 when a document is incomplete, else 0.\n"
           "                   The .DOC takes one help file per run: its temporary files\n"
           "                   and its lock have fixed names in the current directory\n";
}

int RunBatch(Paludra& p, const Output& o, const BatchCommand& c, const std::vector<std::string>& longArgs) {
    std::vector<std::string> base{"paludra"};
    base.insert(base.end(), longArgs.begin(), longArgs.end());
    if (c.sw) base.push_back(std::string("-") + c.sw);
    base.push_back("--");
    return Batch(p, o, c, PlanBatch(c.operands, o, c.sw == 'd'), std::move(base)).Run();
}
