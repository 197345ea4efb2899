// Help files no one here wrote: Debian's wxWidgets help sample (compressed,
// with phrases) and halibut's WinHelp output of the manuals in
// tests/fixtures/ (uncompressed, revision 33). Each is converted by the real
// program; the document must open in antiword and LibreOffice with the
// words of its source in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oracle.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = FIXTURE_DIR;
const std::string kSources = std::string(SOURCE_DIR) + "/tests/fixtures";

class RealFiles : public testing::Test {
protected:
    // The fetch script is idempotent and serialises parallel callers.
    static void SetUpTestSuite() {
        support::RunResult r = support::RunCommand(
            {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", kFixtures}, "", "", 600);
        fetchLog = r.out + r.err;
        fetched = r.status == 0;
    }

    void SetUp() override {
        ASSERT_TRUE(fetched) << "scripts/fetch-fixtures.sh failed:\n" << fetchLog;
    }

    // Converts the help file under the name given, as a user would: its base
    // name on the command line, in a directory of its own. Returns the
    // document's path; every check of the run is made here.
    std::string Convert(const std::string& hlp, const std::string& name, bool revisionWarning) {
        const std::string copy = dir.file(name + ".hlp");
        fs::copy_file(hlp, copy);
        support::RunResult r = support::RunPaludra({name}, dir.path, "", 120);
        EXPECT_FALSE(r.timedOut) << name;
        EXPECT_EQ(r.status, 0) << name << " output:\n" << r.out << r.err;
        EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
        const bool warned = r.out.find("Warning: Revision 33 format is unknown.\n\n") != std::string::npos;
        EXPECT_EQ(warned, revisionWarning) << r.out;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string doc = upper + ".DOC";
        // Only the help file and the document remain: the temporary files are gone.
        EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{doc, name + ".hlp"}));
        return dir.file(doc);
    }

    support::TempDir dir;
    static inline bool fetched = false;
    static inline std::string fetchLog;
};

// The words of doc.tex, one part per chapter and section: Tex2RTF wrote the
// topics of the two chapters before those of the first chapter's sections.
// The help file was compiled from an earlier revision of doc.tex than the
// one shipped beside it, from before the toolkit's rename.
std::vector<std::vector<std::string>> WordsOfWxDoc() {
    auto sections = oracle::SectionsOfLatex(support::ReadFile(kFixtures + "/doc.tex"));
    for (auto& words : sections)
        for (std::string& w : words)
            if (w == "wxwidgets") w = "wxwindows";
    return sections;
}

TEST_F(RealFiles, WxHelpSampleConvertsWithTheTextOfItsSource) {
    const std::string doc = Convert(kFixtures + "/doc.hlp", "doc", false);
    const auto sections = WordsOfWxDoc();
    ASSERT_EQ(sections.size(), 5u);  // Introduction, Classes, Functions, About, Chapter 2
    EXPECT_TRUE(oracle::OpensWithWords(doc, sections));
}

class HalibutFiles : public RealFiles, public testing::WithParamInterface<const char*> {};

TEST_P(HalibutFiles, ConvertsWithTheTextOfItsSource) {
    const std::string name = GetParam();
    const std::string doc = Convert(kFixtures + "/" + name + ".hlp", name, true);
    const std::vector<std::string> words =
        oracle::WordsOfHalibut(support::ReadFile(kSources + "/" + name + ".but"));
    ASSERT_GT(words.size(), 200u);
    EXPECT_TRUE(oracle::OpensWithWords(doc, words));
}

// The oracle's reading of a halibut source, checked against halibut's own
// plain-text output of it: a word the extraction invents would make the
// conversion tests fail for the wrong reason.
TEST_P(HalibutFiles, SourceWordsAreTheOnesHalibutPrints) {
    const std::string name = GetParam();
    const std::string txt = dir.file(name + ".txt");
    support::RunResult r =
        support::RunCommand({"halibut", "--text=" + txt, kSources + "/" + name + ".but"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(oracle::WordsInOrder(oracle::WordsOfHalibut(support::ReadFile(kSources + "/" + name + ".but")),
                                     support::ReadFile(txt)));
}

INSTANTIATE_TEST_SUITE_P(Manuals, HalibutFiles, testing::Values("tidewater", "lathe", "faq"));

}  // namespace
