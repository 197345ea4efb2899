// The WordPerfect writer: the prefix, the codes, the overwrite question and
// documents that cannot be created or written.
#include <filesystem>

#include "support.h"
#include "wpwriter.h"

using namespace vt;

namespace {

// Adds nothing to the fixture but a suite name; each test gets its scratch directory and the
// reading back at the end.
class Writer : public InTempDir {};

TEST_F(Writer, PrefixIsTheFixedBlock)
{
    auto p = vostrake::document_prefix();
    // The expected bytes are the tests' own copy, so a change to the writer's block shows up here.
    EXPECT_EQ(Bytes(p.begin(), p.end()), kPrefix);
}

TEST_F(Writer, DocumentWithoutBodyIsThePrefix)
{
    Outcome o = convert_text("\x1a\x1a\x1a\x1a");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(read_file("out.wp"), kPrefix);
}

// Bytes from 0x80 on are extended characters (or the hard space); below it none.
TEST_F(Writer, OnlyHighCharactersGiveExtendedCharacters)
{
    Bytes text = "Start";
    for (int c = 1; c < 0x80; ++c)
        text += static_cast<char>(c);
    Outcome o = convert_text(text);
    EXPECT_EQ(o.status, 0);
    Bytes body = body_of("out.wp");
    EXPECT_EQ(body.find('\xC0'), Bytes::npos);
    // Every printable character but the hyphen is itself; the hyphen is 0xA9, never 0x2D.
    EXPECT_EQ(body.find('-'), Bytes::npos);
    EXPECT_NE(body.find("+,\xA9./"), Bytes::npos);
}

const std::string kQuestion = "File \"out.wp\" already exists.\nDo you want to overwrite it? (Y/N): ";

TEST_F(Writer, OverwriteQuestion)
{
    // A lower-case answer is echoed in upper case, a key that is no answer rings the bell and
    // repeats the question, and the end of the keys gives status 1.
    struct {
        std::string keys;
        int status;
        std::string console;  // from the start
        bool replaced;
    } cases[] = {
        {"NQ", 0, kQuestion + "N\nProgram terminated.\n", false},
        {"n", 0, kQuestion + "N\nProgram terminated.\n", false},
        {"x\rN", 0, kQuestion + "X\n\a\n" + kQuestion + "\r\n\a\n" + kQuestion + "N\nProgram terminated.\n", false},
        {"yQ", 0, kQuestion + "Y\nVOSTRAKE Version 1.1\n", true},
        {"", 1, kQuestion + "\nThe console input ended before an answer was given.\nProgram terminated.\n", false},
    };
    for (auto& c : cases) {
        // Both files are written anew for each case, since a Y in one case replaces the document
        // for the next.
        write_file("in.txt", "some text\r\n\x1a");
        write_file("out.wp", "the old document");
        Outcome o = run_in_process({"in.txt", "out.wp"}, c.keys);
        EXPECT_EQ(o.status, c.status) << c.keys;
        EXPECT_EQ(o.console.substr(0, c.console.size()), c.console) << c.keys;
        // Q ends the run after the overwrite but before any text is converted, so a replaced
        // document is the bare prefix.
        EXPECT_EQ(read_file("out.wp"), c.replaced ? kPrefix : "the old document") << c.keys;
    }
}

TEST_F(Writer, DocumentThatCannotBeCreated)
{
    write_file("in.txt", "some text\r\n\x1a");
    // The first name lies in a directory that does not exist, the second treats a regular file as
    // a directory.
    for (std::string out : {"nodir/out.wp", "in.txt/out.wp"}) {
        Outcome o = run_in_process({"in.txt", out}, "Y");
        EXPECT_EQ(o.status, 1) << out;
        EXPECT_EQ(o.console, "Cannot open \"" + out + "\" for output.\n");
    }
    // An existing directory of that name is no file to overwrite.
    std::filesystem::create_directory("out.wp");
    Outcome o = run_in_process({"in.txt", "out.wp"}, "Y");
    EXPECT_EQ(o.status, 1);
    // The whole console text is compared, so this also shows that the overwrite question was not
    // asked for a directory.
    EXPECT_EQ(o.console, "Cannot open \"out.wp\" for output.\n");
}

// The fault simulation puts the document on a full disk.
TEST_F(Writer, DocumentOnAFullDisk)
{
    write_file("in.txt", "some text\r\n\x1a");
    write_file("out.wp", "old");
    vostrake::FaultPlan plan;
    // The plan applies to a file whose path equals this string exactly.
    plan.full_disk = "out.wp";
    Outcome o = run_in_process({"in.txt", "out.wp"}, "Y", &plan);
    // The expected text goes straight from the answer to the error, so the run must stop before
    // the version line appears.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console, "File \"out.wp\" already exists.\nDo you want to overwrite it? (Y/N): Y\n"
                         "FileOutput: SYSTEM ERROR - Invalid write to the output (WP document) file.\n");
}

}  // namespace
