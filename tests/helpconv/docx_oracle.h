// Outside readers of the DOCX document as test oracles: LibreOffice (as a
// user opens the file, and forced to its Office Open XML import) and
// pandoc; unzip and xmllint for the package. A missing reader is a test
// failure, never a skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oracle.h"
#include "support.h"

namespace docxoracle {

// Writes help as NAME.hlp into dir and converts it with --docx and the
// options; returns the run. The document is dir/NAME.DOCX; every .DOCX the
// run leaves in dir is validated against the schemas (a failure of the test
// otherwise).
support::RunResult Convert(const support::TempDir& dir, const std::string& name, const std::vector<uint8_t>& help,
                           const std::vector<std::string>& options = {});

// LibreOffice's plain text of a DOCX, with a private profile per call.
// Fails unless LibreOffice takes the file for a Word 2007 document.
oracle::Reading ReadWithLibreOffice(const std::string& docx);
// pandoc's text of a DOCX, in reading order.
oracle::Reading ReadWithPandoc(const std::string& docx);
// LibreOffice's PDF export of a DOCX, written to pdf.
testing::AssertionResult ExportPdf(const std::string& docx, const std::string& pdf);
// The font names pdffonts lists for a PDF, subset prefixes removed.
std::vector<std::string> PdfFonts(const std::string& pdf);
// The bitmaps pdfimages lists for a PDF (its "image" rows, not their
// masks), one for each time a page draws one: width and height in pixels.
struct PdfImage {
    uint32_t width = 0, height = 0;
    bool operator==(const PdfImage&) const = default;
    bool operator<(const PdfImage& o) const { return width != o.width ? width < o.width : height < o.height; }
};
std::vector<PdfImage> PdfImages(const std::string& pdf);
// The box round the dark pixels (each colour below half) of the PDF's
// first page rendered at dpi by pdftoppm: left, top, right, bottom, or
// right < left when nothing dark is drawn.
struct InkBox {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};
InkBox DarkBox(const std::string& pdf, int dpi);

// One part of the package, read with unzip; empty when it is missing.
std::string Part(const std::string& docx, const std::string& name);
// The names of the package's parts.
std::vector<std::string> Parts(const std::string& docx);
// A sound package: unzip extracts every entry intact, every .xml and
// .rels part is well-formed XML (xmllint), the parts a DOCX needs are
// there, and every part keeps to the Office Open XML schemas
// (docxschema::ValidateDocx).
testing::AssertionResult SoundPackage(const std::string& docx);

// The package is sound and both readers open it.
testing::AssertionResult Opens(const std::string& docx);

// The document part with the styles derived from the text (paragraph
// styles P1, P2, ..., character styles C1, C2, ...) written out where
// paragraphs and runs name them: the properties each one has, as it had
// them before it named a style. A run's style based on a link's names that.
std::string Resolved(const std::string& docx);

// The properties (<w:pPr>...</w:pPr>, empty for none) of the paragraph of
// document.xml in which the text element holding exactly text stands, and
// the properties of the run that holds it; "missing" when there is none.
std::string ParagraphProps(const std::string& documentXml, const std::string& text);
std::string RunProps(const std::string& documentXml, const std::string& text);

// The document part without what navigation adds: the content controls
// (table of contents, index), the heading paragraphs of titles the text
// does not show (runs of the Topic Title style) and the heading of the
// gathered pop-up topics. Headings that are the
// author's own paragraphs stay, with their text.
std::string WithoutNavigation(std::string documentXml);
// A copy of docx, written into dir, whose document part is that.
std::string CopyWithoutNavigation(const std::string& docx, const support::TempDir& dir);
// A copy of docx named NAME.docx in dir whose document part is xml.
std::string CopyWithDocumentPart(const std::string& docx, const support::TempDir& dir, const std::string& name,
                                 const std::string& xml);

// What xmllint --xpath prints for expr on xml, where w:NAME and @w:NAME in
// expr stand for the WordprocessingML element and attribute of that name;
// "failed: ..." when it cannot. XPathNumber gives the number, -1 on failure.
std::string XPath(const std::string& xml, const std::string& expr);
long XPathNumber(const std::string& xml, const std::string& expr);

// Both readers open the DOCX, and the words each shows are those of the
// Word document doc, in the same order (what navigation adds left out): as LibreOffice reads it, and as
// antiword does unless the document has tables (antiword sets a table out
// line by line, the lines of all its cells side by side, and skips a row
// with fewer cells than its definition). The placeholders the DOCX shows
// for pictures and windows it cannot show ("[picture]", "[window]",
// "[media]") are no words of the Word document.
testing::AssertionResult SameWords(const std::string& docx, const std::string& doc, bool tables);

}  // namespace docxoracle
