// The options dialogue: screens, questions, exclusive groups, answers.
#include <cstdio>

#include "support.h"

using namespace vt;

namespace {

// Runs the option dialogue on scripted keys and compares the console with text assembled from the
// pieces below. The first key answers the settings screen; after N, further keys answer the option
// questions one by one until the screen comes back for another answer. Expected output is
// therefore a chain of screen(), kInstructions, question() and kQuit in the order the keys produce
// them. These prompts serve both the screen and the questions, so a change in wording here shifts
// both expectations.
const char* kPrompt[8] = {
    "  Remove trailing spaces ....................................: ",
    "  Replace 1st line paragraph indenting spaces with tab(s) ^..: ",
    "  Remove all leading spaces (not [Indent] paragraph) ^.......: ",
    "  Remove all leading spaces and [Indent] paragraph ^.........: ",
    "  Compress multiple embedded spaces to one space ^^..........: ",
    "  Compress multiple embedded spaces to one tab ^^............: ",
    "  Hard return after end of line /, \\, |, #, *, _, =, +, or - : ",
    "  Include hard page breaks ..................................: ",
};

// The settings screen with its question, for settings such as "NNYNNNNN".
std::string screen(const std::string& flags)
{
    // Ends without a newline after the confirmation question, so the caller appends the echo of
    // the answer directly. flags needs eight letters, one for each prompt.
    std::string s =
        "VOSTRAKE Version 1.1\n\n"
        "Input text file......................: in.txt\n"
        "Output WordPerfect(R) document file..: out.wp\n\n"
        "Current option settings for converting text file to WordPerfect 5.1 document:\n\n";
    for (int i = 0; i < 8; ++i)
        s += std::string(kPrompt[i]) + flags[i] + "\n";
    return s + "\n^, ^^ = These options are mutually exclusive within their groups.\n"
               "\nAre options correct? (Y = Yes; N = No, reset them; Q = Quit program): ";
}

// Follows the echoed N of the confirmation once, ahead of the first question; each question brings
// its own leading newline, which makes the blank line between them.
const std::string kInstructions =
    "For each option, type any of Y, N, Q, or press Enter.\n\n"
    "  Y     = option takes effect.\n"
    "  N     = option does not take effect.\n"
    "  Enter = keep current option setting.\n"
    "  Q     = quit setting options, and display all options.\n"
    "          (This does not terminate the program.)\n\n"
    "If you answer Y to an option which belongs to a mutually\n"
    "exclusive group (^ or ^^), then the following (if any)\n"
    "options of that group are set to N and do not appear here.\n\n"
    "When all options are displayed, you can (as before) type N,\n"
    "in order to reset the option settings and return here.\n\n"
    "Option settings follow:\n";

// One option question: its current setting, the prompt and the echo.
std::string question(int number, char current, const std::string& echo)
{
    // number counts from 1, as the cases do, hence the - 1. echo is what the console shows, not
    // the key sent: Enter shows the kept setting, and y shows Y.
    return std::string("\nThe following option is currently set to: ") + current + "\n" + kPrompt[number - 1] +
           echo + "\n";
}

// Starts with the echo of the Q typed at the confirmation, so it attaches straight to screen().
const std::string kQuit = "Q\n\nProgram terminated.\n";

class Options : public InTempDir {
protected:
    // Removes the old document first, since some tests call this several times in one directory
    // and must not read an earlier run's output.
    Outcome dialogue(const std::string& keys)
    {
        write_file("in.txt", "text\r\n\x1a");
        std::remove("out.wp");
        return run_in_process({"in.txt", "out.wp"}, keys);
    }
};

TEST_F(Options, QuitAtTheStartKeepsOnlyThePrefix)
{
    // The document already holds its prefix when the dialogue is left, and quitting there still
    // counts as status 0.
    Outcome o = dialogue("Q");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.console, screen("NNYNNNNN") + kQuit);
    EXPECT_EQ(read_file("out.wp"), kPrefix);
    EXPECT_EQ(without_space(wp_text("out.wp")), "");
}

TEST_F(Options, AllOptionsAskedInOrder)
{
    // Enter keeps a setting and echoes it; lower case counts as upper case.
    Outcome o = dialogue("N\ryn\rnyq");
    EXPECT_EQ(o.console, screen("NNYNNNNN") + "N\n" + kInstructions + question(1, 'N', "N") +
                             question(2, 'N', "Y") + question(5, 'N', "N") + question(6, 'N', "N") +
                             question(7, 'N', "N") + question(8, 'N', "Y") + screen("NYNNNNNY") + kQuit);
}

TEST_F(Options, ExclusiveGroups)
{
    // The first key of each case is the N at the confirmation, so "NNYNNNN" answers N to 1, Y to
    // 2, then N to 5, 6, 7 and 8. That Y also turns off option 3, which starts as Y.
    struct {
        std::string keys;
        std::string asked;  // numbers of the options asked, in order
        std::string result;
    } cases[] = {
        {"NNYNNNN", "125678", "NYNNNNNN"},     // Y to 2 skips 3 and 4
        {"NNNYNNNN", "1235678", "NNYNNNNN"},   // Y to 3 skips 4
        {"NNNNYNNNN", "12345678", "NNNYNNNN"}, // 4 is asked only when 2 and 3 are N
        {"NNN\rYNN", "123578", "NNYNYNNN"},    // Enter keeps 3; Y to 5 skips 6
        {"NNNNNNYNN", "12345678", "NNNNNYNN"},
    };
    for (auto& c : cases) {
        Outcome o = dialogue(c.keys + "Q");
        std::string asked;
        // The ++at steps past the newline just matched; without it the search would find the same
        // question forever.
        for (std::size_t at = 0; (at = o.console.find("\nThe following option", at)) != std::string::npos; ++at) {
            std::string rest = o.console.substr(at);
            // Later questions and the final screen repeat the prompts, so a prompt counts only if
            // it stands on the first indented line after this heading.
            for (int i = 0; i < 8; ++i)
                if (rest.find(kPrompt[i]) == rest.find("\n  ") + 1)
                    asked += static_cast<char>('1' + i);
        }
        EXPECT_EQ(asked, c.asked) << c.keys;
        EXPECT_NE(o.console.find(screen(c.result) + kQuit), std::string::npos) << c.keys;
    }
}

TEST_F(Options, OtherKeyAtAQuestionRingsAndAsksAgain)
{
    // A line feed is refused like x; only a carriage return acts as Enter. The heading with the
    // current setting is not repeated, just the prompt. Y then answers option 1, the first Q
    // leaves the questions at option 2, and the second ends the program.
    Outcome o = dialogue("Nx\nYQQ");
    EXPECT_EQ(o.console, screen("NNYNNNNN") + "N\n" + kInstructions +
                             "\nThe following option is currently set to: N\n" + kPrompt[0] +
                             "(Y, N, Enter)\a\n\n" + kPrompt[0] + "(Y, N, Enter)\a\n\n" + kPrompt[0] + "Y\n" +
                             question(2, 'N', "Q") + screen("YNYNNNNN") + kQuit);
}

TEST_F(Options, QuitInTheQuestionsKeepsTheChangesAndGoesOn)
{
    // Option 1 becomes Y, 2 stays N, and Q at option 3 returns to the screen with the Y kept. The
    // last Y starts the conversion, where option 1 shows its effect as the trailing-space pass.
    Outcome o = dialogue("NYNQY");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.console.find(question(3, 'Y', "Q") + screen("YNYNNNNN") + "Y\n"), std::string::npos);
    EXPECT_NE(o.console.find("Removing trailing spaces from in.txt... "), std::string::npos);
    EXPECT_NE(o.console.find("Conversion is complete."), std::string::npos);
    expect_reads_back("out.wp", "text\r\n");
}

TEST_F(Options, OtherKeyAtTheConfirmationRedraws)
{
    // Neither key changes a setting or rings the bell; Enter is echoed as a bare line end, since
    // there is no current answer to keep here.
    Outcome o = dialogue("x\rQ");
    EXPECT_EQ(o.console, screen("NNYNNNNN") + "X\n" + screen("NNYNNNNN") + "\r\n" + screen("NNYNNNNN") + kQuit);
}

TEST_F(Options, EndOfKeysEndsTheRunWithStatusOne)
{
    const std::string kEnded = "\nThe console input ended before an answer was given.\nProgram terminated.\n";
    // The keys run out at the confirmation, at option 1 and at option 3 in turn.
    for (const char* keys : {"", "N", "NYN"}) {
        Outcome o = dialogue(keys);
        EXPECT_EQ(o.status, 1) << keys;
        EXPECT_EQ(o.console.substr(o.console.size() - kEnded.size()), kEnded) << keys;
    }
}

}  // namespace
