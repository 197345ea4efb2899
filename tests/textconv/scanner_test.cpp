// The input scanner: checks at opening, the token stream and the first pass
// that removes trailing spaces.
#include <filesystem>
#include <ostream>

#include "input.h"
#include "support.h"

using namespace vt;
using vostrake::FileInput;
using vostrake::RunEnd;
using vostrake::StringConsole;
using vostrake::Token;

namespace {

class Scanner : public InTempDir {
protected:
    // It has no keys to give and gathers the messages of each FileInput opened on it, so a test
    // that compares its whole text opens only one file.
    StringConsole con{""};

    std::vector<Token> all_tokens(FileInput& in)
    {
        std::vector<Token> t;
        // The closing END or FATAL token is kept as the last element. The loop must stop there,
        // since another call after END throws RunEnd.
        do
            t.push_back(in.next_token());
        while (t.back().kind != vostrake::END && t.back().kind != vostrake::FATAL);
        return t;
    }

    std::vector<Token> tokens_of(const Bytes& text)
    {
        write_file("in.txt", text);
        FileInput in("in.txt", con);
        return all_tokens(in);
    }

    // Opening fails: the status and the message.
    std::pair<int, std::string> refusal(const Bytes& text)
    {
        write_file("in.txt", text);
        StringConsole c("");
        try {
            FileInput in("in.txt", c);
        } catch (const RunEnd& end) {
            return {end.status, c.text()};
        }
        return {0, c.text()};
    }
};

// What each byte value is on its own, from the rules for the token kinds.
std::uint16_t expected_kind(int c)
{
    // These marks all lie between 0x21 and 0x7E, so they must be tested before that range, just as
    // the box range must come before the test for 0x80 and up.
    const std::string marks = "#*+-/=\\_|";
    if (c == 0)
        return vostrake::FATAL;
    if (c == ' ')
        return vostrake::SPACE;
    if (marks.find(static_cast<char>(c)) != std::string::npos)
        return vostrake::MARK;
    if (c >= 0x21 && c <= 0x7E)
        return vostrake::CHAR;
    if (c == 0x09)
        return vostrake::TAB;
    if (c == 0x0C)
        return vostrake::FORMFEED;
    if (c >= 0xB0 && c <= 0xDF)
        return vostrake::BOX;
    if (c >= 0x80)
        return vostrake::CHAR;  // letters and symbols
    return vostrake::SKIP;  // line feed and carriage return alone, ^Z, the rest
}

TEST_F(Scanner, EveryByteValueHasItsKind)
{
    for (int c = 0; c < 256; ++c) {
        // The three letters bring the file to four bytes, the least that opens. After a carriage
        // return they also put an x where a line feed could be, so the return stands alone and its
        // token carries 'x'.
        auto t = tokens_of(Bytes(1, static_cast<char>(c)) + "xyz");
        EXPECT_EQ(t[0].kind, expected_kind(c)) << "byte " << c;
        // A carriage return tells the character after it.
        EXPECT_EQ(t[0].character, c == '\r' ? 'x' : c) << "byte " << c;
    }
}

TEST_F(Scanner, LineEnds)
{
    // Kinds are plain numbers here: 0 for a letter, 2 for a return and line feed pair, 9 for
    // either one alone, 8 for the end. In "ab\r\r\n" the first return is alone (9) and the second
    // pairs with the line feed (2), giving 0, 0, 9, 2, 8 and the stray flag.
    struct {
        Bytes text;
        std::vector<std::uint16_t> kinds;
        std::uint16_t stray;
    } cases[] = {
        {"ab\r\ncd", {0, 0, 2, 0, 0, 8}, 0},
        {"ab\r\r\n", {0, 0, 9, 2, 8}, 1},
        {"abc\r", {0, 0, 0, 9, 8}, 1},
        {"ab\ncd", {0, 0, 9, 0, 0, 8}, 1},
        {"\r\n\r\n", {2, 2, 8}, 0},
    };
    for (auto& c : cases) {
        write_file("in.txt", c.text);
        FileInput in("in.txt", con);
        std::vector<std::uint16_t> kinds;
        for (auto& t : all_tokens(in))
            kinds.push_back(t.kind);
        EXPECT_EQ(kinds, c.kinds) << testing::PrintToString(c.text);
        EXPECT_EQ(in.stray_crlf(), c.stray) << testing::PrintToString(c.text);
    }
}

TEST_F(Scanner, CtrlZIsSkippedAndReadingGoesOn)
{
    // The literal is split because \x1a directly followed by c would be read as one longer hex
    // escape.
    write_file("in.txt", "ab\x1a" "cd");
    FileInput in("in.txt", con);
    EXPECT_EQ(in.no_ctrl_z(), 1);
    auto t = all_tokens(in);
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[2].kind, vostrake::SKIP);
    EXPECT_EQ(t[3].character, 'c');
    EXPECT_EQ(t[5].kind, vostrake::END);
    EXPECT_EQ(t[5].character, 0xFFFF);
    EXPECT_EQ(in.no_ctrl_z(), 0);
}

TEST_F(Scanner, NoCallAfterTheEnd)
{
    write_file("in.txt", "abcd");
    FileInput in("in.txt", con);
    all_tokens(in);
    EXPECT_THROW(in.next_token(), RunEnd);
    EXPECT_EQ(con.text(), "\nFileInput: LOGIC ERROR - call made when already at EOF.\n");
}

TEST_F(Scanner, NulEndsTheStreamWithItsMessage)
{
    // The length is given because a string made from the bare literal would end at the NUL. The c
    // and d are never delivered.
    auto t = tokens_of(Bytes("ab\0cd", 5));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].kind, vostrake::FATAL);
    EXPECT_EQ(con.text(), kNulMessage);
}

TEST_F(Scanner, OpeningChecks)
{
    EXPECT_EQ(refusal("abc"), std::make_pair(1, std::string("File \"in.txt\" is either empty or to small to "
                                                              "process.\n(Program terminted.)")));
    EXPECT_EQ(refusal(""), refusal("abc"));
    EXPECT_EQ(refusal("abcd"), std::make_pair(0, std::string()));
    EXPECT_EQ(refusal("\xFFWPC and anything"),
              std::make_pair(1, std::string("File \"in.txt\" is a WordPerfect Corporation File!")));
    EXPECT_EQ(refusal("\xFFWPc.").first, 0);

    StringConsole c("");
    EXPECT_THROW(FileInput("missing.txt", c), RunEnd);
    EXPECT_EQ(c.text(), "Cannot open file \"missing.txt\".\n");
}

TEST_F(Scanner, NamesAreFoundWhateverTheirCase)
{
    std::filesystem::create_directory("Sub");
    write_file("Sub/Letter.Txt", "abcd");
    for (const char* name : {"SUB\\LETTER.TXT", "sub/letter.txt", "Sub/Letter.Txt", "./SUB//LETTER.TXT"}) {
        FileInput in(name, con);
        EXPECT_EQ(in.next_token().character, 'a') << name;
    }
}

// The first pass: what the temporary file holds, and the flag of the last line.
struct Pass {
    const char* name;
    Bytes text;
    Bytes copied;
    std::uint16_t final_line_no_ctrl_z;
};
void PrintTo(const Pass& p, std::ostream* os) { *os << p.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Scanner.
class FirstPass : public Scanner, public ::testing::WithParamInterface<Pass> {};

TEST_P(FirstPass, Copies)
{
    const Pass& p = GetParam();
    write_file("in.txt", p.text);
    FileInput in("in.txt", con);
    ASSERT_EQ(in.remove_trailing_spaces(), 0) << con.text();
    // The copy has to be read before the tokens, because reaching END removes the temporary file
    // while the input still exists.
    EXPECT_EQ(read_file(vostrake::kTempName), p.copied);
    EXPECT_EQ(in.final_line_no_ctrl_z(), p.final_line_no_ctrl_z);
    auto t = all_tokens(in);
    EXPECT_EQ(t.back().kind, vostrake::END);
    // The tokens now come from the copy: "ab\ncd\n" has lone line feeds, yet none counts as stray
    // because the pass made them full line ends.
    EXPECT_EQ(in.stray_crlf(), 0);
    EXPECT_FALSE(file_exists(vostrake::kTempName)) << "the temporary file outlived the input";
}

// The longest line the pass takes when a return and line feed follow. The return counts: at most
// 252 bytes may stand before a line feed, so 252 characters still pass with a line feed alone or
// as the last piece.
const Bytes k251(251, 'x');

// Spaces go only from the very end of a line, so in "cd \t" the space before the tab stays. A ^Z
// after the last line end is not copied, but it still sets the flag to 0.
INSTANTIATE_TEST_SUITE_P(
    Scanner, FirstPass,
    ::testing::Values(
        Pass{"TrailingSpacesGoTabsStay", "ab  \r\ncd \t\r\n\x1a", "ab\r\ncd \t\r\n", 0},
        Pass{"LineFeedsBecomeLineEnds", "ab\ncd\n", "ab\r\ncd\r\n", 1},
        Pass{"FormFeedsAtLineEndsGo", "ab\f\r\n\f\r\ncd\fx\r\n\x1a", "ab\r\n\r\ncd\fx\r\n", 0},
        Pass{"LastPieceLosesCtrlZAndSpaces", "ab\r\ncd  \x1a", "ab\r\ncd", 0},
        Pass{"LastLineWithoutCtrlZ", "ab\r\ncd\r\n", "ab\r\ncd\r\n", 1},
        Pass{"CtrlZInLastLine", "ab\r\ncd \x1a\r\n", "ab\r\ncd \x1a\r\n", 0},
        Pass{"LastPieceOfSpaces", "ab\r\n   ", "ab\r\n", 1},
        Pass{"LastPieceOfOneCharacter", "ab\r\nx", "ab\r\nx", 1},
        Pass{"Line251", k251 + "\r\nab", k251 + "\r\nab", 1},
        Pass{"Line252WithLineFeedAlone", k251 + "x\nab", k251 + "x\r\nab", 1},
        Pass{"LastPiece252", "ab\r\n" + k251 + "x", "ab\r\n" + k251 + "x", 1},
        Pass{"LongFileCrossesBuffers", [] {
                 Bytes t;
                 // Counting from 0 to 19999 gives 288,890 bytes; losing three spaces a line leaves
                 // 228,890.
                 for (int i = 0; i < 20000; ++i)
                     t += "line " + std::to_string(i) + "   \r\n";
                 return t;
             }(),
             [] {
                 Bytes t;
                 for (int i = 0; i < 20000; ++i)
                     t += "line " + std::to_string(i) + "\r\n";
                 return t;
             }(),
             1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scanner, FirstPassFailures)
{
    struct {
        Bytes text;
        std::string message;
    } cases[] = {
        {Bytes("ab\r\n\0cd\r\n", 8), kZeroLengthMessage},
        {Bytes("ab\r\n\0", 5), kZeroLengthMessage},
        // A NUL inside a line would silently cut the rest of the line away.
        {Bytes("ab\r\nc\0d\r\n", 8), kNulMessage},
        {Bytes("ab\r\nc\0", 6), kNulMessage},
        {k251 + "x\r\n", kLongLineMessage},
        {k251 + "xx\n", kLongLineMessage},
        {"ab\r\n" + k251 + "xx", kLongLineMessage},
    };
    for (auto& c : cases) {
        write_file("in.txt", c.text);
        StringConsole cc("");
        FileInput in("in.txt", cc);
        EXPECT_EQ(in.remove_trailing_spaces(), 1) << testing::PrintToString(c.text);
        const std::string& text = cc.text();
        // A shorter text would make the subtraction below wrap round and substr throw. Only the
        // end is compared, because progress marks can stand before the message.
        ASSERT_GE(text.size(), c.message.size());
        EXPECT_EQ(text.substr(text.size() - c.message.size()), c.message) << testing::PrintToString(c.text);
        EXPECT_FALSE(file_exists(vostrake::kTempName));
    }
}

TEST_F(Scanner, FirstPassShowsProgress)
{
    write_file("in.txt", "a\r\nb\r\nc\r\n\x1a");
    FileInput in("in.txt", con);
    ASSERT_EQ(in.remove_trailing_spaces(), 0);
    EXPECT_EQ(con.text(), "|\b/\b-\b\x02");
}

TEST_F(Scanner, TemporaryFileGoesWithTheScanner)
{
    write_file("in.txt", "ab \r\ncd\r\n");
    {
        FileInput in("in.txt", con);
        ASSERT_EQ(in.remove_trailing_spaces(), 0);
        EXPECT_TRUE(file_exists(vostrake::kTempName));
    }
    // No token was read, so here it is the end of the input's lifetime, not END, that removes the
    // file.
    EXPECT_FALSE(file_exists(vostrake::kTempName));
}

}  // namespace
