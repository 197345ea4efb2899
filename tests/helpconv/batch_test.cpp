// Many help files in one run: a set of files in folders (one not a help
// file, one whose topics are damaged, two making one document name, help
// files among other files with extensions in any case); the progress
// lines, the summary and the worst status; the same documents as runs of
// one file each, for any number of runs at a time; a signal to the batch
// leaves no partial file; the command lines it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "docx_fixture.h"
#include "docx_oracle.h"
#include "docx_schema.h"
#include "outputs.h"
#include "run.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kBanner = "\nPALUDRA Version 1.37\n\n";

// The set, in dir: five help files in two folders, with other files beside
// them, and one file that is no help file.
//   set/Alpha.HLP  set/beta.hlp  set/Gamma.Mvb  set/torn.hlp (damaged)
//   set/notes.txt  set/ALPHA.HLP.bak  set/folder.hlp/ (a folder)
//   more/alpha.hlp (a second ALPHA.DOCX)  more/junk.hlp (not a help file)
void WriteSet(const support::TempDir& dir) {
    fs::create_directories(dir.file("set/folder.hlp"));
    fs::create_directories(dir.file("more"));
    support::WriteFile(dir.file("set/Alpha.HLP"), docxfx::Built("compressed31", 5));
    support::WriteFile(dir.file("set/beta.hlp"), docxfx::Built("plain31", 4));
    support::WriteFile(dir.file("set/Gamma.Mvb"), docxfx::Built("file30", 3));
    support::WriteFile(dir.file("set/torn.hlp"), docxfx::Damaged());
    support::WriteFile(dir.file("set/notes.txt"), std::string("not a help file"));
    support::WriteFile(dir.file("set/ALPHA.HLP.bak"), docxfx::Built("hall33", 2));
    support::WriteFile(dir.file("more/alpha.hlp"), docxfx::Built("hall33", 6));
    support::WriteFile(dir.file("more/junk.hlp"), std::string(3000, 'A'));
}

// The documents in a folder, by name.
std::map<std::string, std::string> Documents(const std::string& dir) {
    std::map<std::string, std::string> docs;
    for (const std::string& name : support::ListDir(dir))
        if (fs::is_regular_file(dir + "/" + name)) docs[name] = support::ReadFile(dir + "/" + name);
    return docs;
}

// The console's lines from the first that begins with prefix.
Names Lines(const std::string& out, const std::string& prefix) {
    Names lines;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    Names progress;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) progress.push_back(l);
    return progress;
}

// The summary (after the blank line that follows the progress lines).
std::string Summary(const std::string& out) {
    const size_t at = out.rfind("\n\n");
    return at == std::string::npos ? "" : out.substr(at + 2);
}

const char kTorn[] = "set/torn.hlp: incomplete: Link not found. File will be incomplete.\n";
const char kJunk[] = "more/junk.hlp: failed: Fatal Error:  Not a valid WinHelp file\n";
const char kSecondAlpha[] = "more/alpha.hlp: not converted: ALPHA.DOCX is the output of set/Alpha.HLP\n";

// The summary and status of runs over parts of the set: the worst status
// of the files, every file not whole with its reason, a line for each file
// as it ends; only documents of files converted are written. Paths show as
// named, a folder's files under the folder's name as given.
TEST(Batch, SummaryAndWorstStatus) {
    const std::string torn = kTorn, junk = kJunk;
    const struct {
        Names args;
        int status;
        std::string summary;
        Names documents;
    } cases[] = {
        {{"set/Alpha.HLP", "set/beta.hlp"}, 0, "Help files: 2, converted: 2, incomplete: 0, failed: 0.\n",
         {"ALPHA.DOCX", "BETA.DOCX"}},
        {{"-j", "2", "set"}, 2, "Help files: 4, converted: 3, incomplete: 1, failed: 0.\n" + torn,
         {"ALPHA.DOCX", "BETA.DOCX", "GAMMA.DOCX", "TORN.DOCX"}},
        {{"-j1", "SET/", "more"}, 1,
         "Help files: 6, converted: 3, incomplete: 1, failed: 2.\n"
         "SET/torn.hlp: incomplete: Link not found. File will be incomplete.\n"
         "more/alpha.hlp: not converted: ALPHA.DOCX is the output of SET/Alpha.HLP\n" + junk,
         {"ALPHA.DOCX", "BETA.DOCX", "GAMMA.DOCX", "TORN.DOCX"}},
        {{"more/junk.hlp", "set/beta.hlp", "nothere"}, 1,
         "Help files: 3, converted: 1, incomplete: 0, failed: 2.\n" + junk + "nothere: failed: Can't open NOTHERE.HLP!\n",
         {"BETA.DOCX"}},
        {{"-p", "more", "set/torn.hlp"}, 1, "Help files: 3, converted: 1, incomplete: 1, failed: 1.\n" + junk + torn,
         {"ALPHA.DOCX", "TORN.DOCX"}},
        {{"set/Alpha.HLP", "--", "set/Alpha.HLP"}, 1,
         "Help files: 2, converted: 1, incomplete: 0, failed: 1.\n"
         "set/Alpha.HLP: not converted: ALPHA.DOCX is the output of set/Alpha.HLP\n",
         {"ALPHA.DOCX"}},
        {{"set/folder.hlp"}, 1,
         "Help files: 1, converted: 0, incomplete: 0, failed: 1.\n"
         "set/folder.hlp: not converted: No .hlp or .mvb file in the folder\n",
         {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        support::TempDir dir;
        WriteSet(dir);
        Names args{"--docx"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::RunResult r = support::RunPaludra(args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(r.out.rfind(kBanner + "[1/", 0), 0u) << r.out;
        EXPECT_EQ(Summary(r.out), c.summary) << r.out;
        const size_t files = size_t(std::stoul(c.summary.substr(12)));
        const Names progress = Lines(r.out, "[");
        ASSERT_EQ(progress.size(), files) << r.out;
        for (size_t k = 0; k < files; ++k)
            EXPECT_EQ(progress[k].rfind("[" + std::to_string(k + 1) + "/" + std::to_string(files) + "] ", 0), 0u)
                << progress[k];
        Names docs;
        for (const auto& d : Documents(dir.path)) docs.push_back(d.first);
        EXPECT_EQ(docs, c.documents);
        // An incomplete document holds the topics before the damage.
        if (std::count(docs.begin(), docs.end(), "TORN.DOCX")) {
            EXPECT_TRUE(docxoracle::Opens(dir.file("TORN.DOCX")));
            EXPECT_NE(docxoracle::Part(dir.file("TORN.DOCX"), "word/document.xml").find("Topic 2 says"), std::string::npos);
        }
    }
}

// Every document of a batch is the one a run of its file alone writes,
// byte for byte, whatever the number of runs at a time, with the switch
// and the code page given to each run.
TEST(Batch, SameDocumentsAsRunsOfOneFile) {
    const struct {
        Names options;  // for the batch and each run alone
        Names documents;
    } variants[] = {
        {{}, {"ALPHA.DOCX", "BETA.DOCX", "GAMMA.DOCX", "TORN.DOCX"}},
        {{"-d", "--codepage", "1251"}, {"ALPH$.DOCX", "BET$.DOCX", "GAMM$.DOCX", "TOR$.DOCX"}},
    };
    for (const auto& v : variants) {
        support::TempDir alone;
        WriteSet(alone);
        for (const char* file : {"set/Alpha.HLP", "set/beta.hlp", "set/Gamma.Mvb", "set/torn.hlp"}) {
            Names args{"--docx"};
            args.insert(args.end(), v.options.begin(), v.options.end());
            args.push_back(file);
            const int status = std::string(file) == "set/torn.hlp" ? 2 : 0;  // incomplete
            ASSERT_EQ(support::RunPaludra(args, alone.path).status, status) << file;
        }
        const auto expected = Documents(alone.path);
        Names names;
        for (const auto& d : expected) names.push_back(d.first);
        ASSERT_EQ(names, v.documents);
        for (const std::string& name : names) EXPECT_TRUE(docxschema::ValidateDocx(alone.file(name)));
        for (const Names& jobs : {Names{"-j", "1"}, Names{"-j3"}, Names{}}) {
            SCOPED_TRACE((jobs.empty() ? "default" : jobs.back()) + (v.options.empty() ? "" : ", debug"));
            support::TempDir dir;
            WriteSet(dir);
            Names args{"--docx"};
            args.insert(args.end(), v.options.begin(), v.options.end());
            args.insert(args.end(), jobs.begin(), jobs.end());
            args.push_back("set");
            const support::RunResult r = support::RunPaludra(args, dir.path);
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_TRUE(Documents(dir.path) == expected);
            // Debug mode shows each run's trace whole, before its progress line.
            const bool debug = !v.options.empty();
            EXPECT_EQ(r.out.find("\nPALUDRA complete.\n\n[") != std::string::npos, debug) << r.out;
            EXPECT_EQ(r.out.find("\nTopic# 1\n") != std::string::npos, debug);
        }
    }
}

// A help file of many topics, whose run lasts long enough to be interrupted.
hw::Bytes Long(uint32_t topics, size_t fill) {
    hw::TopicOptions o;
    hw::TopicFile t(o);
    for (uint32_t k = 0; k < topics; ++k) {
        t.topic(k, "Topic " + std::to_string(k));
        hw::Text x;
        x.font(k % 2).text("The text of topic " + std::to_string(k) + " runs on for a while, ").parEnd();
        x.text(std::string(fill, char('a' + k % 26))).parEnd();
        t.text(hw::Para().spaceBefore(uint16_t(k % 20 * 2)), x);
    }
    hw::HelpFile f;
    f.system(21, 4).fonts(hw::FontTable().add(hw::Font()).add(hw::Font().bold())).phrases({"the ", "text "}).topic(t);
    return f.bytes();
}

bool PartialFileIn(const std::string& dir) {
    for (const std::string& name : support::ListDir(dir))
        if (name.rfind("paludra-", 0) == 0) return true;
    return false;
}

// A signal to the batch alone, the moment the first of its two runs at a
// time is writing (a run lasts about 100 ms): the runs end by it too, each
// removing its partial document, the batch waits for them and ends by the
// signal; at most a run about to end finishes its document, which is
// whole, and nothing is written after.
TEST(Batch, ASignalLeavesNoPartialFile) {
    const rlimit noCore{0, 0};  // SIGQUIT would leave a core in the folder
    setrlimit(RLIMIT_CORE, &noCore);
    const hw::Bytes big = Long(30000, 1000);
    std::string solo;
    {
        support::TempDir dir;
        support::WriteFile(dir.file("BOOK.HLP"), big);
        ASSERT_EQ(support::RunPaludra({"--docx", "book"}, dir.path).status, 0);
        solo = support::ReadFile(dir.file("BOOK.DOCX"));
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        support::TempDir dir, console;
        fs::create_directories(dir.file("set"));
        for (int k = 0; k < 6; ++k) support::WriteFile(dir.file("set/book" + std::to_string(k) + ".hlp"), big);
        support::Child c = support::StartPaludra({"--docx", "-j", "2", "set"}, dir.path, console.file("out"));
        bool seen = false;
        for (int k = 0; k < 200000 && !seen; ++k) {
            int st;
            if (waitpid(c.pid, &st, WNOHANG | WNOWAIT) == c.pid) break;  // ended first
            seen = PartialFileIn(dir.path);
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ASSERT_TRUE(seen) << "no run was writing";
        kill(c.pid, sig);
        const support::Ended e = support::Wait(c, 60);
        EXPECT_EQ(e.signal, sig) << e.status << e.out;
        const Names left = support::ListDir(dir.path);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(support::ListDir(dir.path), left) << "a run went on after the batch";
        EXPECT_LE(left.size(), 2u);  // "set" and at most one document
        for (const std::string& name : left) {
            if (name == "set") continue;
            EXPECT_EQ(name.rfind("BOOK", 0), 0u) << name;
            EXPECT_TRUE(support::ReadFile(dir.file(name)) == solo) << name;
        }
    }
}

// Command lines a batch refuses, with the usage and no file written; one
// file without -j is a run of its own, as it always was.
TEST(Batch, RefusedCommandLines) {
    support::TempDir dir;
    support::WriteFile(dir.file("a.hlp"), docxfx::Built("compressed31", 2));
    support::WriteFile(dir.file("b.hlp"), docxfx::Built("compressed31", 2));
    const struct {
        Names args;
        std::string message;
    } cases[] = {
        {{"-j", "0", "a", "b"}, "Not a number of runs from 1 to 256: -j 0"},
        {{"-j257", "a"}, "Not a number of runs from 1 to 256: -j 257"},
        {{"a", "b", "-j"}, "Not a number of runs from 1 to 256: -j "},
        {{"-j", "x", "a"}, "Not a number of runs from 1 to 256: -j x"},
        {{"-s", "a", "b"}, "-s takes one help file."},
        {{"-p", "-d", "a", "b"}, "Give one of -p and -d."},
        {{"-x", "a", "b"}, "Unknown switch -x"},
        {{"-j", "2"}, "No help file."},
    };
    for (const auto& c : cases) {
        Names args{"--docx"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const support::RunResult r = support::RunPaludra(args, dir.path);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.out.rfind(kBanner + c.message + "\n\nUsage: paludra", 0), 0u) << r.out;
    }
    EXPECT_EQ(support::ListDir(dir.path), (Names{"a.hlp", "b.hlp"}));
    // The .DOC stays one file per run: two files there are a switch and a file.
    const support::RunResult doc = support::RunPaludra({"--codepage", "1251", "a", "b"}, dir.path);
    EXPECT_EQ(doc.status, 1);
    EXPECT_EQ(doc.out, kBanner + "\nUsage: PALUDRA [-p] helpfile[.hlp]\n  or   PALUDRA [-p] helpfile.mvb\n");
    const support::RunResult one = support::RunPaludra({"--docx", "-j", "1", "a"}, dir.path);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, kBanner + "[1/1] a: converted, A.DOCX\n\nHelp files: 1, converted: 1, incomplete: 0, failed: 0.\n");
    const support::RunResult help = support::RunPaludra({"--help"}, dir.path);
    EXPECT_NE(help.out.find("paludra --docx [--codepage NAME] [-p | -d] [-j N] file|folder ...\n"), std::string::npos);
    EXPECT_NE(help.out.find("The .DOC takes one help file per run"), std::string::npos) << help.out;
}

// What a run's console says about its file.
TEST(Batch, ConsoleVerdicts) {
    const struct {
        std::vector<std::string> pieces;  // the console as it comes
        int status, sig;
        Outcome outcome;
        std::string reason;
    } cases[] = {
        {{"\nPALUDRA Version 1.37\n\nbuilding phrase file\n...", "...\n\nPALUDRA complete.\n"}, 0, 0, Outcome::Converted, ""},
        {{"....", "....\nLink not found. File will", " be incomplete.\n\nPALUDRA complete.\n"}, 0, 0, Outcome::Incomplete,
         "Link not found. File will be incomplete."},
        {{"..\r\nNo Memory: File may be incomplete.\nsecond\n\nPALUDRA complete.\n"}, 0, 0, Outcome::Incomplete,
         "No Memory: File may be incomplete."},
        {{"\nPALUDRA Version 1.37\n\nCan't open X.HLP!"}, 1, 0, Outcome::Failed, "Can't open X.HLP!"},
        {{"....\nFatal Error:  Not a valid WinHelp file\n", "\nPALUDRA aborted.\n"}, 1, 0, Outcome::Failed,
         "Fatal Error:  Not a valid WinHelp file"},
        {{"Link not found. File will be incomplete.\n\nNot enough memory.\n\nPALUDRA aborted.\n"}, 1, 0, Outcome::Failed,
         "Not enough memory."},
        {{"....\nLink not found. File will be incomplete.\n\nPALUDRA complete.\n"}, 2, 0, Outcome::Incomplete,
         "Link not found. File will be incomplete."},
        {{"\nPALUDRA complete.\n"}, 2, 0, Outcome::Incomplete, "The document is incomplete."},
        {{""}, 1, 0, Outcome::Failed, "Ended with status 1"},
        {{"\nPALUDRA complete.\n"}, 3, 0, Outcome::Failed, "Ended with status 3"},
        {{"..."}, -1, SIGSEGV, Outcome::Failed, "Ended by signal 11 (" + std::string(strsignal(SIGSEGV)) + ")"},
        {{std::string(100000, 'x') + "\n"}, 1, 0, Outcome::Failed, std::string(240, 'x')},
    };
    for (const auto& c : cases) {
        ConsoleVerdict v;
        for (const std::string& piece : c.pieces) v.Feed(piece);
        std::string reason;
        EXPECT_EQ(v.Judge(c.status, c.sig, reason), c.outcome) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
}

// Every output without fixed temporary files takes many files, each under
// the name a run of its own gives it; the .DOC takes none.
TEST(Batch, EveryOutputWithoutFixedTemporaryFiles) {
    for (const Output& o : Outputs()) {
        SCOPED_TRACE(o.option ? o.option : "the .DOC");
        support::TempDir dir;
        fs::create_directories(dir.file("set"));
        support::WriteFile(dir.file("set/one.hlp"), docxfx::Built("compressed31", 2));
        support::WriteFile(dir.file("set/Two.HLP"), docxfx::Built("plain31", 2));
        Names args{"-j", "2", "set"};
        if (o.option) args.insert(args.begin(), o.option);
        const support::RunResult r = support::RunPaludra(args, dir.path);
        if (o.fixedTempFiles) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out.find("Help files:"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("\nHelp files: 2, converted: 2, incomplete: 0, failed: 0.\n"), std::string::npos) << r.out;
        for (const char* file : {"set/one.hlp", "set/Two.HLP"}) {
            const std::string name = OutputName(o, CompleteHelpName(file), false);
            EXPECT_TRUE(fs::exists(dir.file(name))) << name;
            EXPECT_NE(r.out.find(std::string(file) + ": converted, " + name + "\n"), std::string::npos) << r.out;
        }
    }
}

// A name that reads as NAME.hlp is that help file even where a folder of
// that name stands beside it (the site an earlier --html run wrote): the
// run is a run of one file, not a batch over the folder.
TEST(Batch, AHelpFileBesideAFolderOfItsNameIsOneRun) {
    for (const Output& o : Outputs()) {
        SCOPED_TRACE(o.option ? o.option : "the .DOC");
        support::TempDir dir;
        fs::create_directories(dir.file("BOOK"));
        support::WriteFile(dir.file("BOOK.HLP"), docxfx::Built("compressed31", 2));
        Names args{"book"};
        if (o.option) args.insert(args.begin(), o.option);
        const support::RunResult r = support::RunPaludra(args, dir.path);
        EXPECT_EQ(r.out.find("Help files:"), std::string::npos) << r.out;
        if (o.option && std::string(o.option) == "--html") {  // a folder it did not write stays
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("the folder BOOK was not written by paludra --html"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_NE(r.out.find("PALUDRA complete."), std::string::npos) << r.out;
        }
    }
}

// A caller that ignores SIGCHLD (a trap of bash, a daemon) still gets each
// run's status: the failed file is failed, not taken for converted.
TEST(Batch, RunsAreSeenWhenTheCallerIgnoresChildSignals) {
    support::TempDir dir;
    WriteSet(dir);
    const support::RunResult r = support::RunCommand(
        {"/bin/bash", "-c", std::string("trap '' CHLD; exec '") + PALUDRA_EXE + "' --docx more/junk.hlp set/beta.hlp"},
        dir.path);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Summary(r.out), "Help files: 2, converted: 1, incomplete: 0, failed: 1.\n" + std::string(kJunk)) << r.out;
}

}  // namespace
