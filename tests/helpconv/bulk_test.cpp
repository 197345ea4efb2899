// The bulk paths of the converter against their byte-by-byte meaning: runs
// of document bytes (counters, bytes and progress marks across page and
// 8192-byte boundaries), the text runs of TopicString with its debug marks,
// LZ77 from memory and from the help file, and Hall phrases copied in
// fixed-size moves at the ends of their text and of the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "hallwriter.h"
#include "paludra.h"
#include "support.h"
#include "topics_fixture.h"
#include "worddoc_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& c : b) c = uint8_t(rng());
    return b;
}

// ---------------------------------------------------------------------------
// putdocs against putdoc.

// The document counters and the console after each run, and whether a run
// ended the conversion.
struct Trace {
    std::vector<int32_t> docptr;
    std::vector<int16_t> blkindex, Block;
    std::vector<std::string> out;
    bool failed = false;
};

struct Start {
    int16_t blkindex, Block;
};

// Writes the runs through putdocs (bulk) or one putdoc per byte; returns
// the counters and console after each run, and the document.
Trace WriteRuns(const Start& s, const std::vector<Bytes>& runs, bool bulk, Bytes& doc) {
    worddoc_test::DocRun r;
    r.w.blkindex = s.blkindex;
    r.w.Block = s.Block;
    r.w.docptr = 512 * int32_t(s.Block) + s.blkindex;
    Trace t;
    for (const Bytes& run : runs) {
        try {
            if (bulk) {
                putdocs(r.w, run.data(), run.size());
            } else {
                for (uint8_t c : run) putdoc(r.w, c);
            }
        } catch (const PaludraExit&) {
            r.Forget();
            t.failed = true;
            t.out.push_back(r.Out());
            break;
        }
        t.docptr.push_back(r.w.docptr);
        t.blkindex.push_back(r.w.blkindex);
        t.Block.push_back(r.w.Block);
        t.out.push_back(r.Out());
    }
    doc = r.Doc();
    return t;
}

// Returns whether the runs ended the conversion.
bool ExpectSameAsSingleBytes(const char* what, const Start& s, const std::vector<Bytes>& runs) {
    Bytes bulkDoc, singleDoc;
    const Trace bulk = WriteRuns(s, runs, true, bulkDoc);
    const Trace single = WriteRuns(s, runs, false, singleDoc);
    EXPECT_EQ(bulk.docptr, single.docptr) << what;
    EXPECT_EQ(bulk.blkindex, single.blkindex) << what;
    EXPECT_EQ(bulk.Block, single.Block) << what;
    EXPECT_EQ(bulk.out, single.out) << what;
    EXPECT_EQ(bulk.failed, single.failed) << what;
    EXPECT_TRUE(bulkDoc == singleDoc) << what;
    return single.failed;
}

std::vector<Bytes> Runs(std::mt19937& rng, std::initializer_list<size_t> sizes) {
    std::vector<Bytes> runs;
    for (size_t n : sizes) runs.push_back(RandomBytes(rng, n));
    return runs;
}

TEST(Putdocs, CountsAndMarksAsSinglePutdocCalls) {
    std::mt19937 rng(1);
    struct Case {
        const char* what;
        Start start;
        std::vector<Bytes> runs;
        bool fails = false;  // the document outgrows its 32767 pages
    };
    const Case cases[] = {
        {"within a page", {384, 0}, Runs(rng, {100})},
        {"to the end of a page", {384, 0}, Runs(rng, {128, 1})},
        {"across a page", {500, 0}, Runs(rng, {20})},
        {"from the last byte of a page", {511, 0}, Runs(rng, {1, 1})},
        {"to an 8192-byte boundary", {0, 15}, Runs(rng, {512})},
        {"one byte short of the boundary, then past it", {0, 15}, Runs(rng, {511, 2})},
        {"several marks in one run", {384, 0}, Runs(rng, {40000})},
        {"empty runs", {100, 3}, Runs(rng, {0, 5, 0})},
        {"up to the last byte of the last page", {510, 32766}, Runs(rng, {512, 1, 0})},
        {"to the end of the last page", {510, 32766}, Runs(rng, {512, 2, 5}), true},
        {"far past the end of the last page", {384, 32700}, Runs(rng, {70000}), true},
        {"sizes around the boundaries", {384, 0}, Runs(rng, {1, 511, 512, 513, 8191, 8192, 8193, 0, 7})},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpectSameAsSingleBytes(c.what, c.start, c.runs), c.fails) << c.what;

    std::vector<Bytes> random;
    for (int i = 0; i < 150; ++i) random.push_back(RandomBytes(rng, rng() % 3 == 0 ? rng() % 20000 : rng() % 600));
    ExpectSameAsSingleBytes("random runs", {384, 0}, random);
}

// ---------------------------------------------------------------------------
// TopicString's text runs: the same document and console as the text taken
// one byte at a time.

struct TextCase {
    Bytes text, format;
};

// Text of plain runs, phrase references (some beyond the phrase count) and
// zero bytes; each zero byte's code is a tab (0x83) or an operand skip (0x20).
TextCase RandomText(std::mt19937& rng, size_t n, unsigned phraseCount) {
    TextCase c;
    while (c.text.size() < n) {
        const unsigned kind = rng() % 10;
        if (kind < 6) {
            for (size_t k = 0, len = 1 + rng() % (rng() % 40 == 0 ? 9000 : 40); k < len; ++k)
                c.text.push_back(uint8_t(0x20 + rng() % 0xE0));
        } else if (kind < 9) {
            const unsigned v = rng() % (2 * phraseCount + 40);
            c.text.push_back(uint8_t(1 + v / 256));
            c.text.push_back(uint8_t(v));
        } else {
            c.text.push_back(0);
            if (rng() % 2) {
                c.format.push_back(0x83);
            } else {
                c.format.insert(c.format.end(), {0x20, 1, 2, 3, 4});
            }
        }
    }
    return c;
}

// The text part byte by byte, as a user of putdoc alone would write it.
void ByteByByte(WordDoc& w, const TextCase& c, const std::vector<std::string>& phrases) {
    int f = 0;
    int32_t formind = 0;
    const int64_t end = int64_t(c.text.size()) - 1;
    for (int64_t j = 0; j < end; ++j) {
        const uint8_t x = c.text[size_t(j)];
        if (x >= 0x20) {
            putdoc(w, x);
        } else if (x != 0) {
            const unsigned v = (x - 1) * 256 + c.text[size_t(++j)];
            if (v / 2 < phrases.size())
                for (char ch : phrases[v / 2]) putdoc(w, uint8_t(ch));
            if (v & 1) putdoc(w, ' ');
        } else {
            if (w.run.debug()) {
                putdoc(w, '&');
                if (f == 16) {
                    std::fprintf(w.run.console(), "\n");
                    f = 0;
                } else {
                    f += 1;
                }
                std::fprintf(w.run.console(), "=%x ", unsigned(formind));
            }
            if (c.format[size_t(formind)] == 0x83) {
                putdoc(w, 9);
                formind += 1;
            } else {
                formind += 5;
            }
        }
    }
}

TEST(TopicString, TextRunsWriteWhatSingleBytesWrite) {
    std::vector<std::string> phrases;
    std::mt19937 rng(5);
    for (int k = 0; k < 300; ++k) {
        std::string s(1 + rng() % (k == 7 ? 6000 : 12), 'a');
        for (char& ch : s) ch = char('a' + rng() % 26);
        phrases.push_back(s);
    }
    support::TempDir dir;
    for (int16_t debug : {0, 1}) {
        for (int round = 0; round < 6; ++round) {
            const TextCase c = RandomText(rng, round == 0 ? 5 : 30000 + rng() % 40000, unsigned(phrases.size()));
            topicsfx::TopicRun bulk, single;
            for (topicsfx::TopicRun* r : {&bulk, &single}) {
                r->Phrases(phrases, dir.path);
                r->p.Debug = debug;
                r->w.docptr = r->w.blkindex = 384;
            }
            bulk.p.formind = 0;
            TopicString(bulk.p, c.text.data(), int32_t(c.text.size()), c.format.data(), int32_t(c.format.size()),
                        0, int32_t(c.format.size()));
            ByteByByte(single.w, c, phrases);
            EXPECT_EQ(bulk.w.docptr, single.w.docptr) << debug << " " << round;
            EXPECT_EQ(bulk.w.Block, single.w.Block) << debug << " " << round;
            EXPECT_EQ(bulk.w.blkindex, single.w.blkindex) << debug << " " << round;
            EXPECT_TRUE(bulk.Doc() == single.Doc()) << debug << " " << round;
            EXPECT_EQ(bulk.Out(), single.Out()) << debug << " " << round;
        }
    }
}

// ---------------------------------------------------------------------------
// LZ77: from memory and from the help file, against the reference expansion.

struct Expanded {
    Bytes out;
    bool guardsKept = true;
    long position = -1;
};

constexpr size_t kGuard = 64;

Expanded FromMemory(const Bytes& in, int32_t compSize, int32_t bufferSize) {
    Bytes buf(size_t(bufferSize) + kGuard, 0xAA);
    Expanded e;
    const int32_t n = DecompressBytes(in.data(), compSize, buf.data(), bufferSize);
    e.guardsKept = std::all_of(buf.begin() + bufferSize, buf.end(), [](uint8_t b) { return b == 0xAA; });
    e.out.assign(buf.begin(), buf.begin() + std::clamp(n, 0, bufferSize));
    return e;
}

Expanded FromFile(const Bytes& in, int32_t compSize, int32_t bufferSize) {
    fx::Harness h(in);
    Bytes buf(size_t(bufferSize) + kGuard, 0xAA);
    Expanded e;
    const int32_t n = Decompress(h.p, compSize, buf.data(), bufferSize);
    e.guardsKept = std::all_of(buf.begin() + bufferSize, buf.end(), [](uint8_t b) { return b == 0xAA; });
    e.out.assign(buf.begin(), buf.begin() + std::clamp(n, 0, bufferSize));
    e.position = std::ftell(h.p.HelpFile);
    return e;
}

// Well-formed groups with many short distances (overlapping copies) and
// references reaching before the start.
Bytes RandomGroups(std::mt19937& rng, size_t tokens) {
    hw::LzTokens lz;
    int produced = 0;
    for (size_t t = 0; t < tokens; ++t) {
        if (rng() % 2) {
            lz.lit(uint8_t(rng()));
            ++produced;
        } else {
            const int distance = 1 + int(rng() % 4 == 0 ? rng() % 20 : rng() % 4096);
            const int length = 3 + int(rng() % 16);
            lz.ref(distance, length);
            produced += length;
        }
    }
    return lz.bytes();
}

TEST(DecompressBytes, AgreesWithDecompressAndTheReference) {
    std::mt19937 rng(9);
    const int32_t buffers[] = {0, 1, 17, 144, 161, 162, 163, 1000, 16336, 34579, 200000};
    for (int round = 0; round < 40; ++round) {
        // Random bytes are groups too, with any control byte and reference.
        const size_t size = round == 0 ? 3 : 1 + rng() % 26000;
        const Bytes in = round % 2 ? RandomBytes(rng, size) : RandomGroups(rng, size / 2);
        const int32_t held = int32_t(in.size());
        for (int32_t compSize : {held, int32_t(rng() % (in.size() + 1)), held + 100}) {
            const int32_t inMemory = std::min(compSize, held);
            const Bytes head(in.begin(), in.begin() + inMemory);
            const Bytes whole = hw::lzExpand(head);
            for (int32_t bufferSize : buffers) {
                const Bytes want(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), size_t(bufferSize)));
                const Expanded mem = FromMemory(in, inMemory, bufferSize);
                const Expanded file = FromFile(in, compSize, bufferSize);
                const std::string what = std::to_string(round) + " " + std::to_string(compSize) + " " +
                                         std::to_string(bufferSize);
                EXPECT_TRUE(mem.out == want) << what;
                EXPECT_TRUE(file.out == want) << what;
                EXPECT_TRUE(mem.guardsKept && file.guardsKept) << what;
                EXPECT_EQ(file.position, long(inMemory)) << what << ": the request is consumed whole";
            }
        }
    }
}

// Groups of long references and of literals before references, ending at
// every place near the end of the buffer: the fixed-size moves of the fast
// path stay within it.
TEST(DecompressBytes, FixedSizeMovesStayInTheBuffer) {
    std::mt19937 rng(11);
    hw::LzTokens lz;
    for (int i = 0; i < 38 * 8; ++i) lz.lit(uint8_t(rng()));  // whole groups
    for (int g = 0; g < 40; ++g) {
        for (int k = 0; k < 8; ++k) {
            if (g % 3 == 1 && k < 5) {
                lz.lit(uint8_t(rng()));
            } else {
                lz.ref(18 + int(rng() % 200), g % 3 == 2 ? 3 + int(rng() % 16) : 18);
            }
        }
    }
    const Bytes in = lz.bytes();
    const Bytes whole = hw::lzExpand(in);
    for (int32_t bufferSize = 1; bufferSize <= int32_t(whole.size()) + 200; ++bufferSize) {
        const Expanded mem = FromMemory(in, int32_t(in.size()), bufferSize);
        const Bytes want(whole.begin(), whole.begin() + std::min<size_t>(whole.size(), size_t(bufferSize)));
        ASSERT_TRUE(mem.guardsKept) << bufferSize;
        ASSERT_TRUE(mem.out == want) << bufferSize;
    }
}

// ---------------------------------------------------------------------------
// Hall phrases: short phrases are moved sixteen bytes at a time, which must
// hold at the end of the phrase text and at the end of the output.

TEST(HallExpand, ShortPhrasesAtTheEndsOfTextAndOutput) {
    hw::HallPhrases hp;
    for (int k = 1; k <= 20; ++k) hp.phrases.push_back(std::string(size_t(k), char('a' + k)));
    hp.compressedImage = false;
    hw::Buf help;
    help.zeros(16);
    const int32_t indexAt = int32_t(help.b.size());
    const Bytes index = hp.index(), image = hp.image();
    help.u32(uint32_t(index.size() + 9)).u32(uint32_t(index.size())).u8(0).raw(index);
    const int32_t imageAt = int32_t(help.b.size());
    help.u32(uint32_t(image.size() + 9)).u32(uint32_t(image.size())).u8(0).raw(image);
    fx::Harness h(help.b);
    HallLoad(h.p, indexAt, imageAt);

    // Each phrase alone, the last ones ending where the text ends, and all
    // of them in a row, with every room for output up to their length.
    std::vector<Bytes> parts;
    std::vector<std::string> wants;
    hw::HallCode all;
    std::string allText;
    for (unsigned k = 0; k < hp.phrases.size(); ++k) {
        parts.push_back(hw::HallCode().phrase(k).phrase(k).bytes());
        wants.push_back(hp.phrases[k] + hp.phrases[k]);
        all.phrase(k);
        allText += hp.phrases[k];
    }
    parts.push_back(all.bytes());
    wants.push_back(allText);
    for (size_t i = 0; i < parts.size(); ++i) {
        for (int32_t room = 1; room <= int32_t(wants[i].size()) + 2; ++room) {
            Bytes out(size_t(room) + kGuard, 0xEE);
            const int32_t n = HallExpand(h.p, parts[i].data(), int32_t(parts[i].size()), out.data(), room);
            const std::string want = wants[i].substr(0, size_t(room));
            ASSERT_EQ(n, int32_t(want.size())) << i << " " << room;
            EXPECT_EQ(std::string(out.begin(), out.begin() + n), want) << i << " " << room;
            EXPECT_TRUE(std::all_of(out.begin() + room, out.end(), [](uint8_t b) { return b == 0xEE; }))
                << i << " " << room << ": written past the output";
        }
    }
}

}  // namespace
