// Hostile help files and concurrent runs: counts and sizes that would need
// gigabytes, directory chains that loop, a text that would expand beyond
// what a Word for Windows 2.0 document can address; every run ends in
// bounded time within 64 MiB of address space. Two runs started in one
// directory at the same time take turns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "container/records.h"
#include "helpwriter.h"
#include "paludra.h"
#include "../sanitized.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------
// Hostile files.

hw::TopicFile SmallTopics(hw::TopicOptions o = {}) {
    hw::TopicFile t(std::move(o));
    const hw::Ver v = t.options().version;
    for (uint32_t k = 0; k < 3; ++k) {
        t.add(hw::topicHeader(k, "T", v));
        hw::Text x;
        x.text("Topic text " + std::to_string(k)).parEnd();
        t.add(hw::displayText(hw::Para(), x, v));
    }
    return t;
}

hw::Layout Plain(const hw::TopicFile& t) {
    hw::HelpFile f;
    f.system(21, 0).fonts(hw::FontTable().add(hw::Font())).phrases({"a ", "b "}, false).topic(t);
    return f.build();
}

void Put32(Bytes& b, size_t at, uint32_t v) { hw::put32(b, at, v); }
void Put16(Bytes& b, size_t at, unsigned v) { hw::put16(b, at, v); }
int16_t Get16(const Bytes& b, size_t at) { return int16_t(hw::get16(b, at)); }

struct Hostile {
    const char* name;
    Bytes bytes;
    int status;             // what the run must end with
    const char* message;    // for status 1: the message before the abort line
};

std::vector<Hostile> HostileFiles() {
    std::vector<Hostile> h;
    hw::TopicOptions plain;
    plain.compressed = false;

    {  // Four thousand million directory entries on a leaf that names itself as the next.
        hw::Layout l = Plain(SmallTopics(plain));
        Put32(l.bytes, l.whifs + 43, 0xFFFFFFFFu);
        Put16(l.bytes, l.pageOffset[size_t(l.firstLeaf)] + 6, unsigned(l.firstLeaf));
        h.push_back({"looping leaf chain", l.bytes, 0, nullptr});
    }
    {  // 32767 index levels, the root its own first child.
        hw::Layout l = Plain(SmallTopics(plain));
        Put16(l.bytes, l.whifs + 41, 32767);
        Put16(l.bytes, l.whifs + 35, 0);
        Put16(l.bytes, l.pageOffset[0] + 4, 0);
        h.push_back({"deep index", l.bytes, 0, nullptr});
    }
    {  // A leaf with 32767 entries that end where the page does.
        hw::Layout l = Plain(SmallTopics(plain));
        Put16(l.bytes, l.pageOffset[size_t(l.firstLeaf)] + 2, 32767);
        Put32(l.bytes, l.whifs + 43, 0x7FFFFFFF);
        h.push_back({"leaf counts more than it holds", l.bytes, 0, nullptr});
    }
    {  // 32767 phrases of 2 GiB of compressed text.
        hw::HelpFile f;
        f.system(21, 4).phrases(std::vector<std::string>(300, "phrase ")).topic(SmallTopics());
        hw::Layout l = f.build();
        const size_t at = l.offset.at("|Phrases") + 9;
        Put16(l.bytes, at, 32767);
        Put32(l.bytes, at + 4, 0x7FFFFFFF);
        h.push_back({"phrase sizes", l.bytes, 0, nullptr});
    }
    {  // A negative phrase count.
        hw::Layout l = Plain(SmallTopics(plain));
        Put16(l.bytes, l.offset.at("|Phrases") + 9, 0x8000);
        h.push_back({"negative phrase count", l.bytes, 1, "No room to allocate |Phrases offsets"});
    }
    {  // 65535 font descriptors far beyond the end of |FONT.
        hw::Layout l = Plain(SmallTopics(plain));
        const size_t at = l.offset.at("|FONT") + 9;
        Put16(l.bytes, at + 2, 0xFFFF);
        Put16(l.bytes, at + 6, 0xFFFF);
        h.push_back({"font counts", l.bytes, 0, nullptr});
    }
    {  // |TOPIC claims 2 GiB; a record claims a 2 GiB text part.
        hw::TopicFile t = SmallTopics(plain);
        t.records()[1].dataLen2 = 0x7FFFFFFF;
        hw::Layout l = Plain(t);
        Put32(l.bytes, l.offset.at("|TOPIC") + 4, 0x7FFFFFFF);
        h.push_back({"topic sizes", l.bytes, 1, "No Topic Data"});
    }
    {  // |TOPIC with a negative size, a compressed record of negative size.
        hw::TopicFile t = SmallTopics();
        t.records()[3].blockSize = int32_t(0x80000010);
        hw::HelpFile f;
        f.system(21, 4).topic(t);
        hw::Layout l = f.build();
        Put32(l.bytes, l.offset.at("|TOPIC") + 4, 0xFFFFFFFFu);
        h.push_back({"negative sizes", l.bytes, 2, nullptr});
    }
    {  // Version 3.0: a record that points 2 GiB ahead, then one that points back.
        hw::TopicOptions o;
        o.version = hw::Ver::V30;
        hw::TopicFile t = SmallTopics(o);
        t.records()[2].nextBlock = 0x7FFFFFF0;
        hw::HelpFile f;
        f.system(15, 0).topic(t);
        h.push_back({"3.0 record beyond the file", f.bytes(), 0, nullptr});
        t.records()[2].nextBlock = -100;
        hw::HelpFile g;
        g.system(15, 0).topic(t);
        h.push_back({"3.0 record pointing back", g.bytes(), 0, nullptr});
    }
    {  // A table of 127 columns whose cells name columns far outside it.
        hw::TopicFile t = SmallTopics(plain);
        hw::Table tb;
        for (int k = 0; k < 127; ++k) tb.col(60000, 0);
        hw::Text a, b;
        a.text("far").parEnd();
        b.text("negative");
        tb.cell(30000, hw::Para(), a).cell(-5, hw::Para(), b);
        t.table(tb);
        h.push_back({"wide table", Plain(t).bytes, 0, nullptr});
    }
    {  // One phrase of 60000 characters named 30000 times per record: the
       // text would need gigabytes, far beyond 32767 pages of 512 bytes.
        hw::TopicFile t(plain);
        t.add(hw::topicHeader(0, "T"));
        hw::Text x;
        for (int k = 0; k < 30000; ++k) x.phrase(0);
        for (int r = 0; r < 4; ++r) t.add(hw::displayText(hw::Para(), x));
        hw::HelpFile f;
        f.system(21, 0).phrases({std::string(60000, 'x')}, false).topic(t);
        h.push_back({"phrase bomb", f.bytes(), 1, "Fatal Error:  Document larger than 16 MB"});
    }
    return h;
}

// Every hostile file ends as told, in bounded time, within the address
// space limit, leaving nothing but the help file (and the document).
TEST(Hostile, FilesEndInBoundedTimeAndMemory) {
    for (const Hostile& f : HostileFiles()) {
        SCOPED_TRACE(f.name);
        support::TempDir dir, console;
        support::WriteFile(dir.file("HOSTILE.HLP"), f.bytes);
        const auto start = std::chrono::steady_clock::now();
        const support::Ended e = support::Wait(support::StartPaludra({"hostile"}, dir.path, console.file("out"), true), 20);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_FALSE(e.timedOut);
        ASSERT_EQ(e.signal, 0) << e.out;
        EXPECT_EQ(e.out.find("Not enough memory"), std::string::npos) << e.out;
        EXPECT_EQ(e.status, f.status) << e.out.substr(0, 2000);
        if (f.status != 1) {
            EXPECT_TRUE(EndsWith(e.out, "\nPALUDRA complete.\n")) << e.out.substr(0, 2000);
            EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"HOSTILE.DOC", "HOSTILE.HLP"}));
        } else {
            EXPECT_TRUE(EndsWith(e.out, std::string("\n") + f.message + "\n\nPALUDRA aborted.\n"))
                << e.out.substr(0, 2000);
            EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"HOSTILE.HLP"}));
        }
        if (!kSanitized) {
            EXPECT_LT(e.peakKiB, 64 * 1024);
            EXPECT_LT(seconds, 10.0);
        }
    }
}

// The first leaf of a directory whose index pages name one another in a
// cycle, for thousands of levels: found without reading a page twice, and
// the same page as following the chain step by step would give.
TEST(Hostile, IndexCyclesGiveTheLeafOfTheStepByStepWalk) {
    hw::HelpFile f;
    for (int k = 0; k < 40; ++k) f.addFile("|F" + std::to_string(k), hw::Bytes(3, uint8_t(k)));
    f.topic(SmallTopics());
    f.dir().leafCapacity = 2;
    f.dir().indexCapacity = 2;
    const hw::Layout base = f.build();
    ASSERT_GE(base.nLevels, 3);
    const size_t pages = base.pageOffset.size();
    for (int variant = 0; variant < 3; ++variant) {
        hw::Bytes b = base.bytes;
        // Index pages point back: the root at itself, at a page before it,
        // or two pages at each other.
        const unsigned root = unsigned(base.rootPage);
        const unsigned other = unsigned((base.rootPage + 1) % int(pages));
        Put16(b, base.pageOffset[root] + 4, variant == 0 ? root : other);
        if (variant != 0) Put16(b, base.pageOffset[other] + 4, variant == 1 ? root : other);
        for (int levels : {1, 2, 3, 4, 5, 7, 100, 4097, 32767}) {
            Put16(b, base.whifs + 41, unsigned(levels));
            // Step by step, as the directory reader is described.
            int16_t page = int16_t(root), want = 0;
            for (int l = 1; l < levels; ++l) {
                want = Get16(b, base.whifs + 47 + 1024 * size_t(uint16_t(page)) + 4);
                page = want;
            }
            Paludra p;
            p.HelpFile = fmemopen(b.data(), b.size(), "rb");
            p.container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(p.HelpFile);
            WHIFSGetFirstLeaf(p);
            std::fclose(p.HelpFile);
            p.HelpFile = nullptr;
            EXPECT_EQ(p.container.WHIFSLeafOne, want) << "variant " << variant << ", " << levels << " levels";
        }
    }
}

// The phrase file holds no more than its 16-bit table can reach, however
// large the compressed text claims to be (debug mode keeps it to look at).
TEST(Hostile, PhraseFileStopsAtWhatItsTableReaches) {
    std::string big;
    for (int k = 0; k < 20000; ++k) big += "phrase text " + std::to_string(k % 97) + " ";
    hw::HelpFile f;
    f.system(21, 4).phrases({big.substr(0, 30000), big.substr(30000, 30000)}).topic(SmallTopics());
    hw::Layout l = f.build();
    Put32(l.bytes, l.offset.at("|Phrases") + 9 + 4, 0x7FFFFFFF);
    // The bytes behind |Phrases expand too: make them many.
    hw::Bytes tail = hw::lzCompress(std::string(3 << 20, 'z'));
    l.bytes.insert(l.bytes.end(), tail.begin(), tail.end());
    support::TempDir dir;
    support::WriteFile(dir.file("PHR.HLP"), l.bytes);
    const support::RunResult r = support::RunPaludra({"-d", "phr"}, dir.path, "", 60);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string phrases = support::ReadFile(dir.file("paludra.4"));
    EXPECT_GE(phrases.size(), 60000u + 6);
    // The last chunk may run past 64 KiB by what one request expands to.
    EXPECT_LT(phrases.size(), 65536u + 40000u);
}

// ---------------------------------------------------------------------------
// Two runs in one directory.

hw::Bytes LargerFile() {
    hw::TopicFile t;
    for (uint32_t k = 0; k < 400; ++k) {
        t.topic(k, "Topic");
        hw::Text x;
        x.font(k % 2).text("The text of topic " + std::to_string(k) + " runs on for a while, ").parEnd();
        x.text(std::string(200, char('a' + k % 26))).parEnd();
        t.text(hw::Para().spaceBefore(int(k % 20) * 2), x);
    }
    hw::HelpFile f;
    f.system(21, 4).fonts(hw::FontTable().add(hw::Font()).add(hw::Font().bold())).topic(t);
    return f.bytes();
}

// While another run holds the directory, a new one says so and waits; it
// creates nothing until the first is done.
TEST(TwoRuns, TheSecondWaitsForTheFirst) {
    support::TempDir dir, console;
    support::WriteFile(dir.file("BOOK.HLP"), LargerFile());
    const int held = open(dir.file("paludra.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const support::Child c = support::StartPaludra({"book"}, dir.path, console.file("out"), false);
    std::string seen;
    for (int k = 0; k < 400 && seen.find("Waiting") == std::string::npos; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = support::ReadFile(console.file("out"));
    }
    EXPECT_NE(seen.find("Waiting for the other PALUDRA run in this directory to end.\n"), std::string::npos) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"BOOK.HLP", "paludra.lck"}));
    close(held);  // as the other run's end would
    const support::Ended e = support::Wait(c, 60);
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_TRUE(EndsWith(e.out, "\nPALUDRA complete.\n")) << e.out;
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"BOOK.DOC", "BOOK.HLP"}));
}

// Runs started together in one directory all complete, one after another,
// and no temporary file stays. Half of them ask for page breaks, so a mix
// of two runs' files would show: the document left is whole, the one that
// a run of its kind writes on its own.
TEST(TwoRuns, RunsStartedTogetherEachWriteTheWholeDocument) {
    const hw::Bytes file = LargerFile();
    support::TempDir alone, together, console;
    support::WriteFile(alone.file("BOOK.HLP"), file);
    ASSERT_EQ(support::RunPaludra({"book"}, alone.path).status, 0);
    const std::string plain = support::ReadFile(alone.file("BOOK.DOC"));
    ASSERT_EQ(support::RunPaludra({"-p", "book"}, alone.path).status, 0);
    const std::string pages = support::ReadFile(alone.file("BOOK.DOC"));
    ASSERT_GT(plain.size(), 50000u);
    ASSERT_NE(plain, pages);

    support::WriteFile(together.file("BOOK.HLP"), file);
    std::vector<support::Child> runs;
    for (int k = 0; k < 6; ++k) {
        const std::vector<std::string> args = k % 2 ? std::vector<std::string>{"-p", "book"}
                                                    : std::vector<std::string>{"book"};
        runs.push_back(support::StartPaludra(args, together.path, console.file(std::to_string(k)), false));
    }
    int waited = 0;
    for (const support::Child& c : runs) {
        const support::Ended e = support::Wait(c, 120);
        EXPECT_EQ(e.status, 0) << e.out;
        EXPECT_TRUE(EndsWith(e.out, "\nPALUDRA complete.\n")) << e.out;
        if (e.out.find("Waiting for the other PALUDRA run") != std::string::npos) ++waited;
    }
    EXPECT_GT(waited, 0);  // they did meet
    EXPECT_EQ(support::ListDir(together.path), (std::vector<std::string>{"BOOK.DOC", "BOOK.HLP"}));
    const std::string got = support::ReadFile(together.file("BOOK.DOC"));
    EXPECT_TRUE(got == plain || got == pages) << got.size() << " bytes";
}

// A lock file left by a run that was killed holds nobody up: the lock goes
// with the process.
TEST(TwoRuns, ALeftoverLockFileIsTakenOver) {
    support::TempDir dir;
    support::WriteFile(dir.file("BOOK.HLP"), LargerFile());
    support::WriteFile(dir.file("paludra.lck"), std::string());
    const support::RunResult r = support::RunPaludra({"book"}, dir.path, "", 60);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Waiting"), std::string::npos) << r.out;
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"BOOK.DOC", "BOOK.HLP"}));
}

// A help file named like the lock file is refused before anything is made:
// the lock file is deleted at the end of a run.
TEST(TwoRuns, AHelpFileNamedLikeTheLockFileIsRefused) {
    support::TempDir dir;
    const hw::Bytes file = LargerFile();
    const std::string bytes(file.begin(), file.end());
    support::WriteFile(dir.file("paludra.lck"), bytes);
    const support::RunResult r = support::RunPaludra({"PALUDRA.LCK"}, dir.path, "", 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(EndsWith(r.out, "Can't create paludra.lck: that is the help file!")) << r.out;
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"paludra.lck"}));
    EXPECT_EQ(support::ReadFile(dir.file("paludra.lck")), bytes);
}

}  // namespace
