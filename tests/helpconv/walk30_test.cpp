// The version 3.0 topic walk in-process: the copy into paludra.5, the
// record arithmetic, separators, debug marks, range mode and the end of the
// walk, also on damaged chains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paludra.h"
#include "support.h"
#include "tables_fixture.h"
#include "topics/walk30.h"

using namespace tablesfx;

namespace {

// A run of ProcessTopics15 over a help file image, in a private directory.
struct Walk15 {
    support::TempDir dir;
    RunState r;
    Walk15() { r.p.V15 = 1; }
    void Convert(const Bytes& help) {
        InDir in(dir.path);
        r.p.HelpFile = TempWith(help);
        ProcessTopics15(r.p, hw::kTopicImageStart);
    }
    std::string Local() const { return support::ReadFile(dir.file("paludra.5")); }
};

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

void Set32(Bytes& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
}

// Offset in the |TOPIC content (after its FILEHEADER) of record k.
size_t RecordAt(const std::vector<hw::Record>& records, size_t k) {
    size_t q = 0;
    for (size_t i = 0; i < k; i++) q += 21 + records[i].linkData1.size() + records[i].linkData2.size();
    return size_t(hw::blockPos30(int64_t(q)));
}

}  // namespace

TEST(Walk15, RecordDataLength) {
    struct Case {
        int32_t NextBlock, BlockSize, DataLen;
    } cases[] = {
        {300, 300, 279},      // within one block
        {312, 300, 279},      // crosses one block header
        {2100, 2088, 2067},   // a long record across one header: 12 bytes of header, not two
        {4120, 4096, 4075},   // across two headers
        {2000, 2010, 1967},   // NextBlock below BlockSize: one header for each block spanned
        {21, 21, 0},          // nothing after the header: ends the walk
        {25, 20, 4},          // a gap below 12 bytes is no header
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordDataLen15(c.NextBlock, c.BlockSize), c.DataLen) << c.NextBlock << "/" << c.BlockSize;
}

TEST(Walk15, CopiesDataPartsIntoTheLocalFile) {
    // Three blocks, the last one short; what follows |TOPIC in the help file
    // fills that block, and the copy stops there by FileSize.
    std::vector<hw::Record> records = {hw::bareTopicHeader30(), hw::plainText30(std::string(2500, 'a')), hw::plainText30(std::string(2500, 'b'))};
    const Bytes topic = hw::topic30Blocks(records);
    ASSERT_EQ(topic.size() % 2048 == 0, false);
    Walk15 w;
    w.Convert(hw::topicImage(topic, Bytes(3000, 0xEE)));

    const std::string local = w.Local();
    ASSERT_EQ(local.size(), 3u * 2036);
    for (size_t b = 0; b < 3; b++) {
        const size_t inTopic = std::min<size_t>(2036, topic.size() - b * 2048 - 12);
        EXPECT_EQ(local.compare(b * 2036, inTopic, std::string(topic.begin() + long(b * 2048 + 12),
                                                            topic.begin() + long(b * 2048 + 12 + inTopic))),
                  0)
            << "block " << b;
        if (inTopic < 2036) {
            EXPECT_EQ(uint8_t(local[b * 2036 + inTopic]), 0xEE);
        }
    }
    EXPECT_EQ(w.r.p.TopicFile, nullptr);
    EXPECT_EQ(w.r.Out(), "copying topic file\nwriting text section ");
    const std::string doc = w.r.Doc();
    EXPECT_EQ(doc, std::string(2500, 'a') + "\r\n" + std::string(2500, 'b') + "\r\n");
}

TEST(Walk15, ShortLastBlockKeepsTheBlockBefore) {
    // The help file ends inside the last block: the rest of that block in
    // paludra.5 is what the buffer held from the block before.
    std::vector<hw::Record> records = {hw::bareTopicHeader30(), hw::plainText30(std::string(2100, 'x'))};
    const Bytes topic = hw::topic30Blocks(records);
    Walk15 w;
    w.Convert(hw::topicImage(topic, {}));
    const std::string local = w.Local();
    ASSERT_EQ(local.size(), 2u * 2036);
    const size_t tail = topic.size() - 2048 - 12;
    EXPECT_EQ(local.substr(2036 + tail), local.substr(tail, 2036 - tail));
    EXPECT_EQ(w.r.Doc(), std::string(2100, 'x') + "\r\n");
}

TEST(Walk15, PaddingIsNotReadAsARecord) {
    // The first record's text holds, where the short last block's padding
    // will repeat it, something that looks like a display record.
    hw::Record fake = hw::plainText30("GARBAGE");
    Bytes fakeBytes;
    hw::put32(fakeBytes, fakeBytes.size(), uint32_t(21 + fake.linkData1.size() + fake.linkData2.size()));
    hw::put32(fakeBytes, fakeBytes.size(), 0);
    hw::put32(fakeBytes, fakeBytes.size(), 0);
    hw::put32(fakeBytes, fakeBytes.size(), uint32_t(21 + fake.linkData1.size() + fake.linkData2.size()));
    hw::put32(fakeBytes, fakeBytes.size(), uint32_t(21 + fake.linkData1.size()));
    fakeBytes.push_back(1);
    hw::append(fakeBytes, fake.linkData1);
    hw::append(fakeBytes, fake.linkData2);

    hw::Record first;
    first.type = 1;
    first.linkData1 = hw::plainDisplayFormat30({0x82, 0xFF});
    first.linkData2 = Bytes(2000, 'f');
    // The second record ends at stream offset 2036 + 64; the padding there
    // holds the first record's bytes from offset 64 on.
    hw::Record second = hw::plainText30(std::string(2036 + 64 - 2030 - 21 - 9 - 2, 's'));
    const size_t fakeAt = 64 - 21 - first.linkData1.size();
    std::copy(fakeBytes.begin(), fakeBytes.end(), first.linkData2.begin() + long(fakeAt));
    first.linkData2[1998] = 0;
    first.linkData2[1999] = 0;
    std::vector<hw::Record> records = {first, second};
    Bytes topic = hw::topic30Blocks(records);
    ASSERT_EQ(topic.size(), 2048u + 12 + 64);

    Walk15 w;
    w.Convert(hw::topicImage(topic, {}));
    EXPECT_EQ(Count(w.r.Doc(), "GARBAGE"), 1u);  // inside the first record only
}

TEST(Walk15, SeparatorsBetweenTopics) {
    const std::vector<hw::Record> records = {hw::bareTopicHeader30(), hw::plainText30("Alpha"), hw::bareTopicHeader30(), hw::plainText30("Beta"),
                                           hw::bareTopicHeader30(), hw::plainText30("Gamma")};
    {
        Walk15 w;
        w.Convert(hw::topicImage(hw::topic30Blocks(records)));
        EXPECT_EQ(w.r.Doc(), "Alpha\r\n\r\n\r\nBeta\r\n\r\n\r\nGamma\r\n");
        EXPECT_EQ(w.r.p.FirstTopic, 0);
    }
    {
        Walk15 w;
        w.r.p.Pageing = 1;
        w.Convert(hw::topicImage(hw::topic30Blocks(records)));
        EXPECT_EQ(w.r.Doc(), "Alpha\r\n\x0C" "Beta\r\n\x0C" "Gamma\r\n");
    }
}

TEST(Walk15, TopicHeaderClearsTableAndTabs) {
    Walk15 w;
    w.r.w.nrows = 3;
    w.r.w.tabs = 2;
    w.Convert(hw::topicImage(hw::topic30Blocks({hw::bareTopicHeader30()})));
    EXPECT_EQ(w.r.w.nrows, 0);
    EXPECT_EQ(w.r.w.tabs, 0);
}

TEST(Walk15, DebugMarksTopicsFromZero) {
    Walk15 w;
    w.r.p.Debug = 1;
    w.Convert(hw::topicImage(hw::topic30Blocks({hw::bareTopicHeader30(), hw::plainText30("Alpha"), hw::bareTopicHeader30(), hw::plainText30("Beta")})));
    const std::string doc = w.r.Doc();
    EXPECT_EQ(doc.substr(0, 5), "#000 ");
    EXPECT_NE(doc.find("\r\n\r\n#001 "), std::string::npos) << doc;
    const std::string out = w.r.Out();
    EXPECT_NE(out.find("\nTopic# 0  docptr 384  parind 0  cfcind 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nTopic# 1  docptr "), std::string::npos) << out;
}

TEST(Walk15, RangeMode) {
    std::vector<hw::Record> records;
    for (int k = 0; k < 6; k++) {
        records.push_back(hw::bareTopicHeader30());
        records.push_back(hw::plainText30("Topic" + std::to_string(k)));
    }
    Walk15 w;
    w.r.p.Debug = 2;
    w.r.p.Topic1 = 2;
    w.r.p.TopicX = 3;
    w.Convert(hw::topicImage(hw::topic30Blocks(records)));
    const std::string doc = w.r.Doc();
    for (int k = 0; k < 6; k++) {
        const bool in = k == 2 || k == 3;
        EXPECT_EQ(doc.find("Topic" + std::to_string(k)) != std::string::npos, in) << k << ": " << doc;
        EXPECT_EQ(doc.find("#00" + std::to_string(k) + " ") != std::string::npos, in) << k;
    }
    // The headers of the second to fifth topics each write two paragraph
    // ends; the walk ends at the fifth. Topics 2 and 3 end one paragraph each.
    EXPECT_EQ(w.r.w.parind, 4 * 2 + 2);
    EXPECT_EQ(doc.substr(0, 8), "\r\n\r\n\r\n\r\n");
}

TEST(Walk15, LongRecordsConvertWhole) {
    // Records across one and several block headers, and one larger than the
    // 4084-byte record buffer; each is followed by a short one.
    const std::string a(2300, 'a'), b(5000, 'b'), c(9000, 'c');
    Walk15 w;
    w.Convert(hw::topicImage(hw::topic30Blocks({hw::bareTopicHeader30(), hw::plainText30(a), hw::plainText30("one"), hw::plainText30(b), hw::plainText30("two"), hw::plainText30(c),
                                 hw::plainText30("three")})));
    EXPECT_EQ(w.r.Doc(), a + "\r\none\r\n" + b + "\r\ntwo\r\n" + c + "\r\nthree\r\n");
}

TEST(Walk15, DamagedChainsEndTheWalk) {
    const std::vector<hw::Record> records = {hw::bareTopicHeader30(), hw::plainText30("Alpha"), hw::plainText30("Beta"), hw::plainText30("Gamma")};
    struct Case {
        const char* name;
        int32_t nextBlock;
    } cases[] = {
        {"negative NextBlock", -5},
        {"NextBlock -1", -1},
        {"NextBlock of the header alone", 21},
        {"NextBlock beyond |TOPIC", 100000},
        {"NextBlock far beyond |TOPIC", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes topic = hw::topic30Blocks(records);
        Set32(topic, RecordAt(records, 2) + 12, c.nextBlock);
        Walk15 w;
        w.Convert(hw::topicImage(topic));
        EXPECT_EQ(w.r.Doc(), "Alpha\r\n");
        EXPECT_EQ(w.r.p.TopicFile, nullptr);
    }
}

TEST(Walk15, InconsistentSizesStayInsideTheRecord) {
    const std::vector<hw::Record> records = {hw::bareTopicHeader30(), hw::plainText30("Alpha"), hw::plainText30("Beta"), hw::plainText30("Gamma")};
    struct Case {
        const char* name;
        size_t field;
        int32_t value;
        bool walkGoesOn;
    } cases[] = {
        {"DataLen1 below the header", 16, 5, true},
        {"DataLen1 beyond the record", 16, 4000, true},
        // A BlockSize that disagrees with NextBlock takes a block header off
        // the data read, and the walk loses its way after this record.
        {"BlockSize below DataLen1", 0, 10, false},
        {"BlockSize beyond the record", 0, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes topic = hw::topic30Blocks(records);
        Set32(topic, RecordAt(records, 2) + c.field, c.value);
        Walk15 w;
        w.Convert(hw::topicImage(topic));
        const std::string doc = w.r.Doc();
        EXPECT_EQ(doc.substr(0, 7), "Alpha\r\n");
        if (c.walkGoesOn) {
            EXPECT_EQ(doc.substr(doc.size() - 7), "Gamma\r\n");
        }
    }
}

TEST(Walk15, OtherRecordTypesLeaveNoTrace) {
    hw::Record other = hw::plainText30("Hidden");
    other.type = 0x23;
    Walk15 w;
    w.Convert(hw::topicImage(hw::topic30Blocks({hw::bareTopicHeader30(), hw::plainText30("Alpha"), other, hw::plainText30("Beta")})));
    EXPECT_EQ(w.r.Doc(), "Alpha\r\nBeta\r\n");
}

TEST(Walk15, HelpFileEndingEarly) {
    // FileSize claims more than the help file holds: the copy ends with the
    // file, and no block of stale data is added for the turn that read nothing.
    const Bytes topic = hw::topic30Blocks({hw::bareTopicHeader30(), hw::plainText30(std::string(3000, 'z'))});
    Walk15 w;
    w.Convert(hw::topicImage(topic, {}, 100000));
    EXPECT_EQ(w.Local().size(), 2u * 2036);
    EXPECT_EQ(w.r.Doc(), std::string(3000, 'z') + "\r\n");
}

// --- End to end --------------------------------------------------------------

#include "helpwriter.h"
#include "oracle.h"

namespace {

// A version 3.0 file (revision 15, 2048-byte blocks, never compressed):
// topics of short and long paragraphs, some records across block headers
// and one larger than a whole block.
struct Help30 {
    hw::HelpFile file;
    std::vector<std::string> words;

    void Prose(hw::TopicFile& t, const std::string& s, const hw::Para& para = hw::Para()) {
        t.text(para, hw::Text().text(s).parEnd());
        for (const std::string& w : oracle::Words(s)) words.push_back(w);
    }
    static std::string Numbered(const char* stem, int n) {
        std::string s;
        for (int k = 0; k < n; k++) s += std::string(stem) + std::to_string(k) + " ";
        return s;
    }

    Help30() {
        hw::TopicOptions o;
        o.version = hw::Ver::V30;
        hw::TopicFile t(o);
        t.topic(0, "First");
        Prose(t, "The first topic of an old help file", hw::Para().spaceBefore(12));
        Prose(t, Numbered("long", 260));  // about 2 KB: across a block header
        t.topic(1, "Second");
        Prose(t, "Second topic text stands here", hw::Para().leftIndent(20).tabs({100, 200}));
        Prose(t, Numbered("huge", 700));  // larger than a block and the record buffer
        for (int k = 2; k < 12; k++) {
            t.topic(uint32_t(k), "More");
            Prose(t, "Topic number " + std::to_string(k) + " has words " + Numbered("w", 40));
        }
        file.system(15, 0, "Old").fonts(hw::FontTable().add(hw::Font()).add(hw::Font().bold())).topic(t);
    }
};

}  // namespace

TEST(Walk15File, ConvertsAndOpensInTheReaders) {
    Help30 help;
    support::TempDir dir;
    help.file.write(dir.file("old.hlp"));
    const support::RunResult r = support::RunPaludra({"old"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("copying topic file\nwriting text section "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPALUDRA complete.\n"), std::string::npos) << r.out;
    // paludra.5 is deleted with the other temporary files.
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"OLD.DOC", "old.hlp"}));
    EXPECT_TRUE(oracle::OpensWithWords(dir.file("OLD.DOC"), help.words));
}

TEST(Walk15File, DebugModeKeepsTheLocalTopicFile) {
    Help30 help;
    support::TempDir dir;
    help.file.write(dir.file("old.hlp"));
    const support::RunResult r = support::RunPaludra({"-d", "old"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nTopic# 0  docptr 384  parind 0  cfcind 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nTopic# 11  docptr "), std::string::npos) << r.out;
    // The data parts of |TOPIC, block headers removed.
    const hw::Layout layout = help.file.build();
    const size_t topicStart = layout.offset.at("|TOPIC") + 9;
    const std::string local = support::ReadFile(dir.file("paludra.5"));
    ASSERT_EQ(local.size() % 2036, 0u);
    const std::string whole = support::ReadFile(dir.file("old.hlp"));
    for (size_t b = 0; b * 2036 < local.size(); b++) {
        const size_t from = topicStart + b * 2048 + 12;
        const size_t n = std::min<size_t>(2036, whole.size() - from);
        EXPECT_EQ(local.substr(b * 2036, n), whole.substr(from, n)) << "block " << b;
    }
    const std::string doc = support::ReadFile(dir.file("OL$.DOC"));
    EXPECT_NE(doc.find("#000 "), std::string::npos);
    EXPECT_NE(doc.find("#011 "), std::string::npos);
}

TEST(Walk15File, RangeModeConvertsTheTopicsAsked) {
    Help30 help;
    support::TempDir dir;
    help.file.write(dir.file("old.hlp"));
    const support::RunResult r = support::RunPaludra({"-s", "old"}, dir.path, "4\n6\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string doc = support::ReadFile(dir.file("OL$.DOC"));
    for (int k = 2; k < 12; k++) {
        const bool in = k >= 4 && k <= 6;
        const std::string text = "Topic number " + std::to_string(k) + " ";
        EXPECT_EQ(doc.find(text) != std::string::npos, in) << k;
    }
    EXPECT_EQ(doc.find("Second topic"), std::string::npos);
}

TEST(Walk15File, AnAbortInTheWalkLeavesNoFile) {
    // A paragraph whose properties need a paragraph entry longer than 64
    // bytes ends the run; paludra.5 goes with the other temporary files.
    hw::TopicOptions o;
    o.version = hw::Ver::V30;
    hw::TopicFile t(o);
    t.topic(0, "Only");
    t.text(hw::Para().spaceBefore(10).spaceAfter(10).lineSpacing(10).leftIndent(10).rightIndent(10)
               .firstIndent(10).border(0x1F).tabs({10, 20, 30, 40, 50, 60}),
           hw::Text().text("Too much").parEnd());
    hw::HelpFile f;
    f.system(15, 0, "Old").fonts(hw::FontTable().add(hw::Font())).topic(t);
    support::TempDir dir;
    f.write(dir.file("bad.hlp"));
    const support::RunResult r = support::RunPaludra({"bad"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nparagraph formatting entry too long\n\nPALUDRA aborted.\n"), std::string::npos) << r.out;
    EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"bad.hlp"}));
}

TEST(Walk15File, RunsInProcessManyTimes) {
    // The walk leaves nothing behind in the run state or the directory.
    Help30 help;
    support::TempDir dir;
    help.file.write(dir.file("old.hlp"));
    std::string first;
    for (int k = 0; k < 3; k++) {
        const support::RunResult r = support::RunPaludraInProcess({"old"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string doc = support::ReadFile(dir.file("OLD.DOC"));
        if (k == 0) first = doc;
        EXPECT_EQ(doc, first);
        EXPECT_EQ(support::ListDir(dir.path), (std::vector<std::string>{"OLD.DOC", "old.hlp"}));
    }
}
