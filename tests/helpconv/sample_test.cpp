// The bundled sample, samples/demo.hlp (compressed, with phrases), converts
// as the README's demo converts it, from its path into the current
// directory, and the document opens in antiword and LibreOffice with the
// text of every topic in order.
#include <gtest/gtest.h>

#include <string>

#include "oracle.h"
#include "support.h"

namespace {

// What the sample's four topics show, in order (tests/helpwriter/
// tool_makesample.cpp writes it).
const char* const kSampleText[] = {
    "Sample Help Contents",
    ("This help file shows what the converter keeps of a help file: fonts and colours, "
     "paragraph spacing and indents, tab stops, jumps and pop-ups."),
    "Opening a File", "Keyboard Shortcuts", "Glossary",
    "Back returns to the last topic you viewed.",

    "Opening a File",
    "To open a document file that you saved before:",
    "1. From the File menu, choose Open. The Open dialog box appears.",
    "2. Select the drive and directory that hold the file.",
    "3. Type the name of the file, or select it in the list, and choose the OK button.",
    "Note: the file opens read-only when another program uses it.",

    "Keyboard Shortcuts",
    "Press these keys to work faster:",
    "F1 Shows the help window.", "Ctrl+O Opens a file.", "Ctrl+S Saves the document.",
    "Alt+F4 Closes the window.",
    "Menu commands can also be chosen with the Alt key and the underlined letter.",

    "Glossary",
    "dialog box: A window that asks you for the details of a command.",
    "hotspot: Text or a picture that you choose to jump to another topic.",
    "pop-up: A small window that shows a definition and closes at the next click.",
    "The toolbar shows a button for each frequent command.",
    "End of the sample help file",
    "Printed from the Contents topic.",
};

TEST(Sample, DemoHelpFileConvertsAndOpensWithTheTextOfItsTopics) {
    support::TempDir dir;
    const std::string sample = std::string(SOURCE_DIR) + "/samples/demo.hlp";
    ASSERT_TRUE(support::FileExists(sample)) << sample;
    support::RunResult r = support::RunPaludra({sample}, dir.path, "", 120);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Link"), std::string::npos) << r.out;
    // The document lands in the current directory; nothing else stays.
    EXPECT_EQ(support::ListDir(dir.path), std::vector<std::string>{"DEMO.DOC"});

    std::string text;
    for (const char* piece : kSampleText) (text += piece) += '\n';
    EXPECT_TRUE(oracle::OpensWithWords(dir.file("DEMO.DOC"), oracle::Words(text)));
}

}  // namespace
