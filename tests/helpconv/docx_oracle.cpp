/*
 * Runs outside programs on DOCX, DOC and PDF files and turns what they write into strings, lists
 * and gtest results. Work files go into a support::TempDir, and a reader's failure travels back as
 * the error of an oracle::Reading or the message of an assertion. SameWords is the longest path:
 * it strips navigation from a copy of the document, has the readers extract the text and compares
 * word lists. The document XML is searched and edited as plain text, so the helpers depend on the
 * exact spelling of tags, down to attribute order and spacing.
 */
#include "docx_oracle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "docx_schema.h"
#include "pngread.h"
#include "support.h"

namespace fs = std::filesystem;

namespace docxoracle {

namespace {

// Passed to the runs of soffice, pandoc and the PDF tools; the zip, unzip and xmllint runs do
// without it.
constexpr int kReaderTimeout = 180;

// One headless conversion; an empty filter lets LibreOffice detect the format.
oracle::Reading Convert(const support::TempDir& work, const std::string& docx, const std::string& filter,
                        const std::string& to, const std::string& ext) {
    oracle::Reading reading;
    // The two readings of one document produce the same file name, so each gets its own directory.
    // With a shared one, the file left by the first would satisfy the existence check of the
    // second.
    const std::string outdir = work.file(filter.empty() ? "detected" : "forced");
    fs::create_directories(outdir);
    // A profile of its own keeps soffice from handing the job to an instance the user has running.
    // Calls that share work share the profile.
    std::vector<std::string> argv{"soffice", "-env:UserInstallation=file://" + work.file("profile"), "--headless",
                                  "--norestore", "--nolockcheck"};
    if (!filter.empty()) argv.push_back("--infilter=" + filter);
    for (const std::string& a : {std::string("--convert-to"), to, std::string("--outdir"), outdir}) argv.push_back(a);
    argv.push_back(docx);
    const support::RunResult r = support::RunCommand(argv, work.path, "", kReaderTimeout);
    if (r.timedOut || r.signal || r.status != 0) {
        reading.error = oracle::Describe("soffice", r);
        return reading;
    }
    // soffice names its output after the stem of the input, so GUIDE.DOCX converted to txt becomes
    // GUIDE.txt in outdir.
    const std::string out = outdir + "/" + fs::path(docx).stem().string() + "." + ext;
    // soffice can end with status 0 although it could not load the document, so the file itself
    // has to be looked for.
    if (!support::FileExists(out)) {
        reading.error = "soffice wrote nothing for " + docx + "; its output: " + r.out + r.err;
        return reading;
    }
    reading.ok = true;
    // The bytes are taken as they are, whatever the target format; ExportPdf relies on this to get
    // a PDF through the text field.
    reading.text = support::ReadFile(out);
    return reading;
}

// Output is returned even from a failed run, so callers have to look at ok. On success why is left
// untouched.
std::string Run(const std::vector<std::string>& argv, bool& ok, std::string& why) {
    const support::RunResult r = support::RunCommand(argv, "", "", kReaderTimeout);
    ok = !r.timedOut && !r.signal && r.status == 0;
    if (!ok) why = oracle::Describe(argv[0], r);
    return r.out;
}

}  // namespace

// The program runs with dir as its working directory, which is why the bare name is enough to find
// the help file. The check afterwards looks at dir itself, not its subdirectories, and at the
// upper-case extension only, so the .docx copies made by CopyWithDocumentPart are not among the
// files it validates.
support::RunResult Convert(const support::TempDir& dir, const std::string& name, const std::vector<uint8_t>& help,
                           const std::vector<std::string>& options) {
    support::WriteFile(dir.file(name + ".hlp"), help);
    std::vector<std::string> args{"--docx"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(name);
    support::RunResult r = support::RunPaludra(args, dir.path, "", 120);
    // Every document a conversion leaves, whole or cut short, keeps to the schemas.
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.is_regular_file() && e.path().extension() == ".DOCX") EXPECT_TRUE(docxschema::ValidateDocx(e.path().string()));
    return r;
}

oracle::Reading ReadWithLibreOffice(const std::string& docx) {
    support::TempDir work;
    // Forcing the filter shows that the content can be read at all. Only then does the second
    // reading, with no filter, show whether the format is recognised too; a difference between the
    // texts means that another import was chosen.
    oracle::Reading forced = Convert(work, docx, "MS Word 2007 XML", "txt:Text", "txt");
    if (!forced.ok) return forced;
    oracle::Reading detected = Convert(work, docx, "", "txt:Text", "txt");
    if (!detected.ok) return detected;
    if (detected.text != forced.text) {
        oracle::Reading r;
        r.error = "LibreOffice does not take " + docx + " for a Word 2007 document: opened as it comes it reads\n" +
                  detected.text.substr(0, 400) + "\ninstead of\n" + forced.text.substr(0, 400);
        return r;
    }
    return forced;
}

// pandoc's HTML with tags and character references replaced by blanks: the
// text in reading order, table cells one after another (its plain text
// sets a table out line by line).
oracle::Reading ReadWithPandoc(const std::string& docx) {
    oracle::Reading reading;
    const std::string html = Run({"pandoc", "-f", "docx", "-t", "html", docx}, reading.ok, reading.error);
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        // For "a&amp;b</td><td>c" the reference and both tags each give one blank, so the result
        // is "a b  c". Neighbouring cells therefore never run together into one word.
        const char close = c == '<' ? '>' : c == '&' ? ';' : 0;
        if (!close) {
            reading.text += c;
            continue;
        }
        const size_t end = html.find(close, i);
        // A tag or reference that is never closed ends the text here, without marking the reading
        // as failed.
        if (end == std::string::npos) break;
        reading.text += ' ';
        // Leaves i on the closing character, which the loop's own increment then steps over.
        i = end;
    }
    return reading;
}

testing::AssertionResult ExportPdf(const std::string& docx, const std::string& pdf) {
    support::TempDir work;
    // Only the forced filter is used here, so a PDF says nothing about whether LibreOffice
    // recognises the format unaided.
    const oracle::Reading r = Convert(work, docx, "MS Word 2007 XML", "pdf", "pdf");
    if (!r.ok) return testing::AssertionFailure() << r.error;
    support::WriteFile(pdf, r.text);
    return testing::AssertionSuccess();
}

std::vector<std::string> PdfFonts(const std::string& pdf) {
    bool ok = false;
    std::string why;
    const std::string out = Run({"pdffonts", pdf}, ok, why);
    std::vector<std::string> names;
    // The failure takes the place of the list, so a test comparing font names shows the reason in
    // its output.
    if (!ok) return {"pdffonts failed: " + why};
    std::istringstream in(out);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 2 || line.empty()) continue;  // the heading and its rule
        std::string name = line.substr(0, line.find(' '));
        const size_t plus = name.find('+');
        // A subset prefix is six letters and a plus: "ABCDEF+Arial" has its plus at index 6 and
        // becomes "Arial". A plus anywhere else belongs to the name and stays.
        if (plus == 6) name = name.substr(7);
        names.push_back(name);
    }
    return names;
}

std::vector<PdfImage> PdfImages(const std::string& pdf) {
    bool ok = false;
    std::string why;
    const std::string out = Run({"pdfimages", "-list", pdf}, ok, why);
    EXPECT_TRUE(ok) << why;
    std::vector<PdfImage> images;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string page, num, type;
        PdfImage i;
        // The heading and its rule drop out by themselves, since "width" is no number and the rule
        // is a single token. A row "1 0 image 32 16 ..." gives 32 by 16, while a soft mask's row
        // parses but has the type "smask".
        if (f >> page >> num >> type >> i.width >> i.height && type == "image") images.push_back(i);
    }
    return images;
}

InkBox DarkBox(const std::string& pdf, int dpi) {
    support::TempDir work;
    // With -singlefile pdftoppm adds no page number, so the file is exactly page.png.
    const support::RunResult r = support::RunCommand(
        {"pdftoppm", "-r", std::to_string(dpi), "-png", "-singlefile", "-f", "1", "-l", "1", pdf, work.file("page")},
        "", "", kReaderTimeout);
    EXPECT_EQ(r.status, 0) << oracle::Describe("pdftoppm", r);
    const std::string page = support::ReadFile(work.file("page.png"));
    const pngread::Image im = pngread::Decode(std::vector<uint8_t>(page.begin(), page.end()));
    EXPECT_TRUE(im.ok) << im.error;
    // The box starts inside out, so the first dark pixel sets all four sides: at width 100, a
    // pixel at x = 7 makes left min(100, 7) = 7 and right max(-1, 7) = 7. Right and bottom are
    // therefore inclusive, and a blank page keeps right at -1.
    InkBox box{int32_t(im.width), int32_t(im.height), -1, -1};
    for (uint32_t y = 0; y < im.height; ++y)
        for (uint32_t x = 0; x < im.width; ++x) {
            // Pixels lie row by row; widening y first keeps the product from wrapping at 32 bits.
            const uint32_t v = im.rgb[size_t(y) * im.width + x];
            // The sum of the three colours decides, with 384 the last dark value: (128, 128, 128)
            // counts as dark, (129, 128, 128) does not, and pure red with its sum of 255 does.
            if ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF) > 3 * 128) continue;
            box.left = std::min(box.left, int32_t(x));
            box.top = std::min(box.top, int32_t(y));
            box.right = std::max(box.right, int32_t(x));
            box.bottom = std::max(box.bottom, int32_t(y));
        }
    return box;
}

std::string Part(const std::string& docx, const std::string& name) {
    // unzip takes the name as a pattern: brackets stand for themselves.
    std::string pattern;
    // "[Content_Types].xml" becomes "\[Content_Types\].xml"; unescaped, the brackets would match a
    // single character out of the set.
    for (char c : name) {
        if (c == '[' || c == ']' || c == '*' || c == '?') pattern += '\\';
        pattern += c;
    }
    const support::RunResult r = support::RunCommand({"unzip", "-p", docx, pattern}, "");
    // A part that is missing and one that is empty look the same to the caller.
    return r.status == 0 ? r.out : "";
}

std::vector<std::string> Parts(const std::string& docx) {
    // -Z1 prints bare names, one to a line, in the order of the archive's directory.
    const support::RunResult r = support::RunCommand({"unzip", "-Z1", docx}, "");
    std::vector<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

testing::AssertionResult SoundPackage(const std::string& docx) {
    support::TempDir work;
    // Extracting also checks each entry's checksum, and a mismatch gives a nonzero status.
    const support::RunResult unzip = support::RunCommand({"unzip", "-q", docx, "-d", work.path}, "");
    if (unzip.status != 0) return testing::AssertionFailure() << oracle::Describe("unzip", unzip) << unzip.out;
    std::vector<std::string> lint{"xmllint", "--noout"};
    for (const auto& e : fs::recursive_directory_iterator(work.path)) {
        const std::string name = e.path().string();
        if (e.is_regular_file() && (name.ends_with(".xml") || name.ends_with(".rels"))) lint.push_back(name);
    }
    // Tested before xmllint runs, so the list of files handed to it is never empty.
    for (const char* needed : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                               "word/styles.xml"})
        if (!support::FileExists(work.file(needed))) return testing::AssertionFailure() << docx << " has no " << needed;
    const support::RunResult r = support::RunCommand(lint, "");
    if (r.status != 0) return testing::AssertionFailure() << oracle::Describe("xmllint", r);
    // Comes last and works on the package itself, not the extracted files, once its parts are
    // known to be well-formed.
    return docxschema::ValidateDocx(docx);
}

testing::AssertionResult Opens(const std::string& docx) {
    if (testing::AssertionResult sound = SoundPackage(docx); !sound) return sound;
    // Both readings are made before the loop starts, so pandoc runs even when LibreOffice has
    // failed; LibreOffice's error is then the one reported.
    for (const oracle::Reading& r : {ReadWithLibreOffice(docx), ReadWithPandoc(docx)})
        if (!r.ok) return testing::AssertionFailure() << r.error;
    return testing::AssertionSuccess();
}

namespace {

// Where the text element holding exactly text begins, or npos.
size_t TextAt(const std::string& xml, const std::string& text) {
    // The plain form is searched through the whole document first, so it wins over an earlier
    // element with xml:space. The text is compared with raw XML, so an ampersand has to be passed
    // as "&amp;".
    for (const std::string open : {"<w:t>", "<w:t xml:space=\"preserve\">"}) {
        const size_t at = xml.find(open + text + "</w:t>");
        if (at != std::string::npos) return at;
    }
    return std::string::npos;
}

// The element opened by tag before at (the innermost of its kind).
std::string PropsBefore(const std::string& xml, size_t at, const std::string& open, const std::string& props) {
    // The tag is given with its ">", which keeps "<w:p>" from matching "<w:pPr>".
    const size_t start = xml.rfind(open, at);
    if (start == std::string::npos) return "missing";
    const size_t from = start + open.size();
    // Properties count only if they follow the opening tag directly; otherwise the element has
    // none and the result is empty.
    if (xml.compare(from, props.size() + 1, "<" + props) != 0) return "";
    // props brings its own ">", as in "w:pPr>", so that is cut off and put back to give
    // "</w:pPr>".
    const std::string close = "</" + props.substr(0, props.size() - 1) + ">";
    const size_t end = xml.find(close, from);
    // A closing tag beyond the text would belong to a later element, so it is not accepted.
    return end == std::string::npos || end > at ? "missing" : xml.substr(from, end + close.size() - from);
}

}  // namespace

std::string ParagraphProps(const std::string& documentXml, const std::string& text) {
    const size_t at = TextAt(documentXml, text);
    return at == std::string::npos ? "missing" : PropsBefore(documentXml, at, "<w:p>", "w:pPr>");
}

std::string RunProps(const std::string& documentXml, const std::string& text) {
    const size_t at = TextAt(documentXml, text);
    return at == std::string::npos ? "missing" : PropsBefore(documentXml, at, "<w:r>", "w:rPr>");
}

std::string Resolved(const std::string& docx) {
    const std::string styles = Part(docx, "word/styles.xml");
    std::string xml = Part(docx, "word/document.xml");
    // The groups are the kind, the style's id, the style it is based on and its properties. Styles
    // with other ids, or with anything between these elements, do not match and stay as references
    // in the result.
    const std::regex style("<w:style w:type=\"(paragraph|character)\" w:customStyle=\"1\" w:styleId=\"([PC][0-9]+)\">"
                           "<w:name [^>]*/><w:basedOn w:val=\"([^\"]*)\"/><w:[pr]Pr>(.*?)</w:[pr]Pr></w:style>");
    std::map<std::string, std::string> refs;  // a paragraph's or run's reference to what it stands for
    for (auto it = std::sregex_iterator(styles.begin(), styles.end(), style); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1] == "paragraph") {
            // With P1 holding <w:jc w:val="center"/>, "<w:pPr><w:pStyle w:val="P1"/>" maps to
            // "<w:pPr><w:jc w:val="center"/>". The closing tag is left out because the document's
            // own follows. The style a paragraph style is based on is dropped.
            refs["<w:pPr><w:pStyle w:val=\"" + m[2].str() + "\"/>"] = "<w:pPr>" + m[4].str();
        } else {
            // A base other than the default font is itself a style the run named, so it goes back
            // in front of the properties.
            const std::string base = m[3] == "DefaultParagraphFont" ? "" : "<w:rStyle w:val=\"" + m[3].str() + "\"/>";
            refs["<w:rPr><w:rStyle w:val=\"" + m[2].str() + "\"/>"] = "<w:rPr>" + base + m[4].str();
        }
    }
    std::string out;
    out.reserve(xml.size() * 2);
    for (size_t at = 0;;) {
        // npos is the largest size_t, so min picks the nearer match, or the only one, and gives
        // npos just when both searches fail.
        const size_t open = std::min(xml.find("<w:pPr><w:pStyle w:val=\"", at), xml.find("<w:rPr><w:rStyle w:val=\"", at));
        if (open == std::string::npos) {
            out.append(xml, at, std::string::npos);
            break;
        }
        const size_t end = xml.find("/>", open);
        // The piece from the opening tag through "/>" is spelt exactly like the map's keys. A
        // style not in the map, such as a built-in heading, is copied unchanged.
        const auto ref = refs.find(xml.substr(open, end + 2 - open));
        out.append(xml, at, open - at);
        if (ref == refs.end()) {
            out.append(xml, open, end + 2 - open);
        } else {
            out += ref->second;
        }
        // The search goes on in xml, not in out, so properties just written in are not looked at
        // again.
        at = end + 2;
    }
    return out;
}

std::string WithoutNavigation(std::string xml) {
    // Each round removes one control and searches again from the start; 8 is the length of
    // "</w:sdt>".
    for (size_t a; (a = xml.find("<w:sdt>")) != std::string::npos;) {
        const size_t b = xml.find("</w:sdt>", a);
        if (b == std::string::npos) break;
        xml.erase(a, b + 8 - a);
    }
    for (const std::string mark : {"<w:rStyle w:val=\"TopicTitle\"/>", "<w:pStyle w:val=\"PopupTopics\"/>"}) {
        for (size_t m; (m = xml.find(mark)) != std::string::npos;) {
            // The mark sits in the properties, so the cut reaches back to the paragraph's start
            // and forward past "</w:p>", 6 characters long. The whole paragraph goes, with every
            // run in it.
            const size_t a = xml.rfind("<w:p>", m), b = xml.find("</w:p>", m);
            // Without this way out the same mark would be found again for ever.
            if (a == std::string::npos || b == std::string::npos) break;
            xml.erase(a, b + 6 - a);
        }
    }
    return xml;
}

std::string CopyWithoutNavigation(const std::string& docx, const support::TempDir& dir) {
    // GUIDE.DOCX gives GUIDE-text.docx in dir.
    return CopyWithDocumentPart(docx, dir, fs::path(docx).stem().string() + "-text",
                                WithoutNavigation(Part(docx, "word/document.xml")));
}

std::string CopyWithDocumentPart(const std::string& docx, const support::TempDir& dir, const std::string& name,
                                 const std::string& xml) {
    const std::string copy = dir.file(name + ".docx");
    // Overwriting lets a name be used again. The source must not be the copy itself, since
    // copy_file fails when both are the same file.
    fs::copy_file(docx, copy, fs::copy_options::overwrite_existing);
    fs::create_directories(dir.file("word"));
    support::WriteFile(dir.file("word/document.xml"), xml);
    // zip stores the path as given, so it has to run in dir with the relative name; only then does
    // the new file replace the entry word/document.xml instead of adding another.
    const support::RunResult r = support::RunCommand({"zip", "-q", copy, "word/document.xml"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return copy;
}

std::string XPath(const std::string& xml, const std::string& expr) {
    const std::regex attribute("@w:([A-Za-z]+)"), element("\\bw:([A-Za-z]+)");
    std::string e = std::regex_replace(expr, attribute, "@*[local-name()='$1']");
    e = std::regex_replace(e, element, "*[local-name()='$1']");
    support::TempDir dir;
    support::WriteFile(dir.file("part.xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
    const support::RunResult r = support::RunCommand({"xmllint", "--xpath", e, dir.file("part.xml")}, "");
    // xmllint also exits nonzero when a path selects no node, so asking for an absent element
    // gives "failed: " and not an empty string. A count() gives 0 instead.
    if (r.status != 0) return "failed: " + e + ": " + r.err;
    std::string out = r.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

long XPathNumber(const std::string& xml, const std::string& expr) {
    const std::string out = XPath(xml, expr);
    if (out.empty() || out.starts_with("failed: ")) return -1;
    // Reads the leading digits only: "3.5" gives 3, and output that is no number gives 0, not -1.
    return std::strtol(out.c_str(), nullptr, 10);
}

testing::AssertionResult SameWords(const std::string& docx, const std::string& doc, bool tables) {
    support::TempDir work;
    const std::string text = CopyWithoutNavigation(docx, work);
    // LibreOffice's reading of the Word document is the measure for all the others, so nothing is
    // compared when it fails.
    const oracle::Reading word = oracle::ReadWithLibreOffice(doc);
    if (!word.ok) return testing::AssertionFailure() << doc << ": " << word.error;
    const std::vector<std::string> expected = oracle::Words(word.text);
    std::vector<std::pair<std::string, oracle::Reading>> readings;
    readings.emplace_back("LibreOffice", ReadWithLibreOffice(text));
    readings.emplace_back("pandoc", ReadWithPandoc(text));
    // The name is also a key: the loop below compares it to decide whether placeholders are taken
    // out, so both strings have to change together.
    if (!tables) readings.emplace_back("antiword, of the .DOC,", oracle::ReadWithAntiword(doc));
    for (const auto& [reader, reading] : readings) {
        if (!reading.ok) return testing::AssertionFailure() << reader << ": " << reading.error;
        // A copy, since the reading is const. Placeholders become a blank, not nothing, so that
        // the words on either side stay apart.
        std::string text = reading.text;
        // The placeholders of pictures that cannot be shown, which the
        // Word document leaves out (or shows as a bullet).
        if (reader != "antiword, of the .DOC,")
            for (const std::string placeholder : {"[picture]", "[window]", "[media]"})
                for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), " ");
        const std::vector<std::string> seen = oracle::Words(text);
        if (seen == expected) continue;
        // Ends at the first difference, or at the end of the shorter list when one begins with the
        // whole of the other.
        size_t k = 0;
        while (k < seen.size() && k < expected.size() && seen[k] == expected[k]) ++k;
        auto around = [](const std::vector<std::string>& v, size_t at) {
            std::string s;
            // Shows up to six words before the place and nine after it: 10 gives words 4 to 19, 2
            // gives 0 to 11. The test for 6 keeps the unsigned subtraction from wrapping. If the
            // list ends before at, no word is bracketed.
            for (size_t i = at >= 6 ? at - 6 : 0; i < v.size() && i < at + 10; ++i)
                s += (i == at ? "[" : "") + v[i] + (i == at ? "] " : " ");
            return s;
        };
        return testing::AssertionFailure() << docx << " in " << reader << ": " << seen.size() << " words against "
                                           << expected.size() << " of the Word document; they part at word " << k + 1
                                           << "\n  read: " << around(seen, k) << "\n  DOC:  " << around(expected, k);
    }
    return testing::AssertionSuccess();
}

}  // namespace docxoracle
