// The DOCX document shows the text of the Word document: for every built,
// bundled and real help file of the suite, converted both ways, LibreOffice
// and pandoc read the DOCX with the words the readers find in the .DOC, in
// the same order (see SameWords); the package is sound.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>

#include "docx/deflate.h"
#include "docx_fixture.h"
#include "docx_oracle.h"
#include "support.h"

namespace {

const std::string kFixtures = FIXTURE_DIR;

struct Source {
    const char* name;
    const char* where;   // "built", "sample" or "fetched"
    const char* option;  // "" or "-p"
};

// How a case names its file in test listings and failures.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name << " (" << s.where << ")" << (*s.option ? " -p" : ""); }

class Words : public testing::TestWithParam<Source> {
protected:
    static void SetUpTestSuite() {
        const support::RunResult r = support::RunCommand(
            {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", kFixtures}, "", "", 600);
        fetched = r.status == 0;
        fetchLog = r.out + r.err;
    }
    static inline bool fetched = false;
    static inline std::string fetchLog;
};

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST_P(Words, TheDocxShowsTheWordsOfTheDoc) {
    const Source s = GetParam();
    const std::string where = s.where;
    if (where == "fetched") {
        ASSERT_TRUE(fetched) << fetchLog;
    }
    support::TempDir dir;
    const std::string name = s.name;
    if (where == "built") {
        support::WriteFile(dir.file(name + ".hlp"), docxfx::Built(name));
    } else {
        const std::string from = where == "sample" ? std::string(SOURCE_DIR) + "/samples/" + name + ".hlp"
                                                   : kFixtures + "/" + name + ".hlp";
        support::WriteFile(dir.file(name + ".hlp"), support::ReadFile(from));
    }
    for (bool docx : {false, true}) {
        std::vector<std::string> args;
        if (docx) args.push_back("--docx");
        if (*s.option) args.push_back(s.option);
        args.push_back(name);
        const support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
    }
    // Nothing else is left: no temporary file, no private document.
    EXPECT_EQ(support::ListDir(dir.path),
              (std::vector<std::string>{Upper(name) + ".DOC", Upper(name) + ".DOCX", name + ".hlp"}));
    const std::string docx = dir.file(Upper(name) + ".DOCX");
    EXPECT_TRUE(docxoracle::SoundPackage(docx));
    // The built files of 3.1 have tables.
    const bool tables = where == "built" && name != "file30";
    EXPECT_TRUE(docxoracle::SameWords(docx, dir.file(Upper(name) + ".DOC"), tables));
}

std::string Name(const testing::TestParamInfo<Source>& info) {
    return std::string(info.param.name) + (*info.param.option ? "_pages" : "");
}

INSTANTIATE_TEST_SUITE_P(Files, Words,
                         testing::Values(Source{"compressed31", "built", ""}, Source{"plain31", "built", ""},
                                         Source{"file30", "built", ""}, Source{"hall33", "built", ""},
                                         Source{"compressed31", "built", "-p"}, Source{"demo", "sample", ""},
                                         Source{"doc", "fetched", ""}, Source{"faq", "fetched", ""},
                                         Source{"lathe", "fetched", ""}, Source{"tidewater", "fetched", ""},
                                         Source{"tidewater", "fetched", "-p"}),
                         Name);

// A document part of many pieces, compressed on worker threads: the
// readers show the words of the .DOC, and the document's bytes are those of
// a run on one processor, which compresses every piece in its own thread.
TEST(LargeDocument, ManyPiecesReadAsOneAndTheSameBytesOnOneProcessor) {
    support::TempDir dir;
    support::WriteFile(dir.file("large.hlp"), docxfx::Built("compressed31", 700));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"large"}, {"--docx", "large"}}) {
        const support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    const std::string docx = dir.file("LARGE.DOCX");
    EXPECT_GT(docxoracle::Part(docx, "word/document.xml").size(), 4 * ParallelDeflate::kPiece);
    EXPECT_TRUE(docxoracle::SoundPackage(docx));
    EXPECT_TRUE(docxoracle::SameWords(docx, dir.file("LARGE.DOC"), true));

    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    support::TempDir alone;
    support::WriteFile(alone.file("large.hlp"), support::ReadFile(dir.file("large.hlp")));
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const support::RunResult r = support::RunPaludraInProcess({"--docx", "large"}, alone.path);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(support::ReadFile(alone.file("LARGE.DOCX")) == support::ReadFile(docx));
}

}  // namespace
