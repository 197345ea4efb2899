// The Word document's outputs stay as they were recorded: for the built
// help files of docx_fixture.h, the bundled sample and the fetched real
// files, each converted with no switch, -p, -d and -s, the exit status, the
// console text and every file the run leaves (the document; in debug mode
// the temporary files too) have the SHA-256 digests of docdigests.inc.
//
// The table was recorded from the converter as it was before the DOCX
// output; to print it for another build:
//   DOCDIGESTS_RECORD=1 DOCDIGESTS_PALUDRA=path/to/paludra helpconv_docdigests_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const char* const kRecorded[] = {
#include "docdigests.inc"
};

const std::string kFixtures = FIXTURE_DIR;

std::string Sha256(const std::string& path) {
    const support::RunResult r = support::RunCommand({"sha256sum", path}, "");
    if (r.status != 0) return "sha256sum failed: " + r.err;
    return r.out.substr(0, r.out.find(' '));
}

std::string Sha256Of(const std::string& bytes, const support::TempDir& scratch) {
    const std::string path = scratch.file("console");
    support::WriteFile(path, bytes);
    return Sha256(path);
}

struct Input {
    std::string name;
    std::string bytes;
};

std::vector<Input> Inputs() {
    std::vector<Input> in;
    for (const std::string& name : docxfx::kBuilt) {
        const hw::Bytes b = docxfx::Built(name, 40);  // documents past 8192 bytes: progress marks
        in.push_back({name, std::string(b.begin(), b.end())});
    }
    in.push_back({"demo", support::ReadFile(std::string(SOURCE_DIR) + "/samples/demo.hlp")});
    for (const char* name : {"doc", "faq", "lathe", "tidewater"})
        in.push_back({name, support::ReadFile(kFixtures + "/" + std::string(name) + ".hlp")});
    return in;
}

// One line per run: input, switch, status, console digests, then each file
// left with its digest.
std::string Convert(const std::string& exe, const Input& input, const std::string& option) {
    support::TempDir dir, scratch;
    support::WriteFile(dir.file(input.name + ".hlp"), input.bytes);
    std::vector<std::string> argv{exe};
    if (!option.empty()) argv.push_back(option);
    argv.push_back(input.name);
    const support::RunResult r = support::RunCommand(argv, dir.path, option == "-s" ? "1\n3\n" : "", 120);
    std::string line = input.name + " " + (option.empty() ? "none" : option) + " " + std::to_string(r.status) +
                       " out=" + Sha256Of(r.out, scratch) + " err=" + Sha256Of(r.err, scratch);
    for (const std::string& f : support::ListDir(dir.path))
        if (f != input.name + ".hlp") line += " " + f + "=" + Sha256(dir.file(f));
    return line;
}

TEST(DocDigests, DefaultOutputsAreAsRecorded) {
    const support::RunResult fetch = support::RunCommand(
        {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", kFixtures}, "", "", 600);
    ASSERT_EQ(fetch.status, 0) << fetch.out << fetch.err;
    const char* other = std::getenv("DOCDIGESTS_PALUDRA");
    const std::string exe = other ? other : PALUDRA_EXE;
    const bool record = std::getenv("DOCDIGESTS_RECORD") != nullptr;

    std::map<std::string, std::string> recorded;
    for (const char* line : kRecorded) {
        const std::string s = line;
        const size_t second = s.find(' ', s.find(' ') + 1);
        recorded[s.substr(0, second)] = s;
    }
    size_t runs = 0;
    for (const Input& input : Inputs()) {
        ASSERT_FALSE(input.bytes.empty()) << input.name;
        for (const char* option : {"", "-p", "-d", "-s"}) {
            const std::string line = Convert(exe, input, option);
            ++runs;
            if (record) {
                std::printf("\"%s\",\n", line.c_str());
                continue;
            }
            const std::string key = line.substr(0, line.find(' ', line.find(' ') + 1));
            EXPECT_EQ(line, recorded[key]);
        }
    }
    if (!record) {
        EXPECT_EQ(runs, recorded.size());
    }
}

}  // namespace
