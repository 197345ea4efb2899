// Outside readers as test oracles: a document paludra wrote is read back
// with antiword and with LibreOffice, and the words of its source must show
// up there in order. A missing reader is a test failure, never a skip.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace support {
struct RunResult;
}

namespace oracle {

// Why a reader's run failed: time-out, missing tool, signal or status, and
// the start of its error output.
std::string Describe(const std::string& tool, const support::RunResult& r);

// The text a reader shows for a document, or why it could not be had.
struct Reading {
    bool ok = false;
    std::string text;
    std::string error;  // set when ok is false: exit status, time-out, missing tool
};

// antiword's plain text of a Word document (UTF-8).
Reading ReadWithAntiword(const std::string& doc);

// LibreOffice's plain-text export of a Word for Windows 2 document, with a
// private profile per call so parallel runs never share one. Fails unless
// LibreOffice, opening the document as a user would, takes it for one.
Reading ReadWithLibreOffice(const std::string& doc);

// The words of a text: runs of ASCII letters and digits, lower-cased. Every
// other byte (punctuation, quotes, bullets, UTF-8 sequences) separates, so
// both sides of a comparison split the same way whatever a reader makes of
// typographic characters.
std::vector<std::string> Words(std::string_view text);

// The words a halibut source shows in its output: headings, paragraphs,
// list items, code; not section keywords, cross-reference targets,
// configuration or comments.
std::vector<std::string> WordsOfHalibut(std::string_view source);

// The words of the body of a LaTeX (Tex2RTF) source, one part per chapter
// or section (its title and text): from \begin{document} on, without
// commands that print nothing of the source's own text (labels, headers,
// page numbering, indexes). Tex2RTF makes one help topic of each part but
// need not keep their order, so each part is checked on its own.
std::vector<std::vector<std::string>> SectionsOfLatex(std::string_view source);

// Succeeds when words occur in text in this order (other words may come
// between them). On failure names the first missing word, the source words
// around it and the text where the last found word stood.
testing::AssertionResult WordsInOrder(const std::vector<std::string>& words,
                                      std::string_view text);

// Opens doc with both readers and checks the words in each; the message
// names the reader. Use with EXPECT_TRUE.
testing::AssertionResult OpensWithWords(const std::string& doc,
                                        const std::vector<std::string>& words);

// The same for parts whose order between one another is free: each part's
// words in order.
testing::AssertionResult OpensWithWords(const std::string& doc,
                                        const std::vector<std::vector<std::string>>& parts);

}  // namespace oracle
