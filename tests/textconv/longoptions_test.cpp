// The long options: help and version on standard output, options given on
// the command line, and runs that ask nothing; without a long option the
// command line works as it always has.
#include "support.h"

using namespace vt;
using namespace std::string_literals;

namespace {

// Every refusal on the console ends with this text. It begins "usage: vostrake <text_file>",
// without the "[options]" that the --help text has, so the two can't be checked against one
// string.
const std::string kUsage =
    "\nusage: vostrake <text_file> <WP_document>\n\n"
    "  You will be shown default options, which\n"
    "  you may change before proceeding.\n";
// The text has a line break inside a paragraph, a form feed, a blank line and three leading
// spaces, so a change of options shows in the converted body: by default the break becomes a
// space, and the form feed and the leading spaces go.
const char* kText = "First line\r\nof a page.\x0c\r\n\r\n   Second page\r\n\x1a";

// The tests write "in.txt" by its bare name and hand run_exe dir.path(), so both must mean the
// same folder.
class LongOptions : public InTempDir {};

TEST_F(LongOptions, HelpAndVersionGoToStandardOutputAndConvertNothing)
{
    write_file("in.txt", kText);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"in.txt", "out.wp", "--help"}, {"--version", "x"}}) {
        Outcome o = run_exe(dir.path(), args, "");
        EXPECT_EQ(o.status, 0) << args[0];
        EXPECT_EQ(o.console, "") << args[0];
        if (args[0] == "--version" || args.back() == "x")
            EXPECT_EQ(o.out, "vostrake 1.1\n");
        else
            EXPECT_EQ(o.out.rfind("usage: vostrake [options] <text_file> <WP_document>\n", 0), 0u) << o.out;
        // This matters most for the third case, where both names are given and a conversion could
        // have run.
        EXPECT_FALSE(file_exists("out.wp"));
    }
    const std::string help = run_exe(dir.path(), {"--help"}, "").out;
    for (const char* option : {"--options LETTERS", "--yes", "--layout", "--help", "--version", "NNYNNNNN"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST_F(LongOptions, OptionsAndYesConvertWithoutAQuestion)
{
    write_file("in.txt", kText);
    // Each body follows from the letters by position. The eighth Y keeps the \x0c; a y in fourth
    // place instead of third turns the three leading spaces into a group between two \xC2 bytes.
    // That literal needs its s suffix, since a plain one would end at the first \0.
    struct {
        std::vector<std::string> args;
        std::string keys;
        Bytes body;
    } cases[] = {
        // The defaults, taken without a key.
        {{"--yes", "in.txt", "out.wp"}, "", "First line of a page.\n\nSecond page"},
        // Options 1 and 8 set; names may come before or after the options.
        {{"in.txt", "--options", "YNYNNNNY", "out.wp", "--yes"}, "", "First line of a page.\x0c\n\nSecond page"},
        {{"--options=nnnynnnn", "--yes", "in.txt", "out.wp"}, "",
         "First line of a page.\n\n\xC2\0\0\0\0\0\0\0\0\0\xC2Second page"s},
        // Without --yes the settings given are shown and confirmed with Y.
        {{"--options", "NNYNNNNY", "in.txt", "out.wp"}, "Y", "First line of a page.\x0c\n\nSecond page"},
    };
    for (const auto& c : cases) {
        // Without this, a document left by the case before could pass for this one's, or bring up
        // the question about an existing file, which would use up the key.
        std::remove("out.wp");
        Outcome o = run_in_process(c.args, c.keys);
        EXPECT_EQ(o.status, 0) << o.console;
        EXPECT_EQ(body_of("out.wp"), c.body) << c.args[0];
        EXPECT_NE(o.console.find("Current option settings"), std::string::npos);
        // The keys double as the expectation: a case with none must not be asked, and the one with
        // "Y" must be.
        EXPECT_EQ(o.console.find("Are options correct?") != std::string::npos, !c.keys.empty()) << c.args[0];
        EXPECT_NE(o.console.find("Conversion is complete."), std::string::npos);
    }
    // The settings screen shows what --options set.
    Outcome o = run_in_process({"--options", "YNYNNNNY", "--yes", "in.txt", "out2.wp"}, "");
    // The first and eighth letters of YNYNNNNY are Y, and these two lines are options 1 and 8.
    EXPECT_NE(o.console.find("  Remove trailing spaces ....................................: Y\n"), std::string::npos);
    EXPECT_NE(o.console.find("  Include hard page breaks ..................................: Y\n"), std::string::npos);
}

TEST_F(LongOptions, BadCommandLinesAreRefusedBeforeAnyFileIsTouched)
{
    write_file("in.txt", kText);
    // It starts with the quote that closes the rejected value, so each case adds just the letters;
    // with the value missing, the message shows an empty pair of quotes.
    const std::string kBadOptions = "\": give eight letters Y or N, options 1 to 8 in order,\n"
                                    "with at most one Y among options 2 to 4 and one among 5 and 6.\n" + kUsage;
    // The bad letters are, in turn, seven, nine, an X, a Y for both 2 and 3, a Y for both 5 and 6,
    // and none at all. IN.TXT shows that names are compared without regard to case.
    struct {
        std::vector<std::string> args;
        std::string console;
    } cases[] = {
        {{"--options", "NNYNNNN", "in.txt", "out.wp"}, "Invalid --options \"NNYNNNN" + kBadOptions},
        {{"--options", "NNYNNNNYN", "in.txt", "out.wp"}, "Invalid --options \"NNYNNNNYN" + kBadOptions},
        {{"--options", "NNYXNNNN", "in.txt", "out.wp"}, "Invalid --options \"NNYXNNNN" + kBadOptions},
        {{"--options", "NYYNNNNN", "in.txt", "out.wp"}, "Invalid --options \"NYYNNNNN" + kBadOptions},
        {{"--options", "NNNNYYNN", "in.txt", "out.wp"}, "Invalid --options \"NNNNYYNN" + kBadOptions},
        {{"in.txt", "out.wp", "--options"}, "Invalid --options \"" + kBadOptions},
        {{"--yse", "in.txt", "out.wp"}, "Unknown option \"--yse\"; vostrake --help lists the options.\n" + kUsage},
        {{"--yes", "in.txt"}, "Invalid number of arguments.\n" + kUsage},
        {{"--yes", "in.txt", "IN.TXT"}, "Files may not have the same name.\n" + kUsage},
    };
    for (const auto& c : cases) {
        Outcome o = run_in_process(c.args, "Y");
        EXPECT_EQ(o.status, 1) << c.args[0];
        // The whole console is compared, so a settings screen or a question before the refusal
        // would fail the case too.
        EXPECT_EQ(o.console, c.console) << c.args[0];
        EXPECT_FALSE(file_exists("out.wp")) << c.args[0];
    }
}

// Without a long option "-h" or a lone "-" are names as before.
TEST_F(LongOptions, ShortArgumentsAreStillNames)
{
    Outcome o = run_in_process({"-h"}, "");
    EXPECT_EQ(o.status, 1);
    // "-h" counts as one name where two are needed, hence the complaint about the number.
    EXPECT_EQ(o.console, "Invalid number of arguments.\n" + kUsage);
    EXPECT_EQ(o.out, "");
}

}  // namespace
