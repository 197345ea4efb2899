// Contents files: books and topics with their levels, escaped "=",
// "@file" and ">window" suffixes, commands, and the contents file found
// beside its help file, with ":Include" kept to one folder and out of loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/contents.h"
#include "support.h"

namespace {

using hlp::ContentsLine;

// The empty context, file and window matter as much as the text: the tests compare whole lines, so
// a book that picked up a target or suffix fails too.
ContentsLine Book(int level, std::string text) { return {level, std::move(text), false, "", "", ""}; }
ContentsLine Topic(int level, std::string text, std::string context, std::string file = "", std::string window = "") {
    return {level, std::move(text), true, std::move(context), std::move(file), std::move(window)};
}

// Sixteen lines go in and eight come out. Three are commands, and five are dropped: the blank one,
// the comment, the one without a level, level 0, and "4Glued", where no space follows the number.
TEST(Contents, LinesBecomeBooksAndTopics) {
    const hlp::Contents c = hlp::ParseContents(
        ":Base manual.hlp>main\r\n"
        ":Title The Manual\r\n"
        ":Index Other index=other.hlp\r\n"
        "1 Getting started\r\n"
        "2 Introduction=intro\r\n"
        "2 A = B\\=C=eq_topic\n"
        "3 Deep\\=er topic = deep @ other.hlp > popup\r\n"
        "2 Window first=ctx>win@file.hlp\r\n"
        "2 Just a window=ctx2>side\r\n"
        "\r\n"
        "; a comment\r\n"
        "not a line\r\n"
        "0 level zero=x\r\n"
        "12 Twelve=t12\r\n"
        "4Glued=nolevel\r\n"
        "1 Trailing=\r\n");
    EXPECT_EQ(c.base, "manual.hlp>main");
    EXPECT_EQ(c.title, "The Manual");
    const std::vector<ContentsLine> want = {
        Book(1, "Getting started"),
        Topic(2, "Introduction", "intro"),
        Topic(2, "A", "B\\=C=eq_topic"),  // the first unescaped "=" ends the text
        Topic(3, "Deep=er topic", "deep", "other.hlp", "popup"),
        Topic(2, "Window first", "ctx", "file.hlp", "win"),
        Topic(2, "Just a window", "ctx2", "", "side"),
        Topic(12, "Twelve", "t12"),
        Topic(1, "Trailing", ""),
    };
    // Has to stop the test on a mismatch, since the loop below indexes c.lines by the expected
    // count.
    ASSERT_EQ(c.lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(c.lines[i], want[i]) << i;
}

TEST(Contents, EscapedEqualsKeepsTheTextWhole) {
    const hlp::Contents c = hlp::ParseContents("1 x \\= y\\=z=target\n1 only\\=escaped\n");
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], Topic(1, "x = y=z", "target"));
    EXPECT_EQ(c.lines[1], Book(1, "only=escaped"));
}

TEST(Contents, LongLinesAreCutAndManyLinesStop) {
    std::string text = "1 " + std::string(5000, 'a') + "=ctx\n";
    hlp::Contents c = hlp::ParseContents(text);
    ASSERT_EQ(c.lines.size(), 1u);
    // The limit counts the whole line, and "1 " takes two characters of it, so the rest is all
    // "a".
    EXPECT_EQ(c.lines[0].text.size(), hlp::kMaxContentsLine - 2);
    EXPECT_FALSE(c.lines[0].topic);  // the cut took its target
    std::string many;
    for (size_t i = 0; i < hlp::kMaxContentsLines + 50; ++i) many += "1 t\n";
    // Lines past the limit are dropped while those before it are kept; 50 extra are offered here.
    EXPECT_EQ(hlp::ParseContents(many).lines.size(), hlp::kMaxContentsLines);
}

TEST(Contents, IncludesAreFollowedOnceAlongEachPath) {
    // a includes b twice and itself; b includes a (a loop) and c.
    const std::map<std::string, std::string> files = {
        {"a", "1 A1\n:Include b\n:include b\n:INCLUDE a\n1 A2\n"},
        {"b", "2 B=b\n:Include a\n:Include c\n"},
        {"c", "3 C=c\n:Include missing\n"},
    };
    int calls = 0;
    // The key names the file that was found, and false means there is none, which the parser
    // passes over without ending the parse.
    hlp::ContentsIncluder include = [&](const std::string& name, std::string& key, std::string& text) {
        ++calls;
        auto it = files.find(name);
        if (it == files.end()) return false;
        key = name;
        text = it->second;
        return true;
    };
    const hlp::Contents c = hlp::ParseContents(files.at("a"), "a", include);
    std::vector<std::string> texts;
    for (const auto& l : c.lines) texts.push_back(l.text);
    // A1 comes first, then b gives B, its include of a is refused because a is still open, and c
    // gives C. The second include of b repeats B and C, since b was closed by then; a's include of
    // itself adds nothing, and A2 follows.
    EXPECT_EQ(texts, (std::vector<std::string>{"A1", "B", "C", "B", "C", "A2"}));
    EXPECT_GT(calls, 0);
}

TEST(Contents, IncludesStopAtTheirDepth) {
    // Each file includes a new one: a chain without a loop.
    hlp::ContentsIncluder include = [](const std::string& name, std::string& key, std::string& text) {
        key = name;
        // Every name is one "x" longer than the last, so no key repeats and only the depth limit
        // can end the chain.
        text = "1 " + name + "\n:Include " + name + "x\n";
        return true;
    };
    const hlp::Contents c = hlp::ParseContents(":Include f\n", "top", include);
    // Each included file adds one line and the top text none, so the line count equals the depth
    // reached.
    EXPECT_EQ(c.lines.size(), size_t(hlp::kMaxIncludeDepth));
}

TEST(Contents, FoundBesideTheHelpFileWhateverItsCase) {
    support::TempDir dir;
    support::TempDir other;
    // far.cnt does exist, so the missing "Far" below comes from the folder rule and not from a
    // failed open.
    support::WriteFile(dir.file("MANUAL.CNT"),
                       ":Title T\r\n1 Book\r\n2 Page=page\r\n:Include Part.cnt\r\n:Include " + other.file("far.cnt") +
                           "\r\n:Include ..\\up.cnt\r\n:Include manual.cnt\r\n");
    // Spelled unlike the file on disk, so the loop must be recognised whatever the case of the
    // name.
    support::WriteFile(dir.file("part.CNT"), "2 Part=part\r\n:Include MANUAL.cnt\r\n");
    support::WriteFile(other.file("far.cnt"), "1 Far=far\r\n");
    // No manual.hlp is written: the lookup needs only its path.
    const auto c = hlp::LoadContents(dir.file("manual.hlp"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "T");
    std::vector<std::string> texts;
    for (const auto& l : c->lines) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Book", "Page", "Part"}));

    EXPECT_FALSE(hlp::LoadContents(dir.file("absent.hlp")));
    EXPECT_FALSE(hlp::LoadContents(other.file("nothing")));
}

}  // namespace
