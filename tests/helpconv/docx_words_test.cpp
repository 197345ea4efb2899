// The DOCX document shows the text of the Word document: for every built,
// bundled and real help file of the suite, converted both ways, LibreOffice
// and pandoc read the DOCX with the words the readers find in the .DOC, in
// the same order (see SameWords); the package is sound.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
