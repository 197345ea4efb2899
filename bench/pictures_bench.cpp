// Picture decoding benchmark: a help file whose pictures make up most of its
// size (screen shots of 4 and 8 bits packed as real files pack them, some
// 24-bit pictures, a metafile), converted to the .DOC, which decodes no
// picture, and then every picture decoded to PNG or WMF. Prints the rates
// and the time of the pictures against the .DOC conversion, next to the
// --docx target (the whole at most twice the .DOC's time); then the heap a
// picture of the largest size takes while it is decoded, next to the run's
// memory bound.
//
//   pictures_bench [--keep]
// --keep leaves the help file in its directory and names it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "helpwriter.h"
#include "paludra.h"
#include "picturewriter.h"
#include "pictures/pictures.h"

namespace fs = std::filesystem;

// The heap in use through new and delete, and its peak since the last reset.
namespace heap {
std::atomic<size_t> used{0}, peak{0};
}  // namespace heap

void* operator new(size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    const size_t now = heap::used += n;
    if (now > heap::peak) heap::peak = now;
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    heap::used -= *reinterpret_cast<size_t*>(base);
    std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr double kTargetRatio = 2.0;  // --docx time against the .DOC's
constexpr double kBoundMiB = 64;      // a run's memory bound
constexpr int kRuns = 5;

// A screen shot: a desktop, windows with title bars and borders, lines of
// "text" of a few colours; flat areas as real captures have.
hw::Image ScreenShot(uint32_t w, uint32_t h, uint16_t bits, unsigned seed) {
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

hw::Image Photo(uint32_t w, uint32_t h, unsigned seed) {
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
std::string Sentences(std::mt19937& rng, size_t n) {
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

Built Build() {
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

template <typename F>
double Best(F&& f) {
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const double mb = 1 << 20;
    const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
    const fs::path dir = fs::temp_directory_path() / ("pictures_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path home = fs::current_path();
    fs::current_path(dir);

    const Built b = Build();
    hw::writeFile("pictures.hlp", b.help);
    FILE* null = std::fopen("/dev/null", "w");

    const double doc = Best([&] {
        char a0[] = "paludra", a1[] = "pictures";
        char* args[] = {a0, a1, nullptr};
        if (paludra_main(2, args, null, null, nullptr) != 0) std::fprintf(stderr, "conversion failed\n");
    });

    size_t encoded = 0, refused = 0;
    const double pics = Best([&] {
        Paludra p;
        p.HelpFile = std::fopen("pictures.hlp", "rb");
        pictures::PictureFiles files(p);
        encoded = refused = 0;
        for (uint16_t n = 0; n < b.pictures; ++n) {
            const pictures::Decoded& d = files.Load(n);
            if (!d.ok()) ++refused;
            encoded += d.picture.bytes.size();
            files.Release(n);
        }
        std::fclose(p.HelpFile);
    });
    std::fclose(null);

    // The largest picture: 24-bit rows of just under the cap, of noise, so
    // that neither packing nor PNG makes them smaller.
    {
        const uint32_t side = 2364;  // 2364 x 7092 bytes of rows: 15.99 MiB
        hw::BitmapPicture big;
        big.image = Photo(side, side, 99);
        for (uint32_t& v : big.image.pixels) v ^= uint32_t(std::rand()) & 0xFFFFFF;
        hw::PictureFile c;
        c.add(big);
        hw::HelpFile f;
        f.system(21, 4).topic(hw::TopicFile().topic(1, "Big"));
        f.addFile("|bm0", c.bytes());
        hw::writeFile("big.hlp", f.bytes());
    }
    Paludra p;
    p.HelpFile = std::fopen("big.hlp", "rb");
    const size_t before = heap::used;
    heap::peak = before;
    pictures::PictureFiles files(p);
    const pictures::Decoded& big = files.Load(0);
    const double peakMiB = double(heap::peak - before) / mb;
    std::fclose(p.HelpFile);

    std::printf("help file: %.1f MB, of which pictures %.1f MB (%.0f%%): %u pictures, %.1f MB unpacked\n",
                double(b.help.size()) / mb, double(b.pictureBytes) / mb,
                100.0 * double(b.pictureBytes) / double(b.help.size()), unsigned(b.pictures),
                double(b.unpackedBytes) / mb);
    std::printf(".DOC conversion: %.1f ms (%.0f MB/s of help file)\n", doc * 1e3, double(b.help.size()) / mb / doc);
    std::printf("pictures decoded: %.1f ms; %.0f MB/s packed, %.0f MB/s unpacked; %.1f MB of PNG and WMF; %zu refused\n",
                pics * 1e3, double(b.pictureBytes) / mb / pics, double(b.unpackedBytes) / mb / pics, double(encoded) / mb,
                refused);
    // The .DOC conversion reads the text and passes over the pictures.
    std::printf(".DOC plus pictures against the .DOC alone: %.2f (--docx target: at most %.1f)\n", (doc + pics) / doc,
                kTargetRatio);

    std::printf("largest picture (%ux%u, 24 bits, %.1f MB of PNG%s): heap at most %.1f MiB while decoded"
                " (bound %.0f MiB)\n",
                big.picture.width, big.picture.height, double(big.picture.bytes.size()) / mb,
                big.ok() ? "" : ", REFUSED", peakMiB, kBoundMiB);

    fs::current_path(home);
    if (keep)
        std::printf("kept: %s and big.hlp\n", (dir / "pictures.hlp").c_str());
    else
        fs::remove_all(dir);
    return refused == 0 && big.ok() ? 0 : 1;
}
