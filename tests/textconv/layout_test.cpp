// The layout mode: texts laid out as real manuals, letters and lists are,
// read back through the WordPerfect reader. Each rule that keeps a line
// break has a case beside it where the same look must still join.
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>

#include "support.h"
#include "wpwriter.h"

using namespace vt;
using namespace std::string_literals;

namespace {

// One case of the LayoutRead suite, written as an aggregate: the name becomes the test's name,
// text is what goes into in.txt, and read is the exact text expected back, line breaks included.
struct Sample {
    const char* name;
    Bytes text;
    std::string read;             // what the reader shows of the document
    // Letter i of the string, counted from 0, answers option i + 1, so the default turns on option
    // 3 alone. The member stays last so that a case can leave it out; the few cases about other
    // options add their own string at the end.
    const char* flags = "NNYNNNNN";  // options 1 to 8
};
// GoogleTest finds this overload through the argument's type and uses it to print a parameter.
// Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }

// Joins the temporary directory of InTempDir to the parameter, so that the cases can all use the
// same relative names, in.txt and out.wp.
class LayoutRead : public InTempDir, public ::testing::WithParamInterface<Sample> {};

// The code that switches to the monospaced face, taken from the program's own font_change rather
// than spelled out in bytes. The tests therefore check where the code stands in a document, not
// how it is encoded.
const Bytes kMono = [] {
    auto c = vostrake::font_change(vostrake::Face::kMono);
    // Copying from begin to end goes by length, so a zero byte in the code would not cut it short.
    return Bytes(c.begin(), c.end());
}();
// The code that brings the default face back; faces_of looks for it as the partner of kMono.
const Bytes kDefault = [] {
    auto c = vostrake::font_change(vostrake::Face::kDefault);
    return Bytes(c.begin(), c.end());
}();

// Writes the text, runs the program in this process with --layout and the eight option letters,
// and hands back its status and console. The input and the document keep the same names on each
// call, so a test that loops must look at out.wp before it converts the next case.
Outcome convert_layout(const Bytes& text, const std::string& flags)
{
    write_file("in.txt", text);
    // Removes the document of an earlier call in the same test, so that a run that writes nothing
    // can't pass on an old file, and a test that expects no document can trust its absence. On the
    // first call there is nothing to remove, which is why the result is ignored.
    std::remove("out.wp");
    return run_in_process({"--layout", "--yes", "--options", flags, "in.txt", "out.wp"}, "");
}

// Checks each sample twice: the exact reading shows which line ends became breaks and which became
// spaces, and the comparison with the source text guards against lost characters. The status is
// asserted first, because after a refused run there is no document worth reading.
TEST_P(LayoutRead, KeepsTheBreaksItNeedsAndJoinsTheRest)
{
    const Sample& s = GetParam();
    Outcome o = convert_layout(s.text, s.flags);
    ASSERT_EQ(o.status, 0) << o.console;
    // An exact comparison, so a break too many, a break too few or a changed run of spaces in a
    // table fails the case.
    EXPECT_EQ(wp_text("out.wp"), s.read);
    // Layout loses no character of the text.
    expect_reads_back("out.wp", s.text);
}

// Full lines of wrapped prose, as an editor wraps them at 70 columns.
const Bytes kProse1 = "The survey of the water station was taken at the north intake in\r\n";
// Ends in CR LF like the line before it, so the two can be repeated and put in front of other
// text. The break between them falls after "intake in".
const Bytes kProse2 = "April, and the crew reported normal figures for the whole season.\r\n";
// The two lines as one paragraph: the CR LF between them has become a single space, "intake in
// April". There is no line feed at the end, so each case adds the breaks it expects after the
// paragraph.
const std::string kRead12 =
    "The survey of the water station was taken at the north intake in April, and the crew reported normal "
    "figures for the whole season.";

// Cases come in contrasting pairs. "2. Answer the questions" starts a list item, but "2. It also
// adds" after "version" continues a sentence; "- an IBM PC" is an item, "- as always -" is not;
// columns keep their spaces and breaks, while two spaces after a full stop make no table. The last
// samples set another option: 8 with form feeds, 5 where three spaces shrink to one in prose but
// stay in a table, and 7 where a line ending in * keeps its break. The lambda makes each name the
// test's suffix, so names must be unique, of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutRead,
    ::testing::Values(
        Sample{"ProseJoins", kProse1 + kProse2 + "\r\n" + kProse1 + kProse2, kRead12 + "\n\n" + kRead12 + "\n"},
        Sample{"ShortLastLineEndsParagraphOnly",
               kProse1 + kProse2 + "That was all.\r\n\r\n" + kProse1 + kProse2,
               kRead12 + " That was all.\n\n" + kRead12 + "\n"},
        Sample{"NumberedList",
               "To install the program on a hard disk, follow these three steps:\r\n"
               "1. Insert the first disk in drive A, and type A:INSTALL at the\r\n"
               "   prompt.\r\n"
               "2. Answer the questions about your printer and your screen.\r\n"
               "3) Restart the computer.\r\n",
               "To install the program on a hard disk, follow these three steps:\n"
               "1. Insert the first disk in drive A, and type A:INSTALL at the prompt.\n"
               "2. Answer the questions about your printer and your screen.\n"
               "3) Restart the computer.\n"},
        Sample{"SentenceEndingInANumberJoins",
               "This release corrects every fault that was reported against version\r\n"
               "2. It also adds a much faster driver for the laser printers we sell.\r\n",
               "This release corrects every fault that was reported against version 2. It also adds a much "
               "faster driver for the laser printers we sell.\n"},
        Sample{"BulletedListWithLettersAndDots",
               "Requirements:\r\n"
               "  - an IBM PC, XT, AT or compatible with a hard disk\r\n"
               "  * 512K of memory\r\n"
               "  \xFE DOS 3.1 or later\r\n"
               "  a) a printer, if you want to print the reports\r\n",
               "Requirements:\n- an IBM PC, XT, AT or compatible with a hard disk\n* 512K of memory\n"
               "\xE2\x96\xA0 DOS 3.1 or later\na) a printer, if you want to print the reports\n"},
        Sample{"LineStartingWithDashJoins",
               "The readings at the north weir were taken in the coldest week, at\r\n"
               "-5 degrees, and again in March - which is late - when the river\r\n"
               "rose very quickly after the rain, and the board of the water works\r\n"
               "- as always - asked for another estimate of the cost of the work.\r\n",
               "The readings at the north weir were taken in the coldest week, at -5 degrees, and again in "
               "March - which is late - when the river rose very quickly after the rain, and the board of the "
               "water works - as always - asked for another estimate of the cost of the work.\n"},
        Sample{"TableRowsKeepTheirSpaces",
               "Station        Depth     Flow\r\n"
               "North weir     3.2 m     41 l/s\r\n"
               "South pool    11.8 m    112 l/s\r\n",
               "Station        Depth     Flow\nNorth weir     3.2 m     41 l/s\nSouth pool    11.8 m    112 l/s\n"},
        Sample{"SentenceSpacingIsNoTable",
               "The pump was cleared and started.  The crew then measured the flow\r\n"
               "at the north intake.  All of the readings were within the limits.\r\n",
               "The pump was cleared and started.  The crew then measured the flow at the north intake.  All of "
               "the readings were within the limits.\n"},
        Sample{"HeadingsAndRules",
               "INSTALLATION\r\n" + kProse1 + kProse2 + "\r\nChapter 2: Printing\r\n===================\r\n" +
                   kProse1 + kProse2 + "- - - - - - - - - - - - - -\r\n",
               "INSTALLATION\n" + kRead12 + "\n\nChapter 2: Printing\n===================\n" + kRead12 +
                   "\n- - - - - - - - - - - - - -\n"},
        Sample{"AddressAndSignature",
               "Acme Software Ltd.\r\n12 High Street\r\nSpringfield, IL 62701\r\n\r\n"
               "Dear Customer,\r\n" +
                   kProse1 + kProse2 + "\r\nYours sincerely,\r\n\r\nJohn Smith\r\nSales Manager\r\n",
               "Acme Software Ltd.\n12 High Street\nSpringfield, IL 62701\n\nDear Customer,\n" + kRead12 +
                   "\n\nYours sincerely,\n\nJohn Smith\nSales Manager\n"},
        Sample{"MenuOfShortLines",
               "Main menu\r\n\r\n  F1  Help\r\n  F2  Open a file\r\n  F10 Quit\r\n",
               "Main menu\n\n  F1  Help\n  F2  Open a file\n  F10 Quit\n"},
        Sample{"IndentedCodeKeepsItsSpaces",
               "Type these lines at the DOS prompt to start the program with a mouse:\r\n\r\n"
               "    cd \\sc4\r\n"
               "    sc4 /m   /p:lpt1\r\n"
               "      rem  the printer\r\n\r\n" + kProse1 + kProse2,
               "Type these lines at the DOS prompt to start the program with a mouse:\n\n"
               "    cd \\sc4\n    sc4 /m   /p:lpt1\n      rem  the printer\n\n" + kRead12 + "\n"},
        Sample{"IndentedFirstLineJoins",
               "     " + kProse1 + kProse2 + "     " + kProse1 + kProse2,
               kRead12 + "\n" + kRead12 + "\n"},
        // A tab that indents a paragraph is [Tab] there, which the reader
        // shows as the paragraph's indent, not as a character.
        Sample{"TabsKeepTheirLines",
               "Name:\tJohn Smith\r\nPhone:\t(555) 123-4567\r\n\tThe survey of the water station was taken at the\r\n"
               "north intake in April, and the crew reported normal figures.\r\n",
               "Name:\tJohn Smith\nPhone:\t(555) 123-4567\nThe survey of the water station was taken at the north "
               "intake in April, and the crew reported normal figures.\n"},
        Sample{"BoxDrawingKeepsItsLines",
               "  \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n  \xBA Total \xBA\r\n  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n" +
                   kProse1 + kProse2,
               "  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
               "\xE2\x95\x97\n  \xE2\x95\x91 Total \xE2\x95\x91\n  \xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
               "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D\n" + kRead12 + "\n"},
        Sample{"HyphenatedWordClosesUp",
               "The board asked for an estimate of the cost of the work on the well-\r\n"
               "known weir, and for the figures of the north intake for April.\r\n",
               "The board asked for an estimate of the cost of the work on the well-known weir, and for the "
               "figures of the north intake for April.\n"},
        Sample{"BareLineFeedsAndNulPadding",
               "This guide was written for the second edition of the program by\n"
               "Paul Smith, who also wrote the manual of the first edition of it.\n\x1a" + Bytes(40, '\0'),
               "This guide was written for the second edition of the program by Paul Smith, who also wrote the "
               "manual of the first edition of it.\n"},
        Sample{"PageBreaksWithOptionEight",
               kProse1 + kProse2 + "\x0c\r\n" + kProse1 + kProse2 + "\x0c" + kProse1 + kProse2,
               kRead12 + "\n" + kRead12 + "\n" + kRead12 + "\n", "NNYNNNNY"},
        Sample{"CompressesProseButNotTables",
               "The pump was cleared   and started, and the crew measured the flow\r\n"
               "at the north intake.\r\n\r\nStation    Depth\r\nNorth      3.2 m\r\n",
               "The pump was cleared and started, and the crew measured the flow at the north intake.\n\n"
               "Station    Depth\nNorth      3.2 m\n",
               "NNYNYNNN"},
        Sample{"HardReturnAfterMark",
               "The settings of the printer port are all kept in the file named *\r\n"
               "and the settings of the screen in the file named SCREEN.CFG here.\r\n",
               "The settings of the printer port are all kept in the file named *\nand the settings of the "
               "screen in the file named SCREEN.CFG here.\n",
               "NNYNNNYN"}),
    [](const auto& info) { return std::string(info.param.name); });

// For tests that need more than one text and its reading: several option settings, the bytes of
// the body, the console or a refusal.
class Layout : public InTempDir {};

// The leading-space options at a paragraph's start, the first pass, and
// the spaces of an indented block, which stay whatever the options say.
TEST_F(Layout, OptionsApplyToParagraphStartsNotToBlocks)
{
    // The length is given because the code holds zero bytes: C1, 02, six zeros and C1 make nine.
    // Built from the literal alone, the string would end after two bytes.
    const Bytes kTab("\xC1\x02\0\0\0\0\0\0\xC1", 9);
    // Eleven bytes in the same way: C2, nine zeros and C2.
    const Bytes kIndent("\xC2\0\0\0\0\0\0\0\0\0\xC2", 11);
    // Three kinds of loose spaces in one paragraph: six in front, which the options decide on, one
    // at the start of the second line, which merges into the joining space, and three at the end,
    // which go under each of the settings below.
    const Bytes para = "      The survey of the water station was taken at the north intake\r\n"
                       " in April, and the crew reported normal figures for the season.   \r\n";
    // The paragraph without its leading spaces; each case puts in front of it what its options
    // make of those six.
    const Bytes joined = "The survey of the water station was taken at the north intake in April, and the crew "
                         "reported normal figures for the season.";
    // The empty line ends the paragraph, and the four leading spaces make the two lines an
    // indented block. The double space in "sc4  /m" shows whether compression reaches into it.
    const Bytes block = "\r\n    cd \\sc4\r\n    sc4  /m\r\n";
    // One line feed ends the paragraph and one is the empty line; then the face changes before the
    // block's first space. Neither the default face nor a hard return follows, since the text ends
    // inside the block.
    const Bytes block_body = "\n\n" + kMono + "    cd \\sc4\n    sc4  /m";
    // What becomes of the six leading spaces: option 3 drops them, option 2 makes two tabs of
    // them, option 4 makes one indent, and with no option they stay. The last case adds options 1
    // and 5 to option 3, and the block must still keep its double space.
    struct {
        const char* flags;
        Bytes body;
    } cases[] = {
        {"NNYNNNNN", joined + block_body},
        {"NYNNNNNN", kTab + kTab + joined + block_body},
        {"NNNYNNNN", kIndent + joined + block_body},
        {"NNNNNNNN", "      " + joined + block_body},
        {"YNYNYNNN", joined + block_body},
    };
    for (const auto& c : cases) {
        Outcome o = convert_layout(para + block, c.flags);
        ASSERT_EQ(o.status, 0) << o.console;
        // The prefix is passed because a layout document starts with one of its own; the test
        // without --layout relies on the default argument instead.
        Bytes body = body_of("out.wp", layout_prefix());
        for (auto& b : body)
            if (b == '\xA9')
                b = '-';
        EXPECT_EQ(body, c.body) << c.flags;
    }
}

// The default output of the same text does not change with the option's existence.
TEST_F(Layout, WithoutTheOptionTheDocumentIsAsBefore)
{
    // A list and a tabbed line, whose breaks the layout mode would keep. Here convert_text runs
    // without --layout, so the line ends turn into spaces and the three lines run together.
    const Bytes text = "1. one\r\n2. two\r\nName:\tJohn\r\n";
    Outcome o = convert_text(text);
    ASSERT_EQ(o.status, 0);
    // The s suffix makes a string of the literal's full length. As a plain literal it would end at
    // the first zero inside the tab code, and "John" would never be compared.
    EXPECT_EQ(body_of("out.wp"), "1. one 2. two Name:\xC1\x02\0\0\0\0\0\0\xC1John"s);
}

// The advisory tells of bare line ends and a missing ^Z as without --layout;
// a line end split between two reads of the file is one CR LF.
TEST_F(Layout, AdvisoryTellsOfStrayLineEndsAndMissingCtrlZ)
{
    const std::string kStray = "Carriage Return or a standalone Line Feed";
    const std::string kNoCtrlZ = "did not have a terminating ^Z";
    // With 65535 letters the CR is byte 65536, the last of the first piece, and its LF opens the
    // second. A reader that forgot the CR between pieces would report a stray line feed here.
    Bytes across(65535, 'a');  // the reader takes the file in 64 KiB pieces
    across += "\r\nword\r\n\x1a";
    // A lone LF, a lone CR and a missing ^Z are each tried by themselves, so one notice can't
    // stand in for the other.
    struct {
        Bytes text;
        bool stray, no_ctrl_z;
    } cases[] = {
        {"one\r\ntwo\r\n\x1a", false, false},
        {"one\ntwo\r\n\x1a", true, false},
        {"one\rtwo\r\n\x1a", true, false},
        {"one\r\ntwo\r\n", false, true},
        {across, false, false},
    };
    for (const auto& c : cases) {
        Outcome o = convert_layout(c.text, "NNYNNNNN");
        ASSERT_EQ(o.status, 0) << o.console;
        // Comparing the two truth values checks both ways: the notice must be there when expected
        // and absent otherwise. Only the first 20 characters of the text go into the message, as
        // one case is over 65000 long.
        EXPECT_EQ(o.console.find(kStray) != std::string::npos, c.stray) << c.text.substr(0, 20);
        EXPECT_EQ(o.console.find(kNoCtrlZ) != std::string::npos, c.no_ctrl_z) << c.text.substr(0, 20);
    }
}

TEST_F(Layout, NulInsideTheTextIsRefused)
{
    // The length 17 carries the literal past its inner NUL: 4 + 2 + 4 + 1 + 4 + 2. Both NULs have
    // text after them, unlike the padding behind ^Z in the sample BareLineFeedsAndNulPadding,
    // which is accepted.
    Outcome o = convert_layout(Bytes("text\r\nmore\0text\r\n", 17) + Bytes(1, '\0') + "x", "NNYNNNNN");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.console.find(kNulMessage), std::string::npos) << o.console;
    // A refusal must leave no document, and convert_layout has already removed any older one.
    EXPECT_FALSE(file_exists("out.wp"));
}

// Lines too long for the line window are cut and joined again without a gap.
TEST_F(Layout, VeryLongLinesKeepEveryCharacter)
{
    // Ten different letters, so that a piece dropped or repeated at a cut shifts the pattern and
    // shows up. Repeated 2000 times they make one line of 20000 characters.
    Bytes word = "abcdefghij";
    Bytes text;
    for (int i = 0; i < 2000; ++i)
        text += word;
    Outcome o = convert_layout(text + "\r\nend\r\n", "NNYNNNNN");
    ASSERT_EQ(o.status, 0) << o.console;
    // White space is taken out before comparing, so this checks the characters and their order;
    // the break before "end" doesn't count.
    EXPECT_EQ(without_space(wp_text("out.wp")), text + "end");
}

}  // namespace

namespace {

// The body with the face changes shown as { (monospaced) and } (default),
// and hyphens as themselves.
std::string faces_of(Bytes body)
{
    std::string shown;
    // Walks the body by position and tries the two face codes before taking a single byte, so that
    // a code is stepped over whole and its bytes are never copied as text. A body of kMono, "cd"
    // and kDefault comes out as {cd}. The texts tested must hold no braces of their own.
    for (std::size_t i = 0; i < body.size();) {
        if (body.compare(i, kMono.size(), kMono) == 0) {
            shown += '{';
            i += kMono.size();
        } else if (body.compare(i, kDefault.size(), kDefault) == 0) {
            shown += '}';
            i += kDefault.size();
        } else {
            // The document holds a hyphen as the byte A9; turning it back lets the expected
            // strings, such as the rule of dashes under the table head, be written plainly.
            shown += body[i] == '\xA9' ? '-' : body[i];
            ++i;
        }
    }
    return shown;
}

// Tables, indented blocks and the rule lines beside them are set in the
// monospaced face and only they: a rule under a heading, a line with a
// tab, a list and prose keep the default face, which comes back before the
// hard return that ends a block.
TEST_F(Layout, AlignedBlocksAloneAreSetInTheMonospacedFace)
{
    const Bytes prose = "The survey program reads the station files that the field crews\r\n"
                        "bring in and prints the monthly report for the board.\r\n";
    const std::string joined =
        "The survey program reads the station files that the field crews bring in and prints the monthly "
        "report for the board.";
    // In the table case the closing brace stands before the line feeds, so the default face is
    // back before the return. In the code case the empty line closes the first block and the next
    // line opens another; the last brace is missing because the text ends there. The heading's
    // rule, the tab and the list must show no brace at all.
    struct {
        const char* what;
        Bytes text;
        std::string shown;
    } cases[] = {
        {"table with a rule under its head",
         prose + "\r\nStation      Flow     Depth\r\n---------------------------\r\nNorth        312.5    4.20\r\n"
                 "South         98.0    1.75\r\n\r\n" + prose,
         joined + "\n\n{Station      Flow     Depth\n---------------------------\nNorth        312.5    4.20\n"
                  "South         98.0    1.75}\n\n" + joined},
        {"code with an empty line inside, at the end of the text",
         prose + "\r\n    cd \\SURVEY\r\n    survey /m\r\n\r\n    survey /p:LPT1\r\n    survey /q\r\n",
         joined + "\n\n{    cd \\SURVEY\n    survey /m}\n\n{    survey /p:LPT1\n    survey /q"},
        {"heading with its rule, a tab, a list",
         "INSTALLING THE PROGRAM\r\n======================\r\n\r\nName:\tJohn Adams\r\n"
         "1. Insert the first disk in drive A.\r\n2. Type A:INSTALL and press Enter.\r\n",
         "INSTALLING THE PROGRAM\n======================\n\nName:\xC1\x02\0\0\0\0\0\0\xC1John Adams\n"
         "1. Insert the first disk in drive A.\n2. Type A:INSTALL and press Enter."s},
        {"prose only", prose, joined},
    };
    for (const auto& c : cases) {
        Outcome o = convert_layout(c.text, "NNYNNNNN");
        ASSERT_EQ(o.status, 0) << o.console;
        EXPECT_EQ(faces_of(body_of("out.wp", layout_prefix())), c.shown) << c.what;
        // The faces must not cost any text, so the source is also compared with what the reader
        // finds.
        expect_reads_back("out.wp", c.text);
    }
}

// The paragraphs LibreOffice makes of the document, each with the face its
// text is set in (the paragraph's own, or that of its first span).
std::vector<std::pair<std::string, std::string>> office_paragraphs(const std::string& doc)
{
    // Works in a directory of its own, apart from the one that holds the document, for the
    // LibreOffice profile and the converted file.
    support::TempDir work;
    // The separate profile keeps the run away from a LibreOffice that is already open and from the
    // user's settings.
    support::RunResult r = support::RunCommand(
        {"soffice", "-env:UserInstallation=file://" + work.file("profile"), "--headless", "--norestore",
         "--nolockcheck", "--convert-to", "odt", "--outdir", work.path, doc},
        work.path, "", 240);
    // EXPECT and not ASSERT, since a fatal GoogleTest assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // LibreOffice keeps the base name and changes the extension, so out.wp becomes out.odt.
    const std::string odt = work.file(std::filesystem::path(doc).stem().string() + ".odt");
    // An odt file is a zip archive; -p sends the one member to standard output, so nothing has to
    // be unpacked to disk.
    support::RunResult x = support::RunCommand({"unzip", "-p", odt, "content.xml"}, work.path);
    EXPECT_EQ(x.status, 0) << x.err;
    const std::string& xml = x.out;
    // From the name of a style to the font it sets; a style that sets none gets no entry in the
    // first loop.
    std::map<std::string, std::string> face;
    // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string. The lazy .*? stops at the first closing tag, so
    // that one match doesn't swallow the styles after it.
    const std::regex style(R"re(<style:style style:name="([^"]+)"[^>]*>(.*?)</style:style>)re");
    const std::regex font(R"re(style:font-name="([^"]+)")re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), style), end; it != end; ++it) {
        std::smatch f;
        // The match results point into the string that was searched, so it needs a name and must
        // outlive them; the standard library rejects a temporary here.
        const std::string props = (*it)[2];
        if (std::regex_search(props, f, font))
            face[(*it)[1]] = f[1];
    }
    std::vector<std::pair<std::string, std::string>> paragraphs;
    // The > must follow the style name directly, so an empty paragraph written as a self-closing
    // tag is passed over.
    const std::regex para(R"re(<text:p text:style-name="([^"]+)">(.*?)</text:p>)re");
    const std::regex span(R"re(<text:span text:style-name="([^"]+)")re");
    const std::regex tag("<[^>]*>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), para), end; it != end; ++it) {
        const std::string inner = (*it)[2];
        // Starts with the font of the paragraph's own style, which is an empty string when that
        // style sets none.
        std::string name = face[(*it)[1]];
        std::smatch s;
        // The first span wins only if its style sets a font; otherwise the paragraph's font
        // stands. Later spans are not looked at.
        if (std::regex_search(inner, s, span) && face.count(s[1]))
            name = face[s[1]];
        // Dropping the tags also drops spaces and tabs that the file stores as elements, so runs
        // of spaces in a table row come out shorter than on the page.
        paragraphs.emplace_back(std::regex_replace(inner, tag, ""), name);
    }
    return paragraphs;
}

// What a user sees: LibreOffice shows the table, the box and the commands
// of a manual in the monospaced face and its prose, heading and list in
// the default one.
TEST_F(Layout, OfficeShowsBlocksInTheMonospacedFace)
{
    const Bytes text = "SURVEY PROGRAM\r\n\r\n"
                       "The survey program reads the station files that the field crews\r\n"
                       "bring in and prints the monthly report for the board.\r\n\r\n"
                       "Station      Flow     Depth\r\n"
                       "North        312.5    4.20\r\n"
                       "South         98.0    1.75\r\n\r\n"
                       "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
                       "\xBA F1  Help \xBA\r\n"
                       "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
                       "To start it, type:\r\n\r\n"
                       "    cd \\SURVEY\r\n"
                       "    survey /m\r\n\r\n"
                       "1. Insert the first disk in drive A.\r\n"
                       "2. Type A:INSTALL and press Enter.\r\n\x1a";
    Outcome o = convert_layout(text, "NNYNNNNN");
    ASSERT_EQ(o.status, 0) << o.console;
    const std::string mono = "Courier New", plain = "Times New Roman";
    // Each text is only the beginning of its paragraph. Table rows are named by their first word,
    // because the column spaces after it may be lost with the tags, and box lines by their first
    // character: the bytes C9, BA and C8 read as U+2554, U+2551 and U+255A.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SURVEY PROGRAM", plain},
        {"The survey program reads the station files that the field crews bring in and prints the monthly "
         "report for the board.",
         plain},
        {"Station", mono},
        {"North", mono},
        {"South", mono},
        {"\u2554", mono},
        {"\u2551", mono},
        {"\u255A", mono},
        {"To start it, type:", plain},
        {"cd", mono},
        {"survey /m", mono},
        {"1. Insert the first disk in drive A.", plain},
        {"2. Type A:INSTALL and press Enter.", plain},
    };
    std::vector<std::pair<std::string, std::string>> shown;
    // The absolute path names the document whatever directory the command runs in.
    for (const auto& [para, face] : office_paragraphs(std::filesystem::absolute("out.wp").string())) {
        std::string t = para;
        // Strips what is left of a block's indent, so "cd" matches. For a paragraph of nothing but
        // spaces the search gives npos, the whole string is erased, and the test below leaves it
        // out, so empty lines need no entry in the expected list.
        t.erase(0, t.find_first_not_of(' '));
        if (!t.empty())
            shown.emplace_back(t, face);
    }
    // Fatal, because the loop indexes both lists with the same i and would run past the end of a
    // shorter one.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Cuts the paragraph to the length of the expected text, which makes this a comparison of
        // beginnings; the font on the next line must match in full.
        EXPECT_EQ(shown[i].first.substr(0, expected[i].first.size()), expected[i].first) << i;
        EXPECT_EQ(shown[i].second, expected[i].second) << shown[i].first;
    }
}

}  // namespace
