// Help files no one here wrote: Debian's wxWidgets help sample (compressed,
// with phrases) and halibut's WinHelp output of the manuals in
// tests/fixtures/ (uncompressed, revision 33). Each is converted by the real
// program; the document must open in antiword and LibreOffice with the
// words of its source in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "oracle.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = FIXTURE_DIR;
const std::string kSources = std::string(SOURCE_DIR) + "/tests/fixtures";

// One run: a help file of the fixtures, converted with a switch or none.
struct Conversion {
    const char* name;    // NAME.hlp in the fixture directory
    const char* option;  // "", "-p" (page breaks) or "-d" (debug marks, files kept)
};
void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.name << ".hlp" << (*c.option ? " " : "") << c.option;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class RealFiles : public testing::TestWithParam<Conversion> {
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

    // Converts the help file as a user would: its base name on the command
    // line, in a directory of its own. Returns the document's path; every
    // check of the run is made here.
    std::string Convert(const Conversion& run, bool revisionWarning) {
        const std::string name = run.name;
        fs::copy_file(kFixtures + "/" + name + ".hlp", dir.file(name + ".hlp"));
        std::vector<std::string> args;
        if (*run.option) args.push_back(run.option);
        args.push_back(name);
        support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
        EXPECT_FALSE(r.timedOut) << name;
        EXPECT_EQ(r.status, 0) << name << " output:\n" << r.out << r.err;
        EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
        const bool warned = r.out.find("Warning: Revision 33 format is unknown.\n\n") != std::string::npos;
        EXPECT_EQ(warned, revisionWarning) << r.out;
        // A sound file reads without a search for lost records.
        for (const char* trouble : {"Link Error", "Link not found", "No Memory", "too many"})
            EXPECT_EQ(r.out.find(trouble), std::string::npos) << r.out;

        const bool debug = std::string(run.option) == "-d";
        std::string doc = Upper(name);
        if (debug) doc.back() = '$';
        doc += ".DOC";
        // Outside debug mode only the help file and the document remain; in
        // debug mode the temporary files stay too (no paludra.5 for 3.1).
        std::vector<std::string> expected{doc, name + ".hlp"};
        if (debug)
            for (int i : {1, 10, 11, 2, 3, 4, 6, 7, 8, 9}) expected.push_back("paludra." + std::to_string(i));
        EXPECT_EQ(support::ListDir(dir.path), expected);
        return dir.file(doc);
    }

    support::TempDir dir;
    static inline bool fetched = false;
    static inline std::string fetchLog;
};

std::string RunName(const testing::TestParamInfo<Conversion>& info) {
    std::string option = info.param.option;
    return std::string(info.param.name) + (option == "-p" ? "_pages" : option == "-d" ? "_debug" : "");
}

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

class WxHelpSample : public RealFiles {};

TEST_P(WxHelpSample, ConvertsWithTheTextOfItsSource) {
    const std::string doc = Convert(GetParam(), false);
    const auto sections = WordsOfWxDoc();
    ASSERT_EQ(sections.size(), 5u);  // Introduction, Classes, Functions, About, Chapter 2
    EXPECT_TRUE(oracle::OpensWithWords(doc, sections));
}

INSTANTIATE_TEST_SUITE_P(Doc, WxHelpSample,
                         testing::Values(Conversion{"doc", ""}, Conversion{"doc", "-p"}, Conversion{"doc", "-d"}), RunName);

class HalibutFiles : public RealFiles {};

TEST_P(HalibutFiles, ConvertsWithTheTextOfItsSource) {
    const std::string doc = Convert(GetParam(), true);
    const std::vector<std::string> words =
        oracle::WordsOfHalibut(support::ReadFile(kSources + "/" + GetParam().name + ".but"));
    ASSERT_GT(words.size(), 200u);
    EXPECT_TRUE(oracle::OpensWithWords(doc, words));
}

// The oracle's reading of a halibut source, checked against halibut's own
// plain-text output of it: a word the extraction invents would make the
// conversion tests fail for the wrong reason.
class HalibutSources : public testing::TestWithParam<const char*> {};

TEST_P(HalibutSources, WordsAreTheOnesHalibutPrints) {
    const std::string name = GetParam();
    support::TempDir dir;
    const std::string txt = dir.file(name + ".txt");
    support::RunResult r =
        support::RunCommand({"halibut", "--text=" + txt, kSources + "/" + name + ".but"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(oracle::WordsInOrder(oracle::WordsOfHalibut(support::ReadFile(kSources + "/" + name + ".but")),
                                     support::ReadFile(txt)));
}

INSTANTIATE_TEST_SUITE_P(Manuals, HalibutSources, testing::Values("tidewater", "lathe", "faq"));

INSTANTIATE_TEST_SUITE_P(Manuals, HalibutFiles,
                         testing::Values(Conversion{"tidewater", ""}, Conversion{"lathe", ""}, Conversion{"faq", ""},
                                         Conversion{"tidewater", "-p"}, Conversion{"lathe", "-d"}),
                         RunName);

}  // namespace
