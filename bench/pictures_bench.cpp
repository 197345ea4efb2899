// Picture decoding benchmark: a help file whose pictures make up most of its
// size (bench/picturebook.h), converted to the .DOC, which decodes no
// picture; then every picture decoded to PNG or WMF on one thread; then the
// whole --docx conversion in this process with 0 to 3 picture workers.
// Prints the rates and each time against the .DOC conversion, next to the
// --docx target (at most twice the .DOC's time); then the heap a picture of
// the largest size takes while it is decoded, alone and in a whole --docx
// run, next to the run's memory bound.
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

#include "docx/convert.h"
#include "outputs.h"
#include "helpwriter.h"
#include "paludra.h"
#include "paludrarun.h"
#include "picturebook.h"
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
    size_t was = heap::peak;
    while (now > was && !heap::peak.compare_exchange_weak(was, now)) {
    }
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

// The --docx conversion of NAME.hlp in this process, with so many picture
// workers; false when it fails.
bool Docx(const char* name, int workers) {
    Paludra p;
    p.out = p.err = std::fopen("/dev/null", "w");
    p.HelpFile = std::fopen((std::string(name) + ".hlp").c_str(), "rb");
    p.DocFile = std::fopen((std::string(name) + ".docx").c_str(), "wb+");
    p.docname = std::string(name) + ".docx";
    UseOutput(p, *FindOutput("--docx"));
    p.PictureWorkers = workers;
    bool ok = true;
    try {
        PaludraRun run(p);
        ConvertToDocx(run, std::string(name) + ".hlp");
    } catch (const PaludraExit&) {
        ok = false;
    }
    for (FILE* f : {p.out, p.HelpFile, p.DocFile})
        if (f) std::fclose(f);
    return ok;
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

    const picturebook::Built b = picturebook::Build();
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

    // The whole --docx conversion, its pictures decoded on the walk's
    // thread alone and beside it.
    bool docxFailed = false;
    double docx[4] = {};
    for (int workers = 0; workers < 4; ++workers)
        docx[workers] = Best([&] { docxFailed |= !Docx("pictures", workers); });

    // The largest picture: 24-bit rows of just under the cap, of noise, so
    // that neither packing nor PNG makes them smaller.
    {
        const uint32_t side = 2364;  // 2364 x 7092 bytes of rows: 15.99 MiB
        hw::BitmapPicture big;
        big.image = picturebook::Photo(side, side, 99);
        for (uint32_t& v : big.image.pixels) v ^= uint32_t(std::rand()) & 0xFFFFFF;
        hw::PictureFile c;
        c.add(big);
        hw::TopicFile topic;
        topic.topic(1, "Big");
        topic.text(hw::Para(), hw::Text().code(hw::pictureCode(0x86, hw::pictureFileRef(0))).parEnd());
        hw::HelpFile f;
        f.system(21, 4).topic(topic);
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
    // The same picture in a whole --docx run (its text is a line).
    const size_t beforeRun = heap::used;
    heap::peak = beforeRun;
    docxFailed |= !Docx("big", -1);
    const double runMiB = double(heap::peak - beforeRun) / mb;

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

    for (int workers = 0; workers < 4; ++workers)
        std::printf("--docx, %d picture workers: %.1f ms, %.2f times the .DOC's (target: at most %.1f)\n", workers,
                    docx[workers] * 1e3, docx[workers] / doc, kTargetRatio);

    std::printf("largest picture (%ux%u, 24 bits, %.1f MB of PNG%s): heap at most %.1f MiB while decoded,"
                " %.1f MiB in a whole --docx run (bound %.0f MiB)\n",
                big.picture.width, big.picture.height, double(big.picture.bytes.size()) / mb,
                big.ok() ? "" : ", REFUSED", peakMiB, runMiB, kBoundMiB);

    fs::current_path(home);
    if (keep)
        std::printf("kept: %s and big.hlp\n", (dir / "pictures.hlp").c_str());
    else
        fs::remove_all(dir);
    return refused == 0 && big.ok() && !docxFailed ? 0 : 1;
}
