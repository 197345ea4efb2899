// The pictures of a help file in the DOCX document: each picture embedded
// once with its content type and relationship, its pixels exactly the
// bitmap's, drawn inline or at either margin at the size its resolution
// gives; placeholders for windows and pictures that cannot be shown, and
// their counts in debug mode; LibreOffice's PDF and pandoc find every
// picture at its place; the same document however many threads decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "docx/convert.h"
#include "docx_oracle.h"
#include "paludra.h"
#include "picture_book.h"
#include "picture_support.h"
#include "runstate.h"
#include "support.h"

using hw::Bytes;

namespace {

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

// The book converted once for the tests that only read it.
class Book : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new support::TempDir;
        run = new support::RunResult(docxoracle::Convert(*dir, "book", picbook::Book(), {"-d"}));
        docx = dir->file("BOO$.DOCX");
        xml = docxoracle::Part(docx, "word/document.xml");
    }
    static void TearDownTestSuite() {
        delete run;
        delete dir;
    }
    static inline support::TempDir* dir = nullptr;
    static inline support::RunResult* run = nullptr;
    static inline std::string docx, xml;
};

// The relationship id of each drawing, in the order of the text.
std::vector<std::string> Embeds(const std::string& xml) {
    std::vector<std::string> ids;
    const std::regex embed("r:embed=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), embed); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1]);
    return ids;
}

// The target of each relationship of document.xml, by id.
std::string Target(const std::string& rels, const std::string& id) {
    const std::regex r("<Relationship Id=\"" + id + "\" Type=\"([^\"]+)\" Target=\"([^\"]+)\"");
    std::smatch m;
    if (!std::regex_search(rels, m, r)) return "missing";
    return m[1].str().ends_with("/image") ? m[2].str() : "not an image: " + m[1].str();
}

TEST_F(Book, EachPictureStoredOnceWithItsTypeAndRelationship) {
    ASSERT_EQ(run->status, 0) << run->out;
    ASSERT_TRUE(docxoracle::SoundPackage(docx));
    std::vector<std::string> media;
    for (const std::string& name : docxoracle::Parts(docx))
        if (name.starts_with("word/media/")) media.push_back(name);
    // Seven bitmaps (|bm1 and its twin |bm8 as one) and the metafile.
    const std::vector<std::string> expected = {
        "word/media/image1.png", "word/media/image2.png", "word/media/image3.png", "word/media/image4.png",
        "word/media/image5.png", "word/media/image6.wmf", "word/media/image7.png", "word/media/image8.png"};
    EXPECT_EQ(media, expected);
    const std::string types = docxoracle::Part(docx, "[Content_Types].xml");
    EXPECT_NE(types.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos) << types;
    EXPECT_NE(types.find("<Default Extension=\"wmf\" ContentType=\"image/x-wmf\"/>"), std::string::npos) << types;

    // Every drawing names an image relationship; the pictures used again
    // name the same part.
    const std::string rels = docxoracle::Part(docx, "word/_rels/document.xml.rels");
    std::vector<std::string> targets;
    for (const std::string& id : Embeds(xml)) targets.push_back(Target(rels, id));
    const std::vector<std::string> shown = {
        "media/image1.png", "media/image2.png", "media/image3.png", "media/image1.png", "media/image1.png",
        "media/image4.png", "media/image5.png", "media/image6.wmf", "media/image7.png", "media/image8.png",
        "media/image3.png", "media/image2.png", "media/image1.png"};
    EXPECT_EQ(targets, shown);
    EXPECT_EQ(Count(rels, "/relationships/image\""), expected.size()) << rels;

    // PNG is stored as it is, the metafile deflated.
    const support::RunResult list = support::RunCommand({"unzip", "-v", docx}, "");
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("word/media/") == std::string::npos) continue;
        const bool png = line.ends_with(".png");
        EXPECT_NE(line.find(png ? " Stored " : " Defl:"), std::string::npos) << line;
    }
}

// The parts hold the pixels the help file holds: each PNG read back by
// libpng shows the writer's image, at its resolution; the metafile has
// its placeable header.
TEST_F(Book, PartsHoldTheBitmapsExactly) {
    ASSERT_EQ(run->status, 0) << run->out;
    const struct {
        const char* part;
        hw::Image image;
        uint32_t perMetre;
    } cases[] = {
        {"word/media/image1.png", picbook::Bitmap(1).image, 3780},
        {"word/media/image2.png", picbook::Bitmap(2).image, 3780},
        {"word/media/image3.png", picbook::Bitmap(3).image, 3780},
        {"word/media/image4.png", picbook::Bitmap(4).image, 7559},
        {"word/media/image5.png", picbook::Bitmap(5).image, 3780},
        {"word/media/image7.png", picbook::Bitmap(7).image, 3780},
        {"word/media/image8.png", picbook::InlineBitmap().image, 3780},
    };
    for (const auto& c : cases) {
        const Bytes png = AsBytes(docxoracle::Part(docx, c.part));
        picfx::ExpectShows(png, c.image, c.part);
        const pngread::Image im = pngread::Decode(png);
        EXPECT_EQ(im.xPerMetre, c.perMetre) << c.part;
        EXPECT_EQ(im.yPerMetre, c.perMetre) << c.part;
    }
    const std::string wmf = docxoracle::Part(docx, "word/media/image6.wmf");
    ASSERT_GT(wmf.size(), 22u + 18u);
    EXPECT_EQ(wmf.substr(0, 4), std::string("\xD7\xCD\xC6\x9A"));
}

// Drawings stand where the codes are: inline for 0x86, floating at the
// left and right margin for 0x87 and 0x88, at the size the resolution
// gives; the placeholders in their places; a picture in a hotspot is in
// the hotspot's run.
TEST_F(Book, DrawingsAndPlaceholdersWhereTheCodesAre) {
    ASSERT_EQ(run->status, 0) << run->out;
    EXPECT_EQ(Count(xml, "<wp:inline "), 11u);
    EXPECT_EQ(Count(xml, "<wp:anchor "), 2u);
    EXPECT_EQ(Count(xml, "<wp:align>left</wp:align>"), 1u);
    EXPECT_EQ(Count(xml, "<wp:align>right</wp:align>"), 1u);
    // The anchors wrap the text round them at the margin.
    EXPECT_EQ(Count(xml, "<wp:positionH relativeFrom=\"margin\">"), 2u);
    EXPECT_EQ(Count(xml, "<wp:wrapSquare wrapText=\"bothSides\"/>"), 2u);
    // 9525 EMU to a pixel at 96 dpi; half of that at 192; the metafile an
    // inch by half an inch.
    EXPECT_NE(xml.find("<wp:extent cx=\"381000\" cy=\"190500\"/>"), std::string::npos);   // 40 x 20
    EXPECT_NE(xml.find("<wp:extent cx=\"314325\" cy=\"66675\"/>"), std::string::npos);    // 33 x 7
    EXPECT_NE(xml.find("<wp:extent cx=\"142875\" cy=\"57150\"/>"), std::string::npos);    // 30 x 12 at 192
    EXPECT_NE(xml.find("<wp:extent cx=\"914400\" cy=\"457200\"/>"), std::string::npos);   // the metafile
    EXPECT_NE(xml.find("<wp:extent cx=\"152400\" cy=\"76200\"/>"), std::string::npos);    // MRB: the 96 dpi one
    // docPr ids are unique.
    std::vector<std::string> ids;
    const std::regex docPr("<wp:docPr id=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), docPr); it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1]);
    EXPECT_EQ(ids.size(), 13u);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

    // Placeholders: the button's label, a word for the window, and one for
    // each picture that cannot be shown, in the run where the code was.
    for (const char* p : {"[Press me]", "[window]"}) EXPECT_EQ(Count(xml, std::string(">") + p + "<"), 1u) << p;
    EXPECT_EQ(Count(xml, ">[picture]<"), 2u);
    const size_t missing = xml.find("Missing");
    ASSERT_NE(missing, std::string::npos);
    EXPECT_LT(missing, xml.find(">[picture]<"));

    // Inside a hotspot: the drawing's run has the hotspot's styling, between
    // the hotspot's text before and after it.
    const size_t jump = xml.find(">Jump <");
    const size_t here = xml.find("> here<");
    ASSERT_NE(jump, std::string::npos);
    ASSERT_NE(here, std::string::npos);
    const size_t drawing = xml.find("<w:drawing>", jump);
    EXPECT_LT(drawing, here);
    const std::string styled = "<w:color w:val=\"008000\"/><w:u w:val=\"single\"/>";
    const size_t run = xml.rfind("<w:r>", drawing);
    EXPECT_EQ(xml.compare(run, 5 + 7 + styled.size() + 8, "<w:r><w:rPr>" + styled + "</w:rPr>"), 0)
        << xml.substr(run, 120);
    // The picture alone in a hotspot too.
    const size_t alone = xml.find("<w:drawing>", here);
    const size_t aloneRun = xml.rfind("<w:r>", alone);
    EXPECT_EQ(xml.compare(aloneRun, 5 + 7 + styled.size() + 8, "<w:r><w:rPr>" + styled + "</w:rPr>"), 0)
        << xml.substr(aloneRun, 120);
    EXPECT_LT(alone, xml.find("> alone.<"));
}

// The bytes of an inline picture are not read as format codes: the text
// after it goes on in the same paragraph, with no break.
TEST_F(Book, AnInlineContainerIsSkippedWhole) {
    ASSERT_EQ(run->status, 0) << run->out;
    const size_t held = xml.find(">Held <");
    const size_t after = xml.find("> continues.<");
    ASSERT_NE(held, std::string::npos) << xml;
    ASSERT_NE(after, std::string::npos) << xml;
    const std::string between = xml.substr(held, after - held);
    EXPECT_EQ(Count(between, "</w:p>"), 0u) << between;
    EXPECT_EQ(Count(between, "<w:br"), 0u) << between;
    EXPECT_EQ(Count(between, "<w:tab/>"), 0u) << between;
    EXPECT_EQ(Count(between, "<w:drawing>"), 1u) << between;
}

// In debug mode the run counts what it placed, stored and could not show.
TEST_F(Book, DebugModeCountsPicturesPartsAndPlaceholders) {
    ASSERT_EQ(run->status, 0) << run->out;
    EXPECT_NE(run->out.find("   13 Pictures,  8 Picture parts,  4 Placeholders\n"), std::string::npos) << run->out;
    for (const char* line : {"      2 embedded window\n", "      1 no such picture\n",
                             "      1 offset outside the picture file\n"})
        EXPECT_NE(run->out.find(line), std::string::npos) << line << run->out;
}

// pandoc's reading of a DOCX as its words and pictures in order: each word
// as it stands, each picture as <its part>.
std::string PandocSequence(const std::string& docx) {
    const support::RunResult r = support::RunCommand({"pandoc", "-f", "docx", "-t", "json", docx}, "", "", 180);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string& json = r.out;
    std::string seq;
    const std::string word = "{\"t\":\"Str\",\"c\":\"", image = "{\"t\":\"Image\"", target = "[\"media/";
    for (size_t at = 0;;) {
        const size_t w = json.find(word, at), i = json.find(image, at);
        if (w == std::string::npos && i == std::string::npos) break;
        if (w < i) {
            const size_t from = w + word.size(), to = json.find('"', from);
            seq += json.substr(from, to - from) + " ";
            at = to;
        } else {
            const size_t from = json.find(target, i) + 2, to = json.find('"', from);
            seq += "<" + json.substr(from, to - from) + "> ";
            at = to;
        }
    }
    return seq;
}

// pandoc finds one picture for each picture code that has one, where the
// text has it, and the placeholders where the others were.
TEST_F(Book, PandocFindsEachPictureAtItsPlace) {
    ASSERT_EQ(run->status, 0) << run->out;
    const std::string seq = PandocSequence(docx);
    EXPECT_EQ(Count(seq, "<media/"), 13u) << seq;
    size_t at = 0;
    for (const char* piece : {"Inline one <media/image1.png> after one.", "<media/image2.png> Left text",
                              "<media/image3.png> Right text", "Again <media/image1.png> and twin <media/image1.png> end.",
                              "Fine <media/image4.png> print.", "Device <media/image5.png> bitmap.",
                              "Metafile <media/image6.wmf> drawn.", "Screen <media/image7.png> chosen.",
                              "Held <media/image8.png> continues.", "Button [Press me] and window [window] end.",
                              "Missing [picture] damaged [picture] end.", "Jump <media/image3.png> here and <media/image2.png> alone.",
                              "<media/image1.png> in a cell After the table."}) {
        const size_t found = seq.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n in: " << seq;
        if (found != std::string::npos) at = found;
    }
}

// LibreOffice takes the document for a Word document, and its PDF draws
// every bitmap, each time it is used, at its pixel size.
TEST_F(Book, LibreOfficeDrawsEveryBitmapAtItsPixelSize) {
    ASSERT_EQ(run->status, 0) << run->out;
    ASSERT_TRUE(docxoracle::Opens(docx));
    ASSERT_TRUE(docxoracle::ExportPdf(docx, dir->file("book.pdf")));
    std::vector<docxoracle::PdfImage> got = docxoracle::PdfImages(dir->file("book.pdf"));
    std::vector<docxoracle::PdfImage> want = {{40, 20}, {33, 7}, {21, 9}, {40, 20}, {40, 20}, {30, 12}, {17, 5},
                                              {16, 8},  {8, 4},  {21, 9}, {33, 7},  {40, 20}};
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// A metafile, which pdfimages does not list: LibreOffice draws it where it
// stands, at its size (its rectangle fills the upper left quarter of an
// inch by half an inch: 48 by 24 pixels at 96 dpi), and pandoc finds it.
TEST(DocxPictures, MetafileDrawnAtItsSize) {
    hw::TopicFile topic;
    topic.topic(1, "Metafile");
    topic.text(hw::Para(), hw::Text().code(picbook::Picture(0x86, 1)).parEnd());
    hw::PictureFile wmf;
    wmf.add(picbook::Metafile());
    hw::HelpFile f;
    f.system(21, 4).topic(topic).addFile("|bm1", wmf.bytes());
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "wmf", f.bytes()).status, 0);
    const std::string docx = dir.file("WMF.DOCX");
    ASSERT_TRUE(docxoracle::ExportPdf(docx, dir.file("wmf.pdf")));
    const docxoracle::InkBox box = docxoracle::DarkBox(dir.file("wmf.pdf"), 96);
    ASSERT_LE(box.left, box.right) << "nothing drawn";
    EXPECT_NEAR(double(box.right - box.left + 1), 48, 2);
    EXPECT_NEAR(double(box.bottom - box.top + 1), 24, 2);
    // At the top left of the text: the margins are an inch.
    EXPECT_NEAR(box.left, 96, 3);
    EXPECT_NEAR(box.top, 96, 3);
    EXPECT_EQ(PandocSequence(docx), "<media/image1.wmf> ");
}

}  // namespace
