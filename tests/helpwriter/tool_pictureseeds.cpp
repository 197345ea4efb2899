// Writes the seed inputs of the picture fuzz target into DIR/help_picture/
// (fuzz/corpus in the repository): containers of every type, packing and
// depth, several pictures in one, picture code operands, and a help file
// with picture files. Each seed is the target's mode byte, then the input.
// Also whole DOCX runs of a help file with pictures, and its site with a
// drawing, into DIR/help_run/.
//
//   pictureseeds DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "helpwriter.h"
#include "picturewriter.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& dir, const std::string& name, uint8_t mode, const hw::Bytes& b) {
    hw::writeFile(dir / name, hw::Buf().u8(mode).raw(b).b);
}

hw::Bytes One(const hw::BitmapPicture& b) {
    hw::PictureFile f;
    f.add(b);
    return f.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictureseeds DIR\n");
        return 2;
    }
    try {
        const fs::path dir = fs::path(argv[1]) / "help_picture";
        fs::create_directories(dir);
        for (int packing = 0; packing <= 3; ++packing) {
            for (uint16_t bits : {1, 4, 8, 24}) {
                hw::BitmapPicture b;
                b.packing = uint8_t(packing);
                b.image = hw::testImage(13, 5, bits, uint32_t(bits));
                b.colorsImportant = bits == 4 ? 1 : 0;
                Write(dir, "dib" + std::to_string(bits) + "-p" + std::to_string(packing), 0, One(b));
            }
            hw::BitmapPicture ddb;
            ddb.type = 5;
            ddb.packing = uint8_t(packing);
            ddb.image = hw::testImage(11, 4, 4);
            ddb.image.palette = hw::standardPalette(4);
            Write(dir, "ddb-p" + std::to_string(packing), 0, One(ddb));
            hw::MetafilePicture m;
            m.packing = uint8_t(packing);
            m.metafile = hw::metafileBytes();
            hw::PictureFile wmf;
            wmf.add(m);
            Write(dir, "wmf-p" + std::to_string(packing), 0, wmf.bytes());
        }
        hw::BitmapPicture cga, vga;
        cga.image = hw::testImage(9, 3, 4);
        cga.yDpi = 48;
        vga.image = hw::testImage(9, 6, 8);
        vga.longNumbers = true;
        hw::PictureFile mrb;
        mrb.add(cga).add(vga).magic(0x706C);
        Write(dir, "mrb", 0, mrb.bytes());
        // The drawing of every kind of record, which the target also draws as SVG.
        for (uint8_t packing : {0, 2}) {
            hw::MetafilePicture drawing;
            drawing.packing = packing;
            drawing.metafile = hw::drawingMetafile();
            hw::PictureFile file;
            file.add(drawing);
            Write(dir, "wmf-drawing-p" + std::to_string(packing), 0, file.bytes());
        }

        Write(dir, "ref-file", 1, hw::pictureFileRef(3));
        Write(dir, "ref-inline", 1, hw::pictureInlineRef(One(cga)));
        Write(dir, "ref-window", 1, hw::pictureWindowRef("!Button,JumpId(`x')"));

        hw::TopicFile topic;
        topic.topic(1, "Pictures");
        topic.text(hw::Para(), hw::Text().text("A picture ").code(hw::pictureCode(0x87, hw::pictureFileRef(0))));
        hw::HelpFile f;
        f.system(21, 4).topic(topic);
        f.addFile("|bm0", One(vga)).addFile("|bm1", mrb.bytes()).addFile("bm2", One(cga));
        Write(dir, "helpfile", 2, f.bytes());

        // Whole runs to the DOCX for the help_run target (its last byte 4,
        // and 6 for debug mode): every placement, an inline picture, a
        // button, a missing picture file, a picture used again, a metafile.
        hw::TopicFile runTopic;
        runTopic.topic(1, "Pictures");
        hw::Text t;
        t.text("Inline ").code(hw::pictureCode(0x86, hw::pictureFileRef(0))).text(" left ");
        t.code(hw::pictureCode(0x87, hw::pictureFileRef(1))).text(" right ").code(hw::pictureCode(0x88, hw::pictureFileRef(2)));
        t.code(hw::pictureCode(0x86, hw::pictureInlineRef(One(cga)))).code(hw::pictureCode(0x86, hw::pictureWindowRef("!Go,Back()")));
        t.hotspot(0xE3, 0x1234).code(hw::pictureCode(0x86, hw::pictureFileRef(7))).hotspotEnd();
        t.code(hw::pictureCode(0x86, hw::pictureFileRef(0))).parEnd();
        runTopic.text(hw::Para(), t);
        hw::MetafilePicture m;
        m.metafile = hw::metafileBytes();
        hw::PictureFile wmf;
        wmf.add(m);
        hw::HelpFile run;
        run.system(21, 4).topic(runTopic).addFile("|bm0", One(vga)).addFile("|bm1", mrb.bytes()).addFile("|bm2", wmf.bytes());
        const fs::path runs = fs::path(argv[1]) / "help_run";
        fs::create_directories(runs);
        hw::writeFile(runs / "docx-pictures", hw::Buf().raw(run.bytes()).u8(4).b);
        hw::writeFile(runs / "docx-pictures-debug", hw::Buf().raw(run.bytes()).u8(6).b);
        // The .DOC of paragraphs that each hold one tiny inline picture and
        // nothing else ends a paragraph (last byte 0: the default run).
        hw::TopicFile small;
        small.topic(1, "Small pictures");
        for (int k = 0; k < 10; ++k) {
            hw::BitmapPicture b;
            b.image = hw::testImage(8, 8, 8, uint32_t(k));
            small.text(hw::Para(), hw::Text().text("Step ").code(hw::pictureCode(0x86, hw::pictureInlineRef(One(b)))).text(" done.").parEnd());
        }
        hw::writeFile(runs / "doc-inline-pictures", hw::Buf().raw(hw::HelpFile().system(21, 4).topic(small).bytes()).u8(0).b);
        // The site of a help file of drawings (last byte 0x80: --html).
        hw::MetafilePicture drawing;
        drawing.metafile = hw::drawingMetafile();
        hw::PictureFile drawn;
        drawn.add(drawing);
        run.addFile("|bm7", drawn.bytes());
        hw::writeFile(runs / "html-drawings", hw::Buf().raw(run.bytes()).u8(0x80).b);
        // A thousand picture codes naming one MRB under a thousand names,
        // each of its entries unpacking 2 MiB that end early: decoded once,
        // it takes a moment; decoded for each code, far beyond the time-out.
        hw::writeFile(runs / "docx-amplified", hw::Buf().raw(hw::amplifyingHelpFile(1000, 512)).u8(4).b);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pictureseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
