// The command line and the conversion run, end to end through the program:
// exit status, console text, and the files a run leaves in its directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "run.h"
#include "support.h"

using support::FileExists;
using support::ListDir;
using support::ReadFile;
using support::RunPaludra;
using support::TempDir;
using support::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Starts with a newline and ends with an empty line, so the tests build the whole expected console
// text by appending the next message directly.
const std::string kBanner = "\nPALUDRA Version 1.37\n\n";
// The full usage text is this followed by the line for -p; a bad switch prints this part alone.
const std::string kShortUsage = "\nUsage: PALUDRA [-p] helpfile[.hlp]\n  or   PALUDRA [-p] helpfile.mvb\n";
// Begins with its own newline, so after a message that already ends its line an empty line appears
// between the two.
const std::string kAborted = "\nPALUDRA aborted.\n";
const std::string kComplete = "\nPALUDRA complete.\n";

// Keeps the order given. Callers list the numbers in text order, 10 and 11 before 2, because the
// result is compared element by element with a directory listing.
Strings TempNames(const Strings& numbers) {
    Strings names;
    for (const std::string& n : numbers) names.push_back("paludra." + n);
    return names;
}

// Every paludra.N file in dir.
Strings TempFilesIn(const std::string& dir) {
    // rfind with start position 0 can match at the beginning of the name alone, which makes it a
    // prefix test. Directories with such a name are counted too.
    Strings found;
    for (const std::string& name : ListDir(dir))
        if (name.rfind("paludra.", 0) == 0) found.push_back(name);
    return found;
}

void WriteHelp(const TempDir& dir, const std::string& name, const hw::Bytes& bytes = hw::simpleHelp()) {
    // The name may contain subdirectories, as in "Help/Sub/book.hlp". For a bare name the parent
    // is the temporary directory itself, and nothing needs to be created.
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    WriteFile(dir.file(name), bytes);
}

}  // namespace

TEST(CommandLine, NoArgumentPrintsBannerAndFullUsage) {
    TempDir dir;
    auto r = RunPaludra({}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + kShortUsage + "\n   -p            - Page breaks between topics\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ListDir(dir.path).empty());
}

TEST(CommandLine, UnknownSwitchLettersPrintShortUsage) {
    // Only the second character counts, case-sensitively; "-" has none.
    for (const std::string sw : {"-P", "-D", "-x", "-", "", "dP"}) {
        TempDir dir;
        // A good help file is present, so the failure can come from the switch alone.
        WriteHelp(dir, "foo.hlp");
        auto r = RunPaludra({sw, "foo"}, dir.path);
        EXPECT_EQ(r.status, 1) << sw;
        EXPECT_EQ(r.out, kBanner + kShortUsage) << sw;
        EXPECT_EQ(ListDir(dir.path), Strings{"foo.hlp"}) << sw;
    }
}

// The second character selects the switch: "/p" and "xp" mean the same as "-p", and what follows
// it, like the q in "-pq", is ignored.
TEST(CommandLine, AnyFirstCharacterIntroducesTheSwitch) {
    for (const std::string sw : {"-p", "/p", "xp", "-pq"}) {
        TempDir dir;
        WriteHelp(dir, "foo.hlp");
        auto r = RunPaludra({sw, "foo"}, dir.path);
        EXPECT_EQ(r.status, 0) << sw << r.out;
        EXPECT_EQ(ListDir(dir.path), (Strings{"FOO.DOC", "foo.hlp"})) << sw;
    }
}

// No b.hlp exists and -d would have changed the document's name, so success with C.DOC shows that
// the first two arguments had no effect.
TEST(CommandLine, WithThreeArgumentsOnlyTheLastCounts) {
    TempDir dir;
    WriteHelp(dir, "c.hlp");
    auto r = RunPaludra({"-d", "b", "c"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ListDir(dir.path), (Strings{"C.DOC", "c.hlp"}));  // no debug mode: C$.DOC would show it
}

TEST(ConversionRun, NormalRunLeavesOnlyTheDocument) {
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    // Leftovers of an earlier run. Neither number is among the files a debug run of this help file
    // keeps, yet a normal run has to delete both.
    WriteFile(dir.file("paludra.12"), std::string("old"));
    WriteFile(dir.file("paludra.5"), std::string("old"));
    auto r = RunPaludra({"foo"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "writing text section \nwriting character format blocks \n"
                               "writing paragraph format blocks \n" + kComplete);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ListDir(dir.path), (Strings{"FOO.DOC", "foo.hlp"}));
    EXPECT_FALSE(ReadFile(dir.file("FOO.DOC")).empty());
}

TEST(ConversionRun, DebugModeNamesTheDocumentWithDollarAndKeepsTemporaryFiles) {
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    auto r = RunPaludra({"-d", "foo"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    // These checks look for fragments, as the counts printed between them depend on the converted
    // text. The name shows the debug rule: the last letter of FOO gives way to a dollar sign.
    EXPECT_NE(r.out.find("File:  FO$.DOC            "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Characters\n"), std::string::npos);
    EXPECT_NE(r.out.find(" Character formatting changes, "), std::string::npos);
    EXPECT_NE(r.out.find(" Paragraphs,  "), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - kComplete.size()), kComplete);
    EXPECT_TRUE(FileExists(dir.file("FO$.DOC")));
    EXPECT_EQ(TempFilesIn(dir.path), TempNames({"1", "10", "11", "2", "3", "4", "6", "7", "8", "9"}));
    // This file is created in every complete set but receives nothing from this simple help file.
    EXPECT_EQ(ReadFile(dir.file("paludra.11")), "");
}

TEST(ConversionRun, MissingHelpFileIsReportedWithItsCompletedName) {
    TempDir dir;
    auto r = RunPaludra({"nothere"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // The name appears in upper case with .HLP added. The message ends without a newline and no
    // abort line follows it, unlike errors met later in the conversion.
    EXPECT_EQ(r.out, kBanner + "Can't open NOTHERE.HLP!");
    EXPECT_TRUE(ListDir(dir.path).empty());
}

TEST(ConversionRun, ADirectoryIsNoHelpFile) {
    TempDir dir;
    // On Linux fopen can open a directory for reading, so a successful open is not enough to
    // accept the name. The dot in foo.d also keeps .HLP from being added.
    std::filesystem::create_directory(dir.file("foo.d"));
    auto r = RunPaludra({"foo.d"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Can't open FOO.D!");
    EXPECT_EQ(ListDir(dir.path), Strings{"foo.d"});
}

TEST(ConversionRun, DocumentThatCannotBeCreatedIsReported) {
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    // A directory in the document's place makes its creation fail even for root, which permission
    // bits would not do.
    std::filesystem::create_directory(dir.file("FOO.DOC"));
    auto r = RunPaludra({"foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Can't create FOO.DOC!");
    EXPECT_TRUE(TempFilesIn(dir.path).empty());
}

TEST(ConversionRun, TemporaryFileThatCannotBeCreatedAbortsAndCleansUp) {
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    std::filesystem::create_directory(dir.file("paludra.6"));  // the fourth one created
    auto r = RunPaludra({"foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "\nCan't create local file. ('FILES=' in CONFIG.SYS too small ?)\n" + kAborted);
    // The blocking directory survives the cleanup, while the document and the three temporary
    // files made before it are gone.
    EXPECT_EQ(ListDir(dir.path), (Strings{"foo.hlp", "paludra.6"}));
}

TEST(ConversionRun, TemporaryFilesAreCreatedInTheirOrder) {
    // Order 1, 2, 3, 6, 4, 7, ...: in debug mode a failure at paludra.4
    // leaves the four created before it.
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    std::filesystem::create_directory(dir.file("paludra.4"));
    auto r = RunPaludra({"-d", "foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // The paludra.4 listed here is the blocking directory itself. Files 1, 2, 3 and 6 were created
    // before it, and the absence of paludra.7 shows that creation stopped there.
    EXPECT_EQ(ListDir(dir.path), (Strings{"FO$.DOC", "foo.hlp", "paludra.1", "paludra.2", "paludra.3",
                                          "paludra.4", "paludra.6"}));
}

TEST(ConversionRun, FatalErrorOutsideDebugModeLeavesNothingBehind) {
    TempDir dir;
    WriteFile(dir.file("foo.hlp"), std::string("This is no help file at all"));
    auto r = RunPaludra({"foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "\nFatal Error:  Not a valid WinHelp file\n" + kAborted);
    EXPECT_EQ(ListDir(dir.path), Strings{"foo.hlp"});
}

TEST(ConversionRun, FatalErrorInDebugModeKeepsEverything) {
    TempDir dir;
    // The container has a |SYSTEM file but no |TOPIC, so the run gets far enough to print the
    // revision line and fails afterwards, with all its temporary files already created.
    WriteHelp(dir, "foo.hlp", hw::container({{"|SYSTEM", hw::systemHeader(21, 0)}}));
    auto r = RunPaludra({"-d", "foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "File:  FO$.DOC            Revision: 21  Not compressed\n\n" +
                         "\nNo Topic file found!\n" + kAborted);
    Strings expected = {"FO$.DOC", "foo.hlp"};
    for (const std::string& t : TempNames({"1", "10", "11", "2", "3", "4", "6", "7", "8", "9"}))
        expected.push_back(t);
    EXPECT_EQ(ListDir(dir.path), expected);
}

// State kept in globals between runs would show up here as different output. Debug mode also
// leaves its temporary files, so each repeat starts with those of the run before.
TEST(ConversionRun, RunsInProcessManyTimesWithTheSameResult) {
    TempDir dir;
    WriteHelp(dir, "foo.hlp");
    auto first = support::RunPaludraInProcess({"-d", "foo"}, dir.path);
    std::string doc = ReadFile(dir.file("FO$.DOC"));
    for (int i = 0; i < 3; ++i) {
        auto again = support::RunPaludraInProcess({"-d", "foo"}, dir.path);
        EXPECT_EQ(again.status, first.status);
        EXPECT_EQ(again.out, first.out);
        EXPECT_EQ(ReadFile(dir.file("FO$.DOC")), doc);
    }
    // A failed run followed by one without -d: neither the error nor the debug mode may carry
    // over, so the last document is FOO.DOC and not FO$.DOC.
    auto bad = support::RunPaludraInProcess({"nothere"}, dir.path);
    EXPECT_EQ(bad.status, 1);
    auto plain = support::RunPaludraInProcess({"foo"}, dir.path);
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(FileExists(dir.file("FOO.DOC")));
}

// Switch s: two prompts on the error stream, "%i" numbers from the input.
TEST(TopicRange, PromptsGoToTheErrorStream) {
    // Each input gives the numbers 1 and 5: 0x1 is read as hexadecimal and 05 as octal. Spaces and
    // empty lines before a number are skipped, and the last number needs no newline after it.
    for (const std::string input : {"1\n5\n", "0x1 05\n", "  1\n\n  5"}) {
        TempDir dir;
        WriteHelp(dir, "foo.hlp");
        auto r = RunPaludra({"-s", "foo"}, dir.path, input);
        EXPECT_EQ(r.status, 0) << input << r.out;
        EXPECT_EQ(r.err, "Enter 1.Topic#    Enter last Topic# \n");
        // The dollar name shows that switch s names the document as debug mode does.
        EXPECT_TRUE(FileExists(dir.file("FO$.DOC")));
    }
}

TEST(TopicRange, EndOfInputOrNoNumberEndsTheRunCleanly) {
    struct Case {
        // The error stream tells how far the questions got: without a first number the second
        // prompt is missing, while "3" brings it up before the input ends.
        std::string input, err, out;
    } cases[] = {
        {"", "Enter 1.Topic#    \n", "\nNo topic number: end of input.\n"},
        {"3\n", "Enter 1.Topic#    Enter last Topic# \n", "\nNo topic number: end of input.\n"},
        {"abc\n", "Enter 1.Topic#    \n", "\nNot a topic number.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteHelp(dir, "foo.hlp");
        // The limit of 10 turns an endless prompt into a test failure. A scanf that finds "abc"
        // leaves it unread, so simply asking again would never get past it.
        auto r = RunPaludra({"-s", "foo"}, dir.path, c.input, 10);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
        EXPECT_EQ(r.out, kBanner + c.out) << c.input;
        // The run ends before the document or a temporary file is left in the directory.
        EXPECT_EQ(ListDir(dir.path), Strings{"foo.hlp"});
    }
}

// DOS names on this file system.
TEST(DosNames, HelpFileIsFoundWhateverItsCase) {
    // The argument becomes WINHELP.HLP, which on a case-sensitive file system matches just the
    // last of these names directly; the others need a search that ignores case. The document's
    // name comes from the argument, not from the stored spelling.
    for (const std::string stored : {"winhelp.hlp", "WinHelp.HLP", "WINHELP.HLP"}) {
        TempDir dir;
        WriteHelp(dir, stored);
        auto r = RunPaludra({"winhelp"}, dir.path);
        EXPECT_EQ(r.status, 0) << stored << r.out;
        EXPECT_TRUE(FileExists(dir.file("WINHELP.DOC"))) << stored;
    }
}

TEST(DosNames, PathsWithEitherSeparatorAndADrive) {
    TempDir dir;
    WriteHelp(dir, "Help/Sub/book.hlp");
    std::string absolute = dir.path;
    // Gives a full path with backslashes, which gets a drive in front of it below. The drive
    // letter has no counterpart here and must not keep the file from being found.
    for (char& c : absolute)
        if (c == '/') c = '\\';
    for (const std::string& arg : Strings{"help\\sub\\book", "HELP/SUB/BOOK", "./help/sub\\book.hlp",
                                  "c:help\\sub\\book", "C:" + absolute + "\\help\\SUB\\book"}) {
        auto r = RunPaludra({arg}, dir.path);
        EXPECT_EQ(r.status, 0) << arg << r.out;
        EXPECT_TRUE(FileExists(dir.file("BOOK.DOC"))) << arg;  // in the current directory
        // Without this the check for the next argument could pass on the document left by the
        // previous one.
        std::filesystem::remove(dir.file("BOOK.DOC"));
    }
}

TEST(DosNames, ANameWithADotAnywhereGetsNoExtension) {
    TempDir dir;
    WriteHelp(dir, "sub/foo.hlp");
    // The dot of "./" already counts as an extension, so the program looks for ./SUB/FOO and does
    // not try the existing foo.hlp.
    auto r = RunPaludra({"./sub/foo"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Can't open ./SUB/FOO!");
}

TEST(DosNames, LongNamesAreKeptWhole) {
    TempDir dir;
    // Far longer than the eight characters of a DOS name; neither the lookup nor the document's
    // name may shorten it.
    std::string stem(60, 'a');
    WriteHelp(dir, "deep/" + stem + ".hlp");
    auto r = RunPaludra({"deep/" + stem}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out;
    std::string upper(60, 'A');
    EXPECT_TRUE(FileExists(dir.file(upper + ".DOC")));
}

TEST(DosNames, TheDocumentNeverOverwritesTheHelpFile) {
    // Also the names that are only deleted, or made by the version 3.0 walk.
    for (const std::string name : {"FOO.DOC", "paludra.3", "paludra.5", "paludra.12"}) {
        TempDir dir;
        hw::Bytes help = hw::simpleHelp();
        WriteHelp(dir, name, help);
        auto r = RunPaludra({name}, dir.path);
        EXPECT_EQ(r.status, 1) << name;
        // The message has the temporary names in lower case although arguments are converted to
        // upper case: it names the file the run would have created or deleted.
        EXPECT_EQ(r.out, kBanner + "Can't create " + name + ": that is the help file!");
        EXPECT_EQ(ReadFile(dir.file(name)), std::string(help.begin(), help.end()));
        EXPECT_EQ(ListDir(dir.path), Strings{name});
    }
}

// The expected names fit a cut of the last four characters, whether or not they are an extension:
// "..\FOOBAR" loses OBAR and leaves FO. The directory or drive is dropped, and in debug mode a
// dollar sign replaces the last remaining character, so X.HLP becomes $.DOC.
TEST(DocumentName, Rules) {
    struct Case {
        std::string filename;
        bool debug;
        std::string doc;
    } cases[] = {
        {"FOO.HLP", false, "FOO.DOC"},
        {"FOO.HLP", true, "FO$.DOC"},
        {"VIEWER.MVB", false, "VIEWER.DOC"},
        {"C:\\HELP\\WINHELP.HLP", false, "WINHELP.DOC"},
        {"C:\\HELP\\WINHELP.HLP", true, "WINHEL$.DOC"},
        {"C:\\DIR\\BOOK.MVB", false, "BOOK.DOC"},
        {"/TMP/X/FOO.HLP", false, "FOO.DOC"},
        {"C:FOO.HLP", false, "FOO.DOC"},
        {"X.HLP", true, "$.DOC"},
        // Too short for the rule: the part before the first dot.
        {"A.B", false, "A.DOC"},
        {"A.B", true, "$.DOC"},
        {"AB.C", false, "AB.DOC"},
        {"AB.C", true, "A$.DOC"},
        // Nothing left: NONAME.
        {".X", false, "NONAME.DOC"},
        {".X", true, "NONAM$.DOC"},
        {"..", false, "NONAME.DOC"},
        {"SUB\\.HLP", false, "NONAME.DOC"},
        {"..\\FOO", false, "NONAME.DOC"},
        {"..\\FOOBAR", false, "FO.DOC"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocName(c.filename, c.debug), c.doc) << c.filename;
    EXPECT_EQ(CompleteHelpName("winhelp"), "WINHELP.HLP");
    EXPECT_EQ(CompleteHelpName("c:\\Help\\book.mvb"), "C:\\HELP\\BOOK.MVB");
    EXPECT_EQ(CompleteHelpName("..\\foo"), "..\\FOO");
    // The byte E4 lies outside ASCII and stays as it is, while the x after it is converted.
    EXPECT_EQ(CompleteHelpName("\xe4x"), "\xe4X.HLP");
}

// A disk that fills up must not end in "PALUDRA complete.". The fault
// simulation puts one file of the run on a full disk.
TEST(WriteFaults, AFullDiskEndsTheRunWithTheFileName) {
    for (const std::string target : {"FOO.DOC", "paludra.1", "paludra.3", "paludra.4", "paludra.8"}) {
        TempDir dir;
        WriteHelp(dir, "foo.hlp",
                  hw::container({{"|SYSTEM", hw::systemHeader(21, 0)},
                                 {"|Phrases", hw::phrasesFile({"some ", "phrases"}, false)},
                                 {"|TOPIC", hw::plainTopic({{1, "Hello"}})}}));
        FaultPlan plan;
        plan.fullDisk = target;
        // Run in process so that the fault plan can be handed over by pointer.
        auto r = support::RunPaludraInProcess({"foo"}, dir.path, "", &plan);
        EXPECT_EQ(r.status, 1) << target << r.out;
        std::string tail = "\nCan't write " + target + "!\n" + kAborted;
        // Must stop the test here: with output shorter than the tail the unsigned subtraction
        // below would wrap and substr would throw.
        ASSERT_GE(r.out.size(), tail.size()) << target;
        // Just the end is compared, since the progress text before it depends on when the write
        // error is noticed.
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << target << r.out;
        EXPECT_EQ(ListDir(dir.path), Strings{"foo.hlp"}) << target;
    }
}
