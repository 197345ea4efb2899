/*
 * Holds the dialogue over eight yes/no conversion settings. A string of letters can fill them in
 * one go; otherwise a loop displays them, asks for approval, and on N walks through the questions
 * before displaying them again. Each question passes through one step that reads and echoes a
 * valid key and another that stores the answer. Both paths keep at most one Y in an exclusive
 * group, and settings that break this rule end the run with a thrown RunEnd before they are
 * displayed.
 */
#include "options.h"

namespace vostrake {

namespace {

// One prompt per option, used when it is asked and when all are shown.
constexpr const char* kPrompts[8] = {
    "  Remove trailing spaces ....................................: ",
    "  Replace 1st line paragraph indenting spaces with tab(s) ^..: ",
    "  Remove all leading spaces (not [Indent] paragraph) ^.......: ",
    "  Remove all leading spaces and [Indent] paragraph ^.........: ",
    "  Compress multiple embedded spaces to one space ^^..........: ",
    "  Compress multiple embedded spaces to one tab ^^............: ",
    "  Hard return after end of line /, \\, |, #, *, _, =, +, or - : ",
    "  Include hard page breaks ..................................: ",
};

// The instructions of the question sequence; their last line has no line
// feed of its own, set_options prints the one that follows them.
constexpr const char* kInstructions =
    "For each option, type any of Y, N, Q, or press Enter.\n"
    "\n"
    "  Y     = option takes effect.\n"
    "  N     = option does not take effect.\n"
    "  Enter = keep current option setting.\n"
    "  Q     = quit setting options, and display all options.\n"
    "          (This does not terminate the program.)\n"
    "\n"
    "If you answer Y to an option which belongs to a mutually\n"
    "exclusive group (^ or ^^), then the following (if any)\n"
    "options of that group are set to N and do not appear here.\n"
    "\n"
    "When all options are displayed, you can (as before) type N,\n"
    "in order to reset the option settings and return here.\n"
    "\n"
    "Option settings follow:";

constexpr int kEnter = 13;

const char* yes_no(std::uint16_t flag)
{
    return flag ? "Y" : "N";
}

}  // namespace

// Returns the field itself, so assigning through the result changes the setting. The number must
// be 1 to 8, since it indexes the table directly, and the table must keep the order of kPrompts
// and of the letters preset takes.
std::uint16_t& OptionsClass::flag(int number)
{
    std::uint16_t* flags[8] = {&remove_trailing,   &leading_to_tabs,   &remove_leading,
                               &leading_to_indent, &compress_to_space, &compress_to_tab,
                               &hard_return_after_mark, &hard_page_breaks};
    return *flags[number - 1];
}

bool OptionsClass::preset(std::string_view letters)
{
    std::uint16_t set[8];
    // The length is settled first because the loop below reads exactly eight letters.
    if (letters.size() != 8)
        return false;
    for (int i = 0; i < 8; ++i) {
        const char c = letters[static_cast<std::size_t>(i)];
        if (c != 'Y' && c != 'y' && c != 'N' && c != 'n')
            return false;
        // Stored as exactly 0 or 1, so the sums below count the Y letters.
        set[i] = c == 'Y' || c == 'y';
    }
    // Indexes are one less than option numbers. NYYNNNNN gives 1 + 1 + 0 = 2 for the first group
    // and is refused; NNYNYNNN gives 1 for each group and passes.
    if (set[1] + set[2] + set[3] > 1 || set[4] + set[5] > 1)
        return false;
    // The fields are written only after every check has passed, which is why the letters were
    // gathered in a local array.
    for (int number = 1; number <= 8; ++number)
        flag(number) = set[number - 1];
    return true;
}

int OptionsClass::read_answer(int number, std::uint16_t current)
{
    for (;;) {
        con_.write(kPrompts[number - 1]);
        int key = read_key_upper(con_);
        if (key == 'Y' || key == 'N' || key == 'Q' || key == kEnter) {
            // Enter is echoed as the Y or N it keeps, so the line reads like a typed answer.
            if (key == kEnter)
                con_.write(yes_no(current));
            else
                con_.put(static_cast<char>(key));
            con_.put('\n');
            return key;
        }
        con_.write("(Y, N, Enter)\a\n\n");
    }
}

int OptionsClass::ask_option(int number, std::uint16_t& flag)
{
    con_.print("\nThe following option is currently set to: ", yes_no(flag), "\n");
    switch (read_answer(number, flag)) {
    case 'Y':
        flag = 1;
        return 1;
    case 'N':
        flag = 0;
        return 1;
    case kEnter:
        return 1;
    case 'Q':
        return 0;
    // read_answer returns only the four keys above, so this is reached only if it comes to accept
    // another key without a case here.
    default:
        con_.write("OptionsClass: PROGRAM ERROR - invalid option setting.\n");
        throw RunEnd{1};
    }
}

int OptionsClass::set_options()
{
    con_.clear_screen();
    con_.print(kInstructions, "\n");
    // An option is asked only while every earlier option of its group is N.
    for (int number = 1; number <= 8; ++number) {
        // The tests rely on ascending order, as they read answers already settled in this pass.
        // With option 3 at its default Y, answering Y to option 2 skips 3 and 4, and the next
        // question is option 5.
        bool skipped = (number == 3 && leading_to_tabs) ||
                       (number == 4 && (leading_to_tabs || remove_leading)) ||
                       (number == 6 && compress_to_space);
        // A skipped option may still hold 1 from before, so it is cleared to keep its group
        // exclusive. This happens before the next question, so stopping there with Q leaves no
        // group with two Y.
        if (skipped)
            flag(number) = 0;
        else if (!ask_option(number, flag(number)))
            return 0;
    }
    return 1;
}

void OptionsClass::show_options(const char* input_name, const char* output_name)
{
    const char* broken = nullptr;
    if (leading_to_tabs && (remove_leading || leading_to_indent))
        broken = "OptionsClass: PROGRAM ERROR - only one of replace leading spaces with tabs and "
                 "either\nremove leading spaces or remove leading spaces\nand indent can be true.";
    else if (remove_leading && (leading_to_tabs || leading_to_indent))
        broken = "OptionsClass: PROGRAM ERROR - only one of remove leading spaces and either "
                 "replace\nleading spaces with tabs or remove leading\nspaces and indent can be "
                 "true.\n";
    else if (leading_to_indent && (leading_to_tabs || remove_leading))
        broken = "OptionsClass: PROGRAM ERROR - only one of remove leading spaces and indent and "
                 "either\nreplace spaces with tabs or remove leading spaces\ncan be true.";
    else if (compress_to_space && compress_to_tab)
        broken = "OptionsClass: PROGRAM ERROR - compress embedded spaces and compress embedded "
                 "spaces to tab cannot both be true.";
    // Tested before the screen is cleared; vostrake_run turns the thrown status into its return
    // value.
    if (broken) {
        con_.print(broken, "\n");
        throw RunEnd{1};
    }

    con_.clear_screen();
    con_.write("VOSTRAKE Version 1.1\n\n");
    con_.print("Input text file......................: ", input_name, "\n");
    con_.print("Output WordPerfect(R) document file..: ", output_name, "\n\n");
    con_.write("Current option settings for converting text file to WordPerfect 5.1 document:\n\n");
    for (int number = 1; number <= 8; ++number)
        con_.print(kPrompts[number - 1], yes_no(flag(number)), "\n");
    con_.write("\n^, ^^ = These options are mutually exclusive within their groups.\n");
}

int OptionsClass::confirm_options(const char* input_name, const char* output_name)
{
    for (;;) {
        show_options(input_name, output_name);
        con_.write("\nAre options correct? (Y = Yes; N = No, reset them; Q = Quit program): ");
        int key = read_key_upper(con_);
        con_.put(static_cast<char>(key));
        con_.put('\n');
        // The result of set_options is not needed: finished or stopped by Q, the settings are
        // shown again for approval. Any key other than N, Q or Y also just repeats the display.
        if (key == 'N')
            set_options();
        else if (key == 'Q')
            return 0;
        else if (key == 'Y')
            return 1;
    }
}

}  // namespace vostrake
