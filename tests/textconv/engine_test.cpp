// The conversion engine: document bodies for the texts and options that
// matter, the advisory, and the fast path against the token handlers.
#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <random>

#include "engine.h"
#include "support.h"

using namespace vt;

namespace {

// The length is passed because both codes hold zero bytes: from the bare literal the string would
// end at the first zero, leaving two bytes of the tab and one of the indent.
const Bytes kTab("\xC1\x02\0\0\0\0\0\0\xC1", 9);
const Bytes kIndent("\xC2\0\0\0\0\0\0\0\0\0\xC2", 11);

// An extended character code of set 3: the byte 0xC0 on both sides, with the number before the
// set. box(9) is C0 09 03 C0.
Bytes box(unsigned char n)
{
    return Bytes("\xC0") + static_cast<char>(n) + "\x03\xC0";
}

// One conversion with the exact body it must give. Text and body are built from plain literals, so
// neither can hold a zero byte; the codes that need one come in through kTab and kIndent. Flags
// holds eight letters, Y or N, the first for option 1.
struct Case {
    const char* name;
    Bytes text;
    const char* flags;  // options 1 to 8
    Bytes body;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Case. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ", options " << c.flags; }

class Body : public InTempDir, public ::testing::WithParamInterface<Case> {};

TEST_P(Body, IsWritten)
{
    const Case& c = GetParam();
    Outcome o = convert_text(c.text, c.flags);
    EXPECT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(body_of("out.wp"), c.body);
}

// Only option 3 is on, which drops the spaces that start a line within a paragraph: "one", line
// end, "   two" gives "one two", while with all options off "a", line end, "  b" keeps both
// spaces.
const char* kDefault = "NNYNNNNN";

// The name of a case becomes part of the test's name, so it must be unique and hold only letters
// and digits. Where a hex escape comes before a letter that is itself a hex digit, the literal is
// split, as in "a\xA9" "b c"; unsplit, the escape would take in the b. Several cases come in pairs
// that fix a limit: six leading spaces give two tabs and five give one; a mark right before the
// line end gets a hard return under option 7, but with a space between them it does not.
INSTANTIATE_TEST_SUITE_P(
    Engine, Body,
    ::testing::Values(
        Case{"LinesJoin", "Hello\r\nworld\r\n", kDefault, "Hello world"},
        Case{"EmptyLineEndsParagraph", "a\r\n\r\nb\x1a", kDefault, "a\n\nb"},
        Case{"EachFurtherLineEndAddsOne", "a\r\n\r\n\r\nb", kDefault, "a\n\n\nb"},
        Case{"LineEndAtStart", "\r\nab", kDefault, "\nab"},
        Case{"HyphenClosesUp", "well-\r\nknown", kDefault, "well\xA9known"},
        Case{"MarkIsJoinedWithSpace", "end *\r\nnext", kDefault, "end * next"},
        Case{"NextLineStartingWithMarkIsJoinedWithout", "end\r\n*next", kDefault, "end*next"},
        Case{"SpacesOnlyLineIsEmpty", "a\r\n   \r\nb", kDefault, "a\n\nb"},
        Case{"LeadingSpacesDroppedInParagraph", "one\r\n   two", kDefault, "one two"},
        Case{"LineEndingInSpaceJoinsWithoutAnother", "one \r\ntwo", kDefault, "one two"},
        Case{"HyphenInText", "a-b c", kDefault, "a\xA9" "b c"},
        Case{"SkippedCharacters", "caf\x01s \x01\x7F\x1Bx", kDefault, "cafs x"},
        Case{"HighCharactersAsExtendedCodes", "caf\x82 \xE0\xFF\x9C", kDefault,
             "caf\xC0\x29\x01\xC0 \xC0\x01\x08\xC0\xA0\xC0\x0B\x04\xC0"},
        Case{"HighCharacterStartingLineIsJoined", "na\r\n\x82t\r\n\xFF", kDefault,
             "na \xC0\x29\x01\xC0t \xA0"},
        Case{"HighCharacterBeforeHyphenAndMark", "\x82-\r\n\x82*\r\nx", "NNYNNNYN",
             "\xC0\x29\x01\xC0\xA9\n\xC0\x29\x01\xC0*\nx"},
        Case{"BoxLineJoinedAndEnded", "text\r\n\xDA\xC4\xBF\r\nnext", kDefault,
             "text" + box(10) + box(8) + box(11) + "\nnext"},
        Case{"SpacesAfterBoxStayWithCompress", "\xB3  a   b\r\nc", "NNYNYNNN",
             box(9) + "  a   b\nc"},
        Case{"FormFeedIgnored", "a\x0c\r\nb", kDefault, "a b"},
        Case{"FormFeedAsHardPage", "a\x0c\r\nb", "NNYNNNNY", "a\x0c\nb"},
        Case{"Tab", "a\tb\r\nc", kDefault, "a" + kTab + "b c"},
        Case{"StrayLineEndsSkipped", "a\nb\rc\r\r\nd", kDefault, "abc d"},
        Case{"OnlySkippedGivesEmptyBody", "\x1a\x1a\x1a\x1a", kDefault, ""},
        Case{"LeadingToTabsSix", "      word\r\nnext", "NYNNNNNN", kTab + kTab + "word next"},
        Case{"LeadingToTabsFive", "     word", "NYNNNNNN", kTab + "word"},
        Case{"LeadingToTabsOnlyAtParagraphStart", "a\r\n  b", "NYNNNNNN", "a  b"},
        Case{"LeadingToIndent", "   first\r\n   second\r\n\r\n  third", "NNNYNNNN",
             kIndent + "first second\n\n" + kIndent + "third"},
        Case{"NoLeadingOptionKeepsSpaces", "a\r\n  b", "NNNNNNNN", "a  b"},
        Case{"CompressToSpace", "a   b c", "NNYNYNNN", "a b c"},
        Case{"CompressToTabEndsLine", "a   b\r\nc", "NNYNNYNN", "a" + kTab + "b\nc"},
        Case{"CompressKeepsLeadingSpaces", "a\r\n   b  c", "NNNNYNNN", "a   b c"},
        Case{"HardReturnAfterMark", "a*\r\nb", "NNYNNNYN", "a*\nb"},
        Case{"HardReturnAfterMarkNeedsLineEnd", "a* \r\nb", "NNYNNNYN", "a* b"},
        Case{"HardReturnAfterHyphen", "a-\r\nb", "NNYNNNYN", "a\xA9\nb"},
        Case{"RemoveTrailingThenJoin", "one   \r\ntwo  \r\n\x1a", "YNYNNNNN", "one two"},
        Case{"RemoveTrailingFormFeedLine", "a\r\n\x0c\r\nb", "YNYNNNNY", "a\x0c\nb"},
        Case{"RemoveTrailingKeepsFormFeedAtLineEnd",
             "end.  \x0c\r\nnext\x0c  \r\nlast  \x0c \r\n\x0c\x0cx\x0c \x0c", "YNYNNNNY",
             "end.\x0c\nnext\x0c\nlast  \x0c\n\x0c\x0cx\x0c\x0c"},
        Case{"RemoveTrailingDropsFormFeedWithoutHardPages", "end.  \x0c  \r\nnext\x0c\r\nx", "YNYNNNNN",
             "end.  next x"}),
    [](const auto& info) { return std::string(info.param.name); });

class Engine : public InTempDir {};

TEST_F(Engine, AllBoxCharactersBecomeSetThreeCodes)
{
    Bytes text, body;
    // Indexed by the byte less 0xB0, with the numbers 0 to 47 once each. Byte 0xDA is at index 42
    // and gives 10, the same code the case BoxLineJoinedAndEnded expects. A change in the order of
    // the table must keep the two in step.
    const unsigned char numbers[48] = {0,  1,  2,  9,  16, 40, 44, 35, 31, 27, 20, 22, 23, 36, 32, 11,
                                       13, 17, 15, 14, 8,  18, 38, 42, 24, 21, 28, 26, 25, 19, 29, 45,
                                       41, 43, 39, 37, 33, 30, 34, 46, 47, 12, 10, 3,  7,  4,  6,  5};
    std::string unicode;
    for (int c = 0xB0; c <= 0xDF; ++c) {
        text += static_cast<char>(c);
        body += box(numbers[c - 0xB0]);
        unicode += utf8(kCp437Box[c - 0xB0]);
    }
    Outcome o = convert_text(text + "\r\n\x1a");
    EXPECT_EQ(o.status, 0);
    // The line end after a box line stays as a hard return even at the end of the text, whereas an
    // ordinary last line leaves none, as in LinesJoin.
    EXPECT_EQ(body_of("out.wp"), body + "\n");
    // This check does not use the number table above: the reader turns the codes back into
    // characters, so a number that was wrong both there and in the converter would still show up
    // here.
    EXPECT_EQ(without_space(wp_text("out.wp")), unicode);
}

TEST_F(Engine, ReaderShowsParagraphsAndJoinedLines)
{
    Outcome o = convert_text("The first line\r\nand the second.\r\n\r\nA new-\r\nparagraph.\r\n\x1a");
    EXPECT_EQ(o.status, 0);
    // The body has no return after its last line, so the final line end here is the reader's own.
    // The hyphen at the line end closes up with the next word, with no space between.
    EXPECT_EQ(wp_text("out.wp"), "The first line and the second.\n\nA new-paragraph.\n");
}

TEST_F(Engine, CompletionLineEndsTheConsoleWithoutAdvisory)
{
    Outcome o = convert_text("Hello\r\nworld\r\n\x1a");
    EXPECT_EQ(o.status, 0);
    // The text has two lines, and the progress indicator takes one step for each: "|" and "/",
    // both followed by a backspace.
    std::string tail = "\nConverting in.txt to out.wp... |\b/\b\x02\nConversion is complete.";
    // This must stop the test when it fails: with a console shorter than the tail the subtraction
    // below would wrap round and substr would throw.
    ASSERT_GE(o.console.size(), tail.size());
    EXPECT_EQ(o.console.substr(o.console.size() - tail.size()), tail);
}

// The advisory is compared byte for byte, built from these parts in the order kS, kR, kZ,
// kClosing. The closing words come with kR or kZ, the two that question the file type; kS alone
// goes without them.
const std::string kHeading = "\nConversion is complete.  VOSTRAKE 1.1 Post Conversion Advisory:\n\n";
const std::string kS =
    "  The program detected at least one occurrence of a space\n"
    "  followed by a CR/LF pair.\n\n"
    "  There is nothing inherently wrong about this, but you may\n"
    "  want to consider running the program on this file with the\n"
    "  \"Remove trailing spaces\" option set to Y, if it appears\n"
    "  that the WordPerfect document has unexpected multiple spaces\n"
    "  between words.\n\n";
const std::string kR =
    "  There was at least one occurrence of either a standalone\n"
    "  Carriage Return or a standalone Line Feed (not carried over\n"
    "  into the WordPerfect file). This indicates that the input file\n"
    "  may not be a DOS ASCII text file.\n\n";
const std::string kZ =
    "  The input file did not have a terminating ^Z, which indicates\n"
    "  that it is not a DOS ASCII text file in the strict sense.\n\n";
const std::string kClosing =
    "  The fact that the input file appears not to be a DOS ASCII\n"
    "  text file does not mean that you cannot use the WordPerfect\n"
    "  document (the conversion did complete). This is simply for\n"
    "  your information.\n";

// When the run did not complete, the whole console is returned, so that the failed comparison
// shows what was printed instead.
std::string after_completion(const std::string& console)
{
    auto at = console.find("\nConversion is complete.");
    return at == std::string::npos ? console : console.substr(at);
}

TEST_F(Engine, AdvisoryTexts)
{
    // The fourth text sets off all three notices at once: a space before a line end, a lone
    // carriage return, and no ^Z at the end. The last shows that a ^Z on an earlier line does not
    // count as the terminating one.
    struct {
        Bytes text;
        const char* flags;
        std::string advisory;
    } cases[] = {
        {"a \r\nb\r\n\x1a", kDefault, kHeading + kS},
        {"a\nb\r\n\x1a", kDefault, kHeading + kR + kClosing},
        {"a\r\nb\r\n", kDefault, kHeading + kZ + kClosing},
        {"a \r\nb\rc", kDefault, kHeading + kS + kR + kZ + kClosing},
        // After the first pass the ^Z of the last line counts.
        {"a\r\nb\x1a\r\n", "YNYNNNNN", "\nConversion is complete."},
        {"a\x1a\r\nb\r\n", "YNYNNNNN", kHeading + kZ + kClosing},
    };
    for (auto& c : cases) {
        Outcome o = convert_text(c.text, c.flags);
        EXPECT_EQ(o.status, 0) << c.text;
        EXPECT_EQ(after_completion(o.console), c.advisory) << c.text;
    }
}

// A manual's page breaks, at line ends after text and spaces, alone on a
// line, before text and at the very end, are all kept with hard page
// breaks whether or not trailing spaces are removed first.
TEST_F(Engine, HardPagesKeepEveryPageBreakWithTrailingSpacesRemoved)
{
    Bytes text;
    for (int page = 1; page <= 12; ++page) {
        text += "  Chapter " + std::to_string(page) + "\r\n\r\nThe printer driver needs the port set\r\n"
                "before the first job is sent.   \r\n";
        // Pages with remainder 3 add two breaks and the others one, so twelve pages give 3 + 3 + 3
        // + 6 = 15, and the one after the loop makes 16.
        switch (page % 4) {
        case 0: text += "- " + std::to_string(page) + " -   \x0c\r\n"; break;
        case 1: text += "\x0c\r\n"; break;
        case 2: text += "\x0c  Continued on the next page\r\n"; break;
        case 3: text += "\r\n\x0c  \x0c\r\n"; break;
        }
    }
    // The last break has neither a line end nor a ^Z after it, so it must be written out when the
    // input simply stops.
    text += "\x0c";
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\x0c'));
    // Option 8 is on in all four, since without it form feeds are dropped. The sets differ in
    // whether the first pass runs and in what becomes of leading spaces and runs of spaces.
    for (const char* flags : {"YNYNNNNY", "NNYNNNNY", "YNNYNNNY", "YNYNYNNY"}) {
        Outcome o = convert_text(text, flags);
        ASSERT_EQ(o.status, 0) << flags << o.console;
        Bytes body = body_of("out.wp");
        // Counting bytes works only because the text has no box or high characters: an extended
        // code can hold 0x0C as its number, as box(12) does, and would be counted as a page break.
        EXPECT_EQ(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\x0c')), breaks) << flags;
        const std::string read = wp_text("out.wp");
        EXPECT_NE(read.find("Continued on the next page"), std::string::npos) << flags;
    }
}

// A space before a skipped character at a line end is not a space before
// the line end: with the first pass such a text converts normally.
TEST_F(Engine, SkippedCharacterAfterSpaceIsNoSpaceBeforeLineEnd)
{
    Outcome o = convert_text("Caf\x01 \x01\r\nna\x7Fve\r\n\x1a", "YNYNNNNN");
    EXPECT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(o.console.find("PROGRAM ERROR"), std::string::npos);
    // The space after "Caf" is kept, as a skipped character follows it. The line then ends in a
    // space once that character is gone, so the join adds no second one.
    EXPECT_EQ(body_of("out.wp"), "Caf nave");
    // Without the first pass the same text needs no advisory for spaces.
    o = convert_text("word \x01\r\nnext\r\n\x1a");
    EXPECT_EQ(after_completion(o.console), "\nConversion is complete.");
}

// The fast path must write what the token handlers write, for every text.
struct Converted {
    int status;
    std::string console;
    Bytes doc;
};

// Runs one conversion with the fast path on or off and gathers all that can be compared. The old
// document is removed first, so that a run that writes none cannot pass with the one before it. A
// run that ends early throws RunEnd, whose status is kept; otherwise the status stays 0. The
// converter is gone by the end of the try block, before the document is read.
Converted convert_with(const Bytes& text, const std::string& flags, bool fast)
{
    write_file("in.txt", text);
    std::remove("out.wp");
    vostrake::StringConsole con(keys_for(flags));
    int status = 0;
    try {
        vostrake::Convert convert("in.txt", "out.wp", con);
        convert.fast_path = fast;
        convert.run();
    } catch (const vostrake::RunEnd& end) {
        status = end.status;
    }
    return {status, con.text(), read_file("out.wp")};
}

TEST_F(Engine, FastPathMatchesTokenHandlers)
{
    // Pieces that meet each other in every order: words, marks, hyphens,
    // runs of spaces, line ends proper and stray, tabs, boxes, skipped bytes.
    const char* pieces[] = {"word", "a",  "x-", "-",  "*",   " ",    "  ",   "     ", "\r\n", "\r\n\r\n",
                            "\r",   "\n", "\t", "\f", "\x1a", "\xC4", "\xB3", "\x82",  "end.", "1234567890abcdefghij"};
    const char* flag_sets[] = {"NNYNNNNN", "NNNNNNNN", "NYNNNNNN", "NNNYNNNN", "NNYNYNNN",
                               "NNYNNYNN", "NNYNNNYN", "NNYNNNNY", "YNYNNNNN", "YYNNNYYY"};
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round comes back the same on the next run.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        Bytes text = "Start";
        int n = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % std::size(pieces)];
        // The sets are taken in turn, so 300 rounds give each of the ten 30 texts.
        const char* flags = flag_sets[round % std::size(flag_sets)];
        Converted slow = convert_with(text, flags, false);
        Converted fast = convert_with(text, flags, true);
        // The status is compared, not required to be 0: a random text may end the run with an
        // error, and then both paths must end alike.
        ASSERT_EQ(fast.status, slow.status) << flags << " " << testing::PrintToString(text);
        ASSERT_EQ(fast.console, slow.console) << flags << " " << testing::PrintToString(text);
        ASSERT_EQ(fast.doc, slow.doc) << flags << " " << testing::PrintToString(text);
    }
}

// The vector test and its portable form find the same first byte that is
// not written as it is.
TEST(FastPath, ByteTestsAgree)
{
    // The plain reference for both forms: the index of the first byte outside 0x20 to 0x7E, or of
    // a hyphen, which is in that range but is written as 0xA9. The result is 16 when the whole
    // block can be copied.
    auto first = [](const std::uint8_t* p) {
        for (unsigned i = 0; i < 16; ++i)
            if (p[i] < 0x20 || p[i] > 0x7E || p[i] == '-')
                return i;
        return 16u;
    };
    // Bit i of the mask stands for byte i. An empty mask is turned into 16 by hand, as countr_zero
    // would give the width of the type. Only the lowest set bit is compared, so the two forms may
    // differ in the bits above it.
    auto lowest = [](unsigned mask) { return mask ? static_cast<unsigned>(std::countr_zero(mask)) : 16u; };
    std::uint8_t block[16];
    for (int value = 0; value < 256; ++value) {
        // Every value is tried in every place among letters that pass, so a wrong limit or a
        // mixed-up lane shows by itself: 256 * 16 = 4096 blocks.
        for (int at = 0; at < 16; ++at) {
            std::memset(block, 'a', 16);
            block[at] = static_cast<std::uint8_t>(value);
            EXPECT_EQ(lowest(vostrake::not_plain16(block)), first(block)) << value << " at " << at;
            EXPECT_EQ(lowest(vostrake::not_plain16_words(block)), first(block)) << value << " at " << at;
        }
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 100000; ++round) {
        // About three bytes in four come from 0x20 to 0x7F, which takes in the hyphen and 0x7F,
        // and the rest from the full range. Blocks thus often hold several bytes that stop the
        // copy, and the first of them must win.
        for (auto& b : block)
            b = static_cast<std::uint8_t>(rng() % 4 ? 0x20 + rng() % 0x60 : rng() % 256);
        ASSERT_EQ(lowest(vostrake::not_plain16(block)), first(block));
        ASSERT_EQ(lowest(vostrake::not_plain16_words(block)), first(block));
    }
}

// A text larger than the buffers, so runs cross buffer ends everywhere.
TEST_F(Engine, FastPathMatchesAcrossBufferEnds)
{
    std::mt19937 rng(7);
    Bytes text;
    const char* pieces[] = {"lorem ", "ipsum-", "\r\n", "   ", "\xC4\xC4", "\t", "x", "\r\n\r\n  "};
    while (text.size() < 300000)
        text += pieces[rng() % std::size(pieces)];
    // None of these sets turns on option 1, whose first pass limits the length of a line; the
    // random text may go far without a line end.
    for (const char* flags : {"NNYNNNNN", "NNNNYNNN", "NYNNNNNN"}) {
        Converted slow = convert_with(text, flags, false);
        Converted fast = convert_with(text, flags, true);
        EXPECT_EQ(fast.status, 0);
        EXPECT_EQ(fast.console, slow.console) << flags;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two documents of some
        // 300,000 bytes.
        EXPECT_TRUE(fast.doc == slow.doc) << flags;
    }
    // The document read here is the one left by the last conversion in the loop: the fast path
    // with leading spaces turned into tabs.
    expect_reads_back("out.wp", text);
}

}  // namespace
