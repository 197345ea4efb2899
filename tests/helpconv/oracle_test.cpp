// The oracle of the real-file tests, checked on its own: a fault here would
// pass a broken document or fail a sound one.
#include "oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"

namespace {

using Words = std::vector<std::string>;

TEST(Oracle, WordsAreLowerCasedRunsOfAsciiLettersAndDigits) {
    EXPECT_EQ(oracle::Words("Don\xE2\x80\x99t stop\xE2\x80\x94now, ABC123\tx-y\n"),
              (Words{"don", "t", "stop", "now", "abc123", "x", "y"}));
    EXPECT_EQ(oracle::Words("caf\xE9s \x01\x02 ok"), (Words{"caf", "s", "ok"}));
    EXPECT_TRUE(oracle::Words(" \n\t.,").empty());
}

TEST(Oracle, WordsInOrderFindsASubsequenceAndNamesTheFirstMissingWord) {
    EXPECT_TRUE(oracle::WordsInOrder({"alpha", "beta", "gamma"}, "Alpha, x BETA! y z gamma."));
    EXPECT_TRUE(oracle::WordsInOrder({"a", "a"}, "a b a"));

    struct Case {
        Words words;
        const char* text;
        const char* missing;
    } cases[] = {
        {{"a", "c", "b"}, "a b c", "\"b\""},        // out of order
        {{"a", "a"}, "a b", "\"a\""},               // a word used up once
        {{"one", "two", "three"}, "one three", "\"two\""},
        {{"x"}, "", "\"x\""},
    };
    for (const Case& c : cases) {
        testing::AssertionResult r = oracle::WordsInOrder(c.words, c.text);
        EXPECT_FALSE(r) << c.text;
        EXPECT_NE(std::string(r.message()).find(c.missing), std::string::npos) << r.message();
    }
    EXPECT_FALSE(oracle::WordsInOrder({}, "anything"));  // nothing to check is no pass
}

TEST(Oracle, HalibutWordsAreWhatTheOutputShows) {
    const char* source =
        "\\title My \\e{Title}\n"
        "\n"
        "\\C{kw} Chapter name\n"
        "\n"
        "Text with \\c{code}, \\k{kw} ref, \\#{hidden {nested}} and\n"
        "\\W{http://x.example/}{link text} \\i{index} \\I{gone} \\{b\\}.\n"
        "\n"
        "\\# a comment paragraph\n"
        "\n"
        "\\c if (a\\b) {x}\n"
        "\\e bbbb\n"
        "\\c\n"
        "\\c end\n"
        "\n"
        "\\dt term\n"
        "\n"
        "\\dd defined \\u00e9t\\u00E9\n"
        "\n"
        "\\U Unnumbered\n";
    EXPECT_EQ(oracle::WordsOfHalibut(source),
              (Words{"my", "title", "chapter", "name", "text", "with", "code", "ref", "and", "link",
                     "text", "index", "b", "if", "a", "b", "x", "end", "term", "defined", "t",
                     "unnumbered"}));
}

TEST(Oracle, LatexWordsComeInOnePartPerSection) {
    const char* source =
        "\\documentstyle[a4]{report}%\n"
        "\\title{Not here}%\n"
        "\\begin{document}%\n"
        "\\maketitle%\n"
        "Preface.\n"
        "\\chapter{One}\\label{one}\n"
        "\\setheader{{\\it CHAPTER \\thechapter}}{}{}{}{}{}%\n"
        "Hello {\\tt world}. % a comment\n"
        "\\section*{Two}\n"
        "50\\% done.\n"
        "\\end{document}\n"
        "After.\n";
    EXPECT_EQ(oracle::SectionsOfLatex(source),
              (std::vector<Words>{{"preface"}, {"one", "hello", "world"}, {"two", "50", "done"}}));
}

// A reader that is missing or fails is a failure of the check, never a pass.
TEST(Oracle, AMissingReaderFailsTheCheck) {
    support::TempDir dir;
    const std::string doc = dir.file("X.DOC");
    support::WriteFile(doc, std::string("not a document"));

    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", dir.path.c_str(), 1);
    oracle::Reading antiword = oracle::ReadWithAntiword(doc);
    oracle::Reading office = oracle::ReadWithLibreOffice(doc);
    testing::AssertionResult both = oracle::OpensWithWords(doc, Words{"not"});
    setenv("PATH", saved.c_str(), 1);

    EXPECT_FALSE(antiword.ok);
    EXPECT_NE(antiword.error.find("not installed"), std::string::npos) << antiword.error;
    EXPECT_FALSE(office.ok);
    EXPECT_NE(office.error.find("not installed"), std::string::npos) << office.error;
    EXPECT_FALSE(both);

    oracle::Reading missing = oracle::ReadWithAntiword(dir.file("NONE.DOC"));
    EXPECT_FALSE(missing.ok);
}

// A file that only looks like a Word document (the magic number, then the
// words as plain text) is no pass: LibreOffice reads it as plain text, and
// antiword refuses it.
TEST(Oracle, AFileReadAsPlainTextIsNoDocument) {
    support::TempDir dir;
    const std::string doc = dir.file("FAKE.DOC");
    std::string bytes(384, '\0');
    bytes[0] = '\xDB';
    bytes[1] = '\xA5';
    bytes += "Frequently asked questions about the editor\r";
    bytes.append(512 - bytes.size() % 512, '\0');
    support::WriteFile(doc, bytes);
    oracle::Reading office = oracle::ReadWithLibreOffice(doc);
    EXPECT_FALSE(office.ok) << office.text;
    EXPECT_FALSE(oracle::OpensWithWords(doc, oracle::Words("asked questions")));
}

}  // namespace
