// A help file full of pictures, for the tests of the DOCX document's
// pictures and the damage sweep: bitmaps of every depth and packing, a
// device-dependent bitmap, a metafile and a screen/CGA pair in one MRB,
// inline and at either margin; one picture used several times and one
// stored twice under two numbers; an inline container whose bytes look
// like format codes; a button and another embedded window; a missing and a
// damaged picture file; pictures inside hotspots and in a table cell.
#pragma once

#include <string>
#include <vector>

#include "helpwriter.h"
#include "picturewriter.h"

namespace picbook {

using hw::Bytes;

// The bitmaps the book's picture files hold, by picture number.
inline hw::BitmapPicture Bitmap(int n) {
    hw::BitmapPicture b;
    switch (n) {
    case 1:  // 8 bits, LZ77
        b.image = hw::testImage(40, 20, 8, 1);
        break;
    case 2:  // 4 bits, rows that need padding, LZ77 then run-length
        b.image = hw::testImage(33, 7, 4, 2);
        b.packing = 3;
        break;
    case 3:  // 1 bit, run-length
        b.image = hw::testImage(21, 9, 1, 3);
        b.packing = 1;
        break;
    case 4:  // 24 bits as stored, at twice the screen's resolution
        b.image = hw::testImage(30, 12, 24, 4);
        b.packing = 0;
        b.xDpi = b.yDpi = 192;
        break;
    case 5:  // device-dependent, 4 bits of the standard colours
        b.type = 5;
        b.packing = 1;
        b.image = hw::testImage(17, 5, 4, 5);
        b.image.palette = hw::standardPalette(4);
        break;
    case 7:  // the screen's picture of the MRB
        b.image = hw::testImage(16, 8, 8, 7);
        break;
    }
    return b;
}

// The CGA picture of the MRB, which the document does not take.
inline hw::BitmapPicture Cga() {
    hw::BitmapPicture b;
    b.image = hw::testImage(16, 4, 4, 8);
    b.yDpi = 48;
    return b;
}

// The inline picture: 8 bits stored as they are, its pixels the bytes of
// format codes (paragraph end, line break, font change, end of the codes).
inline hw::BitmapPicture InlineBitmap() {
    hw::BitmapPicture b;
    b.packing = 0;
    b.image = hw::testImage(8, 4, 8, 9);
    const uint32_t codes[] = {0x82, 0x81, 0x80, 0xFF, 0x83, 0x86, 0x89, 0x20};
    for (size_t k = 0; k < b.image.pixels.size(); ++k) b.image.pixels[k] = codes[k % 8];
    return b;
}

inline hw::MetafilePicture Metafile() {
    hw::MetafilePicture m;
    m.mappingMode = 8;
    m.width = 2540;  // an inch by half an inch
    m.height = 1270;
    m.metafile = hw::metafileBytes(true, 400, 200);
    return m;
}

inline Bytes Container(const hw::BitmapPicture& b) {
    hw::PictureFile f;
    f.add(b);
    return f.bytes();
}

inline Bytes Picture(uint8_t code, uint16_t n) { return hw::pictureCode(code, hw::pictureFileRef(n)); }

// The file, version 3.1 with compressed blocks unless plain is set.
inline Bytes Book(bool plain = false) {
    hw::TopicOptions o;
    o.compressed = !plain;
    hw::TopicFile topic(o);
    topic.topic(1, "Bitmaps");
    const auto para = [&](const hw::Text& t) { topic.text(hw::Para(), t); };
    para(hw::Text().text("Inline one ").code(Picture(0x86, 1)).text(" after one.").parEnd());
    para(hw::Text().code(Picture(0x87, 2)).text("Left text beside it.").parEnd());
    para(hw::Text().code(Picture(0x88, 3)).text("Right text beside it.").parEnd());
    para(hw::Text().text("Again ").code(Picture(0x86, 1)).text(" and twin ").code(Picture(0x86, 8)).text(" end.").parEnd());
    para(hw::Text().text("Fine ").code(Picture(0x86, 4)).text(" print.").parEnd());
    para(hw::Text().text("Device ").code(Picture(0x86, 5)).text(" bitmap.").parEnd());
    topic.topic(2, "Others");
    para(hw::Text().text("Metafile ").code(Picture(0x86, 6)).text(" drawn.").parEnd());
    para(hw::Text().text("Screen ").code(Picture(0x86, 7)).text(" chosen.").parEnd());
    para(hw::Text().text("Held ").code(hw::pictureCode(0x86, hw::pictureInlineRef(Container(InlineBitmap()))))
             .text(" continues.").parEnd());
    para(hw::Text().text("Button ").code(hw::pictureCode(0x86, hw::pictureWindowRef("!Press me,JumpId(`x')")))
             .text(" and window ").code(hw::pictureCode(0x88, hw::pictureWindowRef("mydll.dll,Clock,1"))).text(" end.")
             .parEnd());
    para(hw::Text().text("Missing ").code(Picture(0x86, 9)).text(" damaged ").code(Picture(0x86, 10)).text(" end.").parEnd());
    para(hw::Text().hotspot(0xE3, 0x1234).text("Jump ").code(Picture(0x86, 3)).text(" here").hotspotEnd().text(" and ")
             .hotspot(0xE3, 0x5678).code(Picture(0x86, 2)).hotspotEnd().text(" alone.").parEnd());
    hw::Table table;
    table.col(3000, 50);
    table.cell(0, hw::Para(), hw::Text().code(Picture(0x86, 1)).text(" in a cell").parEnd());
    topic.table(table);
    para(hw::Text().text("After the table.").parEnd());

    hw::HelpFile f;
    f.system(21, plain ? 0 : 4, "Pictures").fonts(hw::FontTable().name("Arial").add(hw::Font().fam(3))).topic(topic);
    for (int n : {1, 2, 3, 4, 5}) f.addFile("|bm" + std::to_string(n), Container(Bitmap(n)));
    hw::PictureFile metafile;
    metafile.add(Metafile());
    f.addFile("|bm6", metafile.bytes());
    hw::PictureFile mrb;
    mrb.add(Cga()).add(Bitmap(7)).magic(0x706C);
    f.addFile("|bm7", mrb.bytes());
    f.addFile("|bm8", Container(Bitmap(1)));  // the same bytes as |bm1
    hw::BitmapPicture damaged = Bitmap(1);
    damaged.compressedOffset = 4000;  // beyond the picture file
    f.addFile("|bm10", Container(damaged));
    return f.bytes();
}

// A file of drawings: the metafile of every kind of record in two packings,
// inline, at a margin and in a jump, one with a hotspot map, in a Russian
// help file (code page 1251).
inline Bytes Drawings() {
    hw::TopicFile topic;
    topic.topic(1, "Drawings");
    const auto para = [&](const hw::Text& t) { topic.text(hw::Para(), t); };
    para(hw::Text().text("Drawn ").code(Picture(0x86, 1)).text(" inline.").parEnd());
    para(hw::Text().code(Picture(0x87, 2)).text("Beside a drawing packed otherwise.").parEnd());
    para(hw::Text().hotspot(0xE3, 0x1234).code(Picture(0x86, 1)).hotspotEnd().text(" in a jump.").parEnd());
    para(hw::Text().text("Mapped ").code(Picture(0x86, 3)).text(" drawing.").parEnd());
    hw::HelpFile f;
    f.system(21, 4, "\xD0\xE8\xF1\xF3\xED\xEA\xE8", hw::languageRecords(0x0419)).topic(topic);  // Рисунки
    for (int n = 1; n <= 3; ++n) {
        hw::MetafilePicture m;
        m.packing = uint8_t(n == 2 ? 1 : 2);
        m.metafile = hw::drawingMetafile();
        if (n == 3)
            m.hotspots = hw::Buf().u8(1).u16(1).u32(0).u8(0xE3).u8(0).u8(0).u16(10).u16(10).u16(40).u16(20)
                             .u32(0x1234).cstr("j").cstr("target").b;
        hw::PictureFile file;
        file.add(m);
        f.addFile("|bm" + std::to_string(n), file.bytes());
    }
    return f.bytes();
}

}  // namespace picbook
