// The table of outputs: each row's option is on the command line, in the
// usage and in the manual, and a run with it writes one document of its
// name and leaves only what its temporary files allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "outputs.h"
#include "support.h"

namespace {

using Names = std::vector<std::string>;

TEST(Outputs, EveryOptionIsInTheUsageAndTheManual) {
    support::TempDir dir;
    const support::RunResult help = support::RunPaludra({"--help"}, dir.path);
    ASSERT_EQ(help.status, 0);
    const std::string manual = support::ReadFile(std::string(SOURCE_DIR) + "/man/paludra.1");
    ASSERT_EQ(Outputs().front().option, nullptr);  // the default document comes first
    for (const Output& o : Outputs()) {
        ASSERT_EQ(&DefaultOutput() == &o, o.option == nullptr);
        if (!o.option) continue;
        EXPECT_EQ(FindOutput(o.option), &o);
        const std::string option = o.option;
        EXPECT_NE(help.out.find("       paludra " + option + o.synopsis + " [-p | -d | -s] helpfile[.hlp|.mvb]\n"), std::string::npos);
        EXPECT_NE(help.out.find("   " + option + std::string(14 - option.size(), ' ') + "- " + o.summary + "\n"),
                  std::string::npos) << help.out;
        std::string escaped;  // as the manual writes a hyphen
        for (const char c : option) escaped += c == '-' ? "\\-" : std::string(1, c);
        EXPECT_NE(manual.find(".B " + escaped), std::string::npos) << option;
    }
    EXPECT_EQ(FindOutput("--pdf"), nullptr);
    EXPECT_EQ(FindOutput(""), nullptr);
}

// Outside debug mode a run leaves its document; in debug mode a document
// with fixed temporary files keeps them, the others leave nothing more.
TEST(Outputs, EachRowWritesItsDocumentAndNoOtherFile) {
    const hw::Bytes help = docxfx::Built("compressed31", 3);
    for (const Output& o : Outputs()) {
        for (const bool debug : {false, true}) {
            support::TempDir dir;
            support::WriteFile(dir.file("MANUAL.HLP"), help);
            Names args;
            if (o.option) args.push_back(o.option);
            if (debug) args.push_back("-d");
            args.push_back("manual");
            const support::RunResult r = support::RunPaludra(args, dir.path);
            ASSERT_EQ(r.status, 0) << r.out;
            Names expected{"MANUAL.HLP", std::string(debug ? "MANUA$" : "MANUAL") + o.extension};
            if (debug && o.fixedTempFiles)
                for (int n = 1; n <= 11; ++n)
                    if (n != 5) expected.push_back("paludra." + std::to_string(n));
            std::sort(expected.begin(), expected.end());
            Names left = support::ListDir(dir.path);
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, expected) << (o.option ? o.option : "default") << " debug " << debug;
            EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
        }
    }
}

}  // namespace
