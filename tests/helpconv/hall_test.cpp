// Hall phrases of revision 33 files: the byte codes of text parts, the
// phrase table built from |PhrIndex and |PhrImage (bit-coded lengths,
// stored and compressed images, damaged indexes), and whole conversions:
// one manual compiled with |Phrases and with Hall phrases gives the same
// document, and revision 33 files without them convert as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hallwriter.h"
#include "helpwriter.h"
#include "oracle.h"
#include "paludra.h"
#include "support.h"

namespace {

using hw::Bytes;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// An internal file: FILEHEADER (FileSize as given, else the content's size)
// and content.
Bytes Internal(const Bytes& content, std::optional<int32_t> fileSize = {}) {
    const int32_t n = fileSize.value_or(int32_t(content.size()));
    hw::Buf b;
    b.i32(n + 9).i32(n).u8(0).raw(content);
    return b.b;
}

// A help file in memory holding |PhrIndex and |PhrImage, and a run that has
// loaded them.
struct Loaded {
    Bytes data;
    FILE* file = nullptr;
    std::unique_ptr<Paludra> p = std::make_unique<Paludra>();
    std::string console;

    Loaded(const Bytes& index, const Bytes& image) {
        const int32_t indexAt = 16;
        const int32_t imageAt = indexAt + int32_t(index.size());
        data = Cat({Bytes(16, 0xAA), index, image});
        file = fmemopen(data.data(), data.size(), "rb");
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        p->HelpFile = file;
        p->out = out;
        HallLoad(*p, indexAt, imageAt);
        std::fclose(out);
        console.assign(text, size);
        std::free(text);
        p->out = stdout;
        p->HelpFile = nullptr;
    }
    explicit Loaded(const hw::HallPhrases& h) : Loaded(Internal(h.index()), Internal(h.image())) {}
    ~Loaded() { std::fclose(file); }

    // The text a coded part expands to with room for outLen bytes; fails the
    // test if anything is written past them.
    std::string Expand(const Bytes& held, int32_t outLen = 4096) const {
        Bytes out(size_t(outLen) + 16, 0xEE);
        const int32_t n = HallExpand(*p, held.data(), int32_t(held.size()), out.data(), outLen);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, outLen);
        for (size_t i = size_t(outLen); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the end";
        return std::string(out.begin(), out.begin() + std::clamp(n, 0, outLen));
    }
    std::string Phrase(unsigned k) const { return Expand(hw::HallCode().phrase(k).bytes()); }
};

std::string Numbered(unsigned k) { return "<" + std::to_string(k) + ">"; }

std::vector<std::string> NumberedPhrases(unsigned n) {
    std::vector<std::string> v;
    for (unsigned k = 0; k < n; ++k) v.push_back(Numbered(k));
    return v;
}

// ---------------------------------------------------------------------------
// The byte codes of a text part.

TEST(HallExpand, CodesGiveTheirText) {
    hw::HallPhrases h;
    h.phrases = NumberedPhrases(400);
    Loaded l(h);
    ASSERT_TRUE(HallActive(*l.p));
    const std::string z(1, '\0');
    struct Case {
        const char* name;
        Bytes held;
        std::string want;
    };
    const Case cases[] = {
        {"even byte: phrase 0", {0x00}, "<0>"},
        {"even byte: phrase 1", {0x02}, "<1>"},
        {"even byte: phrase 127", {0xFE}, "<127>"},
        {"two bytes: phrase 128", {0x01, 0x00}, "<128>"},
        {"two bytes: phrase 128 + 255", {0x01, 0xFF}, "<383>"},
        {"two bytes: phrase 128 + 256", {0x05, 0x00}, "<384>"},
        {"two bytes: phrase 399", {0x05, 0x0F}, "<399>"},
        {"phrase past the last one", {0x05, 0x10}, ""},
        {"highest phrase number", {0xFD, 0xFF}, ""},
        {"no blank follows a phrase", {0x02, 0x04}, "<1><2>"},
        {"one literal byte", {0x03, 'A'}, "A"},
        {"two literal bytes", {0x0B, 'a', 'b'}, "ab"},
        {"32 literal bytes", Cat({{0xFB}, B("abcdefghijklmnopqrstuvwxyz012345")}),
         "abcdefghijklmnopqrstuvwxyz012345"},
        {"literal bytes are not codes", {0x13, 0x00, 0x07, 0x0F}, std::string("\0\7\17", 3)},
        {"one space", {0x07}, " "},
        {"two spaces", {0x17}, "  "},
        {"16 spaces", {0xF7}, std::string(16, ' ')},
        {"one zero byte", {0x0F}, z},
        {"16 zero bytes", {0xFF}, std::string(16, '\0')},
        {"mixed", {0x0B, 'H', 'i', 0x07, 0x02, 0x01, 0x01, 0x1F, 0x03, '!'},
         std::string("Hi <1><129>") + std::string(2, '\0') + "!"},
        {"cut-off phrase number ends the part", {0x03, 'x', 0x01}, "x"},
        {"cut-off literal run ends the part", {0x03, 'x', 0x13, 'a', 'b'}, "x"},
        {"empty part", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(l.Expand(c.held), c.want) << c.name;
}

TEST(HallExpand, NeverWritesMoreThanAsked) {
    hw::HallPhrases h;
    h.phrases = {"abcdefgh"};
    Loaded l(h);
    struct Case {
        Bytes held;
        int32_t outLen;
        std::string want;
    };
    const Case cases[] = {
        {{0x00, 0x00}, 12, "abcdefghabcd"},       // a phrase cut at the end
        {{0x3B, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 3, "abc"},  // literal run
        {{0xF7}, 5, "     "},                     // spaces
        {{0xFF}, 1, std::string(1, '\0')},         // zero bytes
        {{0x00}, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(l.Expand(c.held, c.outLen), c.want);
}

// ---------------------------------------------------------------------------
// The phrase table.

// Lengths that exercise the unary part (multiples of 2^B) and the remainder.
std::vector<std::string> VariedPhrases() {
    const unsigned lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 32, 33, 64, 100, 255, 256, 300, 1000};
    std::vector<std::string> v;
    for (unsigned i = 0; i < 200; ++i) {
        const unsigned n = lengths[i % std::size(lengths)];
        std::string s = Numbered(i);
        while (s.size() < n) s += char('a' + (s.size() + i) % 26);
        s.resize(n);
        v.push_back(s);
    }
    return v;
}

struct LoadCase {
    int bits;
    bool compressed;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << "B " << c.bits << (c.compressed ? ", compressed image" : ", stored image");
}

class HallLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(HallLoadTest, EveryPhraseExpandsToItsText) {
    hw::HallPhrases h;
    h.phrases = VariedPhrases();
    h.bits = GetParam().bits;
    h.compressedImage = GetParam().compressed;
    const Bytes image = h.image();
    ASSERT_EQ(image.size() != h.text().size(), GetParam().compressed);
    Loaded l(h);
    EXPECT_EQ(l.console, "building phrase file\n");
    ASSERT_TRUE(HallActive(*l.p));
    for (unsigned k = 0; k < h.phrases.size(); ++k) EXPECT_EQ(l.Phrase(k), h.phrases[k]) << "phrase " << k;
    EXPECT_EQ(l.Phrase(unsigned(h.phrases.size())), "");
}

INSTANTIATE_TEST_SUITE_P(Bits, HallLoadTest,
                         testing::Values(LoadCase{2, true}, LoadCase{2, false}, LoadCase{3, true},
                                         LoadCase{3, false}, LoadCase{0, false}, LoadCase{15, true}),
                         [](const auto& info) {
                             return "B" + std::to_string(info.param.bits) +
                                    (info.param.compressed ? "Compressed" : "Stored");
                         });

TEST(HallLoad, OnlyTheLowFourBitsGiveTheBitCount) {
    hw::HallPhrases h;
    h.phrases = VariedPhrases();
    h.bits = 3;
    h.bitWord = 0xABC3;
    Loaded l(h);
    for (unsigned k = 0; k < h.phrases.size(); ++k) EXPECT_EQ(l.Phrase(k), h.phrases[k]) << "phrase " << k;
}

// More than 64 KB of phrase text, compressed as one stream: back-references
// reach across every 4 KB boundary.
TEST(HallLoad, LargeCompressedImageExpandsWhole) {
    hw::HallPhrases h;
    const char* words[] = {"window ", "help ", "topic ", "the ", "menu ", "choose ", "file ", "press "};
    for (unsigned k = 0; k < 3000; ++k) {
        std::string s = Numbered(k);
        for (unsigned w = 0; w < 4; ++w) s += words[(k * 7 + w * 3) % 8];
        h.phrases.push_back(s);
    }
    ASSERT_GT(h.text().size(), 70000u);
    ASSERT_LT(h.image().size(), h.text().size() / 2);
    Loaded l(h);
    for (unsigned k = 0; k < h.phrases.size(); ++k) ASSERT_EQ(l.Phrase(k), h.phrases[k]) << "phrase " << k;
}

// Twenty phrases of 8 bytes with B = 2: four bits each (1 0 1 1), so the
// first 32-bit word holds phrases 0 to 7 and the next byte phrases 8 and 9.
// Bits past the end of |PhrIndex are 0, which makes a phrase 1 byte long.
TEST(HallLoad, BitsPastTheEndOfTheIndexAreZero) {
    hw::HallPhrases h;
    for (unsigned k = 0; k < 20; ++k) h.phrases.push_back(std::string(8, char('A' + k)));
    h.compressedImage = false;
    const std::string text = h.text();
    const Bytes index = h.index();
    ASSERT_EQ(hw::get32(index, 28), 0xDDDDDDDDu);  // 1 0 1 1, first bit lowest

    struct Case {
        int32_t size;    // FileSize of |PhrIndex
        unsigned whole;  // phrases still 8 bytes long
    };
    for (const Case c : {Case{28 + 4, 8}, Case{28 + 5, 10}, Case{28 + 12, 20}}) {
        Loaded l(Internal(index, c.size), Internal(h.image()));
        for (unsigned k = 0; k < 20; ++k) {
            const std::string want = k < c.whole ? h.phrases[k] : text.substr(8 * c.whole + (k - c.whole), 1);
            EXPECT_EQ(l.Phrase(k), want) << "FileSize " << c.size << ", phrase " << k;
        }
    }
}

TEST(HallLoad, DamagedIndexesAndImagesStayInBounds) {
    hw::HallPhrases h;
    for (unsigned k = 0; k < 10; ++k) h.phrases.push_back(std::string(4, char('a' + k)));
    h.compressedImage = false;

    {   // A header cut short: no text; literal codes still work.
        Loaded l(Internal(h.index(), 6), Internal(h.image()));
        EXPECT_TRUE(HallActive(*l.p));
        EXPECT_EQ(l.Expand({0x00, 0x02, 0x03, 'x', 0x07}), "x ");
    }
    {   // Fewer phrases than lengths: the others have no phrase.
        hw::HallPhrases d = h;
        d.numPhrases = 3;
        Loaded l(d);
        EXPECT_EQ(l.Expand({0x00, 0x02, 0x04, 0x06, 0x08}), "aaaabbbbcccc");
    }
    {   // A count far beyond what text parts can name, and beyond the lengths.
        hw::HallPhrases d = h;
        d.numPhrases = 0xFFFFFFFF;
        Loaded l(d);
        EXPECT_EQ(l.Expand({0x12, 0x14, 0xFD, 0xFF}), "jjjj");
    }
    {   // The image ends inside phrase 5: it keeps what is there.
        Loaded l(Internal(h.index()), Internal(h.image(), 22));
        EXPECT_EQ(l.Expand({0x08, 0x0A, 0x0C}), "eeeeff");
    }
    {   // Lengths reaching far past the text are cut at its end, not refused.
        hw::HallPhrases d = h;
        d.bits = 15;
        d.lengthBits = Bytes(64, 0xFF);
        Loaded l(d);
        EXPECT_EQ(l.Phrase(0), h.text());
        EXPECT_EQ(l.Expand({0x02, 0x04, 0x03, '.'}), ".");
    }
    {   // An expanded size of gigabytes with sound lengths: the lengths decide.
        hw::HallPhrases d = h;
        d.compressedImage = true;
        d.imageSize = 0xF0000000;
        Loaded l(d);
        for (unsigned k = 0; k < 10; ++k) EXPECT_EQ(l.Phrase(k), h.phrases[k]);
    }
}

TEST(HallLoad, ANewLoadStartsAfresh) {
    hw::HallPhrases first, second;
    first.phrases = {"one", "two"};
    second.phrases = {"three"};
    Loaded l(first);
    const Bytes index = Internal(second.index()), image = Internal(second.image());
    Bytes data = Cat({index, image});
    FILE* f = fmemopen(data.data(), data.size(), "rb");
    FILE* out = std::fopen("/dev/null", "w");
    l.p->HelpFile = f;
    l.p->out = out;
    HallLoad(*l.p, 0, int32_t(index.size()));
    l.p->HelpFile = nullptr;
    l.p->out = stdout;
    std::fclose(f);
    std::fclose(out);
    EXPECT_EQ(l.Expand({0x00, 0x02}), "three");
}

TEST(HallActive, FalseUntilLoaded) {
    auto p = std::make_unique<Paludra>();
    EXPECT_FALSE(HallActive(*p));
    uint8_t out[4];
    const uint8_t held[] = {0x03, 'a'};
    EXPECT_EQ(HallExpand(*p, held, 2, out, 4), 1);  // literals need no phrases
}

// ---------------------------------------------------------------------------
// Whole conversions.

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Conversion {
    support::RunResult run;
    std::string doc;  // the document's bytes
    std::string docPath;
};

// Converts a help file under the name given in a directory of its own.
Conversion Convert(const support::TempDir& dir, const Bytes& hlp, const std::string& name,
                   const std::vector<std::string>& switches = {}) {
    support::WriteFile(dir.file(name + ".hlp"), hlp);
    std::vector<std::string> args = switches;
    args.push_back(name);
    Conversion c;
    c.run = support::RunPaludra(args, dir.path, "", 120);
    c.docPath = dir.file(Upper(name) + (switches.empty() ? ".DOC" : "$.DOC"));
    c.doc = support::ReadFile(c.docPath);
    return c;
}

const char kWarning[] = "Warning: Revision 33 format is unknown.\n\n";

std::string WithoutWarning(std::string s) {
    const size_t at = s.find(kWarning);
    if (at != std::string::npos) s.erase(at, sizeof kWarning - 1);
    return s;
}

hw::FontTable ManualFonts() {
    hw::FontTable f;
    f.name("Times New Roman").name("Arial").name("Courier New");
    f.add(hw::Font());
    f.add(hw::Font().bold());
    f.add(hw::Font().size(28).fam(3).nameIndex(1).bold());
    f.add(hw::Font().fam(1).nameIndex(2));
    return f;
}

// Common words and phrases of the manual: more than 128, so text parts use
// both phrase-number forms; some end in a blank.
std::vector<std::string> ManualPhrases() {
    std::vector<std::string> v = {"the help file", "the ", "of the ", "window", "choose ", "topic",
                                  "menu", "command", "and ", "press ", "dialog box", "button"};
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                           "india", "juliet", "kilo", "lima", "mike", "november", "oscar", "papa"};
    for (const char* a : words)
        for (const char* b : {"", " file", " list", " view", " entry", " group", " name", " page",
                              " key", " box"})
            v.push_back(std::string(a) + b);
    v.push_back("printer setup");  // number 172: the two-byte form
    return v;
}

// A manual of a few topics: headings, running text full of phrases, long
// literal runs, long runs of blanks, consecutive format codes, hotspots, tabs,
// line breaks and a table. words receives the words the text shows.
hw::TopicFile Manual(bool compressedTopics, std::string* words) {
    hw::TopicOptions o;
    o.compressed = compressedTopics;
    o.maxExpandedBlock = 16000;  // compressed blocks filled as compilers fill them
    hw::TopicFile t(o);
    auto show = [&](const std::string& s) { *words += s + ' '; return s; };
    const std::vector<std::string> p = ManualPhrases();
    // Words in no phrase, 20 to 40 letters: literal runs of one and two codes.
    std::mt19937 g(33);
    auto rare = [&] {
        std::string w(20 + g() % 21, ' ');
        for (char& c : w) c = char('A' + g() % 26);
        return w;
    };
    for (uint32_t topic = 0; topic < 24; ++topic) {
        t.topic(topic, "Topic " + std::to_string(topic));
        // Compressed blocks end at topic boundaries: the padding after a
        // block's compressed data expands to bytes that the block reader
        // takes for the rest of a record crossing into the next block when
        // that rest is shorter than they are.
        t.back().newBlock = compressedTopics;
        hw::Text head;
        head.font(2).text(show("Using the help file, part " + std::to_string(topic))).font(0).parEnd();
        t.text(hw::Para().spaceBefore(12), head);
        for (int para = 0; para < 5; ++para) {
            hw::Text x;
            std::string s;
            for (int w = 0; w < 12; ++w) s += p[(topic * 31 + para * 7 + w * 13) % p.size()] + " ";
            x.text(show(s + "then choose printer setup."));
            x.font(1).font(0).text(show(" " + rare() + " " + rare() + " rare words."));
            x.text(show("Columns" + std::string(40, ' ') + "apart"));
            x.tab().text(show("after a tab")).lineBreak().text(show("after a break "));
            x.jump(show("a jump to delta view"));
            x.parEnd();
            t.text(hw::Para().leftIndent(20 + 4 * para), x);
        }
        if (topic == 3) {
            hw::Table tab;
            tab.col(2000, 60).col(2500, 60);
            hw::Text c0, c1;
            c0.text("the menu command").parEnd();
            c1.text("opens the dialog box of the window").parEnd();
            tab.cell(0, hw::Para(), c0).cell(1, hw::Para(), c1);
            t.table(tab);
        }
    }
    return t;
}

struct BothWays {
    int bits;
    bool compressedImage;
    uint16_t flags;  // 0: nothing compressed; 4 and 8: topic blocks and |Phrases
};
void PrintTo(const BothWays& w, std::ostream* os) {
    *os << "B " << w.bits << (w.compressedImage ? ", compressed image" : ", stored image") << ", flags "
        << w.flags;
}

class SameManual : public testing::TestWithParam<BothWays> {};

TEST_P(SameManual, ConvertsToTheSameDocumentBothWays) {
    const BothWays w = GetParam();
    std::string words;
    hw::TopicFile plain = Manual(w.flags != 0, &words);
    const std::vector<std::string> phrases = ManualPhrases();

    hw::HallPhrases hp;
    hp.phrases = phrases;
    hp.bits = w.bits;
    hp.compressedImage = w.compressedImage;
    hw::TopicFile coded = hw::hallTopics(plain, phrases);
    // One record keeps its text part plain, with unused bytes after it.
    hw::Record& kept = coded.records()[2];
    kept.linkData2 = Cat({plain.records()[2].linkData2, hw::HallCode().lits("UNUSED").phrase(3).bytes()});
    ASSERT_EQ(kept.dataLen2, int32_t(plain.records()[2].linkData2.size()));

    const Bytes hall = hw::hallHelpFile(coded, ManualFonts(), hp, w.flags).bytes();
    const Bytes ref =
        hw::phrasesHelpFile(hw::phraseTopics(plain, phrases), ManualFonts(), phrases, w.flags).bytes();
    // The text parts really are coded, most of them shorter than they show.
    size_t shorter = 0;
    for (const hw::Record& r : coded.records()) shorter += r.linkData2.size() < size_t(*r.dataLen2);
    ASSERT_GT(shorter, coded.records().size() / 2);
    ASSERT_GT(plain.build().blocks.size(), 1u);

    support::TempDir d1, d2;
    const Conversion a = Convert(d1, hall, "manual");
    const Conversion b = Convert(d2, ref, "manual");
    ASSERT_EQ(a.run.status, 0) << a.run.out;
    ASSERT_EQ(b.run.status, 0) << b.run.out;
    EXPECT_NE(a.run.out.find(kWarning), std::string::npos) << a.run.out;
    EXPECT_EQ(b.run.out.find("Link Error"), std::string::npos) << b.run.out;
    EXPECT_EQ(WithoutWarning(a.run.out), b.run.out);
    EXPECT_NE(a.run.out.find("building phrase file\n"), std::string::npos);
    EXPECT_EQ(support::ListDir(d1.path), (std::vector<std::string>{"MANUAL.DOC", "manual.hlp"}));
    ASSERT_FALSE(a.doc.empty());
    EXPECT_TRUE(a.doc == b.doc) << "the documents differ";

    // What readers show of both documents.
    for (auto read : {oracle::ReadWithAntiword, oracle::ReadWithLibreOffice}) {
        const oracle::Reading ra = read(a.docPath), rb = read(b.docPath);
        ASSERT_TRUE(ra.ok) << ra.error;
        ASSERT_TRUE(rb.ok) << rb.error;
        EXPECT_EQ(ra.text, rb.text);
    }
    EXPECT_TRUE(oracle::OpensWithWords(a.docPath, oracle::Words(words)));
}

INSTANTIATE_TEST_SUITE_P(Forms, SameManual,
                         testing::Values(BothWays{2, true, 4}, BothWays{3, false, 4},
                                         BothWays{2, false, 0}, BothWays{3, true, 8}),
                         [](const auto& info) {
                             return "B" + std::to_string(info.param.bits) +
                                    (info.param.compressedImage ? "Compressed" : "Stored") + "Flags" +
                                    std::to_string(info.param.flags);
                         });

// A file at revision 33 converts as the same file at revision 21 does, but
// for the warning, unless it lists both |PhrIndex and |PhrImage; at any other
// revision those two are passed over.
TEST(HallFiles, OtherFilesConvertAsBefore) {
    std::string words;
    const std::vector<std::string> phrases = ManualPhrases();
    const hw::TopicFile coded = hw::phraseTopics(Manual(true, &words), phrases);
    hw::HallPhrases hp;
    hp.phrases = {"decoy", "phrases"};

    auto make = [&](uint8_t revision, bool index, bool image) {
        hw::HelpFile f = hw::phrasesHelpFile(coded, ManualFonts(), phrases, 4, revision);
        if (index) f.addFile("|PhrIndex", hp.index());
        if (image) f.addFile("|PhrImage", hp.image());
        return f.bytes();
    };
    support::TempDir refDir;
    const Conversion ref = Convert(refDir, make(21, false, false), "manual");
    ASSERT_EQ(ref.run.status, 0) << ref.run.out;
    ASSERT_EQ(ref.run.out.find("Link Error"), std::string::npos) << ref.run.out;
    ASSERT_FALSE(ref.doc.empty());

    struct Case {
        const char* name;
        uint8_t revision;
        bool index, image;
    };
    for (const Case c : {Case{"revision 33", 33, false, false}, Case{"only |PhrIndex", 33, true, false},
                         Case{"only |PhrImage", 33, false, true}, Case{"revision 21", 21, true, true},
                         Case{"revision 27", 27, true, true}}) {
        support::TempDir dir;
        const Conversion got = Convert(dir, make(c.revision, c.index, c.image), "manual");
        EXPECT_EQ(got.run.status, 0) << c.name;
        EXPECT_EQ(WithoutWarning(got.run.out), ref.run.out) << c.name;
        EXPECT_EQ(got.run.out.find(kWarning) != std::string::npos, c.revision == 33) << c.name;
        EXPECT_TRUE(got.doc == ref.doc) << c.name << ": the documents differ";
    }
}

// halibut writes revision 33 files without Hall phrases: each converts to the
// document of the same file with its revision set to 21.
TEST(HallFiles, HalibutFilesConvertAsAtRevision21) {
    support::RunResult fetch = support::RunCommand(
        {"sh", std::string(SOURCE_DIR) + "/scripts/fetch-fixtures.sh", FIXTURE_DIR}, "", "", 600);
    ASSERT_EQ(fetch.status, 0) << fetch.out << fetch.err;
    for (const char* name : {"tidewater", "lathe", "faq"}) {
        const std::string hlp = support::ReadFile(std::string(FIXTURE_DIR) + "/" + name + ".hlp");
        ASSERT_FALSE(hlp.empty()) << name;
        ASSERT_EQ(hlp.find("|PhrIndex"), std::string::npos) << name;
        // The |SYSTEM entry of the directory, and the revision byte of its file.
        const std::string key("|SYSTEM\0", 8);
        const size_t entry = hlp.find(key);
        ASSERT_NE(entry, std::string::npos) << name;
        const Bytes raw(hlp.begin(), hlp.end());
        const size_t revisionAt = hw::get32(raw, entry + key.size()) + 9 + 2;
        ASSERT_LT(revisionAt, raw.size());
        ASSERT_EQ(raw[revisionAt], 33) << name;
        Bytes at21 = raw;
        at21[revisionAt] = 21;

        support::TempDir d1, d2;
        const Conversion a = Convert(d1, raw, name), b = Convert(d2, at21, name);
        ASSERT_EQ(a.run.status, 0) << name << a.run.out;
        ASSERT_EQ(b.run.status, 0) << name << b.run.out;
        EXPECT_NE(a.run.out.find(kWarning), std::string::npos) << name;
        EXPECT_EQ(WithoutWarning(a.run.out), b.run.out) << name;
        ASSERT_FALSE(a.doc.empty());
        EXPECT_TRUE(a.doc == b.doc) << name << ": the documents differ";
    }
}

// A phrase text of gigabytes is refused as the phrase loader refuses a table
// it cannot allocate; nothing is left behind.
TEST(HallFiles, PhraseTextOfGigabytesIsRefused) {
    std::string words;
    const hw::TopicFile plain = Manual(true, &words);
    hw::HallPhrases hp;
    hp.phrases = ManualPhrases();
    hp.bits = 15;
    hp.imageSize = 0xFFFFFFF0;
    hp.lengthBits = Bytes(8192, 0xFF);
    const Bytes hlp = hw::hallHelpFile(hw::hallTopics(plain, hp.phrases), ManualFonts(), hp).bytes();

    support::TempDir dir;
    const Conversion c = Convert(dir, hlp, "huge");
    EXPECT_EQ(c.run.status, 1);
    EXPECT_NE(c.run.out.find("building phrase file\n\nNo room to allocate |Phrases offsets\n\nPALUDRA aborted.\n"),
              std::string::npos)
        << c.run.out;
    EXPECT_EQ(c.run.out.find("memory requested"), std::string::npos);
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"huge.hlp"}));

    support::TempDir debugDir;
    const Conversion d = Convert(debugDir, hlp, "huge", {"-d"});
    EXPECT_EQ(d.run.status, 1);
    EXPECT_NE(d.run.out.find("\n\nmemory requested: "), std::string::npos) << d.run.out;
    EXPECT_NE(d.run.out.find("No room to allocate |Phrases offsets"), std::string::npos);
}

}  // namespace
