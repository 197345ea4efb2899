// The pictures of a help file in the DOCX document: each picture embedded
// once with its content type and relationship, its pixels exactly the
// bitmap's, drawn inline or at either margin at the size its resolution
// gives; placeholders for windows and pictures that cannot be shown, and
// their counts in debug mode; LibreOffice's PDF and pandoc find every
// picture at its place; the same document however many threads decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docx/convert.h"
#include "outputs.h"
#include "docx/drawing.h"
#include "docx_oracle.h"
#include "docx_schema.h"
#include "paludra.h"
#include "picture_book.h"
#include "picture_support.h"
#include "runstate.h"
#include "../sanitized.h"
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
        xml = docxoracle::Resolved(docx);  // run properties as stated, styles written out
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

// Every picture type in every packing, end to end: each part holds the
// pixels the help file holds, each metafile its placeable header, and
// LibreOffice's PDF draws every bitmap at its pixel size.
TEST(DocxPictures, EveryTypeAndPacking) {
    hw::TopicFile topic;
    topic.topic(1, "Kinds");
    hw::HelpFile f;
    std::vector<hw::Image> bitmaps;  // by part, in the order of the text
    std::vector<docxoracle::PdfImage> sizes;
    uint16_t n = 0;
    for (int packing = 0; packing <= 3; ++packing) {
        for (const auto& [type, bits] : std::vector<std::pair<uint8_t, uint16_t>>{{6, 1}, {6, 4}, {6, 8}, {6, 24}, {5, 1}, {5, 4}}) {
            hw::BitmapPicture b;
            b.type = type;
            b.packing = uint8_t(packing);
            b.image = hw::testImage(10 + n, 3 + uint32_t(packing), bits, n);
            if (type == 5) b.image.palette = hw::standardPalette(bits);
            f.addFile("|bm" + std::to_string(n), picbook::Container(b));
            bitmaps.push_back(b.image);
            sizes.push_back({b.image.width, b.image.height});
            topic.text(hw::Para(), hw::Text().code(picbook::Picture(0x86, n++)).parEnd());
        }
        hw::MetafilePicture m = picbook::Metafile();
        m.packing = uint8_t(packing);
        m.width = uint16_t(2540 + 254 * packing);  // four metafiles, each its own
        hw::PictureFile wmf;
        wmf.add(m);
        f.addFile("|bm" + std::to_string(n), wmf.bytes());
        topic.text(hw::Para(), hw::Text().code(picbook::Picture(0x86, n++)).parEnd());
    }
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "kinds", f.bytes()).status, 0);
    const std::string docx = dir.file("KINDS.DOCX");
    size_t bitmap = 0;
    for (int k = 1; k <= n; ++k) {
        const bool metafile = k % 7 == 0;
        const std::string part = "word/media/image" + std::to_string(k) + (metafile ? ".wmf" : ".png");
        const std::string bytes = docxoracle::Part(docx, part);
        if (metafile) {
            EXPECT_EQ(bytes.substr(0, 4), std::string("\xD7\xCD\xC6\x9A")) << part;
            continue;
        }
        picfx::ExpectShows(AsBytes(bytes), bitmaps[bitmap++], part);
    }
    ASSERT_TRUE(docxoracle::ExportPdf(docx, dir.file("kinds.pdf")));
    EXPECT_EQ(docxoracle::PdfImages(dir.file("kinds.pdf")), sizes);
}

// A metafile, which pdfimages does not list: LibreOffice draws it where it
// stands, at its size (its rectangle fills the upper left quarter of an
// inch by half an inch: 48 by 24 pixels at 96 dpi), and pandoc finds it.
TEST(DocxPictures, MetafileDrawnAtItsSize) {
    hw::TopicFile topic;
    topic.topic(1, "");  // untitled: no heading or contents before the picture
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

// Sixty pictures with text between them, more than may wait at once: a
// dozen picture files, used again and again, two of them twins, inline
// containers of their own, a missing one; then 4 MB of text after a last
// (inline) picture, more than is held behind a picture waiting to be
// decoded.
Bytes Crowd() {
    hw::TopicFile topic;  // compressed, as compilers write it
    topic.topic(1, "Crowd");
    hw::HelpFile f;
    for (int n = 0; n < 12; ++n) {
        // |bm11 holds the picture of |bm0, packed another way.
        const int m = n % 11;
        hw::BitmapPicture b;
        b.image = hw::testImage(20 + uint32_t(m), 10, m % 2 ? 4 : 8, uint32_t(m));
        b.packing = uint8_t(n % 4);
        f.addFile("|bm" + std::to_string(n), picbook::Container(b));
    }
    for (int k = 0; k < 60; ++k) {
        hw::Text t;
        t.text("Figure " + std::to_string(k) + " ");
        if (k % 7 == 3) {
            hw::BitmapPicture b;
            b.image = hw::testImage(9, 3 + uint32_t(k % 5), 8, uint32_t(k));
            t.code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(b))));
        } else {
            t.code(picbook::Picture(uint8_t(0x86 + k % 3), uint16_t(k % 13)));  // 12 is missing
        }
        topic.text(hw::Para(), t.text(" shows it.").parEnd());
    }
    hw::BitmapPicture last;
    last.image = hw::testImage(7, 7, 24, 99);
    topic.text(hw::Para(), hw::Text().code(hw::pictureCode(0x86, hw::pictureInlineRef(picbook::Container(last)))).parEnd());
    const std::string line(190, 'x');
    for (int k = 0; k < 200; ++k) {
        hw::Text t;
        for (int j = 0; j < 100; ++j) t.text(line).parEnd();
        topic.text(hw::Para(), t);
    }
    f.system(21, 4).topic(topic);
    return f.bytes();
}

// The DOCX of a run in this process, with so many picture workers.
std::string InProcess(const Bytes& help, int workers) {
    fixture::RunState s;
    s.Help(help);
    s.p.docname = "CROWD.DOCX";
    UseOutput(s.p, *FindOutput("--docx"));
    s.p.PictureWorkers = workers;
    s.p.DocFile = std::tmpfile();
    EXPECT_EQ(s.Guarded([&] { ConvertToDocx(s.run, "CROWD.HLP"); }), -1) << s.Out();
    return s.Doc();
}

// Results are taken in the order of the text at points the help file
// decides: the document is the same byte for byte however many threads
// decode, and the same as the program's.
TEST(DocxPictures, TheSameDocumentForAnyNumberOfWorkers) {
    const Bytes help = Crowd();
    const std::string alone = InProcess(help, 0);
    for (int workers : {1, 3, 8}) EXPECT_TRUE(InProcess(help, workers) == alone) << workers << " workers";
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "crowd", help).status, 0);
    EXPECT_TRUE(support::ReadFile(dir.file("CROWD.DOCX")) == alone);
    ASSERT_TRUE(docxoracle::SoundPackage(dir.file("CROWD.DOCX")));
    const std::string xml = docxoracle::Part(dir.file("CROWD.DOCX"), "word/document.xml");
    EXPECT_EQ(Count(xml, "<w:drawing>"), 61u - 3u);  // three name the missing |bm12
    EXPECT_EQ(Count(xml, ">[picture]<"), 3u);
    // Twelve files, one a twin, and ten inline pictures of their own.
    std::vector<std::string> media;
    for (const std::string& name : docxoracle::Parts(dir.file("CROWD.DOCX")))
        if (name.starts_with("word/media/")) media.push_back(name);
    EXPECT_EQ(media.size(), 11u + 10u);
    // Each figure in its place, in order, its picture (or placeholder) in it.
    size_t at = 0;
    for (int k = 0; k < 60; ++k) {
        const size_t figure = xml.find(">Figure " + std::to_string(k) + " <", at);
        ASSERT_NE(figure, std::string::npos) << k;
        const size_t end = xml.find("> shows it.<", figure);
        const std::string between = xml.substr(figure, end - figure);
        EXPECT_EQ(Count(between, "<w:drawing>") + Count(between, ">[picture]<"), 1u) << k;
        at = end;
    }
    // The text after the last picture is whole, after it.
    const size_t last = xml.rfind("<w:drawing>");
    EXPECT_EQ(Count(xml.substr(last), ">" + std::string(190, 'x') + "<"), 20000u);
}

// Damaged pictures: each is left out for a placeholder, counted with its
// reason, and the text goes on after it.
TEST(DocxPictures, DamagedPicturesBecomePlaceholders) {
    const auto bitmap = [] {
        hw::BitmapPicture b;
        b.image = hw::testImage(12, 6, 8, 3);
        return b;
    };
    struct Case {
        const char* reason;
        Bytes container;  // |bmN; empty: no such file
    };
    std::vector<Case> cases;
    const auto add = [&](const char* reason, const std::function<void(hw::BitmapPicture&)>& damage) {
        hw::BitmapPicture b = bitmap();
        damage(b);
        cases.push_back({reason, picbook::Container(b)});
    };
    add("picture too large for its data", [](hw::BitmapPicture& b) { b.width = 60000, b.height = 60000; });
    add("picture too large for its data", [](hw::BitmapPicture& b) { b.height = 5000; });  // more than the data give
    add("offset outside the picture file", [](hw::BitmapPicture& b) { b.compressedOffset = 1 << 20; });
    add("offset outside the picture file", [](hw::BitmapPicture& b) { b.compressedSize = 1 << 20; });
    add("palette longer than its table", [](hw::BitmapPicture& b) { b.colorsUsed = 300; });
    add("picture data end early", [](hw::BitmapPicture& b) {
        b.packing = 1;
        b.packed = hw::Bytes{0x05, 1, 0x85, 1, 2};  // a literal run of five with two bytes
    });
    add("picture data end early", [](hw::BitmapPicture& b) { b.rows = Bytes(40, 7); });
    add("picture data end early", [](hw::BitmapPicture& b) {
        b.packing = 3;
        b.rows = Bytes(12 * 6 - 1, 9);
    });
    add("header cut short", [](hw::BitmapPicture& b) { b.cutHeader = true; });
    add("unknown picture type or packing", [](hw::BitmapPicture& b) { b.typeByte = 9; });
    add("unknown picture type or packing", [](hw::BitmapPicture& b) { b.packingByte = 4; });
    add("colour depth not supported", [](hw::BitmapPicture& b) { b.bitCount = 3; });
    hw::MetafilePicture m;
    m.metafile = Bytes(40, 0x55);
    hw::PictureFile wmf;
    wmf.add(m);
    cases.push_back({"metafile damaged", wmf.bytes()});
    for (uint8_t packing : {0, 2}) {
        hw::MetafilePicture longer;
        longer.packing = packing;
        longer.metafile = hw::metafileBytes();
        longer.decompressedSize = uint32_t(longer.metafile.size() - 4);
        cases.push_back({"picture data run long", picfx::Container(longer)});
    }
    cases.push_back({"no picture in its container", hw::PictureFile().count(0).bytes()});
    cases.push_back({"no such picture", {}});

    hw::TopicFile topic;
    topic.topic(1, "Damage");
    hw::HelpFile f;
    std::map<std::string, int> reasons;
    for (size_t k = 0; k < cases.size(); ++k) {
        topic.text(hw::Para(), hw::Text().text("Case " + std::to_string(k) + " ").code(picbook::Picture(0x86, uint16_t(k)))
                                   .text(" after " + std::to_string(k)).parEnd());
        if (!cases[k].container.empty()) f.addFile("|bm" + std::to_string(k), cases[k].container);
        ++reasons[cases[k].reason];
    }
    // An operand whose PictureSize runs past the format codes.
    topic.text(hw::Para(), hw::Text().text("Operand ").pictureRaw(0x86, 0x22, hw::compLong(900)).text(" after operand").parEnd());
    ++reasons["header cut short"];
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    const support::RunResult r = docxoracle::Convert(dir, "damage", f.bytes(), {"-d"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string docx = dir.file("DAMAG$.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    EXPECT_EQ(Count(xml, "<w:drawing>"), 0u);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].reason);
        const size_t from = xml.find(">Case " + std::to_string(k) + " <"), to = xml.find("> after " + std::to_string(k) + "<");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(Count(xml.substr(from, to - from), ">[picture]<"), 1u);
    }
    EXPECT_NE(xml.find("> after operand<"), std::string::npos);
    const std::string total = "   0 Pictures,  0 Picture parts,  " + std::to_string(cases.size() + 1) + " Placeholders\n";
    EXPECT_NE(r.out.find(total), std::string::npos) << r.out;
    for (const auto& [reason, n] : reasons)
        EXPECT_NE(r.out.find("      " + std::to_string(n) + " " + reason + "\n"), std::string::npos) << reason << "\n" << r.out;
}

// Bitmap data of exactly the rows, of a few bytes more and of one byte
// fewer: the first two are drawn, the last is a placeholder, and the run
// says so in one line; the .DOC run's console has no such line.
TEST(DocxPictures, DataLongerThanTheRowsAreDrawnShorterArePlaceholders) {
    struct Case {
        int extra;
        bool drawn;
    } cases[] = {{0, true}, {2, true}, {42, true}, {-1, false}};
    hw::TopicFile topic;
    topic.topic(1, "Rows");
    hw::HelpFile f;
    std::vector<hw::Image> images;
    for (uint16_t k = 0; k < std::size(cases); ++k) {
        hw::BitmapPicture b;
        b.image = hw::testImage(21, 9, 8, k + 1u);
        Bytes rows = hw::imageRows(b.image, 4);
        rows.resize(size_t(int(rows.size()) + cases[k].extra), 0xEE);
        b.rows = rows;
        f.addFile("|bm" + std::to_string(k), picbook::Container(b));
        if (cases[k].drawn) images.push_back(b.image);
        topic.text(hw::Para(), hw::Text().text("Rows " + std::to_string(k) + " ").code(picbook::Picture(0x86, k))
                                   .text(" after " + std::to_string(k)).parEnd());
    }
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    const support::RunResult r = docxoracle::Convert(dir, "rows", f.bytes(), {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nPlaceholders in place of pictures: 1 (1 picture data end early)\n"), std::string::npos)
        << r.out;
    const std::string docx = dir.file("ROWS.DOCX");
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    for (size_t k = 0; k < std::size(cases); ++k) {
        const size_t from = xml.find(">Rows " + std::to_string(k) + " <"), to = xml.find("> after " + std::to_string(k) + "<");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        const std::string between = xml.substr(from, to - from);
        EXPECT_EQ(Count(between, "<w:drawing>"), cases[k].drawn ? 1u : 0u) << k;
        EXPECT_EQ(Count(between, ">[picture]<"), cases[k].drawn ? 0u : 1u) << k;
    }
    size_t image = 0;
    for (const std::string& name : docxoracle::Parts(docx))
        if (name.starts_with("word/media/")) {
            ASSERT_LT(image, images.size()) << name;
            picfx::ExpectShows(AsBytes(docxoracle::Part(docx, name)), images[image++], name);
        }
    EXPECT_EQ(image, images.size());

    // The .DOC run prints no such line.
    support::TempDir doc;
    support::WriteFile(doc.file("rows.hlp"), f.bytes());
    const support::RunResult d = support::RunPaludra({"rows"}, doc.path);
    ASSERT_EQ(d.status, 0) << d.out;
    EXPECT_EQ(d.out.find("Placeholders"), std::string::npos) << d.out;
}

// Pictures that would take much memory: headers that claim the largest
// sizes, LZ77 data that expand past them, large pictures one after
// another and one picture named two thousand times. The run completes
// within the address space a run may have, with every picture it can
// decode, in bounded time (the kill after a minute is no hang).
TEST(DocxPictures, HostilePicturesStayWithinTheMemoryBound) {
    hw::TopicOptions o;
    o.compressed = false;
    hw::TopicFile topic(o);
    topic.topic(1, "Hostile");
    hw::HelpFile f;
    uint16_t n = 0;
    const auto place = [&](const Bytes& container) {
        f.addFile("|bm" + std::to_string(n), container);
        topic.text(hw::Para(), hw::Text().text("Picture " + std::to_string(n) + " ").code(picbook::Picture(0x86, n)).parEnd());
        ++n;
    };
    for (int k = 0; k < 4; ++k) {  // claims of 16 MiB and more, with little data
        hw::BitmapPicture b;
        b.image = hw::testImage(8, 8, 8, uint32_t(k));
        b.width = 4096 + uint32_t(k);
        b.height = 4096;
        place(picbook::Container(b));
    }
    {  // LZ77 of repeated runs: 16 MiB and a little more from 2 MB, used up to the 16 MiB
        hw::LzTokens t;
        t.lit(1).lit(2).lit(3);
        for (size_t k = 0; k < (size_t(16) << 20) / 18 + 200; ++k) t.ref(3, 18);
        hw::BitmapPicture b;
        b.image.width = b.image.height = 4096;
        b.image.palette = hw::testImage(1, 1, 8).palette;
        b.rows = Bytes();
        b.packed = t.bytes();
        place(picbook::Container(b));
    }
    for (int k = 0; k < 6; ++k) {  // 8 MiB pictures that decode
        hw::BitmapPicture b;
        b.image.width = 2048;
        b.image.height = 4096;
        b.image.bitCount = 8;
        b.image.palette = hw::standardPalette(4);
        b.image.pixels.assign(size_t(2048) * 4096, uint32_t(k % 16));
        b.packing = 1;
        place(picbook::Container(b));
    }
    for (int r = 0; r < 5; ++r) {
        hw::Text again;
        for (int k = 0; k < 400; ++k) again.code(picbook::Picture(0x86, 5)).text(" ");
        topic.text(hw::Para(), again.parEnd());
    }
    f.system(21, 0).topic(topic);

    support::TempDir dir, console;
    support::WriteFile(dir.file("HOSTILE.HLP"), f.bytes());
    const support::Ended e =
        support::Wait(support::StartPaludra({"--docx", "-d", "hostile"}, dir.path, console.file("out"), true), 60);
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.signal, 0) << e.out;
    ASSERT_EQ(e.status, 0) << e.out.substr(0, 2000);
    EXPECT_EQ(e.out.find("Not enough memory"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("out of memory"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("   2007 Pictures,  7 Picture parts,  4 Placeholders\n"), std::string::npos) << e.out;
    if (!kSanitized) {
        EXPECT_LT(e.peakKiB, 64 * 1024);
    }
    EXPECT_TRUE(docxoracle::SoundPackage(dir.file("HOSTIL$.DOCX")));
}

// A picture larger than the page's text area is made smaller to fit it,
// in its proportions; others keep their size; none is empty.
TEST(DocxPictures, PicturesFitThePage) {
    const int64_t w = 9026 * 635, h = (16838 - 2880) * 635;  // the text area in EMU
    const struct {
        int64_t cx, cy, wantX, wantY;
    } cases[] = {
        {381000, 190500, 381000, 190500},  // small: as it is
        {w, h, w, h},                      // exactly the area
        {2 * w, w / 2, w, w / 4},          // too wide
        {w / 2, 3 * h, w / 6, h},          // too tall
        {4 * w, 2 * h, w, h / 2},          // both, the width more
        {2 * w, 4 * h, w / 2, h},          // both, the height more
        {0, -5, 1, 1},                     // nothing: one EMU
        {int64_t(1) << 50, 7, w, 1},       // far too wide, thin: kept visible
    };
    for (const auto& c : cases) {
        int64_t cx = c.cx, cy = c.cy;
        docx::FitToPage(cx, cy);
        EXPECT_EQ(cx, c.wantX) << c.cx << " x " << c.cy;
        EXPECT_EQ(cy, c.wantY) << c.cx << " x " << c.cy;
    }
}

// Picture codes of every version: 3.0 files name bmN with type 3 (no
// hotspot count), 3.1 files |bmN with type 0x22, in compressed and plain
// blocks; each shows its picture.
TEST(DocxPictures, PictureCodesOfEveryVersion) {
    const struct {
        const char* what;
        hw::Ver version;
        bool compressed;
        const char* name;
        uint8_t type;
    } cases[] = {
        {"3.0", hw::Ver::V30, false, "bm1", 3},
        {"3.0, |bm1", hw::Ver::V30, false, "|bm1", 3},
        {"3.1 plain", hw::Ver::V31, false, "|bm1", 0x22},
        {"3.1 compressed", hw::Ver::V31, true, "|bm1", 0x22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hw::TopicOptions o;
        o.version = c.version;
        o.compressed = c.compressed;
        hw::TopicFile topic(o);
        topic.add(hw::topicHeader(0, "", c.version));  // untitled: the text alone
        topic.text(hw::Para(), hw::Text().text("See ").code(hw::pictureCode(0x86, hw::pictureFileRef(1, c.type)))
                                   .text(" here.").parEnd());
        hw::HelpFile f;
        const bool v30 = c.version == hw::Ver::V30;
        f.system(v30 ? 15 : 21, c.compressed ? 4 : 0).topic(topic).addFile(c.name, picbook::Container(picbook::Bitmap(1)));
        support::TempDir dir;
        ASSERT_EQ(docxoracle::Convert(dir, "ver", f.bytes()).status, 0);
        const std::string docx = dir.file("VER.DOCX");
        EXPECT_EQ(PandocSequence(docx), "See <media/image1.png> here. ");
        picfx::ExpectShows(AsBytes(docxoracle::Part(docx, "word/media/image1.png")), picbook::Bitmap(1).image, c.what);
    }
}

// Topics with titles: the heading comes first and each picture stays
// where its topic's text has it, whether a topic's first paragraph is the
// picture, holds it beside the title's words, or follows it, and whatever
// number of pictures still wait for a worker.
TEST(DocxPictures, PicturesKeepTheirPlaceAfterHeadings) {
    hw::TopicFile topic;
    hw::HelpFile f;
    for (uint16_t n = 0; n < 3; ++n) f.addFile("|bm" + std::to_string(n), picbook::Container(picbook::Bitmap(n + 1)));
    topic.topic(1, "Alpha");
    topic.text(hw::Para(), hw::Text().code(picbook::Picture(0x86, 0)).parEnd());
    topic.text(hw::Para(), hw::Text().text("one").parEnd());
    topic.topic(2, "Beta");
    topic.text(hw::Para(), hw::Text().text("Beta ").code(picbook::Picture(0x86, 1)).parEnd());
    topic.topic(3, "Gamma");
    topic.text(hw::Para(), hw::Text().text("Gamma").parEnd());
    topic.text(hw::Para(), hw::Text().text("three ").code(picbook::Picture(0x86, 2)).parEnd());
    f.system(21, 4).topic(topic);
    support::TempDir dir;
    ASSERT_EQ(docxoracle::Convert(dir, "heads", f.bytes()).status, 0);
    const std::string seq = PandocSequence(dir.file("HEADS.DOCX"));
    const size_t text = seq.find("Alpha <media/");
    ASSERT_NE(text, std::string::npos) << seq;
    EXPECT_EQ(seq.substr(text),
              "Alpha <media/image1.png> one Beta Beta <media/image2.png> Gamma three <media/image3.png> ");
}

// Every allocation and every file open of a run with pictures made to fail
// in turn: a picture there is no memory for is left out and the run
// completes; any other failure ends the run with its message, leaving the
// earlier document as it was. The spool of the image parts is a file
// whose open can fail.
TEST(DocxPictures, EveryFailedAllocationOrOpenEndsAsItSays) {
    const Bytes help = picbook::Book();
    support::TempDir dir;
    support::WriteFile(dir.file("BOOK.HLP"), help);
    FaultPlan clean;
    ASSERT_EQ(support::RunPaludraInProcess({"--docx", "book"}, dir.path, "", &clean).status, 0);
    const std::string solo = support::ReadFile(dir.file("BOOK.DOCX"));
    const std::string earlier = "an earlier document";
    std::set<std::string> endings;
    int leftOut = 0;
    for (bool opens : {false, true}) {
        for (long n = 1; n <= (opens ? clean.opens : clean.allocations); ++n) {
            SCOPED_TRACE((opens ? "open " : "allocation ") + std::to_string(n));
            support::WriteFile(dir.file("BOOK.DOCX"), earlier);
            FaultPlan plan;
            (opens ? plan.failOpen : plan.failAllocation) = n;
            const support::RunResult r = support::RunPaludraInProcess({"--docx", "book"}, dir.path, "", &plan);
            EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"BOOK.DOCX", "BOOK.HLP"}));
            if (r.status == 0 || r.status == 2) {
                EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
                // Status 2 exactly when the walk ended early for want of memory.
                EXPECT_EQ(r.status == 2, r.out.find("\nNo Memory: File ") != std::string::npos) << r.out;
                const std::string docx = support::ReadFile(dir.file("BOOK.DOCX"));
                EXPECT_NE(docx, earlier);
                if (docx != solo && r.out.find("\nNo Memory: File ") == std::string::npos) {
                    // A picture fewer (each place it is used), in a sound document.
                    ++leftOut;
                    EXPECT_TRUE(docxoracle::SoundPackage(dir.file("BOOK.DOCX")));
                    EXPECT_GT(Count(docxoracle::Part(dir.file("BOOK.DOCX"), "word/document.xml"), ">[picture]<"), 2u);
                }
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_EQ(support::ReadFile(dir.file("BOOK.DOCX")), earlier);
            std::string ending = r.out.substr(0, r.out.rfind("\n\nPALUDRA aborted.\n"));
            endings.insert(ending.substr(ending.rfind('\n') + 1));
        }
    }
    // Each picture file, the inline picture and each part: one left out each time.
    EXPECT_GE(leftOut, 10);
    // And nothing is left over for the next run.
    ASSERT_EQ(support::RunPaludraInProcess({"--docx", "book"}, dir.path).status, 0);
    EXPECT_TRUE(support::ReadFile(dir.file("BOOK.DOCX")) == solo);
    for (const char* message : {"Not enough memory.", "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)"})
        EXPECT_EQ(endings.count(message), 1u) << message;
}

}  // namespace

// A thousand picture codes that name one picture file under a thousand
// names, an MRB whose every entry unpacks 16 MiB and ends early: the file
// is decoded once, every code gets its placeholder, within the memory
// bound (the kill after a minute is no hang: decoding it for each code
// took minutes).
TEST(DocxPictures, OnePictureFileUnderAThousandNamesIsDecodedOnce) {
    support::TempDir dir, console;
    support::WriteFile(dir.file("AMPLIFY.HLP"), hw::amplifyingHelpFile(1000));
    const support::Ended e =
        support::Wait(support::StartPaludra({"--docx", "amplify"}, dir.path, console.file("out"), true), 60);
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.signal, 0) << e.out;
    ASSERT_EQ(e.status, 0) << e.out.substr(0, 2000);
    EXPECT_NE(e.out.find("\nPlaceholders in place of pictures: 1000 (1000 picture data end early)\n"), std::string::npos)
        << e.out;
    if (!kSanitized) {
        EXPECT_LT(e.peakKiB, 64 * 1024);
    }
    EXPECT_TRUE(docxschema::ValidateDocx(dir.file("AMPLIFY.DOCX")));
    const std::string xml = docxoracle::Part(dir.file("AMPLIFY.DOCX"), "word/document.xml");
    EXPECT_EQ(Count(xml, ">[picture]<"), 1000u);
    EXPECT_NE(xml.find(">Picture 999 <"), std::string::npos);
}

// The site of the same file: its pictures are shown by their picture file,
// so the file is decoded once, and the run keeps to the same budget and
// memory bound.
TEST(DocxPictures, OnePictureFileUnderAThousandNamesIsDecodedOnceForTheSite) {
    support::TempDir dir, console;
    support::WriteFile(dir.file("AMPLIFY.HLP"), hw::amplifyingHelpFile(1000));
    const support::Ended e =
        support::Wait(support::StartPaludra({"--html", "amplify"}, dir.path, console.file("out"), true), 60);
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.signal, 0) << e.out;
    ASSERT_EQ(e.status, 0) << e.out.substr(0, 2000);
    if (!kSanitized) {
        EXPECT_LT(e.peakKiB, 64 * 1024);
    }
    size_t placeholders = 0;
    for (const std::string& name : support::ListDir(dir.file("AMPLIFY")))
        if (name.ends_with(".html")) placeholders += Count(support::ReadFile(dir.file("AMPLIFY/" + name)), ">[picture]<");
    EXPECT_EQ(placeholders, 1000u);
}

// Picture files that fall out of the cache are decoded again only within
// the run's budget: the amplifying file named again after 4,096 others,
// nine times over, is decoded again until the budget is spent, then gets
// its placeholder while the text goes on.
TEST(DocxPictures, DecodingAgainStopsAtTheBudget) {
    hw::TopicFile topic;
    topic.topic(1, "Budget");
    hw::HelpFile f;
    f.system(21, 4).addFile("|bm0", hw::amplifyingPicture());
    hw::BitmapPicture small;
    small.image = hw::testImage(3, 2, 4);
    const Bytes tiny = picbook::Container(small);
    constexpr int kOthers = 4096, kRounds = 9;
    for (int k = 1; k <= kOthers; ++k) f.addFile("|bm" + std::to_string(k), tiny);
    for (int round = 0; round < kRounds; ++round) {
        topic.text(hw::Para(), hw::Text().text("Round " + std::to_string(round) + " ").code(picbook::Picture(0x86, 0)).parEnd());
        for (int k = 1; k <= kOthers; k += 64) {
            hw::Text t;
            for (int n = k; n < k + 64; ++n) t.code(picbook::Picture(0x86, uint16_t(n)));
            topic.text(hw::Para(), t.parEnd());
        }
        topic.text(hw::Para(), hw::Text().text("End " + std::to_string(round)).parEnd());
    }
    f.topic(topic);
    support::TempDir dir, console;
    support::WriteFile(dir.file("BUDGET.HLP"), f.bytes());
    const support::Ended e =
        support::Wait(support::StartPaludra({"--docx", "budget"}, dir.path, console.file("out"), true), 120);
    ASSERT_FALSE(e.timedOut);
    ASSERT_EQ(e.status, 0) << e.out.substr(0, 2000);
    // Each decoding is charged 128 MiB: the floor of 1 GiB takes seven,
    // the eighth and ninth are past it; the small files all decode.
    EXPECT_NE(e.out.find("\nPlaceholders in place of pictures: 9 (2 picture data budget spent, 7 picture data end early)\n"),
              std::string::npos)
        << e.out;
    EXPECT_TRUE(docxschema::ValidateDocx(dir.file("BUDGET.DOCX")));
    const std::string xml = docxoracle::Part(dir.file("BUDGET.DOCX"), "word/document.xml");
    EXPECT_NE(xml.find(">End 8<"), std::string::npos);
    EXPECT_EQ(Count(xml, "<w:drawing>"), size_t(kOthers) * kRounds);
}

// The largest pictures a run decodes, one after another: ten amplifying
// files of their own (decoded on as many workers as the machine gives,
// each buffer given back when freed) and two 24-bit device-dependent
// bitmaps and two metafiles of 16 MiB stored as they are (the second read
// only once the first is done with). The run stays under 64 MiB at its peak.
TEST(DocxPictures, TheLargestPicturesStayUnderTheBound) {
    // The help files are written one at a time, and let go before the run,
    // whose peak would count what this process holds when it starts it.
    const auto write = [](const std::string& path, const std::function<Bytes(uint32_t)>& picture, uint32_t n) {
        hw::TopicFile topic;
        topic.topic(1, "Large");
        hw::HelpFile f;
        f.system(21, 4);
        for (uint32_t k = 0; k < n; ++k) {
            f.addFile("|bm" + std::to_string(k), picture(k));
            topic.text(hw::Para(), hw::Text().text("Large " + std::to_string(k) + " ").code(picbook::Picture(0x86, uint16_t(k))).parEnd());
        }
        support::WriteFile(path, f.topic(topic).bytes());
    };
    const auto amplifying = [](uint32_t k) { return hw::amplifyingPicture(4096 - k); };
    const auto ddb = [](uint32_t k) {
        hw::BitmapPicture b;
        b.type = 5;
        b.packing = 0;
        b.image = hw::testImage(1, 1, 24);
        b.width = 2730;  // rows of 8190 bytes, 8192 when 4-aligned: 16 MiB
        b.height = 2048;
        b.rows = Bytes(size_t(8190) * 2048, uint8_t(0x40 + k));
        return picbook::Container(b);
    };
    const auto metafile = [](uint32_t k) {
        // A record of nearly 16 MiB before the end record.
        hw::MetafilePicture m;
        m.packing = 0;
        m.metafile = hw::metafileBytes();
        const uint32_t words = (uint32_t(16) << 19) - 64 - k;
        Bytes record(size_t(words) * 2, uint8_t(k));
        hw::put32(record, 0, words);
        record[4] = 0x26, record[5] = 0x06;  // an escape
        m.metafile.insert(m.metafile.end() - 6, record.begin(), record.end());
        hw::put32(m.metafile, 6, uint32_t(m.metafile.size() / 2));
        return picfx::Container(m);
    };
    const struct {
        const char* what;
        std::function<Bytes(uint32_t)> picture;
        uint32_t n;
        const char* placeholders;  // the console's line, or nothing
    } cases[] = {
        {"ten amplifying files", amplifying, 10, "Placeholders in place of pictures: 10 (10 picture data end early)"},
        {"two DDBs of 16 MiB", ddb, 2, nullptr},
        {"two metafiles of 16 MiB", metafile, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir, console;
        write(dir.file("LARGE.HLP"), c.picture, c.n);
        const support::Ended e =
            support::Wait(support::StartPaludra({"--docx", "large"}, dir.path, console.file("out"), true), 120);
        ASSERT_FALSE(e.timedOut);
        ASSERT_EQ(e.status, 0) << e.out.substr(0, 2000);
        if (c.placeholders) EXPECT_NE(e.out.find(c.placeholders), std::string::npos) << e.out;
        else EXPECT_EQ(e.out.find("Placeholders"), std::string::npos) << e.out;
        if (!kSanitized) {
            EXPECT_LT(e.peakKiB, 64 * 1024);
        }
        EXPECT_TRUE(docxschema::ValidateDocx(dir.file("LARGE.DOCX")));
        const std::string xml = docxoracle::Part(dir.file("LARGE.DOCX"), "word/document.xml");
        EXPECT_EQ(Count(xml, "<w:drawing>"), c.placeholders ? 0u : 2u);
    }
}

// A screenshot wider than the page, in a paragraph indented 355 twips (with
// a hanging first line), and in the cell of a table of two equal columns
// whose paragraph is indented too: each drawing is as wide as the room its
// paragraph leaves, its proportions kept.
TEST(DocxPictureWidth, PicturesNeverExceedTheirParagraphsOrCells) {
    hw::BitmapPicture wide;
    wide.image = hw::testImage(1200, 40, 8, 3);  // 12.5 by 0.42 inches
    hw::TopicFile topic;
    topic.topic(0, "").text(hw::Para().leftIndent(72).firstIndent(-36),
                            hw::Text().text("Indented ").code(hw::pictureCode(0x86, hw::pictureFileRef(1))).text(" shot.").parEnd());
    hw::Table table;
    table.kind = 0;
    table.minWidth = 4000;
    table.col(16000, 300).col(16000, 300);
    hw::Text a, b;
    a.text("Cell ").code(hw::pictureCode(0x86, hw::pictureFileRef(1))).text(" shot.").parEnd();
    b.text("other half").parEnd();
    table.cell(0, hw::Para().leftIndent(40), a).cell(1, hw::Para(), b);
    topic.table(table);
    topic.text(hw::Para(), hw::Text().text("Full ").code(hw::pictureCode(0x86, hw::pictureFileRef(1))).text(" width.").parEnd());
    hw::HelpFile f;
    f.system(21, 4, "Wide").topic(topic);
    f.addFile("|bm1", picbook::Container(wide));
    support::TempDir dir;
    const support::RunResult r = docxoracle::Convert(dir, "wide", f.bytes());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string docx = dir.file("WIDE.DOCX");
    ASSERT_TRUE(docxoracle::Opens(docx));
    const std::string xml = docxoracle::Part(docx, "word/document.xml");
    std::vector<std::pair<int64_t, int64_t>> extents;
    const std::regex extent("<wp:extent cx=\"([0-9]+)\" cy=\"([0-9]+)\"/>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), extent), end; it != end; ++it)
        extents.emplace_back(std::stoll((*it)[1]), std::stoll((*it)[2]));
    // The text width less the indent; the half of it a column has, less the
    // cell's margins and the indent; the whole text width.
    const std::vector<int64_t> widths = {(9026 - 355) * 635, (4513 - 216 - 195) * 635, 9026 * 635};
    ASSERT_EQ(extents.size(), widths.size()) << xml;
    for (size_t k = 0; k < widths.size(); ++k) {
        EXPECT_EQ(extents[k].first, widths[k]) << k;
        EXPECT_NEAR(double(extents[k].second) / double(extents[k].first), 40.0 / 1200.0, 0.001) << k;
    }
}
