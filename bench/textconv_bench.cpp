// Benchmark of the text converter: converts a generated 100 MB DOS text
// with the default options and prints the throughput, the ratio of its
// wall time to `cp` of the same file, and the converter's peak memory.
// Then texts of one odd shape each (bare line feeds, empty lines, runs of
// spaces, box drawing, ...), half that size, under three option
// settings: their time per byte against that of the ordinary text under
// the same options, and the worst of these ratios; with each, how many
// document bytes it makes per byte of text, since what the system spends
// on writing grows with those. Each shape is timed in turn with the
// ordinary text, the best of five runs of each, so that a change in the
// machine's load touches both alike.
//
//   textconv_bench [path/to/vostrake] [megabytes] [shape]
//
// With a shape, only the shapes whose name holds it are timed.
//
// Then the same text with --layout, against the default conversion, and
// the shapes under --layout as well.
//
// Targets: ratio to cp at most 3, peak memory under 4 MiB whatever the
// size, no shape more than 3 times the time per byte of ordinary text;
// --layout at most 2 times the default time per byte, under 4 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A DOS text of about `bytes` bytes: paragraphs of wrapped lines with
// indented first lines and hyphenated line ends, box-drawing tables, form
// feeds, CR LF line ends and a ^Z at the end.
void generate(const std::string& path, std::size_t bytes)
{
    static const char* words[] = {"the",    "survey", "of",      "water",   "station", "flow",   "was",
                                  "taken",  "at",     "north",   "intake",  "and",     "report", "figures",
                                  "readings", "crew", "office",  "season",  "weir",    "silt",   "cleared",
                                  "recommend", "estimate", "cost", "board", "in",      "with",   "for",
                                  "April",  "1992",   "results", "pump",    "meters",  "river",  "depth"};
    std::mt19937 rng(1992);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string para;
    std::size_t written = 0;
    while (written < bytes) {
        para.clear();
        int lines = 3 + static_cast<int>(rng() % 10);
        for (int l = 0; l < lines; ++l) {
            std::string line = l == 0 ? "     " : "";
            while (line.size() < 64)
                line += std::string(words[rng() % std::size(words)]) + " ";
            line.pop_back();
            if (rng() % 20 == 0)
                line += " inter-";
            para += line + "\r\n";
        }
        para += "\r\n";
        if (rng() % 25 == 0) {
            para += "     \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n";
            for (int r = 0; r < 4; ++r)
                para += "     \xBA Station  \xB3  312.5 \xBA\r\n";
            para += "     \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n\r\n";
        }
        if (rng() % 60 == 0)
            para += "\x0c\r\n";
        std::fwrite(para.data(), 1, para.size(), f);
        written += para.size();
    }
    std::fputc(0x1A, f);
    std::fclose(f);
}

// A text of about `bytes` bytes made of `unit` over and over.
void generate_shape(const std::string& path, const std::string& unit, std::size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string block;
    while (block.size() < 65536)
        block += unit;
    for (std::size_t written = 0; written < bytes; written += block.size())
        std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}

// Input shapes that take the converter off its plain-text path.
struct Shape {
    std::string name;
    std::string unit;
};

std::vector<Shape> shapes()
{
    std::string words250;
    while (words250.size() < 245)
        words250 += "flow of water ";
    words250.resize(250);
    return {
        {"bare line feeds", "\n"},
        {"bare carriage returns", "\r"},
        {"empty lines", "\r\n"},
        {"lines of one letter", "a\r\n"},
        {"lines of spaces", std::string(40, ' ') + "\r\n"},
        {"trailing spaces", "word" + std::string(60, ' ') + "\r\n"},
        {"spaces between words", "a    b     c      d       \r\n"},
        {"long lines", words250 + "\r\n"},
        {"box drawing", "\xBA \xB3 \xC4\xC4\xC4\xC5\xCD\xCD \xBA\r\n"},
        {"tabs", "\t\tx\t\r\n"},
        {"form feeds", "\f\r\n"},
        {"marks at line ends", "end -\r\nnext *\r\n#\r\n"},
        {"skipped bytes", "\x80\x81\x82\xE0\xFF\x01\x1B"},
        {"^Z", "\x1A"},
    };
}

struct Measure {
    double seconds;
    long peak_kib;
    int status;
};

// Runs argv in dir with `keys` on standard input and the console thrown
// away; the wall time and the child's own peak resident memory.
Measure run(const std::string& dir, std::vector<std::string> argv_s, const std::string& keys)
{
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(in[0], 0);
        dup2(null, 1);
        dup2(null, 2);
        close(in[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], keys.data(), keys.size()) < 0)
        std::perror("write");
    close(in[1]);
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(), ru.ru_maxrss,
            WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

std::string default_exe(const char* self)
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = fs::absolute(self);
    return (exe.parent_path().parent_path() / "textconv" / "vostrake").string();
}

// The best of a few runs, so that a busy moment of the machine counts less.
Measure best_of(int n, const std::string& dir, const std::vector<std::string>& argv, const std::string& keys,
                const std::string& remove_after)
{
    Measure best{1e9, 0, 0};
    for (int i = 0; i < n; ++i) {
        Measure m = run(dir, argv, keys);
        fs::remove(fs::path(dir) / remove_after);
        if (m.status != 0) {
            std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), m.status);
            std::exit(1);
        }
        best.seconds = std::min(best.seconds, m.seconds);
        best.peak_kib = std::max(best.peak_kib, m.peak_kib);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // Absolute: the runs start in the benchmark's own folder.
    std::string exe = fs::absolute(argc > 1 ? argv[1] : default_exe(argv[0])).string();
    std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
    const std::string only = argc > 3 ? argv[3] : "";
    if (access(exe.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "vostrake not found at %s\n", exe.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/vostrake-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    std::string text = dir + "/big.txt";
    generate(text, megabytes * 1000000);
    generate(dir + "/small.txt", 1000000);
    double mb = static_cast<double>(fs::file_size(text)) / 1e6;

    // Warm the page cache, so that every run reads the file from memory.
    run(dir, {"cp", "big.txt", "COPY"}, "");
    fs::remove(dir + "/COPY");

    Measure cp = best_of(5, dir, {"cp", "big.txt", "COPY"}, "", "COPY");
    Measure conv = best_of(5, dir, {exe, "big.txt", "big.wp"}, "Y", "big.wp");
    Measure small = best_of(1, dir, {exe, "small.txt", "small.wp"}, "Y", "small.wp");
    Measure first_pass = best_of(3, dir, {exe, "big.txt", "big.wp"}, "NYQY", "big.wp");

    double ratio = conv.seconds / cp.seconds;
    std::printf("input: %.1f MB of DOS text, default options\n", mb);
    std::printf("conversion: %.3f s, %.0f MB/s\n", conv.seconds, mb / conv.seconds);
    std::printf("cp of the same file: %.3f s\n", cp.seconds);
    std::printf("ratio conversion / cp: %.2f (target <= 3) %s\n", ratio, ratio <= 3 ? "ok" : "MISSED");
    std::printf("peak memory: %ld KiB for %.0f MB, %ld KiB for 1 MB (target < 4096 KiB) %s\n", conv.peak_kib, mb,
                small.peak_kib, conv.peak_kib < 4096 ? "ok" : "MISSED");
    std::printf("with \"Remove trailing spaces\": %.3f s, %.0f MB/s, peak %ld KiB\n", first_pass.seconds,
                mb / first_pass.seconds, first_pass.peak_kib);
    // --layout and the default in turn, so that the machine's load touches both alike.
    Measure layout{1e9, 0, 0}, plain{1e9, 0, 0};
    for (int i = 0; i < 5; ++i) {
        Measure d = best_of(1, dir, {exe, "big.txt", "big.wp"}, "Y", "big.wp");
        Measure l = best_of(1, dir, {exe, "--layout", "big.txt", "big.wp"}, "Y", "big.wp");
        plain.seconds = std::min(plain.seconds, d.seconds);
        layout.seconds = std::min(layout.seconds, l.seconds);
        layout.peak_kib = std::max(layout.peak_kib, l.peak_kib);
    }
    const double layout_ratio = layout.seconds / plain.seconds;
    std::printf("with --layout: %.3f s, %.0f MB/s, %.2f x the default (target <= 2) %s, peak %ld KiB (target < "
                "4096 KiB) %s\n",
                layout.seconds, mb / layout.seconds, layout_ratio, layout_ratio <= 2 ? "ok" : "MISSED",
                layout.peak_kib, layout.peak_kib < 4096 ? "ok" : "MISSED");

    // Each shape under each setting, per byte against the ordinary text.
    const struct {
        const char* name;
        const char* keys;
        bool layout;
    } settings[] = {
        {"default options", "Y", false},
        {"remove trailing spaces", "NYQY", false},
        {"options 4, 6, 7, 8", "NNNNYNYYYY", false},
        {"--layout", "Y", true},
    };
    const std::size_t shape_bytes = std::max<std::size_t>(1, megabytes / 2) * 1000000;
    generate(dir + "/ordinary.txt", shape_bytes);
    double worst = 0, worst_layout = 0;
    std::string worst_what, worst_layout_what;
    const double ordinary_bytes = static_cast<double>(fs::file_size(dir + "/ordinary.txt"));
    for (const auto& setting : settings) {
        auto args = [&](const char* text) {
            return setting.layout ? std::vector<std::string>{exe, "--layout", text, "out.wp"}
                                  : std::vector<std::string>{exe, text, "out.wp"};
        };
        Measure base = best_of(3, dir, args("ordinary.txt"), setting.keys, "out.wp");
        std::printf("%s: ordinary text %.0f MB/s\n", setting.name, ordinary_bytes / 1e6 / base.seconds);
        for (const Shape& shape : shapes()) {
            if (shape.name.find(only) == std::string::npos)
                continue;
            generate_shape(dir + "/shape.txt", shape.unit, shape_bytes);
            // A first pass refuses lines of 252 characters or more: bare
            // carriage returns, skipped bytes and ^Z make one long line.
            Measure m = run(dir, args("shape.txt"), setting.keys);
            std::error_code ec;
            const double written = static_cast<double>(fs::file_size(fs::path(dir) / "out.wp", ec));
            fs::remove(fs::path(dir) / "out.wp");
            if (m.status != 0) {
                std::printf("  %-24s refused (status %d)\n", shape.name.c_str(), m.status);
                continue;
            }
            Measure near{1e9, 0, 0};
            m = Measure{1e9, 0, 0};
            for (int i = 0; i < 5; ++i) {
                Measure b = best_of(1, dir, args("ordinary.txt"), setting.keys, "out.wp");
                Measure s = best_of(1, dir, args("shape.txt"), setting.keys, "out.wp");
                near.seconds = std::min(near.seconds, b.seconds);
                m.seconds = std::min(m.seconds, s.seconds);
                m.peak_kib = std::max(m.peak_kib, s.peak_kib);
            }
            double ratio = m.seconds / static_cast<double>(fs::file_size(dir + "/shape.txt")) /
                           (near.seconds / ordinary_bytes);
            std::printf("  %-24s %.3f s, %4.0f MB/s, %.2f x ordinary, peak %ld KiB, %.1f bytes out per byte\n",
                        shape.name.c_str(), m.seconds, static_cast<double>(shape_bytes) / 1e6 / m.seconds, ratio,
                        m.peak_kib, ec ? 0.0 : written / static_cast<double>(fs::file_size(dir + "/shape.txt")));
            // The shapes' target is the default conversion's; --layout's are shown apart.
            double& w = setting.layout ? worst_layout : worst;
            if (ratio > w) {
                w = ratio;
                (setting.layout ? worst_layout_what : worst_what) = shape.name + ", " + setting.name;
            }
        }
    }
    std::printf("worst shape: %.2f x the time per byte of ordinary text (%s) (target <= 3) %s\n", worst,
                worst_what.c_str(), worst <= 3 ? "ok" : "MISSED");
    std::printf("worst shape with --layout: %.2f x the time per byte of ordinary text with --layout (%s)\n",
                worst_layout, worst_layout_what.c_str());

    fs::remove_all(dir);
    return 0;
}
