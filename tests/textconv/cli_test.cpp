// The vostrake program end to end: arguments, bad input, documents that
// cannot be written, the temporary file, keys from a pipe and a terminal.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// The text opens with a line end of its own, so after a message that ends in "\n" the console
// shows an empty line before the usage. ArgumentsRefused relies on this when it joins the two
// strings.
const std::string kUsage =
    "\nusage: vostrake <text_file> <WP_document>\n\n"
    "  You will be shown default options, which\n"
    "  you may change before proceeding.\n";
// Expected at the end of the console when writing the document itself fails. A failure in the
// first pass has another message, see DiskFullDuringConversion.
const std::string kWriteError = "FileOutput: SYSTEM ERROR - Invalid write to the output (WP document) file.\n";
const std::string kTemp = "VO}TR{KE.TMP";

// Gives each test a folder of its own and runs the real executable in it. Tests name files
// relative to that folder in the arguments and through path() on their own side.
class Program : public ::testing::Test {
protected:
    TempDir dir;

    // Runs after the test body but before dir is destroyed, so the documents are still there to be
    // read. A derived fixture that overrides TearDown has to call this one itself, as Terminal
    // does.
    void TearDown() override { expect_documents_read(dir.path()); }

    std::string path(const std::string& name) const { return dir / name; }

    // Keys are the console input, one character per answer. Messages are expected in
    // Outcome::console, so anything on standard output fails whichever test made the run.
    Outcome run(const std::vector<std::string>& args, const std::string& keys, const Limits& limits = {})
    {
        Outcome o = run_exe(dir.path(), args, keys, limits);
        EXPECT_EQ(o.out, "") << "the program writes nothing to standard output";
        return o;
    }

    // Converts text as in.txt to out.wp; a complete document is read back.
    Outcome convert(const Bytes& text, const std::string& flags = "NNYNNNNN")
    {
        write_file(path("in.txt"), text);
        Outcome o = run({"in.txt", "out.wp"}, keys_for(flags));
        // A run that failed or stopped early has no complete document to compare, so it is passed
        // back unchecked. The caller has to test status and console itself.
        if (o.status == 0 && o.console.find("Conversion is complete.") != std::string::npos)
            expect_reads_back(path("out.wp"), text);
        return o;
    }

    static bool ends_with(const std::string& s, const std::string& end)
    {
        // The length test comes first because the subtraction is unsigned: with 3 characters in s
        // and 5 in end it would wrap to a huge position and compare would throw.
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }

    // Directory iteration has no fixed order, so the names are sorted and can be compared with a
    // literal list. Comparing the whole list also catches leftovers that no test thought to name.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Program, ArgumentsRefused)
{
    // None of these files exists, so the refusals come from the arguments alone; the last case
    // shows that names are compared without regard to case. The empty folder afterwards proves
    // that no document was started.
    struct {
        std::vector<std::string> args;
        std::string console;
    } cases[] = {
        {{}, kUsage},
        {{"in.txt"}, "Invalid number of arguments.\n" + kUsage},
        {{"a", "b", "c"}, "Invalid number of arguments.\n" + kUsage},
        {{"IN.TXT", "in.txt"}, "Files may not have the same name.\n" + kUsage},
    };
    for (auto& c : cases) {
        Outcome o = run(c.args, "Y");
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.console, c.console);
        EXPECT_TRUE(entries().empty());
    }
}

// Two spellings of one file must not let the document replace the text.
TEST_F(Program, OneFileUnderTwoNames)
{
    write_file(path("in.txt"), "the text\r\n\x1a");
    fs::create_directory(path("sub"));
    // A hard link has a different name but is the same file, so comparing names, however
    // normalized, cannot find it.
    fs::create_hard_link(path("in.txt"), path("link.txt"));
    for (std::string other : {std::string("./in.txt"), std::string("sub/../in.txt"), std::string("SUB\\..\\IN.TXT"),
                              std::string("link.txt"), path("in.txt")}) {
        // The two Y keys would agree to overwriting and to the default options. Should the check
        // miss a spelling, the run would go on and the last expectation would find the text
        // replaced.
        Outcome o = run({"in.txt", other}, "YY");
        EXPECT_EQ(o.status, 1) << other;
        EXPECT_EQ(o.console, "Files may not have the same name.\n" + kUsage) << other;
        EXPECT_EQ(read_file(path("in.txt")), "the text\r\n\x1a");
    }
}

TEST_F(Program, MissingInputIsReportedBeforeTheOutputQuestion)
{
    // The existing out.wp would normally raise the overwrite question. Since the console is
    // compared whole, the test fails if that question appears before the missing input is
    // reported.
    write_file(path("out.wp"), "old");
    Outcome o = run({"missing.txt", "out.wp"}, "YY");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console, "Cannot open file \"missing.txt\".\n");
    EXPECT_EQ(read_file(path("out.wp")), "old");
}

TEST_F(Program, InputRefused)
{
    fs::create_directory(path("folder"));
    write_file(path("small.txt"), "abc");
    write_file(path("doc.wp"), kPrefix + "text");
    write_file(path("locked.txt"), "some text\r\n");
    chmod(path("locked.txt").c_str(), 0);
    // The program may run as another user here. The folder is opened to everyone so that a refusal
    // comes from the file under test and not from the folder around it.
    chmod(dir.path().c_str(), 0777);
    // Each console text is compared whole, spelling included, so these strings must stay exactly
    // as the program prints them.
    struct {
        std::string name;
        std::string console;
    } cases[] = {
        {"folder", "Cannot open file \"folder\".\n"},
        {"small.txt", "File \"small.txt\" is either empty or to small to process.\n(Program terminted.)"},
        {"doc.wp", "File \"doc.wp\" is a WordPerfect Corporation File!"},
        {"locked.txt", "Cannot open file \"locked.txt\".\n"},
        // Opens, but cannot be read.
        {"/proc/self/mem", "\nFileInput: SYSTEM EROR - invalid input read\n"},
    };
    for (auto& c : cases) {
        // Root may read a file of mode 0, so locked.txt would open if the tests run as root;
        // dropping the privileges makes the mode count.
        Outcome o = run({c.name, "out.wp"}, "YY", {.unprivileged = true});
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.console, c.console) << c.name;
        EXPECT_FALSE(file_exists(path("out.wp"))) << c.name;
    }
}

// Text that is no text: the run stops with status 1 and leaves neither
// the document nor the temporary file, and the input untouched.
TEST_F(Program, NotText)
{
    const Bytes binary = read_file("/bin/true").substr(0, 4096);
    // Makes sure the sample really is an ELF binary before the cases rely on it. The literal is
    // split because the E after \x7F would be read as another hex digit.
    ASSERT_EQ(binary.substr(0, 4), "\x7F" "ELF");
    // The texts with a zero byte need an explicit length, or the string would end at that byte: 6
    // + 4 + 1 + 6 = 17 for the first. Flags that begin with Y switch on the first pass, where a
    // zero byte at the start of a line gives a different message from one further on.
    struct {
        const char* name;
        Bytes text;
        const char* flags;
        std::string console_end;
    } cases[] = {
        {"nul", Bytes("some\r\ntext\0more\r\n", 17), "NNYNNNNN", kNulMessage},
        {"binary", binary, "NNYNNNNN", kNulMessage},
        {"nul first pass", Bytes("some\r\ntext\0more\r\n", 17), "YNYNNNNN", kNulMessage},
        {"nul at line start", Bytes("some\r\n\0text\r\n", 13), "YNYNNNNN", kZeroLengthMessage},
        {"binary first pass", binary, "YNYNNNNN", kNulMessage},
        {"long line", "short\r\n" + Bytes(300, 'x') + "\r\n", "YNYNNNNN", kLongLineMessage},
    };
    for (auto& c : cases) {
        write_file(path("in.txt"), c.text);
        Outcome o = run({"in.txt", "out.wp"}, keys_for(c.flags));
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_TRUE(ends_with(o.console, c.console_end)) << c.name << ": " << o.console;
        EXPECT_EQ(o.console.find("Conversion is complete."), std::string::npos) << c.name;
        // With only in.txt left, both the document and the temporary file are known to be gone,
        // whichever pass met the bad byte.
        EXPECT_EQ(entries(), std::vector<std::string>{"in.txt"}) << c.name;
        EXPECT_EQ(read_file(path("in.txt")), c.text) << c.name;
    }
}

TEST_F(Program, DocumentCannotBeWritten)
{
    write_file(path("in.txt"), "some text\r\n\x1a");
    fs::create_directory(path("ro"));
    chmod(path("ro").c_str(), 0555);
    write_file(path("locked.wp"), "old");
    chmod(path("locked.wp").c_str(), 0);
    // Lets the unprivileged program reach and create files here, so that each case fails for its
    // own reason: a missing folder, a read-only folder, a locked file, a device.
    chmod(dir.path().c_str(), 0777);
    struct {
        std::string out;
        std::string console;
    } cases[] = {
        {"nodir/out.wp", "Cannot open \"nodir/out.wp\" for output.\n"},
        {"ro/out.wp", "Cannot open \"ro/out.wp\" for output.\n"},
        // Asked about although it cannot be read.
        {"locked.wp", "File \"locked.wp\" already exists.\nDo you want to overwrite it? (Y/N): Y\n"
                      "Cannot open \"locked.wp\" for output.\n"},
        // A device is no document: refused before the question.
        {"/dev/full", "Cannot open \"/dev/full\" for output.\n/dev/full: it is a device.\n"},
    };
    for (auto& c : cases) {
        // Only locked.wp uses a key, for the overwrite question. The whole-console comparison
        // shows that the other cases are refused without asking.
        Outcome o = run({"in.txt", c.out}, "YY", {.unprivileged = true});
        EXPECT_EQ(o.status, 1) << c.out;
        EXPECT_EQ(o.console, c.console) << c.out;
    }
}

// A disk that fills up during the conversion: never "Conversion is complete."
TEST_F(Program, DiskFullDuringConversion)
{
    Bytes text;
    // The 400 lines come to about 21 KB, well past the limit of 8000 bytes below, so neither the
    // temporary file nor the document can be finished.
    for (int i = 0; i < 400; ++i)
        text += "a line of ordinary text that goes on for a while " + std::to_string(i) + "\r\n";
    text += "\x1a";
    write_file(path("in.txt"), text);
    for (const char* flags : {"NNYNNNNN", "YNYNNNNN"}) {
        Outcome o = run({"in.txt", "out.wp"}, keys_for(flags), {.file_size = 8000});
        EXPECT_EQ(o.status, 1) << flags;
        EXPECT_EQ(o.console.find("Conversion is complete."), std::string::npos) << flags;
        bool first_pass = flags[0] == 'Y';
        // The first pass writes the temporary file before the document, so with option 1 on it is
        // that file which meets the limit first, and the message differs.
        EXPECT_TRUE(ends_with(o.console, first_pass ? "\nERROR: Cannot write temporary output file.\n" : kWriteError))
            << o.console;
        EXPECT_FALSE(file_exists(path(kTemp)));
        // A partial document left from this round would raise the overwrite question in the next
        // one and shift the meaning of the keys. Removing a file that is not there is no error.
        fs::remove(path("out.wp"));
    }
}

TEST_F(Program, TemporaryFileIsNeitherInputNorOutput)
{
    const Bytes text = "trailing   \r\nspaces  \r\n\x1a";
    // Both spellings have to be recognized as the temporary file, although on this file system
    // they are two different names. The message repeats the name as it was typed.
    for (std::string name : {"VO}TR{KE.TMP", "vo}tr{ke.tmp"}) {
        write_file(path(name), text);
        Outcome o = run({name, "out.wp"}, keys_for("YNYNNNNN"));
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(ends_with(o.console, "\nCannot remove trailing spaces: \"" + name +
                                             "\" is the temporary file VO}TR{KE.TMP itself.\n"
                                             "(Program terminated.)\n"))
            << o.console;
        // The refusal has to come before the pass begins; once the temporary file is opened for
        // writing, the input would be lost.
        EXPECT_EQ(o.console.find("Removing trailing spaces"), std::string::npos);
        EXPECT_EQ(read_file(path(name)), text);
        EXPECT_EQ(entries(), std::vector<std::string>{name});
        fs::remove(path(name));
    }
    write_file(path("in.txt"), text);
    Outcome o = run({"in.txt", "vo}tr{ke.tmp"}, keys_for("YNYNNNNN"));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.console.find("\"vo}tr{ke.tmp\" is the temporary file"), std::string::npos);
    EXPECT_EQ(entries(), std::vector<std::string>{"in.txt"});
    // Without the first pass the name is free to use.
    o = run({"in.txt", "VO}TR{KE.TMP"}, "Y");
    EXPECT_EQ(o.status, 0);
    // The single Y accepts the default options, which keep trailing spaces. The three spaces after
    // "trailing" stay, and the line end adds no further one because the line already ends in a
    // space.
    EXPECT_EQ(body_of(path(kTemp)), "trailing   spaces  ");
    expect_reads_back(path(kTemp), text);
}

TEST_F(Program, FirstPassLeavesNoTemporaryFile)
{
    Outcome o = convert("Some text   \r\nwith trailing spaces.  \r\n\x1a", "YNYNNNNN");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(body_of(path("out.wp")), "Some text with trailing spaces.");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.txt", "out.wp"}));
    EXPECT_NE(o.console.find("Removing trailing spaces from in.txt... |\b/\b\x02\nConverting in.txt to out.wp... "),
              std::string::npos);
}

TEST_F(Program, QuitLeavesThePrefix)
{
    Outcome o = convert("text\r\n\x1a", "NNYNNNNN");
    ASSERT_EQ(o.status, 0);
    // The document of the first run exists, so Y answers the overwrite question and Q the one
    // about the options.
    o = run({"in.txt", "out.wp"}, "YQ");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(ends_with(o.console, "Q\n\nProgram terminated.\n"));
    // Agreeing to overwrite already replaced the old document, so quitting leaves a valid document
    // without text. When the keys run out instead, a new document is removed, see
    // EndOfKeysAtAnyQuestion.
    EXPECT_EQ(read_file(path("out.wp")), kPrefix);
    EXPECT_EQ(without_space(wp_text(path("out.wp"))), "");
}

TEST_F(Program, EndOfKeysAtAnyQuestion)
{
    write_file(path("in.txt"), "text\r\n\x1a");
    const std::string kEnded = "\nThe console input ended before an answer was given.\nProgram terminated.\n";
    // The input ends at the first question, right after the defaults are declined, and in the
    // middle of the single options.
    for (const char* keys : {"", "N", "NYNN"}) {
        // Without a document in place no overwrite question is asked, so the first key goes to the
        // options.
        fs::remove(path("out.wp"));
        Outcome o = run({"in.txt", "out.wp"}, keys);
        EXPECT_EQ(o.status, 1) << keys;
        EXPECT_TRUE(ends_with(o.console, kEnded)) << keys;
        // Nothing was converted, so no document of only its prefix is left.
        EXPECT_FALSE(fs::exists(path("out.wp"))) << keys;
    }
    // At the overwrite question the old document stays as it was.
    write_file(path("out.wp"), "old");
    Outcome o = run({"in.txt", "out.wp"}, "");
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(ends_with(o.console, kEnded));
    EXPECT_EQ(read_file(path("out.wp")), "old");
}

TEST_F(Program, SampleLetter)
{
    const Bytes letter = read_file(std::string(SOURCE_DIR) + "/samples/letter.txt");
    // Stops here if the sample was not found or is cut short, since a tiny text would make the
    // conversions below prove little.
    ASSERT_GT(letter.size(), 1000u);
    for (const char* flags : {"NNYNNNNN", "YNNYNNNY", "NYNNNYYN"}) {
        fs::remove(path("out.wp"));
        Outcome o = convert(letter, flags);
        EXPECT_EQ(o.status, 0) << flags << o.console;
        // An advisory would follow this sentence, so ending with it also shows that the letter
        // gave no cause for one.
        EXPECT_TRUE(ends_with(o.console, "\nConversion is complete.")) << flags;
    }
}

TEST_F(Program, TextWithoutLineEndsOrCtrlZ)
{
    Outcome o = convert("no line end at all");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(body_of(path("out.wp")), "no line end at all");
    EXPECT_NE(o.console.find("did not have a terminating ^Z"), std::string::npos);
}

// A signal during the first pass: the temporary file goes with the program.
TEST_F(Program, SignalRemovesTheTemporaryFile)
{
    // A pipe as the input holds the program in its first pass: after the one line sent below, its
    // next read blocks until more data or an end of file comes.
    std::string fifo = path("in.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    support::Command c;
    c.argv = {VOSTRAKE_EXE, "in.txt", "out.wp"};
    c.dir = dir.path();
    c.input = "NYQY";
    // Nobody gathers the output until Wait at the end, so it goes where it cannot fill up and
    // stall the program.
    c.consoleFile = "/dev/null";
    support::Process program = support::Start(c);
    // Opening a named pipe for writing blocks until the other side opens it for reading, so from
    // here on the program has reached its input.
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "first line\r\n", 12), 12);
    bool seen = false;
    // Polls for up to about five seconds (500 times 10 ms) and stops as soon as the temporary file
    // appears.
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = file_exists(path(kTemp));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Not an ASSERT: leaving the test here would skip the kill and the Wait, and the program would
    // be left running.
    EXPECT_TRUE(seen) << "the first pass did not start";
    kill(program.pid, SIGTERM);
    const support::RunResult r = support::Wait(program);
    // Closed only after the program has ended. An earlier close would give it an end of file, and
    // it could finish the pass normally instead of dying in it.
    close(writer);
    // The program has to die of the signal itself; cleaning up and then exiting with a status of
    // its own would not pass.
    EXPECT_TRUE(r.status < 0 && r.signal == SIGTERM);
    EXPECT_FALSE(file_exists(path(kTemp)));
}

// Keys from a terminal: read without echo in raw mode, which is undone
// when the program ends, also by a signal; the screen is cleared there.
class Terminal : public Program {
protected:
    // The test plays the user on the master side, where it types keys and reads the screen. The
    // slave side is the program's terminal, which the test also holds open to look at its modes.
    int master = -1;
    int slave = -1;
    support::Process program;
    std::string screen;

    void SetUp() override
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal; it
        // is meant for the session of the started program. The slave can be opened only after
        // grantpt and unlockpt.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed SetUp; a descriptor that is still -1 then
        // only makes close return an error.
        close(slave);
        close(master);
        Program::TearDown();
    }

    void start(const std::vector<std::string>& args)
    {
        support::Command c;
        c.argv = {VOSTRAKE_EXE};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = dir.path();
        c.terminal = ptsname(master);
        program = support::Start(c);
    }

    // Reads the screen until it shows `text`.
    bool wait_for(const std::string& text)
    {
        // Gives up after 1000 rounds, about five seconds if nothing arrives. The screen keeps
        // everything read so far, so text that was shown earlier is found at once.
        for (int i = 0; i < 1000; ++i) {
            if (screen.find(text) != std::string::npos)
                return true;
            char buf[4096];
            // Without O_NONBLOCK a read from a silent terminal would hang and the limit on rounds
            // would never take effect.
            fcntl(master, F_SETFL, O_NONBLOCK);
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                screen.append(buf, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Reaps the program, so each test that calls start has to call this exactly once.
    support::RunResult finish() { return support::Wait(program); }

    tcflag_t local_modes()
    {
        termios t;
        // Modes belong to the terminal and not to a descriptor, so the test's own slave descriptor
        // shows what the program has set, also after it ended.
        tcgetattr(slave, &t);
        return t.c_lflag;
    }
};

TEST_F(Terminal, KeysWithoutEchoAndModeRestored)
{
    write_file(path("in.txt"), "Hello\r\nworld\r\n\x1a");
    // Echo has to be on at first, or finding it off later would prove nothing.
    ASSERT_TRUE(local_modes() & ECHO);
    start({"in.txt", "out.wp"});
    ASSERT_TRUE(wait_for("Quit program): "));
    // The prompt can reach the screen shortly before the program changes the mode, hence the short
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(local_modes() & (ECHO | ICANON)) << "waiting for a key in raw mode";
    // One byte without a line end is enough only because line editing is off. The lower-case key
    // must show up as "Y", which proves that the program prints it and not the terminal.
    ASSERT_EQ(write(master, "y", 1), 1);
    ASSERT_TRUE(wait_for("Conversion is complete."));
    const support::RunResult r = finish();
    EXPECT_EQ(r.status, 0);
    // Comparing with the whole mask requires both flags; a plain & would also be satisfied by one
    // of them.
    EXPECT_TRUE((local_modes() & (ECHO | ICANON)) == (ECHO | ICANON));
    EXPECT_NE(screen.find("\x1b[H\x1b[2J" "VOSTRAKE Version 1.1"), std::string::npos) << "screen cleared";
    EXPECT_NE(screen.find("Quit program): Y"), std::string::npos);
    EXPECT_EQ(body_of(path("out.wp")), "Hello world");
    expect_reads_back(path("out.wp"), "Hello\r\nworld\r\n");
}

TEST_F(Terminal, ModeRestoredWhenASignalEndsTheProgram)
{
    write_file(path("in.txt"), "Hello\r\nworld\r\n\x1a");
    start({"in.txt", "out.wp"});
    ASSERT_TRUE(wait_for("Quit program): "));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(local_modes() & ECHO);
    kill(program.pid, SIGINT);
    const support::RunResult r = finish();
    EXPECT_TRUE(r.status < 0 && r.signal == SIGINT);
    // A signal skips the normal end of the program, so the restored mode shows that it is also
    // undone on this way out.
    EXPECT_TRUE((local_modes() & (ECHO | ICANON)) == (ECHO | ICANON));
}

}  // namespace
