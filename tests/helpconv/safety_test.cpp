// A run in a folder that others share: what stands at the fixed names is
// never followed nor opened, a FIFO never makes a run wait, an earlier
// document survives every run that fails, parallel runs keep to their own
// files, a lock that cannot be had stops the run, a signal cleans up, and
// every failure of an allocation or a file open ends as its message says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../planted.h"
#include "helpwriter.h"
#include "paludra.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using planted::Plant;
using planted::TypeAt;

const std::string kEarlier = "an earlier document, to be kept";
const std::string kComplete = "\nPALUDRA complete.\n";
const std::string kAborted = "\nPALUDRA aborted.\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A help file of `topics` topics; a few give the shortest run, thousands
// one that lasts long enough to be interrupted.
hw::Bytes Book(int topics, hw::Ver version = hw::Ver::V31, size_t fill = 300) {
    hw::TopicOptions o;
    o.version = version;
    hw::TopicFile t(o);
    for (int k = 0; k < topics; ++k) {
        t.topic(uint32_t(k), "Topic");
        hw::Text x;
        x.font(k % 2).text("The text of topic " + std::to_string(k) + " runs on for a while, ").parEnd();
        x.text(std::string(fill, char('a' + k % 26))).parEnd();
        t.text(hw::Para().spaceBefore(k % 20 * 2), x);
    }
    hw::HelpFile f;
    f.system(version == hw::Ver::V30 ? 15 : 21, 4)
        .fonts(hw::FontTable().add(hw::Font()).add(hw::Font().bold()))
        .phrases({"the ", "text "}, false)
        .topic(t);
    return f.bytes();
}

// The document a run writes alone in a folder of its own.
std::string Solo(const hw::Bytes& help, const Strings& args = {"book"}, const std::string& doc = "BOOK.DOC") {
    support::TempDir dir;
    support::WriteFile(dir.file("BOOK.HLP"), help);
    const support::RunResult r = support::RunPaludra(args, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    return support::ReadFile(dir.file(doc));
}

// Runs a shell script in dir; the programs' paths are in $PALUDRA.
support::RunResult Shell(const std::string& script, const std::string& dir, int seconds = 60) {
    return support::RunCommand({"/bin/sh", "-c", std::string("PALUDRA='") + PALUDRA_EXE + "'\n" + script}, dir, "",
                               seconds);
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// ---------------------------------------------------------------------------
// Planted names.

// What the run says for a thing at a name: the temporary files and the lock.
std::string Refusal(Plant plant, const std::string& name) {
    const bool lock = name == "paludra.lck";
    const char* why = plant == Plant::Fifo ? "it is a FIFO" : plant == Plant::Directory ? "it is a directory"
                                                                                        : "it is a symbolic link";
    if (lock) return std::string("Can't lock paludra.lck: ") + why + "!";
    if (plant == Plant::Directory)  // no file can be made there: the plain refusal
        return name == "paludra.5" ? "\nCan't open local Topic File\n" + kAborted
                                   : "\nCan't create local file. ('FILES=' in CONFIG.SYS too small ?)\n" + kAborted;
    return "\nCan't create " + name + ": " + why + "!\n" + kAborted;
}

// Every fixed name, with every kind of thing planted there: nothing outside
// the folder is written, created or removed; the planted thing stays as it
// was; an earlier document is kept. A hard link is a file of its own name
// only: the name is replaced, the file it shares stays as it was.
TEST(PlantedNames, AreNeitherFollowedNorOpened) {
    const hw::Bytes v31 = Book(3), v30 = Book(3, hw::Ver::V30);
    const std::string solo31 = Solo(v31), solo30 = Solo(v30);
    Strings names;
    for (int n = 1; n <= 11; ++n) names.push_back("paludra." + std::to_string(n));
    names.push_back("paludra.lck");
    for (const std::string& name : names) {
        for (Plant plant : planted::kAll) {
            SCOPED_TRACE(std::string(planted::Name(plant)) + " at " + name);
            const bool old = name == "paludra.5";  // made for a version 3.0 file only
            support::TempDir dir, outside;
            support::WriteFile(dir.file("BOOK.HLP"), old ? v30 : v31);
            support::WriteFile(dir.file("BOOK.DOC"), kEarlier);
            const std::string precious = outside.file("precious"), missing = outside.file("missing");
            support::WriteFile(precious, std::string("precious data"));
            planted::At(plant, dir.file(name), precious, missing);
            const mode_t type = TypeAt(dir.file(name));

            const support::RunResult r = support::RunPaludra({"book"}, dir.path, "", 20);
            ASSERT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(support::ReadFile(precious), "precious data");
            EXPECT_FALSE(support::FileExists(missing));
            EXPECT_EQ(support::ListDir(outside.path), Strings{"precious"});
            if (plant == Plant::HardLink) {
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_TRUE(EndsWith(r.out, kComplete)) << r.out;
                EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK.DOC", "BOOK.HLP"}));
                EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOC")), old ? solo30 : solo31);
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_TRUE(EndsWith(r.out, Refusal(plant, name))) << r.out;
            EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK.DOC", "BOOK.HLP", name}));
            EXPECT_EQ(TypeAt(dir.file(name)), type);
            EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOC")), kEarlier);
        }
    }
}

// ---------------------------------------------------------------------------
// The document's name.

// A FIFO or a device at the document's name is refused at once, in debug
// mode and for the DOCX too; it stays as it was.
TEST(DocumentName, FifoOrDeviceIsRefusedWithoutWaiting) {
    struct Case {
        bool fifo;
        Strings args;
        std::string doc;
    } cases[] = {
        {true, {"book"}, "BOOK.DOC"},
        {true, {"-d", "book"}, "BOO$.DOC"},
        {false, {"book"}, "BOOK.DOC"},
        {false, {"-d", "book"}, "BOO$.DOC"},
        {true, {"--docx", "book"}, "BOOK.DOCX"},
        {false, {"--docx", "-d", "book"}, "BOO$.DOCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc + (c.fifo ? " FIFO" : " device"));
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), Book(3));
        if (c.fifo)
            ASSERT_EQ(mkfifo(dir.file(c.doc).c_str(), 0644), 0);
        else
            ASSERT_EQ(mknod(dir.file(c.doc).c_str(), S_IFCHR | 0644, makedev(1, 3)), 0) << "mknod /dev/null";
        const support::RunResult r = support::RunPaludra(c.args, dir.path, "", 20);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(EndsWith(r.out, "Can't create " + c.doc + (c.fifo ? ": it is a FIFO!" : ": it is a device!")))
            << r.out;
        EXPECT_EQ(support::ListDir(dir.path), (Strings{c.doc, "BOOK.HLP"}));
        EXPECT_EQ(TypeAt(dir.file(c.doc)), mode_t(c.fifo ? S_IFIFO : S_IFCHR));
    }
}

// The document's name is the user's: a link there is replaced by the
// document, and the file it pointed at stays as it was.
TEST(DocumentName, ALinkThereIsReplacedByTheDocument) {
    const hw::Bytes help = Book(3);
    for (const auto& [args, doc] : std::vector<std::pair<Strings, std::string>>{
             {{"book"}, "BOOK.DOC"}, {{"-d", "book"}, "BOO$.DOC"}, {{"--docx", "book"}, "BOOK.DOCX"}}) {
        SCOPED_TRACE(doc);
        const std::string solo = Solo(help, args, doc);
        support::TempDir dir, outside;
        support::WriteFile(dir.file("BOOK.HLP"), help);
        support::WriteFile(outside.file("target"), std::string("the link's target"));
        fs::create_symlink(outside.file("target"), dir.file(doc));
        const support::RunResult r = support::RunPaludra(args, dir.path);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(TypeAt(dir.file(doc)), mode_t(S_IFREG));
        EXPECT_EQ(support::ReadFile(dir.file(doc)), solo);
        EXPECT_EQ(support::ReadFile(outside.file("target")), "the link's target");
    }
}

// A run that fails leaves an earlier document of the same name as it was,
// and nothing else: a damaged help file, a full disk, for either document
// (the DOCX also of a version 3.0 file, whose topic copy is unnamed).
TEST(DocumentName, AnEarlierDocumentSurvivesAFailedRun) {
    hw::Bytes damaged = Book(3);
    damaged[0] ^= 0xFF;  // no help file signature
    const hw::Bytes big = Book(2000), big30 = Book(2000, hw::Ver::V30);
    const std::string notValid = "\nFatal Error:  Not a valid WinHelp file\n" + kAborted;
    // A file size limit stands for the disk that fills; the limit's signal
    // is ignored, as a full disk sends none. The DOCX packs its text tighter.
    const std::string full = "trap '' XFSZ; exec prlimit --fsize=";
    struct Case {
        const char* what;
        const hw::Bytes* help;
        std::string run;
        std::string tail;
        std::string doc;
    } cases[] = {
        {"damaged", &damaged, "\"$PALUDRA\" book", notValid, "BOOK.DOC"},
        {"full disk", &big, full + "200000 \"$PALUDRA\" book", kAborted, "BOOK.DOC"},
        {"damaged, DOCX", &damaged, "\"$PALUDRA\" --docx book", notValid, "BOOK.DOCX"},
        {"full disk, DOCX", &big, full + "20000 \"$PALUDRA\" --docx book", "\nCan't write BOOK.DOCX!\n" + kAborted,
         "BOOK.DOCX"},
        // The unnamed topic copy fills the disk first.
        {"full disk, DOCX of 3.0", &big30, full + "20000 \"$PALUDRA\" --docx book",
         "\nCan't open local Topic File\n" + kAborted, "BOOK.DOCX"},
        {"damaged, DOCX in debug mode", &damaged, "\"$PALUDRA\" --docx -d book", notValid, "BOO$.DOCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), *c.help);
        support::WriteFile(dir.file(c.doc), kEarlier);
        const support::RunResult r = Shell(c.run, dir.path);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(EndsWith(r.out, c.tail)) << r.out;
        EXPECT_EQ(support::ListDir(dir.path), (Strings{c.doc, "BOOK.HLP"}));
        EXPECT_EQ(support::ReadFile(dir.file(c.doc)), kEarlier);
    }
}

// ---------------------------------------------------------------------------
// Other runs in the same folder.

// Runs of three help files, with and without page breaks, started together
// in one folder, round after round: each document is byte for byte the one
// its run writes alone.
TEST(ParallelRuns, EachDocumentEqualsItsRunAlone) {
    std::vector<hw::Bytes> books{Book(150), Book(60), Book(100, hw::Ver::V30)};
    std::map<std::string, std::string> solo;
    for (size_t b = 0; b < books.size(); ++b) {
        const std::string name = "B" + std::to_string(b);
        support::TempDir alone;
        support::WriteFile(alone.file(name + ".HLP"), books[b]);
        for (const std::string sw : {"", "-p"}) {
            const support::RunResult r = support::RunPaludra(sw.empty() ? Strings{name} : Strings{sw, name}, alone.path);
            ASSERT_EQ(r.status, 0) << r.out;
            solo[sw + name] = support::ReadFile(alone.file(name + ".DOC"));
        }
    }
    support::TempDir dir, console;
    for (size_t b = 0; b < books.size(); ++b) support::WriteFile(dir.file("B" + std::to_string(b) + ".HLP"), books[b]);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each file runs once a round: with page breaks in odd rounds.
        const std::string sw = round % 2 ? "-p" : "";
        std::string script;
        for (size_t b = 0; b < books.size(); ++b)
            script += "\"$PALUDRA\" " + sw + " B" + std::to_string(b) + " >" + Quoted(console.file(std::to_string(b))) +
                      " & p" + std::to_string(b) + "=$!\n";
        for (size_t b = 0; b < books.size(); ++b) script += "wait $p" + std::to_string(b) + "; echo $?\n";
        const support::RunResult r = Shell(script, dir.path, 120);
        EXPECT_EQ(r.out, "0\n0\n0\n");
        EXPECT_EQ(support::ListDir(dir.path), (Strings{"B0.DOC", "B0.HLP", "B1.DOC", "B1.HLP", "B2.DOC", "B2.HLP"}));
        for (size_t b = 0; b < books.size(); ++b) {
            const std::string name = "B" + std::to_string(b);
            EXPECT_EQ(support::ReadFile(dir.file(name + ".DOC")), solo[sw + name]) << name;
            EXPECT_TRUE(EndsWith(support::ReadFile(console.file(std::to_string(b))), kComplete));
        }
    }
}

// A lock that cannot be had stops the run before it makes anything: a
// folder the user may not write, a file system without locks (the fault
// simulation makes taking the lock fail as there).
TEST(Lock, ALockThatCannotBeHadStopsTheRun) {
    {
        support::TempDir scratch, dir;
        const std::string exe = scratch.file("paludra");
        fs::copy_file(PALUDRA_EXE, exe);
        chmod(scratch.path.c_str(), 0755);
        support::WriteFile(dir.file("BOOK.HLP"), Book(3));
        chmod(dir.file("BOOK.HLP").c_str(), 0644);
        chmod(dir.path.c_str(), 0555);
        const support::RunResult r = support::RunCommand(
            {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", exe, "book"}, dir.path);
        chmod(dir.path.c_str(), 0700);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(EndsWith(r.out, "Can't lock paludra.lck: Permission denied!")) << r.out;
        EXPECT_EQ(support::ListDir(dir.path), Strings{"BOOK.HLP"});
    }
    {
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), Book(3));
        FaultPlan plan;
        plan.failOpen = 2;  // the help file, then the lock
        const support::RunResult r = support::RunPaludraInProcess({"book"}, dir.path, "", &plan);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(EndsWith(r.out, "Can't lock paludra.lck: No locks available!")) << r.out;
        EXPECT_EQ(support::ListDir(dir.path), Strings{"BOOK.HLP"});
    }
}

// ---------------------------------------------------------------------------
// Signals.

// The size of the file the run is writing its document to: the debug
// .DOC under its own name, else the document's name of its own; -1 while
// there is none.
long DocumentBeingWritten(const std::string& dir, bool debugDoc) {
    for (const std::string& name : support::ListDir(dir)) {
        if (debugDoc ? name != "BOO$.DOC" : name.rfind("paludra-", 0) != 0) continue;
        std::error_code ec;
        const auto size = fs::file_size(dir + "/" + name, ec);
        if (!ec) return long(size);
    }
    return -1;
}

// The text's end in a document: the header's fcMac.
long TextEnd(const std::string& doc) {
    return long(uint8_t(doc[0x1C]) | uint8_t(doc[0x1D]) << 8 | uint8_t(doc[0x1E]) << 16 | uint32_t(uint8_t(doc[0x1F])) << 24);
}

// A run interrupted by each signal at several moments: it ends by the
// signal (a shell shows 128 + its number); its temporary files, its partial
// document and the lock are gone, and the earlier document is as it was.
// In debug mode everything but the lock stays, except a partial DOCX. The
// run is stopped the moment it is there, then signalled and let go on.
// SIGXFSZ sent from outside ends nothing: the run goes on to its document.
TEST(Signals, AnInterruptedRunCleansUp) {
    const rlimit noCore{0, 0};  // SIGQUIT would leave a core in the folder
    setrlimit(RLIMIT_CORE, &noCore);
    const hw::Bytes big = Book(100000, hw::Ver::V31, 10);  // about 70 ms
    const std::string soloDoc = Solo(big), soloDocx = Solo(big, {"--docx", "book"}, "BOOK.DOCX");
    const long textEnd = TextEnd(soloDoc);
    const long docxSize = long(soloDocx.size());
    enum Moment { kWaitingForTheLock, kDocumentMade, kTemporaryFilesMade, kTextPass, kFormatPages };
    const char* names[] = {"waiting for the lock", "document made", "temporary files made", "text pass", "format pages"};
    struct Variant {
        bool docx, debug;
        std::vector<Moment> moments;
    } variants[] = {
        {false, false, {kWaitingForTheLock, kTemporaryFilesMade, kTextPass, kFormatPages}},
        {false, true, {kTextPass}},
        {true, false, {kDocumentMade, kTextPass}},
        {true, true, {kTextPass}},
    };
    for (const Variant& v : variants) {
        // A debug DOCX goes as a partial one: an earlier one of its name stays.
        const std::string doc = !v.docx ? "BOOK.DOC" : v.debug ? "BOO$.DOCX" : "BOOK.DOCX";
        Strings args{"book"};
        if (v.debug) args.insert(args.begin(), "-d");
        if (v.docx) args.insert(args.begin(), "--docx");
        const bool debugDoc = v.debug && !v.docx;  // written under its own name
        for (Moment m : v.moments) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
                SCOPED_TRACE(std::string(names[m]) + ", signal " + std::to_string(sig) + (v.debug ? ", debug" : "") +
                             (v.docx ? ", DOCX" : ""));
                support::TempDir dir, console;
                support::WriteFile(dir.file("BOOK.HLP"), big);
                support::WriteFile(dir.file(doc), kEarlier);
                int holder = -1;  // another run's lock
                if (m == kWaitingForTheLock) {
                    holder = open(dir.file("paludra.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                    ASSERT_EQ(flock(holder, LOCK_EX), 0);
                }
                support::Child c;
                auto there = [&] {
                    switch (m) {
                    case kWaitingForTheLock:
                        return support::ReadFile(c.console).find("Waiting") != std::string::npos;
                    case kDocumentMade:
                        return DocumentBeingWritten(dir.path, false) >= 0;
                    case kTemporaryFilesMade:
                        return support::FileExists(dir.file("paludra.11"));
                    case kTextPass:
                        return DocumentBeingWritten(dir.path, debugDoc) > (v.docx ? docxSize / 2 : 2000000);
                    case kFormatPages:
                        return DocumentBeingWritten(dir.path, debugDoc) > textEnd + 256 * 1024;
                    }
                    return false;
                };
                // A busy machine may look at the files too late for a short
                // moment: a run that ends first is started again.
                bool stopped = false;
                for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
                    if (attempt > 0) {
                        support::Wait(c, 60);
                        support::WriteFile(dir.file(doc), kEarlier);
                    }
                    c = support::StartPaludra(args, dir.path, console.file("out"));
                    for (int k = 0; k < 200000 && !stopped; ++k) {
                        int st;
                        if (waitpid(c.pid, &st, WNOHANG | WNOWAIT) == c.pid) break;  // ended first
                        if (there()) stopped = kill(c.pid, SIGSTOP) == 0;
                        else std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                }
                EXPECT_TRUE(stopped) << "the run did not get there";
                kill(c.pid, sig);
                kill(c.pid, SIGCONT);
                if (sig == SIGXFSZ) {
                    if (holder >= 0) close(holder);
                    const support::Ended e = support::Wait(c, 60);
                    EXPECT_EQ(e.status, 0) << e.signal << e.out;
                    if (!v.debug) {
                        EXPECT_EQ(support::ListDir(dir.path), (Strings{doc, "BOOK.HLP"}));
                        EXPECT_EQ(support::ReadFile(dir.file(doc)), v.docx ? soloDocx : soloDoc);
                    }
                    continue;
                }
                const support::Ended e = support::Wait(c, 60);
                if (holder >= 0) close(holder);
                EXPECT_EQ(e.signal, sig) << e.status << e.out;
                Strings left{doc, "BOOK.HLP"};
                if (m == kWaitingForTheLock) left.push_back("paludra.lck");  // the other run's
                if (debugDoc) {
                    const Strings all = support::ListDir(dir.path);
                    EXPECT_EQ(std::count(all.begin(), all.end(), "BOO$.DOC"), 1);
                    EXPECT_EQ(std::count(all.begin(), all.end(), "paludra.11"), 1);
                    EXPECT_EQ(std::count(all.begin(), all.end(), "paludra.lck"), 0);
                } else {
                    EXPECT_EQ(support::ListDir(dir.path), left);
                }
                EXPECT_EQ(support::ReadFile(dir.file(doc)), kEarlier);
            }
        }
    }
}

// The site folder being built, "" when there is none yet.
std::string SiteBeingBuilt(const std::string& dir) {
    for (const std::string& name : support::ListDir(dir))
        if (name.starts_with("paludra-") && name.ends_with(".site")) return dir + "/" + name;
    return "";
}

// A signal during an HTML run removes the folder being built, during the
// walk and while the pages are written; an earlier site stays as it was.
TEST(Signals, AnInterruptedSiteLeavesTheEarlierOne) {
    const hw::Bytes big = Book(100000, hw::Ver::V31, 10);
    support::TempDir earlier;
    support::WriteFile(earlier.file("BOOK.HLP"), Book(3));
    ASSERT_EQ(support::RunPaludra({"--html", "book"}, earlier.path).status, 0);
    const std::string earlierIndex = support::ReadFile(earlier.file("BOOK/index.html"));
    const Strings earlierFiles = support::ListDir(earlier.file("BOOK"));
    for (const bool pages : {false, true}) {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(pages ? "pages" : "walk") + ", signal " + std::to_string(sig));
            support::TempDir dir, console;
            support::WriteFile(dir.file("BOOK.HLP"), big);
            std::filesystem::copy(earlier.file("BOOK"), dir.file("BOOK"), std::filesystem::copy_options::recursive);
            auto there = [&] {
                const std::string site = SiteBeingBuilt(dir.path);
                if (site.empty()) return false;
                if (!pages) return true;
                size_t pages = 0;
                for (const std::string& name : support::ListDir(site)) pages += name.ends_with(".html");
                return pages >= 5;
            };
            support::Child c;
            bool stopped = false;
            for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
                if (attempt > 0) support::Wait(c, 60);
                c = support::StartPaludra({"--html", "book"}, dir.path, console.file("out"));
                for (int k = 0; k < 400000 && !stopped; ++k) {
                    siginfo_t ended{};
                    if (waitid(P_PID, id_t(c.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == c.pid)
                        break;  // ended first
                    if (there()) stopped = kill(c.pid, SIGSTOP) == 0;
                    else std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            }
            EXPECT_TRUE(stopped) << "the run did not get there";
            kill(c.pid, sig);
            kill(c.pid, SIGCONT);
            const support::Ended e = support::Wait(c, 60);
            EXPECT_EQ(e.signal, sig) << e.status << e.out;
            EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK", "BOOK.HLP"}));
            EXPECT_EQ(support::ListDir(dir.file("BOOK")), earlierFiles);
            EXPECT_EQ(support::ReadFile(dir.file("BOOK/index.html")), earlierIndex);
        }
    }
}

extern "C" void CallersHandler(int) {}

// An in-process run catches the signals only while it runs: the handlers
// there before are in place again after it.
TEST(Signals, HandlersOfTheCallerAreRestored) {
    struct sigaction mine {}, after {};
    mine.sa_handler = CallersHandler;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
    struct sigaction before[std::size(signals)];
    for (size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], &mine, &before[i]);
    support::TempDir dir;
    support::WriteFile(dir.file("BOOK.HLP"), Book(3));
    EXPECT_EQ(support::RunPaludraInProcess({"book"}, dir.path).status, 0);
    for (size_t i = 0; i < std::size(signals); ++i) {
        sigaction(signals[i], &before[i], &after);
        EXPECT_EQ(after.sa_handler, CallersHandler) << signals[i];
    }
}

// A file size limit is a full disk: wherever the run meets it (the
// document or a temporary file, early or late) it says it cannot write,
// fails, and leaves nothing but the earlier document.
TEST(Signals, AFileSizeLimitIsAFullDisk) {
    const hw::Bytes big = Book(3000);
    for (const bool docx : {false, true}) {
        const Strings args = docx ? Strings{"--docx", "book"} : Strings{"book"};
        const std::string doc = docx ? "BOOK.DOCX" : "BOOK.DOC";
        const long size = long(Solo(big, args, doc).size());
        for (const long blocks : {1L, size / 512 / 2, size / 512 - 2}) {
            SCOPED_TRACE(doc + " limited to " + std::to_string(blocks) + " blocks of 512 bytes");
            support::TempDir dir;
            support::WriteFile(dir.file("BOOK.HLP"), big);
            support::WriteFile(dir.file(doc), kEarlier);
            std::string command = "\"$PALUDRA\"";
            for (const std::string& a : args) command += " " + a;
            // The shell's limit counts blocks of 512 bytes; SIGXFSZ keeps its default action.
            const support::RunResult r =
                Shell("trap - XFSZ; ulimit -f " + std::to_string(blocks) + "; " + command + "; echo \"status $?\"", dir.path);
            EXPECT_NE(r.out.find("Can't write "), std::string::npos) << r.out;
            EXPECT_TRUE(EndsWith(r.out, kAborted + "status 1\n")) << r.out;
            EXPECT_EQ(support::ListDir(dir.path), (Strings{doc, "BOOK.HLP"}));
            EXPECT_EQ(support::ReadFile(dir.file(doc)), kEarlier);
        }
    }
}

// A console that a pipe's reader closed ends the run by SIGPIPE at the
// first line it sends, with its files cleaned up as for any signal: what
// stays is the earlier document, or the new one when the run had completed
// it before its console went out.
TEST(Signals, AClosedPipeCleansUp) {
    const hw::Bytes help = Book(300);
    for (const bool docx : {false, true}) {
        SCOPED_TRACE(docx ? "DOCX" : "DOC");
        const Strings args = docx ? Strings{"--docx", "book"} : Strings{"book"};
        const std::string doc = docx ? "BOOK.DOCX" : "BOOK.DOC";
        const std::string solo = Solo(help, args, doc);
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), help);
        support::WriteFile(dir.file(doc), kEarlier);
        // The reader is gone before the run starts.
        const support::RunResult r = Shell(std::string("exec 3>&1; { sleep 0.3; \"$PALUDRA\" ") + (docx ? "--docx " : "") +
                                               "book; echo \"status $?\" >&3; } | true",
                                           dir.path);
        EXPECT_EQ(r.out, "status " + std::to_string(128 + SIGPIPE) + "\n");
        EXPECT_EQ(support::ListDir(dir.path), (Strings{doc, "BOOK.HLP"}));
        const std::string left = support::ReadFile(dir.file(doc));
        EXPECT_TRUE(left == kEarlier || left == solo) << left.size() << " bytes";
    }
}

// ---------------------------------------------------------------------------
// Console streams.

// Standard output and error closed at start: no file of the run takes their
// place, so the document is the one of an ordinary run and the help file
// stays as it was.
TEST(ConsoleStreams, ClosedStreamsTakeNoFile) {
    const hw::Bytes help = Book(20);
    const std::string solo = Solo(help);
    for (const std::string closed : {">&- 2>&-", "<&- >&- 2>&-", "2>&-"}) {
        SCOPED_TRACE(closed);
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), help);
        const support::RunResult s = Shell("exec 3>&1; \"$PALUDRA\" book " + closed + "; echo $? >&3", dir.path);
        EXPECT_TRUE(EndsWith("\n" + s.out, "\n0\n")) << s.out;
        EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK.DOC", "BOOK.HLP"}));
        EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOC")), solo);
        EXPECT_EQ(support::ReadFile(dir.file("BOOK.HLP")), std::string(help.begin(), help.end()));
    }
}

// ---------------------------------------------------------------------------
// Fault simulation.

// The last line of what a run printed before its end, to name its ending.
std::string Ending(const std::string& out) {
    std::string s = out;
    if (EndsWith(s, kAborted)) s.erase(s.size() - kAborted.size());
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.substr(s.find_last_of('\n') + 1);
}

// Every allocation and every file open of a run made to fail in turn, for
// a version 3.1 and a version 3.0 file, to either document: each run ends
// with its message and status. One that stops leaves the help file and the
// earlier document as they were; one that goes on despite a failed record
// completes its document. Between them they reach every message of a
// failed allocation or open that each document's run can give.
TEST(Faults, EveryFailedAllocationOrOpenEndsAsItSays) {
    struct Document {
        Strings args;
        std::string doc;
        long minOpens;  // a clean run's opens at least
        std::vector<std::string> messages;
    } documents[] = {
        {{"book"},
         "BOOK.DOC",
         13,
         {"\nNo Memory: File will be incomplete.", "Not enough memory.", "No room to allocate paragraph formats",
          "No memory for TopicBlock", "Can't open BOOK.HLP!", "Can't lock paludra.lck: No locks available!",
          "Can't create BOOK.DOC!", "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)",
          "Can't open local Topic File", "reopen paludra.4 failed.", "reopen paludra.1 failed.",
          "reopen paludra.3 failed."}},
        // The help file, the document, the text while its table of contents
        // waits (the file has no |TTLBTREE) and, for a 3.0 file, the unnamed copy.
        {{"--docx", "book"},
         "BOOK.DOCX",
         3,
         {"\nNo Memory: File will be incomplete.", "Not enough memory.", "No memory for TopicBlock",
          "Can't open BOOK.HLP!", "Can't create BOOK.DOCX!", "Can't open local Topic File",
          "Can't create a temporary file!"}},
    };
    for (const Document& d : documents) {
        SCOPED_TRACE(d.doc);
        std::set<std::string> seen;
        for (hw::Ver version : {hw::Ver::V31, hw::Ver::V30}) {
            const hw::Bytes help = Book(3, version);
            support::TempDir dir;
            support::WriteFile(dir.file("BOOK.HLP"), help);
            FaultPlan clean;
            ASSERT_EQ(support::RunPaludraInProcess(d.args, dir.path, "", &clean).status, 0);
            const std::string solo = support::ReadFile(dir.file(d.doc));
            ASSERT_GT(clean.allocations, 3);
            ASSERT_GE(clean.opens, d.minOpens);
            for (bool opens : {false, true}) {
                const long count = opens ? clean.opens : clean.allocations;
                for (long n = 1; n <= count; ++n) {
                    SCOPED_TRACE((opens ? "open " : "allocation ") + std::to_string(n));
                    support::WriteFile(dir.file(d.doc), kEarlier);
                    FaultPlan plan;
                    (opens ? plan.failOpen : plan.failAllocation) = n;
                    const support::RunResult r = support::RunPaludraInProcess(d.args, dir.path, "", &plan);
                    seen.insert(r.status == 2 ? r.out.substr(r.out.find("\nNo Memory"), 36) : Ending(r.out));
                    if (r.status == 2) {
                        EXPECT_FALSE(opens) << r.out;
                        EXPECT_NE(r.out.find("\nNo Memory: File "), std::string::npos) << r.out;
                        EXPECT_TRUE(EndsWith(r.out, kComplete)) << r.out;
                        EXPECT_EQ(support::ListDir(dir.path), (Strings{d.doc, "BOOK.HLP"}));
                        EXPECT_NE(support::ReadFile(dir.file(d.doc)), kEarlier);
                        continue;
                    }
                    EXPECT_EQ(r.status, 1) << r.out;
                    EXPECT_EQ(support::ListDir(dir.path), (Strings{d.doc, "BOOK.HLP"}));
                    EXPECT_EQ(support::ReadFile(dir.file(d.doc)), kEarlier);
                }
            }
            // And the same run state leaves nothing behind for the next run.
            ASSERT_EQ(support::RunPaludraInProcess(d.args, dir.path).status, 0);
            EXPECT_EQ(support::ReadFile(dir.file(d.doc)), solo);
        }
        for (const std::string& message : d.messages) EXPECT_EQ(seen.count(message), 1u) << message;
    }
}

// A DOCX run whose document part is being compressed on worker threads
// when an allocation fails at points spread over the run, or its disk is
// full: it ends as it says with its workers gone, and the next run in the
// same process writes the document of a clean run.
TEST(Faults, ALargeDocxEndsCleanlyWhileItsPartIsCompressed) {
    const hw::Bytes help = Book(12000, hw::Ver::V31, 200);
    support::TempDir dir;
    support::WriteFile(dir.file("BOOK.HLP"), help);
    const Strings args{"--docx", "book"};
    FaultPlan clean;
    ASSERT_EQ(support::RunPaludraInProcess(args, dir.path, "", &clean).status, 0);
    // Counted after a run with workers: a sanitizer starts a thread of its own with the first.
    const size_t threads = support::ThreadsAtRest();
    const std::string solo = support::ReadFile(dir.file("BOOK.DOCX"));
    int completed = 0, aborted = 0;
    for (long n : {clean.allocations / 3, clean.allocations / 2, clean.allocations - 2, clean.allocations}) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        support::WriteFile(dir.file("BOOK.DOCX"), kEarlier);
        FaultPlan plan;
        plan.failAllocation = n;
        const support::RunResult r = support::RunPaludraInProcess(args, dir.path, "", &plan);
        ++(r.status == 2 ? completed : aborted);
        if (r.status == 2) {
            EXPECT_NE(r.out.find("\nNo Memory: File "), std::string::npos) << r.out;
            EXPECT_TRUE(EndsWith(r.out, kComplete)) << r.out;
            EXPECT_NE(support::ReadFile(dir.file("BOOK.DOCX")), kEarlier);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(EndsWith(r.out, "\nNot enough memory.\n" + kAborted)) << r.out;
            EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOCX")), kEarlier);
        }
        EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK.DOCX", "BOOK.HLP"}));
        EXPECT_EQ(support::ThreadsSettledTo(threads), threads);
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(aborted, 0);
    support::WriteFile(dir.file("BOOK.DOCX"), kEarlier);
    FaultPlan full;
    full.fullDisk = "BOOK.DOCX";
    const support::RunResult r = support::RunPaludraInProcess(args, dir.path, "", &full);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(EndsWith(r.out, "\nCan't write BOOK.DOCX!\n" + kAborted)) << r.out;
    EXPECT_EQ(support::ListDir(dir.path), (Strings{"BOOK.DOCX", "BOOK.HLP"}));
    EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOCX")), kEarlier);
    EXPECT_EQ(support::ThreadsSettledTo(threads), threads);

    ASSERT_EQ(support::RunPaludraInProcess(args, dir.path).status, 0);
    EXPECT_TRUE(support::ReadFile(dir.file("BOOK.DOCX")) == solo);
}

}  // namespace
