// A run in a folder that others share: what stands at the temporary file's
// and the lock's names is never followed nor opened, a FIFO or device as
// the document makes no run wait, runs in one folder never share a file, a
// lock that cannot be had stops the run, a signal takes the run's files with
// it, closed console streams take no file, and every failed file open ends
// as its message says, leaving only the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "../planted.h"
#include "support.h"

namespace {

using namespace vt;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using planted::Plant;
using planted::TypeAt;

const std::string kTemp = "VO}TR{KE.TMP";
const std::string kLock = "vostrake.lck";
const Bytes kText = "Some text   \r\nwith trailing spaces.  \r\n\x1a";

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Names entries(const std::string& dir)
{
    Names names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The document of a run alone in a folder of its own.
Bytes solo(const Bytes& text, const std::string& flags)
{
    TempDir dir;
    write_file(dir / "in.txt", text);
    Outcome o = run_exe(dir.path(), {"in.txt", "out.wp"}, keys_for(flags));
    EXPECT_EQ(o.status, 0) << o.console;
    return read_file(dir / "out.wp");
}

// ---------------------------------------------------------------------------
// Planted names.

// The temporary file's name and the lock's, with every kind of thing
// planted there, for a run that removes trailing spaces: nothing outside
// the folder is written, created or removed, and the planted thing stays as
// it was. A hard link is a name of its own: replaced, the file it shares
// stays as it was. A run refused at the lock has made nothing; one refused
// at the temporary file has removed its document.
TEST(PlantedNames, AreNeitherFollowedNorOpened)
{
    const Bytes expected = solo(kText, "YNYNNNNN");
    for (const std::string& name : {kTemp, kLock}) {
        for (Plant plant : planted::kAll) {
            SCOPED_TRACE(std::string(planted::Name(plant)) + " at " + name);
            TempDir dir, outside;
            write_file(dir / "in.txt", kText);
            write_file(outside / "precious", "precious data");
            planted::At(plant, dir / name, outside / "precious", outside / "missing");
            const mode_t type = TypeAt(dir / name);

            Outcome o = run_exe(dir.path(), {"in.txt", "out.wp"}, keys_for("YNYNNNNN"));
            EXPECT_EQ(read_file(outside / "precious"), "precious data");
            EXPECT_EQ(entries(outside.path()), Names{"precious"});
            if (plant == Plant::HardLink) {
                EXPECT_EQ(o.status, 0) << o.console;
                EXPECT_EQ(entries(dir.path()), (Names{"in.txt", "out.wp"}));
                EXPECT_EQ(read_file(dir / "out.wp"), expected);
                continue;
            }
            const std::string why = plant == Plant::Fifo        ? "it is a FIFO"
                                    : plant == Plant::Directory ? "it is a directory"
                                                                : "it is a symbolic link";
            EXPECT_EQ(o.status, 1);
            if (name == kLock)
                EXPECT_EQ(o.console, "Cannot lock \"vostrake.lck\": " + why + ".\n");
            else
                EXPECT_TRUE(ends_with(o.console, "\nERROR: Cannot open temporary output file.\n" + kTemp + ": " +
                                                     why + ".\n"))
                    << o.console;
            Names left{name, "in.txt"};
            std::sort(left.begin(), left.end());
            EXPECT_EQ(entries(dir.path()), left);
            EXPECT_EQ(TypeAt(dir / name), type);
        }
    }
}

// The lock file is removed at the end of a run, so it can be neither the
// text nor the document; either is refused before anything is made.
TEST(PlantedNames, TheLockFileIsNeitherTextNorDocument)
{
    TempDir dir;
    write_file(dir / kLock, kText);
    write_file(dir / "in.txt", kText);
    struct {
        Names args;
        std::string why;
    } cases[] = {
        {{kLock, "out.wp"}, "it is the text file"},
        {{"in.txt", kLock}, "it is the WP document"},
        {{"in.txt", "./VOSTRAKE.LCK"}, "it is the WP document"},
    };
    for (auto& c : cases) {
        Outcome o = run_exe(dir.path(), c.args, "YY");
        EXPECT_EQ(o.status, 1) << c.args[1];
        EXPECT_EQ(o.console, "Cannot lock \"vostrake.lck\": " + c.why + ".\n");
        EXPECT_EQ(entries(dir.path()), (Names{"in.txt", kLock}));
        EXPECT_EQ(read_file(dir / kLock), kText);
    }
}

// A FIFO or a device as the document is refused at once, before the
// question about an existing file; it stays as it was.
TEST(DocumentName, FifoOrDeviceIsRefusedWithoutWaiting)
{
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "device");
        TempDir dir;
        write_file(dir / "in.txt", kText);
        if (fifo)
            ASSERT_EQ(mkfifo((dir / "out.wp").c_str(), 0644), 0);
        else
            ASSERT_EQ(mknod((dir / "out.wp").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0) << "mknod /dev/null";
        Outcome o = run_exe(dir.path(), {"in.txt", "out.wp"}, "YY");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.console, std::string("Cannot open \"out.wp\" for output.\nout.wp: ") +
                                 (fifo ? "it is a FIFO" : "it is a device") + ".\n");
        EXPECT_EQ(entries(dir.path()), (Names{"in.txt", "out.wp"}));
        EXPECT_EQ(TypeAt(dir / "out.wp"), mode_t(fifo ? S_IFIFO : S_IFCHR));
    }
}

// ---------------------------------------------------------------------------
// Other runs in the same folder.

// Texts of their own, converted with the first pass (and so the temporary
// file) by runs started together in one folder, round after round: each
// document is byte for byte the one its run makes alone.
TEST(ParallelRuns, EachDocumentEqualsItsRunAlone)
{
    constexpr int kRuns = 4;
    std::vector<Bytes> texts, alone;
    const char* flags[kRuns] = {"YNYNNNNN", "YYYNNNNN", "YNYYNNNN", "NNYNNNNN"};
    for (int k = 0; k < kRuns; ++k) {
        Bytes t;
        for (int line = 0; line < 3000; ++line)
            t += "Text " + std::to_string(k) + " line " + std::to_string(line) + std::string(k + 1, ' ') + "\r\n";
        texts.push_back(t + "\x1a");
        alone.push_back(solo(texts[k], flags[k]));
    }
    TempDir dir;
    for (int k = 0; k < kRuns; ++k)
        write_file(dir / ("in" + std::to_string(k) + ".txt"), texts[k]);
    std::string script;
    for (int k = 0; k < kRuns; ++k) {
        const std::string n = std::to_string(k);
        script += "printf %s " + quoted(keys_for(flags[k])) + " | \"$VOSTRAKE\" in" + n + ".txt out" + n +
                  ".wp 2>/dev/null & p" + n + "=$!\n";
    }
    for (int k = 0; k < kRuns; ++k)
        script += "wait $p" + std::to_string(k) + "; echo $? >&2\n";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Outcome o = run_script(dir.path(), "rm -f out*.wp\n" + script);
        EXPECT_EQ(o.console, "0\n0\n0\n0\n");
        for (int k = 0; k < kRuns; ++k)
            EXPECT_EQ(read_file(dir / ("out" + std::to_string(k) + ".wp")), alone[k]) << k;
        EXPECT_EQ(entries(dir.path()).size(), size_t(2 * kRuns));
    }
}

// While another run holds the folder (here the script, through the lock),
// a run says so and waits; it makes nothing until the other is done, then
// converts as it would alone.
TEST(Lock, TheSecondRunWaitsForTheFirst)
{
    TempDir dir, scratch;
    write_file(dir / "in.txt", kText);
    const std::string con = quoted(scratch / "con");
    Outcome o = run_script(dir.path(), "exec 9>vostrake.lck; flock 9\n"
                                       "printf %s " + quoted(keys_for("YNYNNNNN")) +
                                           " | \"$VOSTRAKE\" in.txt out.wp 9>&- 2>" + con + " & pid=$!\n"
                                           "until grep -q Waiting " + con + " 2>/dev/null; do sleep 0.01; done\n"
                                           "sleep 0.2; ls >&2\n"
                                           "exec 9>&-\n"
                                           "wait $pid; echo $? >&2\n");
    EXPECT_EQ(o.console, "in.txt\nvostrake.lck\n0\n");
    const std::string console = read_file(scratch / "con");
    EXPECT_EQ(console.find("Waiting for the other VOSTRAKE run in this directory to end.\n"), 0u) << console;
    EXPECT_TRUE(ends_with(console, "Conversion is complete.")) << console;
    EXPECT_EQ(entries(dir.path()), (Names{"in.txt", "out.wp"}));
    EXPECT_EQ(read_file(dir / "out.wp"), solo(kText, "YNYNNNNN"));
}

// A lock that cannot be had stops the run before it makes anything: a
// folder the user may not write, a file system without locks (the fault
// simulation makes taking the lock fail as there).
TEST(Lock, ALockThatCannotBeHadStopsTheRun)
{
    {
        TempDir dir;
        write_file(dir / "in.txt", kText);
        chmod((dir / "in.txt").c_str(), 0644);
        chmod(dir.path().c_str(), 0555);
        Outcome o = run_exe(dir.path(), {"in.txt", "out.wp"}, "YY", {.unprivileged = true});
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.console, "Cannot lock \"vostrake.lck\": Permission denied.\n");
        EXPECT_EQ(entries(dir.path()), Names{"in.txt"});
    }
    {
        TempDir dir;
        write_file(dir / "in.txt", kText);
        const std::string old = fs::current_path();
        fs::current_path(dir.path());
        vostrake::FaultPlan plan;
        plan.fail_open = 2;  // the text, then the lock
        Outcome o = run_in_process({"in.txt", "out.wp"}, "YY", &plan);
        fs::current_path(old);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.console, "Cannot lock \"vostrake.lck\": No locks available.\n");
        EXPECT_EQ(entries(dir.path()), Names{"in.txt"});
    }
}

// ---------------------------------------------------------------------------
// Signals.

// A run interrupted by each signal at several moments ends by the signal
// (a shell shows 128 + its number) and takes its temporary file, its
// document and the lock with it. FIFOs hold the run where it is: keys that
// do not come, a text that has not ended.
TEST(Signals, AnInterruptedRunRemovesItsFiles)
{
    const rlimit no_core{0, 0};  // SIGQUIT would leave a core in the folder
    setrlimit(RLIMIT_CORE, &no_core);
    // More than a piece of the document, so that one goes to the file while
    // the rest of the text has not come.
    Bytes many;
    while (many.size() < vostrake::dos::kWriteBufferSize + 300000)
        many += "a line of text that is converted while the rest has not come\r\n";
    struct Moment {
        const char* what;
        bool fifo_text;      // the text comes through a FIFO, left open
        std::string flags;   // the options, given once the run asks
        std::string until;   // shell condition that holds once the run is there
    } moments[] = {
        {"waiting for the lock", false, "", "grep -q Waiting \"$S/con\" 2>/dev/null"},
        {"at the options", false, "", "grep -q 'Are options correct' \"$S/con\" 2>/dev/null"},
        {"first pass", true, "YNYNNNNN", "[ -e 'VO}TR{KE.TMP' ]"},
        {"conversion", true, "NNYNNNNN", "[ -s out.wp ] && [ $(wc -c <out.wp) -gt 76 ]"},
    };
    for (const Moment& m : moments) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            SCOPED_TRACE(std::string(m.what) + ", signal " + std::to_string(sig));
            TempDir dir, scratch;
            write_file(scratch / "many", many);
            const bool waits = m.what == moments[0].what;
            std::string script = "S=" + quoted(scratch.path()) + "\nmkfifo \"$S/keys\"\n";
            if (m.fifo_text)
                script += "mkfifo in.txt\n";
            else
                script += "printf 'some text\\r\\n' >in.txt\n";
            if (waits)
                script += "exec 9>vostrake.lck; flock 9\n";
            // A shell starts a job in the background with SIGINT ignored:
            // the run gets the signals as a run in the foreground would.
            script += "env --default-signal \"$VOSTRAKE\" in.txt out.wp <\"$S/keys\" 2>\"$S/con\" 9>&- & pid=$!\n"
                      "exec 3>\"$S/keys\"\n";
            if (m.fifo_text)
                script += "exec 4>in.txt\nprintf %s " + quoted(keys_for(m.flags)) + " >&3\ncat \"$S/many\" >&4\n";
            script += "i=0; until " + m.until + " || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                      "[ $i -lt 3000 ] || echo 'the run did not get there' >&2\n"
                      "kill -" + std::to_string(sig) + " $pid; wait $pid; echo $? >&2\n";
            Outcome o = run_script(dir.path(), script);
            // The last line: the shell may say first how the job ended.
            EXPECT_TRUE(ends_with("\n" + o.console, "\n" + std::to_string(128 + sig) + "\n"))
                << o.console << read_file(scratch / "con");
            EXPECT_EQ(o.console.find("the run did not get there"), std::string::npos);
            Names left{"in.txt"};
            if (waits)
                left.push_back(kLock);  // the script's
            EXPECT_EQ(entries(dir.path()), left);
        }
    }
}

// A file size limit is a full disk, for the document and the temporary
// file alike: the run says it cannot write and fails, and the temporary
// file and the lock go.
TEST(Signals, AFileSizeLimitIsAFullDisk)
{
    Bytes text;
    for (int i = 0; i < 400; ++i)
        text += "a line of ordinary text that goes on for a while " + std::to_string(i) + "\r\n";
    const struct {
        const char* flags;
        const char* error;
    } cases[] = {
        {"NNYNNNNN", "FileOutput: SYSTEM ERROR - Invalid write to the output (WP document) file.\n"},
        {"YNYNNNNN", "\nERROR: Cannot write temporary output file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TempDir dir;
        write_file(dir / "in.txt", text + "\x1a");
        // The shell's limit counts blocks of 512 bytes; SIGXFSZ keeps its default action.
        Outcome o = run_script(dir.path(), "exec 3>&2\nulimit -f 16\nprintf %s " + quoted(keys_for(c.flags)) +
                                               " | env --default-signal \"$VOSTRAKE\" in.txt out.wp\necho $? >&3\n");
        EXPECT_TRUE(ends_with(o.console, std::string(c.error) + "1\n")) << o.console;
        const Names all = entries(dir.path());
        EXPECT_EQ(std::count(all.begin(), all.end(), "VO}TR{KE.TMP"), 0);
        EXPECT_EQ(std::count(all.begin(), all.end(), kLock), 0);
    }
}

// ---------------------------------------------------------------------------
// Console streams.

// Standard output and error closed at start: the document does not take
// their place, so it is the document of an ordinary run and holds no
// console text.
TEST(ConsoleStreams, ClosedStreamsTakeNoFile)
{
    const Bytes expected = solo(kText, "NNYNNNNN");
    for (const std::string closed : {">&- 2>&-", "2>&-", "<&- 2>&-"}) {
        SCOPED_TRACE(closed);
        TempDir dir;
        write_file(dir / "in.txt", kText);
        const bool keys = closed[0] != '<';
        Outcome o = run_script(dir.path(), "exec 3>&2\n" + std::string(keys ? "printf Y | " : "") +
                                               "\"$VOSTRAKE\" in.txt out.wp " + closed + "\necho $? >&3\n");
        // Without standard input the dialogue finds no answer.
        EXPECT_EQ(o.console, keys ? "0\n" : "1\n");
        EXPECT_EQ(entries(dir.path()), (keys ? Names{"in.txt", "out.wp"} : Names{"in.txt"}));
        if (keys) {
            EXPECT_EQ(read_file(dir / "out.wp"), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Fault simulation.

// Every file open of a run with the first pass made to fail in turn: each
// run ends with its message and status 1, and only the input remains.
TEST(Faults, EveryFailedOpenEndsAsItSaysAndLeavesOnlyTheInput)
{
    TempDir dir;
    const std::string old = fs::current_path();
    fs::current_path(dir.path());
    write_file("in.txt", kText);
    vostrake::FaultPlan clean;
    ASSERT_EQ(run_in_process({"in.txt", "out.wp"}, keys_for("YNYNNNNN"), &clean).status, 0);
    fs::remove("out.wp");
    const std::string messages[] = {
        "Cannot open file \"in.txt\".\n",
        "Cannot lock \"vostrake.lck\": No locks available.\n",
        "Cannot open \"out.wp\" for output.\n",
        "\nERROR: Cannot open temporary output file.\n",
        "\nERROR: Cannot open temp file second time.\n",
    };
    ASSERT_EQ(clean.opens, long(std::size(messages)));
    for (long n = 1; n <= clean.opens; ++n) {
        SCOPED_TRACE("open " + std::to_string(n));
        vostrake::FaultPlan plan;
        plan.fail_open = n;
        Outcome o = run_in_process({"in.txt", "out.wp"}, keys_for("YNYNNNNN"), &plan);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(ends_with(o.console, messages[n - 1])) << o.console;
        EXPECT_EQ(entries("."), Names{"in.txt"});
    }
    fs::current_path(old);
}

// ---------------------------------------------------------------------------
// Replacing a document.

// An old document longer than the new one and than any write buffer,
// replaced after a yes: however the run ends, none of the old bytes stays.
// A completed run leaves the document a run alone makes; a quit, its
// prefix; a file-size limit or a full disk, the first bytes of the new
// document only; a signal, no document.
TEST(ReplacedDocument, KeepsNoneOfTheOldBytesHoweverTheRunEnds)
{
    Bytes text;
    while (text.size() < 100000)
        text += "a line of text that takes the place of a longer document\r\n";
    text += "\x1a";
    const Bytes old(600000, 'X');
    const Bytes fresh = solo(text, "NNYNNNNN");
    const Bytes fresh_first_pass = solo(text, "YNYNNNNN");
    ASSERT_LT(fresh.size(), old.size());
    ASSERT_GT(fresh.size(), 60000u);

    enum How { kProgram, kInProcessFullDisk, kSignal };
    struct Ending {
        const char* what;
        How how;
        std::string keys;  // after the yes to the overwrite question
        long file_size;
        int status;
        const Bytes* whole;  // the document expected, or the one it starts like
    } endings[] = {
        {"completed", kProgram, keys_for("NNYNNNNN"), -1, 0, &fresh},
        {"completed, first pass", kProgram, keys_for("YNYNNNNN"), -1, 0, &fresh_first_pass},
        {"quit", kProgram, "Q", -1, 0, &kPrefix},
        {"file-size limit", kProgram, keys_for("NNYNNNNN"), 50000, 1, &fresh},
        {"full disk", kInProcessFullDisk, keys_for("NNYNNNNN"), -1, 1, &fresh},
        {"signal", kSignal, "", -1, 128 + SIGTERM, nullptr},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        TempDir dir, scratch;
        write_file(dir / "in.txt", text);
        write_file(dir / "out.wp", old);
        Outcome o;
        if (e.how == kProgram) {
            o = run_exe(dir.path(), {"in.txt", "out.wp"}, "Y" + e.keys, {.file_size = e.file_size});
        } else if (e.how == kInProcessFullDisk) {
            const std::string cwd = fs::current_path();
            fs::current_path(dir.path());
            vostrake::FaultPlan plan;
            plan.full_disk = "out.wp";
            o = run_in_process({"in.txt", "out.wp"}, "Y" + e.keys, &plan);
            fs::current_path(cwd);
        } else {
            // Held at the options with the document made, then ended.
            o = run_script(dir.path(), "S=" + quoted(scratch.path()) +
                                           "\nmkfifo \"$S/keys\"\n"
                                           "env --default-signal \"$VOSTRAKE\" in.txt out.wp <\"$S/keys\" "
                                           "2>\"$S/con\" & pid=$!\n"
                                           "exec 3>\"$S/keys\"\nprintf Y >&3\n"
                                           "i=0; until grep -q 'Are options correct' \"$S/con\" 2>/dev/null || "
                                           "[ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                           "kill -TERM $pid; wait $pid; echo $? >&2\n");
            o.status = ends_with("\n" + o.console, "\n" + std::to_string(128 + SIGTERM) + "\n") ? 128 + SIGTERM : -1;
        }
        EXPECT_EQ(o.status, e.status) << o.console;
        if (!e.whole) {
            EXPECT_EQ(entries(dir.path()), Names{"in.txt"});
            continue;
        }
        const Bytes doc = read_file(dir / "out.wp");
        if (e.status == 0) {
            EXPECT_EQ(doc, *e.whole);
        } else {
            EXPECT_LT(doc.size(), e.whole->size());
            if (e.file_size >= 0) {
                EXPECT_LE(doc.size(), static_cast<std::size_t>(e.file_size));
            }
            EXPECT_EQ(doc, e.whole->substr(0, doc.size()));
        }
    }
}

// A large finished document takes no more disk space than its bytes need:
// nothing is left set aside past its end.
TEST(DocumentSpace, ALargeDocumentKeepsNoSpaceSetAside)
{
    Bytes text;
    while (text.size() < 12000000)
        text += "a line of text in a document larger than the space set aside at once\r\n";
    text += "\x1a";
    for (const char* flags : {"NNYNNNNN", "YNYNNNNN"}) {
        SCOPED_TRACE(flags);
        TempDir dir;
        write_file(dir / "in.txt", text);
        Outcome o = run_exe(dir.path(), {"in.txt", "out.wp"}, keys_for(flags));
        ASSERT_EQ(o.status, 0) << o.console;
        struct stat st;
        ASSERT_EQ(stat((dir / "out.wp").c_str(), &st), 0);
        EXPECT_GT(st.st_size, 10000000);
        // A file system may round up to its blocks and keep a little more.
        EXPECT_LE(static_cast<long long>(st.st_blocks) * 512, static_cast<long long>(st.st_size) + (1 << 20));
    }
}

}  // namespace
