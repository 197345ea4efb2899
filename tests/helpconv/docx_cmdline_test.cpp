// The command line of the DOCX output and its files: --help and --version,
// unknown long options, the document's name, no temporary file of a fixed
// name, nothing left by a failed run and an earlier document kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "docx_oracle.h"
#include "support.h"

namespace {

using Names = std::vector<std::string>;

// Refused command lines print this ahead of their message, on standard output. Help and version
// output do not: those checks expect "Usage:" or "paludra 1.37" as the very first characters.
const std::string kBanner = "\nPALUDRA Version 1.37\n\n";

TEST(DocxCommandLine, HelpAndVersion) {
    support::TempDir dir;
    // No help file "x" exists in the folder, so these runs succeed only if --help is acted on
    // before a file is opened, wherever it stands among the arguments.
    for (const Names& args : {Names{"--help"}, Names{"--docx", "--help", "x"}, Names{"x", "--help"}}) {
        const support::RunResult r = support::RunPaludra(args, dir.path);
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test; the message
        // streamed after it shows the real output on failure.
        EXPECT_EQ(r.out.rfind("Usage: paludra [-p | -d | -s] helpfile[.hlp|.mvb]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--docx"), std::string::npos);
        EXPECT_NE(r.out.find("--codepage NAME"), std::string::npos);
        // What each exit status means.
        EXPECT_NE(r.out.find("Exit status:  0  the document is complete\n"
                             "              1  an error ended the run (\"PALUDRA aborted.\")\n"
                             "              2  the document was written, but holds the text only up to\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");
    }
    const support::RunResult v = support::RunPaludra({"--version"}, dir.path);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "paludra 1.37\n");
    EXPECT_EQ(support::ListDir(dir.path), Names{});
}

// The refusals share one folder, so the listing at the end covers all of them: exit status 1 and
// no file left behind.
TEST(DocxCommandLine, RefusedCommandLines) {
    support::TempDir dir;
    const support::RunResult unknown = support::RunPaludra({"--pdf", "x"}, dir.path);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out.rfind(kBanner + "Unknown option --pdf\n\nUsage: paludra", 0), 0u) << unknown.out;
    const support::RunResult alone = support::RunPaludra({"--docx"}, dir.path);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out.rfind(kBanner + "Usage: paludra", 0), 0u) << alone.out;
    // Compared whole, not by prefix: a bad single-letter switch gets its own short usage text, and
    // nothing may follow it.
    const support::RunResult badSwitch = support::RunPaludra({"--docx", "-P", "x"}, dir.path);
    EXPECT_EQ(badSwitch.status, 1);
    EXPECT_EQ(badSwitch.out, kBanner + "\nUsage: PALUDRA [-p] helpfile[.hlp]\n  or   PALUDRA [-p] helpfile.mvb\n");
    // The message shows the name as it was looked for: in capitals and with .HLP added.
    const support::RunResult missing = support::RunPaludra({"--docx", "nothere"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, kBanner + "Can't open NOTHERE.HLP!");
    // A code page this system does not convert, or none at all.
    const struct {
        Names args;
        const char* name;
    } codePages[] = {{{"--docx", "--codepage", "klingon", "x"}, "klingon"},
                     {{"--docx", "--codepage=99999", "x"}, "99999"},
                     {{"--docx", "--codepage="}, ""},
                     {{"--docx", "x", "--codepage"}, ""}};
    // No help file "x" exists here either, so the code page must be refused before the file is
    // opened. The last two cases give an empty name, and the message then breaks off after "code
    // page ". The third has no help file argument at all, yet the code page is what gets reported.
    for (const auto& c : codePages) {
        const support::RunResult r = support::RunPaludra(c.args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind(kBanner + "Unknown code page " + c.name + "\n\nUsage: paludra", 0), 0u) << r.out;
    }
    EXPECT_EQ(support::ListDir(dir.path), Names{});
}

// Named as the .DOC is, with .DOCX; in debug mode with "$", the trace on
// the console and no temporary file; "--" ends the long options.
TEST(DocxCommandLine, DocumentNamesAndDebugMode) {
    const hw::Bytes help = docxfx::Built("compressed31", 3);
    const struct {
        Names args;
        const char* file;  // the help file written
        // With -d the last letter of the name gives way to "$": MANUAL becomes MANUA$.
        const char* doc;
    } cases[] = {
        {{"--docx", "manual"}, "MANUAL.HLP", "MANUAL.DOCX"},
        {{"manual", "--docx"}, "MANUAL.HLP", "MANUAL.DOCX"},
        {{"--docx", "-d", "manual"}, "MANUAL.HLP", "MANUA$.DOCX"},
        {{"--docx", "sub/book.mvb"}, "sub/BOOK.MVB", "BOOK.DOCX"},
        {{"--docx", "--", "--odd"}, "--ODD.HLP", "--ODD.DOCX"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since several cases use the same file names and the listing
        // below must be exact.
        support::TempDir dir;
        std::filesystem::create_directories(dir.file("sub"));
        support::WriteFile(dir.file(c.file), help);
        const support::RunResult r = support::RunPaludra(c.args, dir.path);
        ASSERT_EQ(r.status, 0) << r.out;
        Names expected{c.doc, c.file, "sub"};
        // The listing names only the folder's own entries, so a help file in "sub" does not
        // appear. Its document does, because it is written to the working folder and not beside
        // the help file.
        if (std::string(c.file).rfind("sub/", 0) == 0) expected = {c.doc, "sub"};
        // The vectors are compared in order, and "$" sorts before letters, so the debug document
        // comes ahead of MANUAL.HLP.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(support::ListDir(dir.path), expected) << c.doc;
        EXPECT_TRUE(docxoracle::Opens(dir.file(c.doc)));
        // Every case needs at least two arguments for this index, and a debug case must have -d as
        // its second.
        const bool debug = c.args[1] == "-d";
        // Comparing the two bools checks both directions: the trace is there with -d and absent
        // without it.
        EXPECT_EQ(r.out.find("\nTopic# 1\n") != std::string::npos, debug) << r.out;
        EXPECT_EQ(r.out.find("   Paragraphs,") == std::string::npos, true);
        if (debug) {
            EXPECT_NE(r.out.find("File:  MANUA$.DOCX            "), std::string::npos) << r.out;
            // The paragraph trace gives the DOCX's twips.
            EXPECT_NE(r.out.find("sb=105  sa=55  sl=-135  li=355  ri=145  fi=-175  \nbox  brdrt  2 Tabs:   355 715\n"),
                      std::string::npos) << r.out;
            EXPECT_NE(r.out.find(" Characters\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(" Tables,  "), std::string::npos) << r.out;
            // The record trace counts in the DOCX's words, not the .DOC's.
            EXPECT_NE(r.out.find(". Link  characters = x"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(", paragraphs = x"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("  runs = x"), std::string::npos) << r.out;
            for (const char* word : {"docptr", "parind", "cfcind"}) EXPECT_EQ(r.out.find(word), std::string::npos) << word;
        }
        EXPECT_NE(r.out.find("\nwriting document parts\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
        EXPECT_EQ(docxoracle::Part(dir.file(c.doc), "word/document.xml").find("#001"), std::string::npos);
    }
}

// A range of topics: only their text, as for the .DOC.
TEST(DocxCommandLine, TopicRange) {
    support::TempDir dir;
    support::WriteFile(dir.file("range.hlp"), docxfx::Built("compressed31", 6));
    // The last argument is the run's standard input: one line for each of the two prompts, which
    // are expected on the error stream.
    const support::RunResult r = support::RunPaludra({"--docx", "-s", "range"}, dir.path, "2\n3\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "Enter 1.Topic#    Enter last Topic# \n");
    const std::string docx = dir.file("RANG$.DOCX");
    EXPECT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    // Topics count from 0 and both ends of the range are included, so 2 and 3 keep two of the six.
    // The blank after the number matches the body's "Topic 2 says" and not a title ending in the
    // number.
    for (const char* topic : {"Topic 0 ", "Topic 1 ", "Topic 4 ", "Topic 5 "}) EXPECT_EQ(xml.find(topic), std::string::npos) << topic;
    for (const char* topic : {"Topic 2 ", "Topic 3 "}) EXPECT_NE(xml.find(topic), std::string::npos) << topic;
}

// A run that fails leaves an earlier document as it was, no private file,
// and every paludra.* file of the folder alone.
TEST(DocxCommandLine, FailedRunsLeaveTheFolderAsItWas) {
    const hw::Bytes good = docxfx::Built("compressed31", 2);
    hw::Bytes notHelp(2000, 0x41);
    // Built with system and font data but no topics, unlike the first bad file, which is just one
    // byte repeated.
    hw::Bytes noTopic = hw::HelpFile().system(21, 4).fonts(docxfx::Fonts()).bytes();
    for (const hw::Bytes* bad : {&notHelp, &noTopic}) {
        support::TempDir dir;
        support::WriteFile(dir.file("book.hlp"), good);
        // Makes the earlier document that the failing run must keep; without it the later checks
        // would have nothing to compare.
        ASSERT_EQ(support::RunPaludra({"--docx", "book"}, dir.path).status, 0);
        EXPECT_TRUE(docxoracle::Opens(dir.file("BOOK.DOCX")));
        const std::string before = support::ReadFile(dir.file("BOOK.DOCX"));
        support::WriteFile(dir.file("paludra.1"), std::string("another run's"));
        // The same name again, so that the second run aims at the existing BOOK.DOCX.
        support::WriteFile(dir.file("book.hlp"), *bad);
        const support::RunResult r = support::RunPaludra({"--docx", "book"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nPALUDRA aborted.\n"), std::string::npos) << r.out;
        // The exact list catches both a leftover file and a deleted one; the contents are compared
        // next, since a list of names would not show an overwritten file.
        EXPECT_EQ(support::ListDir(dir.path), (Names{"BOOK.DOCX", "book.hlp", "paludra.1"}));
        EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOCX")), before);
        EXPECT_EQ(support::ReadFile(dir.file("paludra.1")), "another run's");
    }
}

// The document may not replace the help file (here a link to it).
TEST(DocxCommandLine, NotOverTheHelpFile) {
    support::TempDir dir;
    const hw::Bytes help = docxfx::Built("compressed31", 2);
    support::WriteFile(dir.file("BOOK.HLP"), help);
    // The link's target is relative to its own folder, so writing through BOOK.DOCX would
    // overwrite the help file being read.
    std::filesystem::create_symlink("BOOK.HLP", dir.file("BOOK.DOCX"));
    const support::RunResult r = support::RunPaludra({"--docx", "book"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Can't create BOOK.DOCX: that is the help file!")) << r.out;
    EXPECT_EQ(support::ReadFile(dir.file("BOOK.HLP")), std::string(help.begin(), help.end()));
    // The link's name must still be there, with nothing new beside it.
    EXPECT_EQ(support::ListDir(dir.path), (Names{"BOOK.DOCX", "BOOK.HLP"}));
}

}  // namespace
