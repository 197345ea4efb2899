// The benchmarks' help file whose pictures make up most of its size:
// screen shots of 4 and 8 bits packed as real files pack them (LZ77, and
// LZ77 then run-length), some 24-bit pictures and a metafile, each in a
// topic of its own with a caption and some text; and the pictures alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpwriter.h"
#include "picturewriter.h"

namespace picturebook {

// A screen shot: a desktop, windows with title bars and borders, lines of
// "text" of a few colours; flat areas as real captures have.
inline hw::Image ScreenShot(uint32_t w, uint32_t h, uint16_t bits, unsigned seed) {
    std::mt19937 rng(seed);
    const uint32_t colours = 1u << bits;
    hw::Image im;
    im.width = w;
    im.height = h;
    im.bitCount = bits;
    im.palette = bits == 4 ? hw::standardPalette(4) : std::vector<uint32_t>();
    for (uint32_t i = uint32_t(im.palette.size()); i < colours; ++i) im.palette.push_back(rng() & 0xFFFFFF);
    im.pixels.assign(size_t(w) * h, 3 % colours);
    const auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t c) {
        for (uint32_t y = y0; y < std::min(y1, h); ++y)
            for (uint32_t x = x0; x < std::min(x1, w); ++x) im.pixels[size_t(y) * w + x] = c % colours;
    };
    for (int win = 0; win < 4; ++win) {
        const uint32_t x0 = rng() % (w / 2), y0 = rng() % (h / 2);
        const uint32_t x1 = x0 + w / 3 + rng() % (w / 3), y1 = y0 + h / 3 + rng() % (h / 3);
        fill(x0, y0, x1, y1, 0);              // border
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 15);  // client area
        fill(x0 + 1, y0 + 1, x1 - 1, y0 + 18, 4);  // title bar
        for (uint32_t y = y0 + 24; y + 10 < y1; y += 14)
            for (uint32_t x = x0 + 6; x + 6 < x1; ++x)
                if (rng() % 3 == 0) fill(x, y, x + 1, y + 1 + rng() % 8, rng() % 3 == 0 ? 0 : 8);
    }
    return im;
}

inline hw::Image Photo(uint32_t w, uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    hw::Image im;
    im.width = w;
    im.height = h;
    im.bitCount = 24;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t r = (x * 255 / w + rng() % 16) & 0xFF, g = (y * 255 / h + rng() % 16) & 0xFF;
            im.pixels.push_back(r << 16 | g << 8 | ((r + g) / 2 & 0xFF));
        }
    return im;
}

// Sentences from a small vocabulary: the text between the pictures.
inline std::string Sentences(std::mt19937& rng, size_t n) {
    static const char* const words[] = {"the", "window", "shows", "a", "menu", "of", "commands", "click", "button",
                                        "to", "open", "dialog", "box", "and", "choose", "settings", "for", "printer",
                                        "file", "name", "you", "can", "select", "text", "in", "document", "page"};
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        for (int w = 0, k = 6 + int(rng() % 10); w < k; ++w) {
            if (w) s += ' ';
            s += words[rng() % std::size(words)];
        }
        s += ". ";
    }
    return s;
}

struct Built {
    hw::Bytes help;
    size_t pictureBytes = 0;   // packed, as the help file holds them
    size_t unpackedBytes = 0;  // rows and metafile data
    uint16_t pictures = 0;
};

inline Built Build() {
    Built b;
    std::mt19937 rng(7);
    hw::TopicFile topics;
    hw::HelpFile f;
    const auto add = [&](const hw::PictureFile& container, size_t unpacked) {
        const hw::Bytes bytes = container.bytes();
        f.addFile("|bm" + std::to_string(b.pictures), bytes);
        topics.topic(uint32_t(b.pictures + 1), "Picture " + std::to_string(b.pictures));
        topics.text(hw::Para(), hw::Text().text("Figure " + std::to_string(b.pictures) + " shows the screen.").parEnd()
                                    .code(hw::pictureCode(0x86, hw::pictureFileRef(b.pictures))).parEnd());
        for (int k = 0; k < 40; ++k) topics.text(hw::Para(), hw::Text().text(Sentences(rng, 6)).parEnd());
        b.pictureBytes += bytes.size();
        b.unpackedBytes += unpacked;
        ++b.pictures;
    };
    for (unsigned i = 0; i < 48; ++i) {
        hw::BitmapPicture p;
        p.image = ScreenShot(800, 600, i % 3 == 2 ? 8 : 4, i);
        p.packing = i % 2 ? 2 : 3;  // LZ77, and LZ77 then run-length: what real files use
        hw::PictureFile c;
        c.add(p);
        add(c, hw::imageRows(p.image, 4).size());
    }
    for (unsigned i = 0; i < 6; ++i) {
        hw::BitmapPicture p;
        p.image = Photo(320, 240, i);
        hw::PictureFile c;
        c.add(p);
        add(c, hw::imageRows(p.image, 4).size());
    }
    hw::MetafilePicture m;
    m.metafile = hw::metafileBytes();
    hw::PictureFile wmf;
    wmf.add(m);
    add(wmf, m.metafile.size());
    f.system(21, 4).topic(topics);
    b.help = f.bytes();
    return b;
}

}  // namespace picturebook
