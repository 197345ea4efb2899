// Topic walk of version 3.1 files: separators, debug marks, range mode,
// record types, the search for a good link header, and bounds on records.
#include <gtest/gtest.h>

#include "docx_oracle.h"
#include "docx_schema.h"
#include "hallwriter.h"
#include "helpwriter.h"
#include "support.h"
#include "topics_fixture.h"

using namespace topicsfx;

namespace {

constexpr int32_t kFileStart = 100;

// A display record whose text is a paragraph ending in the 0x82 code.
hw::Record Para(const std::string& text) {
    hw::Record r;
    r.linkData1 = hw::plainParaFormat(B({0, 0}), B({0x82, 0xFF}));
    r.linkData2 = hw::bytesOf(text);
    r.linkData2.push_back(0);
    r.linkData2.push_back(0);
    return r;
}

// Topics numbered from 1, each a header and one paragraph "Tn".
std::vector<hw::Record> Topics(int n) {
    std::vector<hw::Record> r;
    for (int k = 1; k <= n; ++k) {
        r.push_back(hw::bareTopicHeader(uint32_t(k), "title"));
        r.push_back(Para("T" + std::to_string(k)));
    }
    return r;
}

struct Walk : TopicRun {
    // Puts |TOPIC (FILEHEADER and blocks) at kFileStart and walks it.
    void Go(const Bytes& blocks, const Bytes& after = {}) {
        Bytes file(kFileStart, 0x77);
        hw::append(file, hw::withFileHeader(blocks));
        hw::append(file, after);
        Help(file);
        ProcessTopics(p, kFileStart);
    }
    void Go(const std::vector<hw::Record>& records) { Go(hw::plainBlocks(hw::chainRecords(records))); }
};

const std::string kStart = "writing text section ";
const std::string kLinkError = "\nLink Error: Trying to find next link.\n";
const std::string kNotFound = "Link not found. File will be incomplete.\n";

}  // namespace

TEST(Walk31, SeparatorsBetweenTopics) {
    Walk plain;
    plain.Go(Topics(3));
    EXPECT_EQ(plain.Doc(), "T1\r\n\r\n\r\nT2\r\n\r\n\r\nT3\r\n");
    EXPECT_EQ(plain.Out(), kStart);
    EXPECT_EQ(plain.p.FirstTopic, 0);

    Walk paged;
    paged.p.Pageing = 1;
    paged.Go(Topics(3));
    EXPECT_EQ(paged.Doc(), "T1\r\n\fT2\r\n\fT3\r\n");

    // Text before the first topic header has no mark and no separator.
    Walk debug;
    debug.p.Debug = 1;
    std::vector<hw::Record> records = Topics(2);
    records.insert(records.begin(), Para("pre"));
    records[3] = hw::bareTopicHeader(42);
    debug.Go(records);
    const std::string doc = debug.Doc();
    EXPECT_EQ(doc.substr(0, 3), "$00");
    EXPECT_NE(doc.find("pre&\r\n#001 $00"), std::string::npos) << doc;
    EXPECT_NE(doc.find("T1&\r\n\r\n\r\n#042 $00"), std::string::npos) << doc;
    EXPECT_NE(debug.Out().find("\nTopic# 1\n"), std::string::npos);
    EXPECT_NE(debug.Out().find("\nTopic# 42\n"), std::string::npos);
}

TEST(Walk31, RangeModeConvertsOnlyTheRange) {
    Walk w;
    w.p.Debug = 2;
    w.p.Topic1 = 5;
    w.p.TopicX = 7;
    // Records after topic 8's header are never read: a damaged header there
    // would otherwise show on the console.
    std::vector<hw::Record> records = Topics(9);
    records[15].dataLen2 = -5;
    w.Go(records);
    const std::string doc = w.Doc();
    EXPECT_EQ(doc.find('T'), doc.find("T5"));
    EXPECT_NE(doc.find("#005 $00"), std::string::npos) << doc;
    EXPECT_NE(doc.find("T7&\r\n"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("T8"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("#008"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("\r\n\r\n"), std::string::npos) << doc;  // no separators with -s
    const std::string out = w.Out();
    EXPECT_EQ(out.find("Topic# 4"), std::string::npos);
    EXPECT_NE(out.find("\nTopic# 7\n"), std::string::npos);
    EXPECT_EQ(out.find("Topic# 8"), std::string::npos);
    EXPECT_EQ(out.find("Link Error"), std::string::npos);
}

TEST(Walk31, RecordKinds) {
    std::vector<hw::Record> records = Topics(1);
    hw::Record other = Para("hidden");
    other.type = 0x17;
    hw::Record empty = Para("");
    empty.linkData2.clear();
    records.insert(records.begin() + 1, other);
    records.push_back(empty);
    records.push_back(Para("after"));
    Walk w;
    w.p.Debug = 1;
    w.Go(records);
    // The unknown record leaves no trace; the empty one still gets its mark.
    EXPECT_EQ(w.Doc(), "#001 $00T1&\r\n$01$02after&\r\n");
    EXPECT_EQ(w.p.Link, 3);
}

TEST(Walk31, TopicNumberFromAShortHeader) {
    struct Case {
        size_t len1;
        const char* mark;
    } cases[] = {{28, "#261 "}, {14, "#261 "}, {13, "#005 "}, {10, "#000 "}, {0, "#000 "}};
    for (const Case& c : cases) {
        hw::Record h = hw::bareTopicHeader(0x10005);  // topic 5 in the low half, 1 above it
        h.linkData1[13] = 1;                        // topic 261 when byte 13 is there
        h.linkData1.resize(c.len1);
        Walk w;
        w.p.Debug = 1;
        w.Go(std::vector<hw::Record>{h, Para("x")});
        EXPECT_EQ(w.Doc().substr(0, 5), c.mark) << c.len1;
    }
}

TEST(Walk31, LinkHeaderValidity) {
    // The second record's header, patched after the chain is laid out.
    const size_t at = hw::recordBytes(hw::bareTopicHeader(1)).size();
    struct Case {
        const char* name;
        size_t field;  // offset in the header
        int32_t value;
        size_t formatLen;  // format bytes the record holds
        bool good;
        const char* doc;  // when good
    } cases[] = {
        {"sound", 0, 0, 10, true, "y\r\n"},
        {"BlockSize 0", 0, 0, 10, false, ""},
        {"DataLen2 negative", 4, -2, 10, false, ""},
        {"DataLen1 20", 16, 20, 0, false, ""},
        {"DataLen1 21: no format part", 16, 21, 0, true, "y"},
        {"DataLen1 10000", 16, 10000, 9979, true, "y\r\n"},
        {"DataLen1 10001 within BlockSize", 16, 10001, 9980, true, "y\r\n"},
        {"DataLen1 10001 beyond BlockSize", 16, 10001, 10, false, ""},
        {"DataLen1 65555 within BlockSize", 16, 65555, 65534, true, "y\r\n"},
        {"DataLen1 65556 within BlockSize", 16, 65556, 65535, false, ""},
    };
    for (const Case& c : cases) {
        hw::Record r = Para("y");
        r.linkData1.resize(c.formatLen, 0);
        Bytes stream = hw::chainRecords({hw::bareTopicHeader(1), r});
        if (std::string(c.name) != "sound") hw::put32(stream, at + c.field, uint32_t(c.value));
        Walk w;
        w.Go(hw::plainBlocks(stream));
        EXPECT_EQ(w.Out().find("Link Error") == std::string::npos, c.good) << c.name << w.Out();
        if (c.good) {
            EXPECT_EQ(w.Doc(), c.doc) << c.name;
        }
    }
}

// In a compressed file the text part's size is BlockSize - DataLen1,
// whatever DataLen2 says; sizes whose difference overflows 32 bits make a
// bad header like any other.
TEST(Walk31, CompressedFileTakesTheTextSizeFromBlockSize) {
    hw::Record wrong = Para("sized by BlockSize");
    wrong.dataLen2 = 3;
    hw::Record damaged = Para("never");
    Bytes stream = hw::chainRecords({hw::bareTopicHeader(1), wrong, Para("next"), damaged});
    const size_t at = stream.size() - hw::recordBytes(damaged).size();
    hw::put32(stream, at, 0x80000000u);       // BlockSize
    hw::put32(stream, at + 16, 0x7FFFFFFFu);  // DataLen1
    Walk w;
    w.p.Compressed = 1;
    w.Go(hw::compressedBlock(stream));
    EXPECT_EQ(w.Doc(), "sized by BlockSize\r\nnext\r\n\r\n");
    EXPECT_NE(w.Out().find(kLinkError), std::string::npos);
    EXPECT_NE(w.Out().find(kNotFound), std::string::npos);
}

// Garbage between two records: the search finds the second one and the walk
// goes on there.
TEST(Walk31, SearchFindsTheNextRecordAfterDamage) {
    const std::vector<hw::Record> first = Topics(1);
    Bytes stream = hw::chainRecords(first);
    const size_t para = hw::recordBytes(first[0]).size();
    hw::put32(stream, para + 12, uint32_t(stream.size() + 12));  // not the last record
    stream.insert(stream.end(), 10, 0xFF);
    hw::append(stream, hw::chainRecords({Para("found")}));
    Walk w;
    w.p.Debug = 1;
    w.Go(hw::plainBlocks(stream));
    EXPECT_NE(w.Doc().find("T1&\r\n$01found&\r\n"), std::string::npos) << w.Doc();
    EXPECT_NE(w.Out().find(kLinkError + "Offset = -13\n"), std::string::npos) << w.Out();
    EXPECT_EQ(w.Out().find(kNotFound), std::string::npos);
}

// No good header anywhere: the walk ends with the message and a paragraph end,
// keeping what it converted; each block is searched with at most 15 reads.
TEST(Walk31, GivesUpAfterTwoBlocks) {
    const std::vector<hw::Record> first = Topics(1);
    Bytes stream = hw::chainRecords(first);
    hw::put32(stream, hw::recordBytes(first[0]).size() + 12, uint32_t(stream.size() + 12));
    // Zeros look like record starts to the search but never make a good header.
    stream.resize(3 * 4084, 0);
    Walk w;
    w.p.Debug = 1;
    w.Go(hw::plainBlocks(stream));
    const std::string out = w.Out();
    EXPECT_EQ(w.Doc(), "#001 $00T1&\r\n\r\n");
    // One error line per block, a relocation after each of its 15 reads,
    // then the next block.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t k = 0; (k = out.find(what, k)) != std::string::npos; ++k) ++n;
        return n;
    };
    EXPECT_EQ(count(kLinkError), 2u);
    EXPECT_EQ(count("Offset = "), 30u);
    EXPECT_EQ(count("trying next block\n"), 2u);
    EXPECT_EQ(out.substr(out.size() - kNotFound.size()), kNotFound);
}

// A damaged header read with fewer than 18 bytes of its block is searched
// from index 18 on: a plausible start among the block's first bytes is not
// taken, and the record further on is found.
TEST(Walk31, SearchNearTheBlockStart) {
    std::vector<hw::Record> first = Topics(1);
    const size_t used = hw::chainRecords(first).size();
    first[1] = Para(std::string("T1").append(4074 - used, 'a'));
    Bytes stream = hw::chainRecords(first);
    ASSERT_EQ(stream.size(), 4074u);
    hw::put32(stream, hw::recordBytes(first[0]).size() + 12, uint32_t(4074 + 12));
    stream.insert(stream.end(), 10, 0xFF);  // the rest of block 0
    Bytes filler(30, 0xFF);                 // block 1: a false start at 5
    for (size_t k : {7, 8, 10, 11, 15, 16}) filler[k] = 0;
    hw::append(stream, filler);
    hw::append(stream, hw::chainRecords({Para("next")}));
    Walk w;
    w.p.Debug = 1;
    w.Go(hw::plainBlocks(stream, {4074}));  // block 1's header names the damaged record
    EXPECT_NE(w.Out().find(kLinkError + "Offset = 17\n"), std::string::npos) << w.Out();
    EXPECT_NE(w.Doc().find("aa&\r\n$01next&\r\n"), std::string::npos) << w.Doc();
}

// With fewer than 18 bytes left in the block the search gives it up at once.
TEST(Walk31, SearchGivesUpANearlyUsedBlock) {
    std::vector<hw::Record> first = Topics(1);
    const size_t used = hw::chainRecords(first).size();
    first[1] = Para(std::string("T1").append(4084 - 21 - 17 - used, 'a'));
    Bytes stream = hw::chainRecords(first);
    hw::put32(stream, hw::recordBytes(first[0]).size() + 12, uint32_t(stream.size() + 12));
    stream.insert(stream.end(), 21 + 17, 0xFF);  // a bad header, 17 bytes left
    ASSERT_EQ(stream.size(), 4084u);
    hw::append(stream, hw::chainRecords({Para("next")}));
    Walk w;
    w.p.Debug = 1;
    w.Go(hw::plainBlocks(stream, {4046}));
    EXPECT_NE(w.Out().find(kLinkError + "trying next block\n"), std::string::npos) << w.Out();
    EXPECT_NE(w.Doc().find("aa&\r\n$01next&\r\n"), std::string::npos) << w.Doc();
}

TEST(Walk31, OversizedTextPartIsRefused) {
    for (int32_t len2 : {70000, 0x7FFFFFFF}) {
        std::vector<hw::Record> records = Topics(2);
        records[1].dataLen2 = len2;
        Walk w;
        w.Go(records);
        EXPECT_EQ(w.Out(), kStart + "\nNo Memory: File may be incomplete.") << len2;
        EXPECT_EQ(w.Doc(), "") << len2;
    }
}

// In debug mode the refused record's header is traced as held in memory.
TEST(Walk31, RefusedRecordIsTracedInDebugMode) {
    std::vector<hw::Record> records = Topics(2);
    records[1].dataLen2 = 70000;
    Walk w;
    w.p.Debug = 1;
    w.Go(records);
    const std::string out = w.Out();
    const std::string want =
        "\nNo Memory: File may be incomplete."
        "   0:   23  0  0  0 70 11  1  0  0  0  0  0 65  0  0  0\n"
        "  10:   1f  0  0  0 20  0  0  0  0\n";
    ASSERT_GE(out.size(), want.size());
    EXPECT_EQ(out.substr(out.size() - want.size()), want) << out;
}

TEST(Walk31, LastRecordEndsTheWalk) {
    // Whatever follows the record whose NextBlock is -1 is never read.
    Bytes stream = hw::chainRecords(Topics(2));
    stream.insert(stream.end(), 200, 0xFF);
    Walk w;
    w.Go(hw::plainBlocks(stream));
    EXPECT_EQ(w.Out(), kStart);
    EXPECT_EQ(w.Doc(), "T1\r\n\r\n\r\nT2\r\n");
}

// Records crossing block boundaries, over many blocks, and a last block
// that ends with |TOPIC: every paragraph arrives whole.
TEST(Walk31, RecordsAcrossManyBlocks) {
    std::vector<hw::Record> records;
    std::string want;
    for (int k = 1; k <= 120; ++k) {
        records.push_back(hw::bareTopicHeader(uint32_t(k)));
        std::string text = "Topic " + std::to_string(k) + std::string(size_t(k * 13 % 400), char('a' + k % 26));
        records.push_back(Para(text));
        want += (k > 1 ? "\r\n\r\n" : "") + text + "\r\n";
    }
    Walk w;
    w.Go(records);
    EXPECT_EQ(w.Out(), kStart + std::string(want.size() / 8192, '.'));  // progress dots
    EXPECT_EQ(w.Doc(), want);
}

TEST(Walk31, TruncatedTopicFileEndsWithTheWarning) {
    Bytes stream = hw::chainRecords(Topics(3));
    stream.resize(stream.size() - 5);  // the last record is cut
    Walk w;
    w.Go(hw::plainBlocks(stream));
    EXPECT_EQ(w.Out(), kStart + kNotFound);
    EXPECT_EQ(w.Doc(), "T1\r\n\r\n\r\nT2\r\n\r\n\r\n\r\n");
}

// Whole help files through the real program.
namespace {

// Words that compress well, so a 4096-byte block expands to its limit.
std::string Filler(int k, size_t n) {
    static const char* const words[] = {"help ", "topic ", "text ", "of ", "the ", "manual ", "page "};
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += words[(i * 3 + k) % 7];
    s.resize(n);
    return s;
}

struct Converted {
    support::RunResult run;
    std::string doc;
};

Converted Convert(const hw::HelpFile& f, const std::vector<std::string>& args = {"demo"},
                  const std::string& input = "") {
    support::TempDir dir;
    f.write(dir.file("demo.hlp"));
    Converted c;
    c.run = support::RunPaludra(args, dir.path, input);
    const bool debug = args.size() > 1;  // the last letter gives way to "$"
    c.doc = support::ReadFile(dir.file(debug ? "DEM$.DOC" : "DEMO.DOC"));
    return c;
}

// Six topics of one paragraph each in plain blocks; texts receives the
// paragraphs.
hw::TopicFile SixPlainTopics(std::vector<std::string>& texts) {
    hw::TopicOptions o;
    o.compressed = false;
    hw::TopicFile topic(o);
    for (int k = 1; k <= 6; ++k) {
        topic.topic(uint32_t(k), "T");
        texts.push_back("Paragraph of topic " + std::to_string(k));
        hw::Text t;
        t.text(texts.back()).parEnd();
        topic.text(hw::Para(), t);
    }
    return topic;
}

// The texts appear in the document in this order.
void ExpectInOrder(const std::string& doc, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const auto& t : texts) {
        const size_t found = doc.find(t, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << t.substr(0, 40);
        at = found + t.size();
    }
}

}  // namespace

// Compressed blocks that expand beyond 16,336 bytes, as real compilers make
// them: every topic's text arrives whole and in order, without link errors.
TEST(Walk31EndToEnd, CompressedBlocksLargerThanSixteenK) {
    hw::TopicFile topic;  // blocks filled with 4084 compressed bytes
    std::vector<std::string> texts;
    for (int k = 1; k <= 150; ++k) {
        topic.topic(uint32_t(k), "Topic " + std::to_string(k));
        texts.push_back("Topic " + std::to_string(k) + ": " + Filler(k, size_t(300 + k * 37 % 900)));
        hw::Text t;
        t.text(texts.back()).parEnd();
        topic.text(hw::Para(), t);
    }
    const hw::TopicLayout layout = topic.build();
    size_t large = 0;
    for (const auto& b : layout.blocks) large += b.expandedSize > 16336;
    ASSERT_GE(large, 3u) << layout.blocks.size() << " blocks";

    hw::HelpFile f;
    f.system(21, 4).fonts(hw::FontTable().add(hw::Font())).topic(topic);
    const Converted c = Convert(f);
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    EXPECT_EQ(c.run.out.find("Link"), std::string::npos) << c.run.out;
    ExpectInOrder(c.doc, texts);
}

// Phrase references in compressed text, records across block boundaries.
TEST(Walk31EndToEnd, PhrasesInCompressedTopics) {
    const std::vector<std::string> phrases = {"WinHelp", "converter", "document"};
    hw::TopicOptions o;
    o.maxExpandedBlock = 1000;  // many small blocks: records cross them
    hw::TopicFile topic(o);
    std::vector<std::string> texts;
    for (int k = 1; k <= 40; ++k) {
        topic.topic(uint32_t(k), "T");
        hw::Text t;
        t.text("A ").phrase(0, true).phrase(1).text(" makes a ").phrase(2, true).text(Filler(k, size_t(k * 11)));
        t.parEnd();
        texts.push_back("A WinHelp converter makes a document " + Filler(k, size_t(k * 11)));
        topic.text(hw::Para(), t);
    }
    hw::HelpFile f;
    f.system(21, 4).phrases(phrases).topic(topic);
    const Converted c = Convert(f);
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    EXPECT_EQ(c.run.out.find("Link"), std::string::npos) << c.run.out;
    ExpectInOrder(c.doc, texts);
}

// A damaged link header inside a real help file: the walk reports it, finds
// the next record and converts the rest.
TEST(Walk31EndToEnd, DamagedLinkHeaderIsPassedOver) {
    std::vector<std::string> texts;
    hw::TopicFile topic = SixPlainTopics(texts);
    topic.records()[6].garbageBefore = hw::Bytes(7, 0xEE);  // before topic 4's header
    hw::HelpFile f;
    f.system(21, 0).topic(topic);
    const Converted c = Convert(f);
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    EXPECT_NE(c.run.out.find("\nLink Error: Trying to find next link.\n"), std::string::npos) << c.run.out;
    EXPECT_EQ(c.run.out.find("Link not found"), std::string::npos) << c.run.out;
    ExpectInOrder(c.doc, texts);
}

// A walk that ends before the last record (a chain that truly breaks, a
// text part too large to hold) still writes its document, to .DOC and
// .DOCX alike, prints all it printed, and ends with status 2; the same file
// without the damage ends with status 0.
TEST(Walk31EndToEnd, AWalkEndedEarlyEndsWithStatusTwo) {
    struct Case {
        const char* name;
        const char* message;  // "" for the sound file
        void (*damage)(std::vector<hw::Record>&);
    } cases[] = {
        {"sound", "", [](std::vector<hw::Record>&) {}},
        {"broken chain", "\nLink Error: Trying to find next link.\nLink not found. File will be incomplete.\n",
         [](std::vector<hw::Record>& r) { r[6].garbageBefore = hw::Bytes(600, 0xEE); }},
        {"text part too large", "\nNo Memory: File may be incomplete.",
         [](std::vector<hw::Record>& r) { r[7].dataLen2 = 70000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        hw::TopicFile topic = SixPlainTopics(texts);
        c.damage(topic.records());  // from topic 4 on
        hw::HelpFile f;
        f.system(21, 0).topic(topic);
        const bool sound = *c.message == 0;
        for (const bool docx : {false, true}) {
            SCOPED_TRACE(docx ? "--docx" : ".DOC");
            support::TempDir dir;
            f.write(dir.file("demo.hlp"));
            const support::RunResult r =
                support::RunPaludra(docx ? std::vector<std::string>{"--docx", "demo"} : std::vector<std::string>{"demo"},
                                    dir.path);
            EXPECT_EQ(r.status, sound ? 0 : 2) << r.out;
            EXPECT_NE(r.out.find(std::string(c.message) + (sound ? "" : "\n")), std::string::npos) << r.out;
            EXPECT_TRUE(r.out.ends_with("\nPALUDRA complete.\n")) << r.out;
            const std::string name = docx ? "DEMO.DOCX" : "DEMO.DOC";
            EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{name, "demo.hlp"}));
            if (docx) EXPECT_TRUE(docxschema::ValidateDocx(dir.file(name)));
            const std::string text = docx ? docxoracle::Part(dir.file(name), "word/document.xml")
                                          : support::ReadFile(dir.file(name));
            for (size_t k = 0; k < texts.size(); ++k)
                EXPECT_EQ(text.find(texts[k]) != std::string::npos, sound || k < 3) << texts[k];
        }
    }
}

// Range mode through the command line: the two prompts, the marks, and only
// the topics asked for.
TEST(Walk31EndToEnd, TopicRange) {
    hw::TopicFile topic;
    for (int k = 1; k <= 9; ++k) {
        topic.topic(uint32_t(k), "T");
        hw::Text t;
        t.text("Body" + std::to_string(k)).parEnd();
        topic.text(hw::Para(), t);
    }
    hw::HelpFile f;
    f.system(21, 4).topic(topic);
    const Converted c = Convert(f, {"-s", "demo"}, "5\n7\n");
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    ExpectInOrder(c.doc, {"#005 $00", "Body5", "#006 $00", "Body6", "#007 $00", "Body7"});
    for (const char* absent : {"Body4", "Body8", "#008"}) EXPECT_EQ(c.doc.find(absent), std::string::npos) << absent;
    ExpectInOrder(c.run.out, {"\nTopic# 5\n", "\nTopic# 6\n", "\nTopic# 7\n"});
    EXPECT_EQ(c.run.out.find("Topic# 8"), std::string::npos);
}

// Text parts coded with Hall phrases (|PhrIndex, |PhrImage): a coded part
// expands to its stored DataLen2; a part stored plain is taken as it stands,
// without the bytes after its DataLen2; a DataLen2 beyond any sane size is
// refused like a failed allocation.
TEST(Walk31EndToEnd, HallCodedTextParts) {
    const std::vector<std::string> phrases = {"the help file ", "converter", "document", "topic "};
    for (const bool compressed : {true, false}) {
        hw::TopicOptions o;
        o.compressed = compressed;
        hw::TopicFile plain(o);
        std::vector<std::string> texts;
        for (int k = 1; k <= 5; ++k) {
            plain.topic(uint32_t(k), "T");
            texts.push_back("In the help file topic " + std::to_string(k) + " the converter writes a document.");
            hw::Text t;
            t.text(texts.back()).parEnd();
            plain.text(hw::Para(), t);
        }
        hw::TopicFile coded = hw::hallTopics(plain, phrases);
        hw::Record& kept = coded.records()[3];  // topic 2's paragraph, stored plain
        kept.linkData2 = plain.records()[3].linkData2;
        kept.linkData2.insert(kept.linkData2.end(), {'X', 'Y', 'Z'});
        kept.dataLen2 = int32_t(plain.records()[3].linkData2.size());
        coded.records()[9].dataLen2 = 70000;  // topic 5's paragraph
        hw::HallPhrases hp;
        hp.phrases = phrases;

        const Converted c = Convert(hw::hallHelpFile(coded, hw::FontTable().add(hw::Font()), hp, compressed ? 4 : 0));
        EXPECT_EQ(c.run.status, 2) << c.run.out;  // the document holds the text up to topic 5
        EXPECT_NE(c.run.out.find("\nNo Memory: File may be incomplete."), std::string::npos) << c.run.out;
        ExpectInOrder(c.doc, {texts[0], texts[1], texts[2], texts[3]});
        EXPECT_EQ(c.doc.find("XYZ"), std::string::npos);
        EXPECT_EQ(c.doc.find("topic 5"), std::string::npos);
    }
}
