// The pictures as LibreOffice shows them: PNGs and WMFs embedded in a small
// flat ODF document, exported to PDF; pdfimages lists every bitmap at its
// pixel size, and the page rendered by pdftoppm shows each metafile's
// drawing at the size its placeable header gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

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

struct Listed {
    uint32_t width, height;
};

// The bitmaps pdfimages lists ("image" rows, not their masks).
std::vector<Listed> ListImages(const std::string& pdf) {
    const support::RunResult r = support::RunCommand({"pdfimages", "-list", pdf}, ".", "", 60);
    EXPECT_EQ(r.status, 0) << "pdfimages: " << r.out << r.err;
    std::vector<Listed> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string page, num, type;
        Listed l{};
        if (f >> page >> num >> type >> l.width >> l.height && type == "image") out.push_back(l);
    }
    return out;
}

}  // namespace

TEST(PictureLibreOffice, EveryBitmapAtItsPixelSize) {
    std::vector<pictures::Picture> pics;
    std::vector<Listed> want;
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
    const std::vector<Listed> got = ListImages(ToPdf(dir, Document(pics)));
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
        const std::string pdf = ToPdf(dir, Document({d.picture}));
        const support::RunResult r =
            support::RunCommand({"pdftoppm", "-r", "96", "-png", "-singlefile", pdf, dir.file("page")}, dir.path, "", 60);
        ASSERT_EQ(r.status, 0) << "pdftoppm: " << r.out << r.err;
        const std::string page = support::ReadFile(dir.file("page.png"));
        const pngread::Image im = pngread::Decode(Bytes(page.begin(), page.end()));
        ASSERT_TRUE(im.ok) << c.what << ": " << im.error;
        // The box round the dark pixels of the page.
        uint32_t x0 = im.width, y0 = im.height, x1 = 0, y1 = 0;
        for (uint32_t y = 0; y < im.height; ++y)
            for (uint32_t x = 0; x < im.width; ++x) {
                const uint32_t v = im.rgb[size_t(y) * im.width + x];
                if ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF) > 3 * 128) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        ASSERT_LE(x0, x1) << c.what << ": nothing drawn";
        EXPECT_NEAR(double(x1 - x0 + 1), 48, 2) << c.what;
        EXPECT_NEAR(double(y1 - y0 + 1), 24, 2) << c.what;
    }
}
