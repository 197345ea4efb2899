// The pictures as LibreOffice shows them: PNGs and WMFs embedded in a small
// flat ODF document, exported to PDF; pdfimages lists every bitmap at its
// pixel size, and the page rendered by pdftoppm shows each metafile's
// drawing at the size its placeable header gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "docx_oracle.h"
#include "picture_support.h"
#include "pictures/pictures.h"
#include "support.h"

using hw::Bytes;

namespace {

std::string Base64(const std::vector<uint8_t>& b) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < b.size(); i += 3) {
        const uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < b.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? k[v & 63] : '=';
    }
    return out;
}

// A flat ODF text document with the pictures as characters, each at its
// physical size, one paragraph each.
std::string Document(const std::vector<pictures::Picture>& pics) {
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
         " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
         " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
         " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
         "<office:body><office:text>";
    for (size_t i = 0; i < pics.size(); ++i) {
        s << "<text:p><draw:frame draw:name=\"p" << i << "\" text:anchor-type=\"as-char\" svg:width=\""
          << double(pics[i].widthEmu) / 914400 << "in\" svg:height=\"" << double(pics[i].heightEmu) / 914400
          << "in\"><draw:image><office:binary-data>" << Base64(pics[i].bytes)
          << "</office:binary-data></draw:image></draw:frame></text:p>";
    }
    s << "</office:text></office:body></office:document>\n";
    return s.str();
}

// Exports the document to PDF in dir; returns its path or fails.
std::string ToPdf(const support::TempDir& dir, const std::string& fodt) {
    support::WriteFile(dir.file("pictures.fodt"), fodt);
    const support::RunResult r = support::RunCommand(
        {"soffice", "-env:UserInstallation=file://" + dir.file("profile"), "--headless", "--norestore",
         "--nolockcheck", "--convert-to", "pdf", "--outdir", dir.path, dir.file("pictures.fodt")},
        dir.path, "", 180);
    EXPECT_EQ(r.status, 0) << "soffice: " << r.out << r.err;
    EXPECT_TRUE(support::FileExists(dir.file("pictures.pdf"))) << r.out << r.err;
    return dir.file("pictures.pdf");
}

}  // namespace

TEST(PictureLibreOffice, EveryBitmapAtItsPixelSize) {
    std::vector<pictures::Picture> pics;
    std::vector<docxoracle::PdfImage> want;
    const auto add = [&](const hw::PictureFile& f) {
        const pictures::Decoded d = pictures::DecodeContainer(f.bytes());
        ASSERT_TRUE(d.ok()) << pictures::RefusalText(d.refusal);
        pics.push_back(d.picture);
        want.push_back({d.picture.width, d.picture.height});
    };
    uint32_t width = 21;
    for (int packing = 0; packing <= 3; ++packing)
        for (uint16_t bits : {1, 4, 8, 24}) {
            hw::BitmapPicture b;
            b.packing = uint8_t(packing);
            b.image = hw::testImage(width, 9 + uint32_t(packing), bits, width);
            ++width;
            b.colorsImportant = bits == 4 && packing == 1 ? 1 : 0;  // one with a transparent colour
            hw::PictureFile f;
            f.add(b);
            add(f);
        }
    for (uint16_t bits : {1, 4}) {
        hw::BitmapPicture ddb;
        ddb.type = 5;
        ddb.packing = 1;
        ddb.image = hw::testImage(width++, 5, bits);
        ddb.image.palette = hw::standardPalette(bits);
        hw::PictureFile f;
        f.add(ddb);
        add(f);
    }
    support::TempDir dir;
    const std::vector<docxoracle::PdfImage> got = docxoracle::PdfImages(ToPdf(dir, Document(pics)));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].width, want[i].width) << "picture " << i;
        EXPECT_EQ(got[i].height, want[i].height) << "picture " << i;
    }
}

TEST(PictureLibreOffice, MetafilesDrawnAtTheirSize) {
    // A rectangle over the upper left quarter of the picture's window: at
    // 96 dpi a 1 by 0.5 inch picture shows it 48 by 24 pixels. (A metafile
    // that sets no window LibreOffice fits to its drawing's own bounds,
    // whatever the placeable header says.)
    struct Case {
        const char* what;
        uint16_t mode, width, height;
    } cases[] = {
        {"anisotropic, 0.01 mm", 8, 2540, 1270},
        {"twips", 6, 1440, 720},
    };
    for (const Case& c : cases) {
        hw::MetafilePicture m;
        m.mappingMode = c.mode;
        m.width = c.width;
        m.height = c.height;
        m.metafile = hw::metafileBytes(true, 400, 200);
        hw::PictureFile f;
        f.add(m);
        const pictures::Decoded d = pictures::DecodeContainer(f.bytes());
        ASSERT_TRUE(d.ok()) << c.what;
        support::TempDir dir;
        const docxoracle::InkBox box = docxoracle::DarkBox(ToPdf(dir, Document({d.picture})), 96);
        ASSERT_LE(box.left, box.right) << c.what << ": nothing drawn";
        EXPECT_NEAR(double(box.right - box.left + 1), 48, 2) << c.what;
        EXPECT_NEAR(double(box.bottom - box.top + 1), 24, 2) << c.what;
    }
}
