// Every part of the DOCX documents keeps to the Office Open XML Transitional
// schemas: every help file of the suite (built, bundled, fetched and
// compiled by halibut), converted plainly, with page breaks and in debug
// mode; and the validator itself reports what breaks them, by part and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docx_fixture.h"
#include "docx_oracle.h"
#include "docx_schema.h"
#include "picture_book.h"
#include "support.h"

namespace {

// Checks DOCX output against the schemas from both sides. The first test converts each help file
// in three modes and expects one valid document per run. The second converts the picture book
// once, unpacks the result, and for each row of a table plants one fault in a fresh copy, zips it
// again and expects a violation that matches the row. The last feeds the validator input that is
// no package at all. Conversions and copies live in temporary directories, so no run sees the
// output of another.
const std::string kFixtures = FIXTURE_DIR;

// Each help file of the suite, by name, with its bytes.
std::vector<std::pair<std::string, std::string>> EveryHelpFile() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : docxfx::kBuilt) {
        // Help files are binary: the iterator pair copies zero bytes too, where a C string would
        // stop at the first.
        const hw::Bytes b = docxfx::Built(name);
        files.emplace_back(name, std::string(b.begin(), b.end()));
    }
    const hw::Bytes book = picbook::Book();
    files.emplace_back("book", std::string(book.begin(), book.end()));
    files.emplace_back("demo", support::ReadFile(std::string(SOURCE_DIR) + "/samples/demo.hlp"));
    // These four exist only once the fetch script has run, so the caller must run it before this
    // function.
    for (const char* name : {"doc", "faq", "lathe", "tidewater"})
        files.emplace_back(name, support::ReadFile(kFixtures + "/" + name + ".hlp"));
    return files;
}

TEST(DocxSchema, EveryHelpFileInEveryModeKeepsToTheSchemas) {
    const support::RunResult fetch = support::RunCommand(
        {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", kFixtures}, "", "", 600);
    ASSERT_EQ(fetch.status, 0) << fetch.out << fetch.err;
    for (const auto& [name, bytes] : EveryHelpFile()) {
        ASSERT_FALSE(bytes.empty()) << name;
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{}, std::vector<std::string>{"-p"}, std::vector<std::string>{"-d"}}) {
            SCOPED_TRACE(name + (mode.empty() ? "" : " " + mode[0]));
            // A new directory for each mode keeps the count of documents below to this run alone.
            support::TempDir dir;
            support::WriteFile(dir.file(name + ".hlp"), bytes);
            std::vector<std::string> args{"--docx"};
            args.insert(args.end(), mode.begin(), mode.end());
            // The name goes in without its extension, and the converter runs in the directory that
            // holds the .hlp file.
            args.push_back(name);
            const support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            int documents = 0;
            // The comparison is case-sensitive: output names are in capitals, and the .hlp input
            // is passed over.
            for (const std::string& file : support::ListDir(dir.path))
                if (file.ends_with(".DOCX")) {
                    ++documents;
                    EXPECT_TRUE(docxschema::ValidateDocx(dir.file(file)));
                }
            // Catches a run that exits with 0 but writes nothing, in which case the loop above
            // would have checked nothing.
            EXPECT_EQ(documents, 1) << r.out;
        }
    }
}

// A planted fault in a copy of a sound document, and the part the validator
// must name for it (with a line when the fault is in a part's markup).
struct Planted {
    const char* what;
    const char* part;            // the part changed (written anew) or "" for none
    // A plain function pointer, so the lambdas in the table can capture nothing; each gets its own
    // copy of the part's text and returns the changed one.
    std::string (*change)(std::string xml);
    const char* reportedPart;    // the part the report names (or the start of its name)
    bool withLine;
    // An empty piece is found in every message, so such a row checks part and line only.
    const char* message;         // a piece of the message
};

// Changes the first occurrence only. ASSERT needs a function returning void, so a missing anchor
// is recorded with EXPECT and the text comes back unchanged, which then stops the test at its
// comparison with the original.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

const std::string kBodyStart = "<w:body>";

const Planted kPlanted[] = {
    {"properties of a paragraph out of order", "word/document.xml",
     [](std::string x) {
         // The schema wants spacing before jc, so it is spacing, coming second here, that the
         // report must name.
         return Replace(x, kBodyStart,
                        kBodyStart + "<w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"0\"/></w:pPr></w:p>");
     },
     "word/document.xml", true, "spacing"},
    {"an attribute the schema does not know", "word/document.xml",
     [](std::string x) { return Replace(x, kBodyStart, kBodyStart + "<w:p><w:r w:colour=\"red\"><w:t>x</w:t></w:r></w:p>"); },
     "word/document.xml", true, "colour"},
    {"a negative length where only positive ones are allowed", "word/document.xml",
     [](std::string x) {
         // The hanging indent is an unsigned measure in the schema, unlike the left indent, which
         // may be negative.
         return Replace(x, kBodyStart, kBodyStart + "<w:p><w:pPr><w:ind w:hanging=\"-360\"/></w:pPr></w:p>");
     },
     "word/document.xml", true, "hanging"},
    {"a picture without its fill", "word/document.xml",
     [](std::string x) {
         const size_t a = x.find("<pic:blipFill>"), b = x.find("</pic:blipFill>");
         EXPECT_TRUE(a != std::string::npos && b != std::string::npos);
         // 15 is the length of the closing tag, so the element goes whole. The next sibling, spPr,
         // then stands where the fill was due, and the message names it.
         if (a != std::string::npos && b != std::string::npos) x.erase(a, b + 15 - a);
         return x;
     },
     "word/document.xml", true, "spPr"},
    {"a drawing group without its properties beside the picture", "word/document.xml",
     [](std::string x) { return Replace(x, "<pic:pic", "<wp:wgp/><pic:pic"); }, "word/document.xml", true,
     "cNvGrpSpPr"},
    {"a fraction without numerator and denominator", "word/document.xml",
     [](std::string x) {
         // The planted element declares the m prefix itself, so the markup stays well-formed and
         // only the schema can object.
         return Replace(x, kBodyStart,
                        kBodyStart + "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/"
                                     "2006/math\"><m:f/></m:oMath></w:p>");
     },
     "word/document.xml", true, "num"},
    {"a style with two names", "word/styles.xml",
     [](std::string x) {
         const size_t at = x.find("<w:name ");
         const size_t end = x.find("/>", at);
         // Copies the first name element, from its "<" to just past its "/>" (hence the 2), and
         // inserts the copy right behind it. With no name element, the text comes back before end
         // is used.
         return at == std::string::npos ? x : x.insert(end + 2, x.substr(at, end + 2 - at));
     },
     "word/styles.xml", true, "name"},
    {"a settings value of the wrong kind", "word/settings.xml",
     [](std::string x) { return Replace(x, "<w:settings", "<w:settings w:foo=\"1\""); }, "word/settings.xml", true,
     "foo"},
    {"the styles part holding a document", "word/styles.xml",
     [](std::string) {
         // The original text is dropped. A document element is known to the same namespace, so
         // only a check of which root belongs to this part can catch it.
         return std::string("<?xml version=\"1.0\"?><w:document "
                            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
     },
     "word/styles.xml", true, "root element"},
    {"a relationship without its id", "word/_rels/document.xml.rels",
     [](std::string x) { return Replace(x, " Id=\"rId1\"", ""); }, "word/_rels/document.xml.rels", true, "Id"},
    {"core properties with an element of their own", "docProps/core.xml",
     [](std::string x) { return Replace(x, "</cp:coreProperties>", "<cp:pages>3</cp:pages></cp:coreProperties>"); },
     "docProps/core.xml", true, "pages"},
    {"a content type that is no media type", "[Content_Types].xml",
     [](std::string x) { return Replace(x, "ContentType=\"image/png\"", "ContentType=\"image png\""); },
     "[Content_Types].xml", true, "ContentType"},
    {"an XML part of a content type no schema here covers", "[Content_Types].xml",
     [](std::string x) {
         // The change is made in the content types but reported against the styles part, whose own
         // markup is untouched; hence no line is asked for.
         return Replace(x, "</Types>",
                        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/x-unknown+xml\"/></Types>");
     },
     "word/styles.xml", false, "no schema"},
    {"a listed part the package lacks", "[Content_Types].xml",
     [](std::string x) {
         return Replace(x, "</Types>",
                        "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>");
     },
     "[Content_Types].xml", false, "lacks"},
    {"pictures of an extension without a content type", "[Content_Types].xml",
     [](std::string x) { return Replace(x, "<Default Extension=\"png\" ContentType=\"image/png\"/>", ""); },
     "word/media/", false, "no content type"},
    {"markup that is not well-formed", "word/document.xml",
     [](std::string x) { return Replace(x, kBodyStart, kBodyStart + "<w:p>"); }, "word/document.xml", true, ""},
};

TEST(DocxSchema, PlantedViolationsAreReportedByPartAndLine) {
    support::TempDir dir;
    // The book has pictures, which the rows on the fill, the drawing group, the PNG content type
    // and the media folder depend on.
    const hw::Bytes book = picbook::Book();
    support::WriteFile(dir.file("book.hlp"), book);
    const support::RunResult r = support::RunPaludra({"--docx", "book"}, dir.path, "", 120);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string sound = dir.file("BOOK.DOCX");
    // The starting document must be valid, or violations found later could not be put down to the
    // planted change.
    ASSERT_TRUE(docxschema::ValidateDocx(sound));
    const support::RunResult unzip = support::RunCommand({"unzip", "-q", sound, "-d", dir.file("parts")}, "");
    ASSERT_EQ(unzip.status, 0) << unzip.out << unzip.err;

    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        support::TempDir work;
        // The trailing "/." copies the contents of the folder rather than the folder itself, which
        // would put each part one level too deep.
        ASSERT_EQ(support::RunCommand({"cp", "-r", dir.file("parts") + "/.", work.path}, "").status, 0);
        const std::string original = support::ReadFile(work.file(p.part));
        const std::string changed = p.change(original);
        // A change that found nothing to alter would leave a sound document and test nothing.
        ASSERT_NE(changed, original);
        support::WriteFile(work.file(p.part), changed);
        const std::string docx = work.file("planted.docx");
        // Runs inside the copy, so entries are named from the package root, as in
        // word/document.xml.
        const support::RunResult zip = support::RunCommand({"zip", "-q", "-X", "-r", docx, "."}, work.path);
        ASSERT_EQ(zip.status, 0) << zip.out << zip.err;

        const std::vector<docxschema::Violation> found = docxschema::Violations(docx);
        ASSERT_FALSE(found.empty());
        bool named = false;
        // One and the same violation must match part, line and message; matches spread over
        // several do not count.
        for (const docxschema::Violation& v : found)
            named = named || (v.part.starts_with(p.reportedPart) && (!p.withLine || v.line > 0) &&
                              v.message.find(p.message) != std::string::npos);
        std::string all;
        for (const docxschema::Violation& v : found) all += v.part + ":" + std::to_string(v.line) + ": " + v.message + "\n";
        EXPECT_TRUE(named) << all;
        // Only the planted part is at fault.
        for (const docxschema::Violation& v : found)
            EXPECT_TRUE(v.part.starts_with(p.reportedPart) || v.part == p.part) << all;
        EXPECT_FALSE(docxschema::ValidateDocx(docx));
    }
}

TEST(DocxSchema, WhatIsNoPackageIsReported) {
    support::TempDir dir;
    // Starts with the signature of a ZIP entry but has no archive behind it, so looking at the
    // first bytes alone would not be enough to reject it.
    support::WriteFile(dir.file("text.docx"), std::string("PK\x03\x04 not really a package"));
    const std::vector<docxschema::Violation> found = docxschema::Violations(dir.file("text.docx"));
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found[0].message.find("ZIP"), std::string::npos) << found[0].message;
    EXPECT_FALSE(docxschema::ValidateDocx(dir.file("missing.docx")));
}

}  // namespace
