/*
 * Turns a command line into one conversion and an exit status. If an argument starts with two
 * dashes, the line is parsed into settings and names; otherwise the arguments are taken as names
 * unchanged. Both routes meet in the same check of the names, after which the conversion runs with
 * the collected settings. Code further down can end the run by throwing RunEnd, whose status is
 * returned after the console is flushed.
 */
#include "run.h"

#include <string_view>
#include <vector>

#include "dosfile.h"
#include "engine.h"

namespace vostrake {

namespace {

constexpr const char* kUsage =
    "\nusage: vostrake <text_file> <WP_document>\n\n"
    "  You will be shown default options, which\n"
    "  you may change before proceeding.\n";

constexpr const char* kHelp =
    "usage: vostrake [options] <text_file> <WP_document>\n"
    "\n"
    "Converts a DOS text file (code page 437) into a WordPerfect 5.1 document.\n"
    "Without options it shows its eight conversion options on the console and\n"
    "asks whether they are correct (Y converts, N asks for each option, Q quits).\n"
    "\n"
    "  --options LETTERS  the eight options as Y or N, in the order shown:\n"
    "                     1 remove trailing spaces, 2 leading spaces to tabs,\n"
    "                     3 remove leading spaces, 4 leading spaces to [Indent],\n"
    "                     5 compress embedded spaces to one, 6 to one tab,\n"
    "                     7 hard return after a mark at a line end,\n"
    "                     8 hard page breaks; the defaults are NNYNNNNN, and at\n"
    "                     most one of 2 to 4 and one of 5 and 6 can be Y\n"
    "  --yes              takes the options shown without asking (the question\n"
    "                     before an existing document is replaced stays)\n"
    "  --layout           keeps the line breaks a reader needs: list items, table\n"
    "                     rows, headings and rules, short lines in a block,\n"
    "                     indented blocks, lines with tabs or box drawing; the\n"
    "                     spaces of tables, box drawing and indented blocks stay\n"
    "                     one for one, set in Courier New, and wrapped prose\n"
    "                     still joins\n"
    "  --help             prints this text\n"
    "  --version          prints the version\n";

constexpr const char* kVersion = "vostrake 1.1\n";

// The command line once it holds a long option.
struct Command {
    bool help = false;
    bool version = false;
    RunSettings settings;
    // Pointers into argv, not copies, so argv must outlive the command.
    std::vector<char*> names;
};

// Reads a command line that holds a long option; 1 when it refuses the
// run, after the message.
int read_long_options(int argc, char** argv, Console& con, Command& command)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Whatever does not begin with two dashes is a name, even with a single dash, and names
        // may stand before, between or after the options.
        if (a.substr(0, 2) != "--") {
            command.names.push_back(argv[i]);
        } else if (a == "--help") {
            command.help = true;
        } else if (a == "--version") {
            command.version = true;
        } else if (a == "--yes") {
            command.settings.yes = true;
        } else if (a == "--layout") {
            command.settings.layout = true;
        } else if (a == "--options" || a.substr(0, 10) == "--options=") {
            // The bare word has 9 characters, so a longer argument is the form with an equals sign
            // and its letters start at offset 10, as in --options=NNYNNNNN. Otherwise the next
            // argument is consumed through ++i, provided there is one.
            const char* letters = a.size() > 9 ? argv[i] + 10 : i + 1 < argc ? argv[++i] : "";
            // A scratch object used only for the verdict of preset, so bad letters are refused
            // before any conversion starts. The letters themselves go into the settings, and a
            // repeated option replaces the earlier one.
            OptionsClass check(con);
            if (!check.preset(letters)) {
                con.print("Invalid --options \"", letters,
                          "\": give eight letters Y or N, options 1 to 8 in order,\n"
                          "with at most one Y among options 2 to 4 and one among 5 and 6.\n",
                          kUsage);
                return 1;
            }
            command.settings.options = letters;
        } else {
            con.print("Unknown option \"", argv[i], "\"; vostrake --help lists the options.\n", kUsage);
            return 1;
        }
    }
    return 0;
}

// Looks at all arguments, so an option placed after the names also selects the long form.
bool has_long_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, 2) == "--")
            return true;
    return false;
}

}  // namespace

int same_name(const char* first, const char* second)
{
    std::string_view a = first, b = second;
    bool equal = a.size() == b.size();
    // Names of different length skip the loop, and the first difference ends it. Only a to z are
    // folded, by subtracting 32: 'r' (114) becomes 'R' (82). Other characters must match exactly.
    for (std::size_t i = 0; equal && i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        equal = x == y;
    }
    if (equal)
        return 1;
    // Two spellings of one existing file are one name too.
    auto one = dos::file_id(dos::host_path(first));
    // The id of the first name is tested before the comparison, so two names that both lack an id
    // do not count as one file.
    return one && one == dos::file_id(dos::host_path(second)) ? 1 : 0;
}

int check_arguments(int argc, char** argv, Console& con)
{
    if (argc == 1) {
        con.write(kUsage);
        return 1;
    }
    // The count includes the program's name, so 3 means exactly two file names.
    if (argc != 3) {
        con.print("Invalid number of arguments.\n", kUsage);
        return 1;
    }
    if (same_name(argv[1], argv[2])) {
        con.print("Files may not have the same name.\n", kUsage);
        return 1;
    }
    return 0;
}

int vostrake_run(int argc, char** argv, Console& con, FaultPlan* faults)
{
    int status = 0;
    // Stands in when the caller gives no fault plan, so Convert gets a valid pointer either way.
    // It is declared outside the try block and so outlives the conversion.
    dos::Faults none;
    try {
        Command command;
        // With no arguments at all there is no argv[0] for the insertion below, and argv + 1 would
        // lie beyond the end of the range.
        if (argc < 1) {
            status = check_arguments(argc, argv, con);
            con.flush();
            return status;
        }
        if (!has_long_option(argc, argv)) {
            command.names.assign(argv + 1, argv + argc);
        } else if (read_long_options(argc, argv, con, command)) {
            con.flush();
            return 1;
        }
        // The names, with the program's name before them, as check_arguments takes them.
        command.names.insert(command.names.begin(), argv[0]);
        // Help comes before version and both before the check of the names, so neither needs file
        // names. A bad option elsewhere on the line has already refused the run.
        if (command.help) {
            con.write_out(kHelp);
        } else if (command.version) {
            con.write_out(kVersion);
        } else if (check_arguments(static_cast<int>(command.names.size()), command.names.data(), con)) {
            status = 1;
        } else {
            // Leaving this block destroys the converter, also when RunEnd passes through, so the
            // final flush comes after its cleanup.
            Convert convert(command.names[1], command.names[2], con, faults ? faults : &none, command.settings);
            convert.run();
        }
    } catch (const RunEnd& end) {
        // The status is not always a failure: declining to overwrite an existing document ends the
        // run with 0.
        status = end.status;
    }
    con.flush();
    return status;
}

}  // namespace vostrake
