// Help converter benchmark: large help files made by the test writer
// (version 3.1 compressed with phrases, version 3.0, one full of tables,
// one whose pictures make up most of it, one with a million keywords, one
// whose thousand picture codes name one amplifying picture),
// each converted end to end by the real program in a private directory,
// to the .DOC, with --docx to the .DOCX and with --html to the site
// folder. Prints help file MB per
// second, wall time, document size and the converter's peak memory next to
// the targets, the ratio of the DOCX's time to the DOC's (the DOCX's cpu
// time counts all its threads; so does the site's) with the size of its
// document part per MB of help file, and the site's size against the help
// file's. Then a folder of a thousand small help
// files converted to DOCX in one run, with -j 1 and on every processor:
// files per second, the speed-up, the largest run's peak memory and the
// peak of all the runs at once against -j times it.
//
//   helpconv_bench [--keep] [--many|--html] [--only NAME] [PALUDRA]
// PALUDRA defaults to the paludra built beside it; --only NAME runs the one
// help file of that name (such as reference); --keep leaves the help
// files and documents in their directories and names them; --many gives
// only the figures of many files per run (a folder of a thousand files,
// and a set of files that jump into each other), --html only those of the sites.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unzip.h>

#include "container/topicmap.h"
#include "hallwriter.h"
#include "helpwriter.h"
#include "picturebook.h"
#include "picturewriter.h"
#include "treewriter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetMBps = 50.0;
constexpr double kTargetMiB = 16.0;
constexpr double kTargetDocxRatio = 2.0;  // DOCX time against DOC time
constexpr double kTargetDocxMiB = 64.0;
constexpr double kTargetSiteMiB = 64.0;  // the HTML site, at the DOC's speed
constexpr int kRuns = 5;

// ---------------------------------------------------------------------------
// Measuring one run.
//
// A child's peak resident size counts the pages it had before its exec, and
// a fork of this process has the generated files in them. So the converter
// is started by a fresh exec of this program in measuring mode, whose fork
// is small, and which reports the converter's figures on its output.

struct Figures {
    int status = -1;
    double seconds = 0;
    double cpu = 0;  // user and system time of the converter
    long peakKiB = 0;  // of the converter, or of its largest child process
    long allKiB = 0;   // the most the converter and its child processes held at once (sampled)
};

// The resident memory of pid and every process below it, from /proc.
long TreeKiB(pid_t pid) {
    long kib = 0;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r")) {
        long size = 0, resident = 0;
        if (std::fscanf(f, "%ld %ld", &size, &resident) == 2) kib = resident * (sysconf(_SC_PAGESIZE) / 1024);
        std::fclose(f);
    }
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    if (FILE* f = std::fopen(children.c_str(), "r")) {
        for (long child; std::fscanf(f, "%ld", &child) == 1;) kib += TreeKiB(pid_t(child));
        std::fclose(f);
    }
    return kib;
}

// Measuring mode: --measure DIR EXE ARGS... ; prints "status seconds cpu peakKiB allKiB".
// The converter's console output goes to DIR/console.txt.
int MeasureMain(int argc, char** argv) {
    if (argc < 4) return 2;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        if (chdir(argv[2]) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        int console = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(console, 1);
        dup2(console, 2);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int st = 0;
    rusage ru{};
    long all = 0;
    while (wait4(pid, &st, WNOHANG, &ru) == 0) {
        all = std::max(all, TreeKiB(pid));
        usleep(2000);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("%d %.6f %.6f %ld %ld\n", status, seconds, cpu, ru.ru_maxrss, std::max(all, ru.ru_maxrss));
    return 0;
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

Figures Measure(const std::string& exe, const std::string& dir, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::string self = SelfPath();
        std::vector<const char*> argv{self.c_str(), "--measure", dir.c_str(), exe.c_str()};
        for (const std::string& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execv(argv[0], const_cast<char**>(argv.data()));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    Figures f;
    if (std::sscanf(text.c_str(), "%d %lf %lf %ld %ld", &f.status, &f.seconds, &f.cpu, &f.peakKiB, &f.allKiB) != 5)
        f.status = -1;
    return f;
}

// ---------------------------------------------------------------------------
// Generated content: prose from a fixed vocabulary, the same on every run.

const char* const kVocabulary[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "for", "on", "with", "as", "are",
    "this", "be", "by", "or", "from", "file", "help", "topic", "window", "menu", "command", "select",
    "click", "button", "dialog", "box", "text", "document", "page", "format", "font", "paragraph",
    "table", "column", "row", "cell", "print", "printer", "option", "setting", "default", "change",
    "open", "close", "save", "name", "directory", "drive", "program", "manager", "control", "panel",
    "keyboard", "mouse", "screen", "display", "color", "border", "style", "line", "character",
    "number", "value", "list", "item", "choose", "type", "press", "enter", "key", "shortcut",
    "information", "using", "when", "then", "each", "which", "your", "can", "will", "not", "all",
    "new", "other", "more", "also", "only", "first", "last", "next", "previous", "before", "after",
    "selected", "appears", "following", "contains", "shows", "describes", "procedure", "example",
    "application", "system", "network", "connection", "server", "message", "error", "warning",
    "index", "search", "contents", "glossary", "definition", "jump", "related", "topics", "see",
};

const char* const kPhrases[] = {
    "the help file", "of the", "in the", "to the", "click the", "on the", "for the", "from the",
    "select the", "choose the", "the dialog box", "the menu", "the command", "you can", "to open",
    "the document", "the text", "the font", "the table", "the window", "press enter", "for example",
    "the following", "the selected", "in this", "and then", "the name of", "the file name",
    "the control panel", "the program manager", "the print manager", "the printer", "related topics",
    "see also", "the keyboard", "the mouse", "the screen", "the default", "the setting",
};

class Prose {
public:
    explicit Prose(unsigned seed) : rng_(seed) {}

    std::string word() { return kVocabulary[pick(std::size(kVocabulary))]; }
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    std::string words(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += word();
        }
        return s;
    }

    // A sentence into t: words, phrase references when phrases is set, now
    // and then a font change or a jump.
    void sentence(hw::Text& t, bool phrases) {
        // run collects plain words; it is flushed before each coded piece,
        // and every piece but the first is preceded by a blank.
        std::string run;
        auto flush = [&] {
            if (!run.empty()) t.text(run + ' ');
            run.clear();
        };
        for (size_t i = 0, n = 6 + pick(14); i < n; ++i) {
            if (phrases && chance(25)) {
                flush();
                t.phrase(static_cast<unsigned>(pick(std::size(kPhrases))), true);  // with its blank
            } else if (chance(3)) {
                flush();
                t.font(1).text(word()).font(0).text(" ");
            } else if (chance(2)) {
                flush();
                t.jump(words(2)).text(" ");
            } else {
                if (!run.empty()) run += ' ';
                run += word();
            }
        }
        t.text(run + ". ");
    }

    hw::Para para() {
        hw::Para p;
        if (chance(50)) p.spaceBefore(6);
        if (chance(20)) p.leftIndent(24);
        if (chance(10)) p.tabs({64, 128, 250});
        return p;
    }

private:
    std::mt19937 rng_;
};

hw::FontTable Fonts() {
    hw::FontTable f;
    f.name("Times New Roman").name("Arial").name("Courier New");
    f.add(hw::Font());                                        // body
    f.add(hw::Font().bold());                                 // emphasis
    f.add(hw::Font().size(28).fam(3).nameIndex(1).bold());    // headings
    f.add(hw::Font().fam(1).nameIndex(2));                    // code
    f.add(hw::Font().colour(0, 0, 128).italic());             // notes
    return f;
}

std::vector<std::string> PhraseList() { return {std::begin(kPhrases), std::end(kPhrases)}; }

// One topic of running text: a heading and some paragraphs.
void ProseTopic(hw::TopicFile& topic, Prose& prose, uint32_t num, bool phrases) {
    topic.topic(num, "Topic " + std::to_string(num) + ' ' + prose.words(3));
    hw::Text heading;
    heading.font(2).text(prose.words(4)).font(0).parEnd();
    topic.text(hw::Para().spaceBefore(12), heading);
    for (size_t p = 0, n = 3 + prose.pick(6); p < n; ++p) {
        hw::Text t;
        for (size_t s = 0, m = 2 + prose.pick(5); s < m; ++s) prose.sentence(t, phrases);
        if (prose.chance(10)) t.lineBreak().font(3).text(prose.words(5)).font(0);
        t.parEnd();
        topic.text(prose.para(), t);
    }
}

// One topic of tables: a heading and rows of 2 to 5 columns.
void TableTopic(hw::TopicFile& topic, Prose& prose, uint32_t num) {
    topic.topic(num, "Table " + std::to_string(num));
    hw::Text heading;
    heading.font(2).text(prose.words(3)).font(0).parEnd();
    topic.text(hw::Para(), heading);
    const size_t columns = 2 + prose.pick(4);
    for (size_t row = 0, rows = 4 + prose.pick(8); row < rows; ++row) {
        hw::Table t;
        for (size_t c = 0; c < columns; ++c) t.col(static_cast<uint16_t>(1500 + 200 * c), 60);
        for (size_t c = 0; c < columns; ++c) {
            hw::Text cell;
            prose.sentence(cell, true);
            cell.parEnd();
            t.cell(static_cast<int16_t>(c), hw::Para(), cell);
        }
        topic.table(t);
    }
}

struct Workload {
    const char* label;
    const char* name;  // file name, without .hlp
    std::function<hw::HelpFile(size_t topics)> make;
    size_t targetBytes;
    // Or a file of its own size: its bytes and its topics.
    std::function<hw::Bytes(size_t* topics)> fixed;
    // A line the --docx run prints besides its progress (not a complaint).
    const char* docxSays = nullptr;
};

// The file whose pictures make up most of its size.
hw::Bytes MakePictures(size_t* topics) {
    const picturebook::Built b = picturebook::Build();
    *topics = b.pictures;
    return b.help;
}

// Compressed 3.1 topic blocks, filled as the help compiler fills them.
hw::TopicOptions Compressed31() {
    hw::TopicOptions o;
    o.compressed = true;
    o.maxExpandedBlock = 16000;
    return o;
}

hw::HelpFile Make31(size_t topics) {
    hw::TopicFile topic(Compressed31());
    Prose prose(31);
    for (size_t i = 0; i < topics; ++i) ProseTopic(topic, prose, static_cast<uint32_t>(i), true);
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(PhraseList()).topic(topic);
    return f;
}

// A web of topics: the prose topics with a paragraph of three jumps and a
// popup to other topics each, a context per topic in |CONTEXT, every title
// in |TTLBTREE and a keyword for every two topics, so the DOCX has a
// heading, bookmarks and links per topic, a table of contents and an index.
// With others, each paragraph also jumps into each of those help files.
hw::HelpFile MakeLinkedWeb(size_t topics, const std::vector<std::string>& others) {
    hw::TopicFile topic(Compressed31());
    Prose prose(41);
    const auto context = [](size_t k) { return uint32_t(hw::hashOf("t" + std::to_string(k))); };
    for (size_t i = 0; i < topics; ++i) {
        ProseTopic(topic, prose, static_cast<uint32_t>(i), true);
        hw::Text see;
        see.text("See ");
        for (int k = 0; k < 3; ++k) see.jump("topic " + std::to_string(prose.pick(topics)), context(prose.pick(topics))).text(", ");
        for (size_t k = 0; k < others.size(); ++k)
            see.hotspotVar(0xEB, hw::Buf().u8(4).i32(int32_t(context(i % 20 + k))).cstr(others[k]).b)
                .text(others[k])
                .hotspotEnd()
                .text(", ");
        see.hotspot(0xE2, context(prose.pick(topics))).text("a term").hotspotEnd().text(".").parEnd();
        topic.text(prose.para(), see);
    }
    // The TOPICOFFSET of each topic header, counted as the walk counts them.
    const hw::TopicLayout lay = topic.build();
    hlp::OffsetCounter counter;
    std::vector<std::pair<int32_t, uint32_t>> contexts;
    std::vector<std::pair<uint32_t, std::string>> titles;
    std::vector<uint32_t> starts;
    for (size_t r = 0; r < topic.records().size(); ++r) {
        const hw::Record& rec = topic.records()[r];
        counter.MoveTo(lay.position[r]);
        if (rec.type == 2) {
            const std::string title(rec.linkData2.begin(), std::find(rec.linkData2.begin(), rec.linkData2.end(), 0));
            contexts.emplace_back(int32_t(context(starts.size())), counter.offset);
            titles.emplace_back(counter.offset, title);
            starts.push_back(counter.offset);
        } else {
            counter.Count(uint32_t(std::max(hlp::TopicLength(rec.linkData1), 0)));
        }
    }
    std::sort(contexts.begin(), contexts.end());
    std::vector<std::pair<std::string, std::vector<uint32_t>>> keywords;
    for (size_t k = 0; k + 1 < starts.size(); k += 2) {
        char word[32];
        std::snprintf(word, sizeof word, "keyword %06zu", k / 2);
        keywords.push_back({word, {starts[k], starts[k + 1]}});
    }
    const hw::KeywordFiles kw = hw::keywordFiles(keywords);
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(PhraseList()).topic(topic);
    f.addFile("|CONTEXT", hw::contextFile(contexts));
    f.addFile("|TTLBTREE", hw::titleFile(titles));
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    return f;
}

hw::HelpFile MakeWeb(size_t topics) { return MakeLinkedWeb(topics, {}); }

// A keyword index far past any real one: a million keywords over a hundred
// prose topics, which the DOCX keeps within its bounds.
hw::Bytes MakeKeywords(size_t* topics) {
    *topics = 100;
    hw::TopicFile topic(Compressed31());
    Prose prose(51);
    for (size_t i = 0; i < *topics; ++i) ProseTopic(topic, prose, static_cast<uint32_t>(i), true);
    std::vector<std::pair<std::string, std::vector<uint32_t>>> keywords;
    for (size_t k = 0; k < 1000000; ++k) {
        char word[32];
        std::snprintf(word, sizeof word, "keyword %07zu", k);
        keywords.push_back({word, {0}});
    }
    const hw::KeywordFiles kw = hw::keywordFiles(keywords);
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(PhraseList()).topic(topic);
    f.addFile("|KWBTREE", kw.tree);
    f.addFile("|KWDATA", kw.data);
    return f.bytes();
}

hw::HelpFile Make30(size_t topics) {
    hw::TopicOptions o;
    o.version = hw::Ver::V30;
    o.compressed = false;
    hw::TopicFile topic(o);
    Prose prose(30);
    for (size_t i = 0; i < topics; ++i) ProseTopic(topic, prose, static_cast<uint32_t>(i + 1), true);
    hw::HelpFile f;
    f.system(15, 0).fonts(Fonts()).phrases(PhraseList(), false).topic(topic);
    return f;
}

hw::HelpFile MakeTables(size_t topics) {
    hw::TopicFile topic(Compressed31());
    Prose prose(36);
    for (size_t i = 0; i < topics; ++i) TableTopic(topic, prose, static_cast<uint32_t>(i));
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(PhraseList()).topic(topic);
    return f;
}

// A library reference as such manuals are laid out: per function a heading,
// its prototype in the code face, then tables set with tabs, every line a
// paragraph of about fifteen stops (one of a few lists, each repeated for
// thousands of paragraphs) and an indent, and now and then a real table.
hw::HelpFile MakeReference(size_t topics) {
    hw::TopicFile topic(Compressed31());
    Prose prose(51);
    std::vector<std::vector<int>> lists;
    for (int k = 0; k < 4; ++k) {
        std::vector<int> stops;
        for (int s = 1; s <= 14 + k % 2; ++s) stops.push_back(s * (20 + 4 * k) + 1);  // odd: the two-byte form
        lists.push_back(stops);
    }
    for (size_t i = 0; i < topics; ++i) {
        topic.topic(static_cast<uint32_t>(i), "function_" + std::to_string(i));
        hw::Text heading;
        heading.font(2).text("function_" + std::to_string(i)).font(0).parEnd();
        topic.text(hw::Para().spaceBefore(12).spaceAfter(6), heading);
        hw::Text proto;
        proto.font(3).text("int function_" + std::to_string(i) + "(" + prose.words(3) + ");").font(0).parEnd();
        topic.text(hw::Para().leftIndent(24), proto);
        const std::vector<int>& stops = lists[i % lists.size()];
        for (size_t line = 0, lines = 12 + prose.pick(12); line < lines; ++line) {
            hw::Text t;
            t.font(line == 0 ? 1 : 0).text(prose.word());
            for (size_t c = 0, cells = 2 + prose.pick(4); c < cells; ++c) t.tab().text(prose.words(1 + prose.pick(2)));
            t.font(0).parEnd();
            topic.text(hw::Para().leftIndent(24).firstIndent(-12).tabs(stops), t);
        }
        if (prose.chance(30)) {
            hw::Table t;
            for (size_t c = 0; c < 3; ++c) t.col(static_cast<uint16_t>(1800 + 400 * c), 60);
            for (size_t c = 0; c < 3; ++c) {
                hw::Text cell;
                cell.text(prose.words(2 + prose.pick(4))).parEnd();
                t.cell(static_cast<int16_t>(c), hw::Para().tabs(stops), cell);
            }
            topic.table(t);
        }
    }
    hw::HelpFile f;
    f.system(21, 4).fonts(Fonts()).phrases(PhraseList()).topic(topic);
    return f;
}

// Revision 33 with Hall phrases: the prose without phrase references, coded
// with the phrase list and the vocabulary (each word also with its blank),
// more than 128 phrases so both phrase-number forms occur.
hw::HelpFile MakeHall(size_t topics) {
    hw::TopicFile topic(Compressed31());
    Prose prose(33);
    for (size_t i = 0; i < topics; ++i) ProseTopic(topic, prose, static_cast<uint32_t>(i), false);
    hw::HallPhrases hp;
    hp.phrases = PhraseList();
    for (const char* w : kVocabulary) hp.phrases.push_back(std::string(w) + ' ');
    for (const char* w : kVocabulary) hp.phrases.push_back(w);
    return hw::hallHelpFile(hw::hallTopics(topic, hp.phrases), Fonts(), hp);
}

// Builds the workload at about its target size: a trial build finds the
// bytes per topic.
hw::Bytes Build(const Workload& w, size_t* topicsOut) {
    if (w.fixed) return w.fixed(topicsOut);
    const size_t trial = 100;
    size_t perTopic = std::max<size_t>(1, w.make(trial).bytes().size() / trial);
    size_t topics = w.targetBytes / perTopic + 1;
    *topicsOut = topics;
    return w.make(topics).bytes();
}

double MB(double bytes) { return bytes / 1e6; }

// The unpacked size of one part of a ZIP package, 0 when it is missing.
uint64_t PartSize(const fs::path& zip, const char* part) {
    unzFile z = unzOpen64(zip.c_str());
    if (!z) return 0;
    uint64_t size = 0;
    unz_file_info64 info;
    if (unzLocateFile(z, part, 1) == UNZ_OK && unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
        size = info.uncompressed_size;
    unzClose(z);
    return size;
}

// What the converter said beyond its banner, progress and completion: a
// warning means the figures are not those of a whole conversion.
std::string Complaints(const std::string& console) {
    std::string said;
    size_t from = 0;
    while (from < console.size()) {
        size_t end = console.find('\n', from);
        if (end == std::string::npos) end = console.size();
        std::string line = console.substr(from, end - from);
        from = end + 1;
        line.erase(0, line.find_first_not_of(". "));
        if (line.empty() || line.rfind("PALUDRA Version", 0) == 0 || line == "building phrase file" ||
            line == "Warning: Revision 33 format is unknown." || line == "copying topic file" ||
            line.rfind("writing text section", 0) == 0 || line.rfind("writing character format blocks", 0) == 0 ||
            line.rfind("writing paragraph format blocks", 0) == 0 || line == "writing document parts" || line == "writing the site" ||
            line == "PALUDRA complete.")
            continue;
        said += (said.empty() ? "" : " / ") + line;
    }
    if (console.find("\nPALUDRA complete.\n") == std::string::npos) said += " (no completion line)";
    return said;
}

// A private folder for a set of help files, holding the folder "set"; empty
// when it cannot be made.
fs::path NewSetFolder() {
    std::string tmpl = (fs::temp_directory_path() / "paludra-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return {};
    fs::create_directories(fs::path(tmpl) / "set");
    return tmpl;
}

// Keeps the folder of a set, saying where, or removes it.
void DoneWith(const fs::path& dir, bool keep) {
    if (keep) {
        std::printf("%24s kept in %s\n", "", dir.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// One run over the set in dir: its line of figures after label, without
// its end, and its speed-up against single, the files a second of the run
// with -j 1 (0 until that run sets it). False when the run fails, which
// its line says.
bool SetRun(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args, const std::string& label,
            int files, double& single, Figures& f) {
    f = Measure(exe, dir.string(), args);
    if (f.status != 0) {
        std::printf("%-24s the run ended with status %d\n", label.c_str(), f.status);
        return false;
    }
    const double speed = files / f.seconds;
    std::printf("%-24s %6.2f s %6.2f s %6.1f f/s %8.1f MiB %8.1f MiB", label.c_str(), f.seconds, f.cpu, speed,
                static_cast<double>(f.peakKiB) / 1024.0, static_cast<double>(f.allKiB) / 1024.0);
    if (single > 0)
        std::printf("  speed-up x%.2f", speed / single);
    else
        single = speed;
    return true;
}

// A set of 300 help files (30 topics each) whose every topic jumps into
// three other files of the set, so that each file's run reads the contexts
// of three others: the DOCX and the sites with -j 1 and every processor.
bool LinkedSetFigures(const std::string& exe, int processors, bool keep) {
    constexpr int kFiles = 300;
    const fs::path dir = NewSetFolder();
    if (dir.empty()) return false;
    const auto name = [](int k) { return "file" + std::to_string(k % kFiles) + ".hlp"; };
    double bytes = 0;
    for (int k = 0; k < kFiles; ++k) {
        const fs::path file = dir / "set" / name(k);
        hw::writeFile(file, MakeLinkedWeb(30, {name(k + 1), name(k + 7), name(k + 31)}).bytes());
        bytes += static_cast<double>(fs::file_size(file));
    }
    std::printf("\nlinked set: %d help files of %.2f MB in all, each topic jumping into three other files\n", kFiles,
                MB(bytes));
    std::printf("%-24s %8s %8s %11s %12s %12s\n", "runs at a time", "wall", "cpu", "speed", "largest run", "all at once");
    bool ok = true;
    for (const char* output : {"--docx", "--html"}) {
        double single = 0;
        for (const int jobs : {1, processors}) {
            Figures f;
            if (!SetRun(exe, dir, {output, "-j", std::to_string(jobs), "set"},
                        std::string(output) + " -j " + std::to_string(jobs), kFiles, single, f)) {
                ok = false;
                continue;
            }
            std::printf("\n");
        }
    }
    DoneWith(dir, keep);
    return ok;
}

// A folder of a thousand small help files (20 to 59 topics of prose each),
// converted to DOCX in one run with -j 1 and with the default, every
// processor. False when a run fails.
bool BatchFigures(const std::string& exe, int processors, bool keep) {
    constexpr int kFiles = 1000;
    const fs::path dir = NewSetFolder();
    if (dir.empty()) return false;
    double bytes = 0;
    for (int k = 0; k < kFiles; ++k) {
        const fs::path file = dir / "set" / ("file" + std::to_string(k) + ".hlp");
        hw::writeFile(file, Make31(size_t(20 + k % 40)).bytes());
        bytes += static_cast<double>(fs::file_size(file));
    }
    std::printf("\nmany files per run: %d help files of %.2f MB in all, to DOCX\n", kFiles, MB(bytes));
    std::printf("%-24s %8s %8s %11s %12s %12s\n", "runs at a time", "wall", "cpu", "speed", "largest run", "all at once");
    bool ok = true;
    double single = 0;
    for (const int jobs : {1, processors}) {
        Figures f;
        if (!SetRun(exe, dir, {"--docx", "-j", std::to_string(jobs), "set"},
                    "-j " + std::to_string(jobs) + (jobs == 1 ? "" : " (the processors)"), kFiles, single, f)) {
            ok = false;
            continue;
        }
        if (jobs != 1)
            std::printf("; all at once %.1f of the largest run",
                        static_cast<double>(f.allKiB) / static_cast<double>(std::max(1L, f.peakKiB)));
        std::printf("\n");
    }
    DoneWith(dir, keep);
    return LinkedSetFigures(exe, processors, keep) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return MeasureMain(argc, argv);

    bool keep = false, manyOnly = false, siteOnly = false;
    std::string only;  // the one workload to run, by file name
    std::string exe = (fs::path(SelfPath()).parent_path().parent_path() / "helpconv" / "paludra").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else if (std::strcmp(argv[i], "--many") == 0) manyOnly = true;
        else if (std::strcmp(argv[i], "--html") == 0) siteOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else exe = argv[i];
    }
    if (!fs::exists(exe)) {
        std::fprintf(stderr, "no converter at %s (give its path as the argument)\n", exe.c_str());
        return 1;
    }

    // The bytes of a document, or of every file of a site folder.
    const auto OutputSize = [](const fs::path& doc) {
        std::error_code ec;
        if (!fs::is_directory(doc, ec)) return fs::file_size(doc, ec);
        uintmax_t total = 0;
        for (const auto& e : fs::recursive_directory_iterator(doc, ec))
            if (e.is_regular_file(ec)) total += e.file_size(ec);
        return total;
    };

    const Workload workloads[] = {
        {"3.1 compressed, phrases", "big31", Make31, 2'000'000, nullptr},
        {"3.1 compressed, phrases", "huge31", Make31, 5'000'000, nullptr},
        {"3.1 web of topics", "web31", MakeWeb, 5'000'000, nullptr},
        {"3.0, phrases", "big30", Make30, 2'000'000, nullptr},
        {"3.1 tables", "tables", MakeTables, 2'000'000, nullptr},
        {"3.1 library reference", "reference", MakeReference, 2'400'000, nullptr},
        {"rev 33, Hall phrases", "hall33", MakeHall, 5'000'000, nullptr},
        {"3.1, 92% pictures", "pictures", nullptr, 0, MakePictures},
        {"3.1, 10^6 keywords", "keywords", nullptr, 0, MakeKeywords},
        // A thousand picture codes naming one MRB whose every entry
        // unpacks 16 MiB and ends early: decoded once.
        {"picture amplification", "amplify", nullptr, 0,
         [](size_t* topics) {
             *topics = 1;
             return hw::amplifyingHelpFile(1000);
         },
         "Placeholders in place of pictures: 1000 (1000 picture data end early)"},
    };

    // The DOCX's document part is compressed on threads besides the run's
    // own: its figures depend on the processors the run may use.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::printf("help converter benchmark: %s, best wall time of %d runs, %d processors\n", exe.c_str(), kRuns,
                processors);
    std::printf("targets: at least %.0f MB/s of help file, peak memory under %.0f MiB (the DOC) or %.0f MiB\n"
                "(the HTML site, whose size is also given against the help file's); the DOCX in at most %.0f\n"
                "times the DOC's time, under %.0f MiB\n\n",
                kTargetMBps, kTargetMiB, kTargetSiteMiB, kTargetDocxRatio, kTargetDocxMiB);
    if (!manyOnly)
        std::printf("%-24s %7s %10s %8s %8s %11s %10s %10s  %s\n", "help file", "topics", "size", "wall", "cpu",
                    "speed", "document", "peak mem", "targets");

    bool failed = false;
    for (const Workload& w : workloads) {
        if (manyOnly) break;
        if (!only.empty() && only != w.name) continue;
        std::string tmpl = (fs::temp_directory_path() / "paludra-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return 1;
        const fs::path dir = tmpl;
        size_t topics = 0;
        try {
            hw::Bytes bytes = Build(w, &topics);
            hw::writeFile(dir / (std::string(w.name) + ".hlp"), bytes);
        } catch (const std::exception& e) {
            std::printf("%-24s the help file writer failed: %s\n", w.label, e.what());
            failed = true;
            fs::remove_all(dir);
            continue;
        }
        const double size = static_cast<double>(fs::file_size(dir / (std::string(w.name) + ".hlp")));

        std::string upper = w.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        double docSeconds = 0;
        for (const int kind : {0, 1, 2}) {  // the .DOC, the DOCX, the HTML site
            const bool docx = kind == 1, site = kind == 2;
            if (siteOnly && !site) continue;
            std::vector<std::string> args;
            if (docx) args.push_back("--docx");
            if (site) args.push_back("--html");
            args.push_back(w.name);
            Figures best;
            long peak = 0;
            for (int run = 0; run < kRuns; ++run) {
                Figures f = Measure(exe, dir.string(), args);
                if (f.status != 0) {
                    best = f;
                    break;
                }
                peak = std::max(peak, f.peakKiB);
                if (run == 0 || f.seconds < best.seconds) best = f;
            }
            const fs::path doc = dir / (upper + (docx ? ".DOCX" : site ? "" : ".DOC"));
            std::string console;
            if (FILE* f = std::fopen((dir / "console.txt").c_str(), "rb")) {
                char buf[4096];
                for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) console.append(buf, n);
                std::fclose(f);
            }
            if (docx && w.docxSays) {
                const size_t at = console.find(w.docxSays);
                if (at != std::string::npos) console.erase(at, std::strlen(w.docxSays));
            }
            const std::string complaints = Complaints(console);
            const char* label = docx ? "  the same, --docx" : site && !siteOnly ? "  the same, --html" : w.label;
            if (best.status != 0) {
                std::printf("%-24s %7zu %7.2f MB  conversion failed with status %d\n", label, topics, MB(size),
                            best.status);
                failed = true;
            } else {
                const double speed = MB(size) / best.seconds;
                const double mib = static_cast<double>(peak) / 1024.0;
                std::string met;
                if (site) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "site x%.1f of the help file: %s",
                                  static_cast<double>(OutputSize(doc)) / size,
                                  speed >= kTargetMBps && mib < kTargetSiteMiB ? "met" : "MISSED");
                    met = buf;
                } else if (!docx) {
                    docSeconds = best.seconds;
                    met = speed >= kTargetMBps && mib < kTargetMiB ? "met" : "MISSED";
                } else {
                    const double ratio = best.seconds / docSeconds;
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "x%.2f of the DOC's time: %s", ratio,
                                  ratio <= kTargetDocxRatio && mib < kTargetDocxMiB ? "met" : "MISSED");
                    met = buf;
                }
                std::printf("%-24s %7zu %7.2f MB %6.3f s %6.3f s %6.1f MB/s %7.2f MB %6.1f MiB  %s\n", label, topics,
                            MB(size), best.seconds, best.cpu, speed, MB(static_cast<double>(OutputSize(doc))), mib,
                            !complaints.empty() ? "incomplete run" : met.c_str());
                if (docx) {
                    const double part = static_cast<double>(PartSize(doc, "word/document.xml"));
                    std::printf("%24s word/document.xml %.2f MB, %.2f MB per MB of help file\n", "", MB(part),
                                part / size);
                }
            }
            if (!complaints.empty()) {
                std::printf("%24s converter said: %s\n", "", complaints.substr(0, 300).c_str());
                failed = true;
            }
        }
        if (keep) {
            std::printf("%24s kept in %s\n", "", dir.c_str());
        } else {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    if (!siteOnly && only.empty() && !BatchFigures(exe, processors, keep)) failed = true;
    return failed ? 1 : 0;
}
