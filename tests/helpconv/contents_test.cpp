// Contents files: books and topics with their levels, escaped "=",
// "@file" and ">window" suffixes, commands, and the contents file found
// beside its help file, with ":Include" kept to one folder and out of loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../planted.h"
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
    hlp::ContentsIncluder include = [&](const std::string& name, std::string& key, std::string_view& text, std::string&) {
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
    EXPECT_EQ(texts, (std::vector<std::string>{"A1", "B", "C", "B", "C", "A2"}));
    EXPECT_GT(calls, 0);
}

TEST(Contents, IncludesGoToAnyDepthAndStopAtTheirBound) {
    // Each file includes a new one: a chain without a loop, 1,000 deep, then endless.
    for (const size_t depth : {size_t(1000), size_t(-1)}) {
        std::deque<std::string> texts;
        size_t calls = 0;
        hlp::ContentsIncluder include = [&](const std::string& name, std::string& key, std::string_view& text, std::string&) {
            if (++calls > depth) return false;
            key = name;
            text = texts.emplace_back("1 " + std::to_string(calls) + "\n:Include f" + std::to_string(calls) + "\n");
            return true;
        };
        const hlp::Contents c = hlp::ParseContents(":Include f\n", "top", include);
        if (depth == 1000) {
            ASSERT_EQ(c.lines.size(), 1000u);
            EXPECT_EQ(c.lines.back().text, "1000");
            EXPECT_EQ(c.dropped, 0u);
        } else {
            EXPECT_EQ(calls, hlp::kMaxContentsIncludes);
            EXPECT_EQ(c.lines.size() + c.dropped, hlp::kMaxContentsIncludes);
            ASSERT_EQ(c.notes.size(), 1u);
            EXPECT_NE(c.notes[0].find("more included files than the run reads"), std::string::npos) << c.notes[0];
        }
    }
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

// A folder inside a private one, so that "../" names a place of the test's.
struct Folder {
    std::string path;
    explicit Folder(std::string p) : path(std::move(p)) { std::filesystem::create_directory(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Only regular files of the help file's own folder are read, by a name
// without a folder: a link (to a file outside, to a file beside, or to
// nothing), a name that leaves the folder, a FIFO and a directory are each
// skipped with a note, and the lines around them stay.
TEST(Contents, IncludesReadOnlyRegularFilesOfTheFolder) {
    struct Case {
        const char* what;
        std::string include;  // the name after ":Include"
        std::function<void(const Folder& d, const std::string& secret)> plant;
        std::string note;  // what the skip says, after the name
    };
    const std::vector<Case> cases = {
        {"a link to a file outside", "secret.cnt",
         [](const Folder& d, const std::string& s) { planted::At(planted::Plant::Symlink, d.file("secret.cnt"), s, ""); },
         "a symbolic link"},
        {"a link to a file beside", "Alias.CNT",
         [](const Folder& d, const std::string&) { planted::At(planted::Plant::Symlink, d.file("alias.cnt"), d.file("real.cnt"), ""); },
         "a symbolic link"},
        {"a dangling link", "gone.cnt",
         [](const Folder& d, const std::string& s) { planted::At(planted::Plant::Dangling, d.file("gone.cnt"), "", s + ".missing"); },
         "a symbolic link"},
        {"a FIFO", "pipe.cnt",
         [](const Folder& d, const std::string&) { planted::At(planted::Plant::Fifo, d.file("pipe.cnt"), "", ""); }, "a FIFO"},
        {"a directory", "dir.cnt",
         [](const Folder& d, const std::string&) { planted::At(planted::Plant::Directory, d.file("dir.cnt"), "", ""); },
         "a directory"},
        {"the folder above", "../up.cnt", nullptr, "not a name in the help file's folder"},
        {"the folder above, DOS style", "..\\up.cnt", nullptr, "not a name in the help file's folder"},
        {"an absolute path", "", nullptr, "not a name in the help file's folder"},
        {"a drive", "c:up.cnt", nullptr, "not a name in the help file's folder"},
        {"a name that is a folder", "..", nullptr, "not a name in the help file's folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir outside;
        const Folder dir(outside.file("help"));
        const std::string secret = outside.file("secret");
        support::WriteFile(secret, std::string("1 Secret=secret\n"));
        support::WriteFile(outside.file("up.cnt"), std::string("1 Up=up\n"));
        support::WriteFile(dir.file("real.cnt"), std::string("1 Real=real\n"));
        if (c.plant) c.plant(dir, secret);
        const std::string include = c.include.empty() ? secret : c.include;
        support::WriteFile(dir.file("BOOK.CNT"), "1 Before=before\r\n:Include " + include + "\r\n1 After=after\r\n");
        const auto contents = hlp::LoadContents(dir.file("book.hlp"));
        ASSERT_TRUE(contents);
        std::vector<std::string> texts;
        for (const auto& l : contents->lines) texts.push_back(l.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"Before", "After"}));
        EXPECT_EQ(contents->notes, std::vector<std::string>{include + ": " + c.note});
        EXPECT_EQ(support::ReadFile(secret), "1 Secret=secret\n");
    }
    // The contents file itself is taken alike: a link there is not followed.
    support::TempDir outside;
    const Folder dir(outside.file("help"));
    support::WriteFile(outside.file("other.cnt"), std::string("1 Other=other\n"));
    planted::At(planted::Plant::Symlink, dir.file("BOOK.CNT"), outside.file("other.cnt"), "");
    const auto linked = hlp::LoadContents(dir.file("book.hlp"));
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->lines.empty());
    EXPECT_EQ(linked->notes, std::vector<std::string>{"book.cnt: a symbolic link"});
}

// A file included many times is read once and kept once; entries past the
// bounds are dropped and counted, so a contents plan stays small whatever
// the file holds.
TEST(Contents, ManyIncludesOfOneFileStayWithinTheBounds) {
    support::TempDir dir;
    std::string part;  // about 4 MiB of long entries
    for (int k = 0; part.size() < hlp::kMaxContentsFile - 1100; ++k)
        part += "2 " + std::string(1000, char('a' + k % 26)) + "=ctx" + std::to_string(k) + "\r\n";
    support::WriteFile(dir.file("part.cnt"), part);
    std::string top = "1 Book\r\n";
    for (int k = 0; k < 30; ++k) top += ":Include part.cnt\r\n";
    support::WriteFile(dir.file("BIG.CNT"), top);
    const auto c = hlp::LoadContents(dir.file("big.hlp"));
    ASSERT_TRUE(c);
    size_t bytes = 0;
    for (const auto& l : c->lines) bytes += l.text.size() + l.context.size();
    EXPECT_LE(bytes, hlp::kMaxContentsText);
    EXPECT_GT(bytes, hlp::kMaxContentsText - 1100);
    const size_t perFile = std::count(part.begin(), part.end(), '\n');
    EXPECT_EQ(c->lines.size() + c->dropped, 1 + 30 * perFile);
    EXPECT_TRUE(c->notes.empty());
}

}  // namespace
