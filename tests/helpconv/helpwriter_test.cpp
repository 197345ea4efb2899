// Checks of the test writer of help files against the converter's own
// decoders: its LZ77 output expands back, every directory entry it writes is
// found, and its number encoders invert ReadVal and ReadTab.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "helpwriter.h"
#include "paludra.h"
#include "support.h"

namespace {

// A help "file" in memory that the converter's readers can seek in.
struct MemFile {
    hw::Bytes data;
    FILE* f = nullptr;
    explicit MemFile(hw::Bytes b) : data(std::move(b)) {
        f = fmemopen(data.data(), data.size() ? data.size() : 1, "rb");
    }
    ~MemFile() {
        if (f) std::fclose(f);
    }
};

hw::Bytes ExpandWithConverter(const hw::Bytes& comp, size_t room) {
    MemFile m(comp);
    Paludra p;
    p.HelpFile = m.f;
    hw::Bytes out(room + 64, 0xEE);
    int32_t n = Decompress(p, static_cast<int32_t>(comp.size()), out.data(), static_cast<int32_t>(room));
    p.HelpFile = nullptr;
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

hw::Bytes Text(const std::string& s) { return hw::Bytes(s.begin(), s.end()); }

hw::Bytes RandomBytes(size_t n, unsigned seed, int alphabet) {
    std::mt19937 g(seed);
    hw::Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>(g() % alphabet);
    return b;
}

// Realistic help text with repeats near and far (more than 4096 bytes back).
hw::Bytes Prose(size_t n) {
    const char* words[] = {"the ", "help ", "file ", "topic ", "window ", "choose ", "menu ", "press ",
                           "button ", "dialog ", "Enter. ", "to ", "of ", "and ", "a ", "Options "};
    std::mt19937 g(7);
    std::string s;
    while (s.size() < n) s += words[g() % 16];
    s.resize(n);
    return Text(s);
}

TEST(HelpWriterLz77, RoundTripsThroughDecompress) {
    struct Case {
        const char* name;
        hw::Bytes data;
    };
    hw::Bytes runs(5000, 'x');
    runs[2500] = 'y';
    Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"short text", Text("abababcdefg")},
        {"long run", runs},
        {"random", RandomBytes(9000, 1, 256)},
        {"small alphabet", RandomBytes(16000, 2, 4)},
        {"prose", Prose(30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw::Bytes comp = hw::lzCompress(c.data);
        EXPECT_EQ(hw::lzExpand(comp), c.data);
        EXPECT_EQ(ExpandWithConverter(comp, c.data.size() + 16), c.data);
    }
    // Repetitive text really is compressed: back-references are made.
    EXPECT_LT(hw::lzCompress(runs).size(), runs.size() / 6);
    EXPECT_LT(hw::lzCompress(Prose(30000)).size(), size_t(30000) / 2);
}

TEST(HelpWriterLz77, PrefixRespectsBothBudgets) {
    hw::Bytes data = Prose(40000);
    for (size_t maxOut : {2, 9, 17, 100, 4084}) {
        for (size_t maxIn : {size_t(10), size_t(4084), size_t(20000)}) {
            size_t used = 0;
            hw::Bytes comp = hw::lzCompressPrefix(data.data(), data.size(), maxIn, maxOut, &used);
            EXPECT_LE(comp.size(), maxOut);
            EXPECT_LE(used, maxIn);
            EXPECT_GT(used, 0u);
            EXPECT_EQ(ExpandWithConverter(comp, used + 16), hw::Bytes(data.begin(), data.begin() + used));
        }
    }
}

TEST(HelpWriterLz77, HandMadeTokens) {
    // 04 61 62 01 10 63 64 65 66 67: a, b, back 2 for 4, c to g.
    hw::Bytes t = hw::LzTokens().lits("ab").ref(2, 4).lits("cdefg").bytes();
    EXPECT_EQ(t, (hw::Bytes{0x04, 0x61, 0x62, 0x01, 0x10, 0x63, 0x64, 0x65, 0x66, 0x67}));
    EXPECT_EQ(ExpandWithConverter(t, 64), Text("abababcdefg"));

    // A literal repeated by the longest reference to the nearest byte, and
    // the farthest reach of the window.
    hw::Bytes far = hw::LzTokens().lit('q').ref(1, 18).bytes();
    EXPECT_EQ(ExpandWithConverter(far, 64), hw::Bytes(19, 'q'));
    hw::Bytes window = RandomBytes(4096, 3, 256);
    hw::Bytes w = hw::LzTokens().lits(window).ref(4096, 3).bytes();
    hw::Bytes expect = window;
    expect.insert(expect.end(), window.begin(), window.begin() + 3);
    EXPECT_EQ(ExpandWithConverter(w, 5000), expect);

    // A short group in the middle of a stream.
    hw::Bytes s = hw::LzTokens().lits("ab").flush().lits("cd").bytes();
    EXPECT_EQ(s, (hw::Bytes{0x00, 'a', 'b', 0x00, 'c', 'd'}));
}

TEST(HelpWriterDirectory, EveryEntryIsReachable) {
    struct Case {
        int leafCapacity, indexCapacity;
        bool sorted;
        hw::PageOrder order;
        int files;
        int levels;
    };
    const Case cases[] = {
        {0, 0, true, hw::PageOrder::LeavesFirst, 5, 1},
        {2, 0, true, hw::PageOrder::LeavesFirst, 5, 2},
        {2, 0, false, hw::PageOrder::RootFirst, 7, 2},
        {1, 1, true, hw::PageOrder::Reversed, 6, 4},
        {3, 2, false, hw::PageOrder::RootFirst, 40, 4},
        {0, 0, true, hw::PageOrder::Reversed, 120, 2},  // names fill more than one page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        hw::HelpFile f;
        f.dir().leafCapacity = c.leafCapacity;
        f.dir().indexCapacity = c.indexCapacity;
        f.dir().sorted = c.sorted;
        f.dir().order = c.order;
        std::map<std::string, int> want;
        for (int i = 0; i < c.files; i++) {
            // Names out of order, of different lengths.
            std::string name = "|F" + std::to_string((i * 37) % 101) + std::string(size_t(i % 9), 'z');
            f.addFile(name, hw::Bytes(size_t(i), uint8_t(i)));
            want[name] = i;
        }
        hw::Layout lay = f.build();
        EXPECT_EQ(lay.nLevels, c.levels);
        MemFile m(lay.bytes);
        Paludra p;
        p.HelpFile = m.f;
        p.container.HelpHeader.MagicNumber = hw::get32(lay.bytes, 0);
        p.container.HelpHeader.WHIFS = static_cast<int32_t>(hw::get32(lay.bytes, 4));
        WHIFSGetFirstLeaf(p);
        EXPECT_EQ(p.container.WHIFSHeader.TotalWHIFSEntries, uint32_t(c.files));
        std::map<std::string, int> seen;
        for (uint32_t n = 0; n < uint32_t(c.files); n++) {
            int32_t offset = 0;
            std::string name;
            ASSERT_TRUE(GetFile(p, n, offset, name));
            seen[name]++;
            ASSERT_TRUE(lay.offset.count(name));
            EXPECT_EQ(uint32_t(offset), lay.offset[name]);
            // The FILEHEADER there gives this file's content size.
            EXPECT_EQ(hw::get32(lay.bytes, size_t(offset) + 4), uint32_t(want[name]));
        }
        for (auto& [name, k] : want) EXPECT_EQ(seen[name], 1) << name;
        p.HelpFile = nullptr;
    }
}

TEST(HelpWriterNumbers, EncodersInvertReadValAndReadTab) {
    Paludra p;
    int valForms = 0, tabForms = 0;
    for (int v = -32768; v <= 32767; v++) {
        if (hw::valEncodable(v)) {
            valForms++;
            hw::Bytes b = hw::valBytes(v);
            b.push_back(0xFF);  // the value must not reach beyond its own bytes
            p.formind = 0;
            int16_t r = ReadVal(p, b.data(), static_cast<int32_t>(b.size()));
            ASSERT_EQ(r, hw::scaled(v)) << v;
            ASSERT_EQ(p.formind, int16_t(b.size() - 1)) << v;
        }
        if (hw::tabEncodable(v)) {
            tabForms++;
            hw::Bytes b = hw::tabBytes(v);
            b.push_back(0xFF);
            p.formind = 0;
            int16_t r = ReadTab(p, b.data(), static_cast<int32_t>(b.size()));
            ASSERT_EQ(r, hw::scaled(v)) << v;
            ASSERT_EQ(p.formind, int16_t(b.size() - 1)) << v;
        }
    }
    EXPECT_EQ(valForms, 32768 + 128);  // every odd value, the even ones of -128..126
    EXPECT_EQ(tabForms, 32768 + 128);  // every odd value, the even ones of 0..254
    EXPECT_THROW(hw::valBytes(128), std::invalid_argument);
    EXPECT_THROW(hw::tabBytes(-2), std::invalid_argument);
    // Forms named by the decoders' examples.
    EXPECT_EQ(hw::valBytes(22), (hw::Bytes{0x96}));
    EXPECT_EQ(hw::valBytes(255), (hw::Bytes{0x01, 0x81}));
    EXPECT_EQ(hw::tabBytes(513), (hw::Bytes{0x01, 0x02}));
    // Raw values for wanted results, where the forms reach them.
    EXPECT_EQ(hw::valFor(114), 22);
    EXPECT_EQ(hw::valFor(-104), -20);
    EXPECT_EQ(hw::valFor(1326), 255);
    EXPECT_EQ(hw::tabFor(416), 80);
    EXPECT_EQ(hw::valFor(1), std::nullopt);
    for (int want : {0, 5, 520, 721, -721, 10000}) {
        if (auto v = hw::valFor(want)) {
            EXPECT_EQ(hw::scaled(*v), want);
        }
    }
}

}  // namespace

namespace {

// A topic file of many topics whose records cross block boundaries; with
// repeat the text is one sentence over and over, which compresses so well
// that a block holds more than 16,336 bytes.
hw::TopicFile ManyTopics(hw::TopicOptions o, int topics, int parasPerTopic, const std::vector<std::string>& phrases,
                         bool repeat) {
    hw::TopicFile f(o);
    std::mt19937 g(11);
    for (int k = 0; k < topics; k++) {
        f.topic(uint32_t(k), "Topic " + std::to_string(k));
        for (int i = 0; i < parasPerTopic; i++) {
            size_t len = 40 + g() % 700;
            std::string s;
            if (repeat) {
                while (s.size() < len * 4) s += "Choose the Open command from the File menu. ";
            } else {
                hw::Bytes words = Prose(len);
                s.assign(words.begin(), words.end());
            }
            hw::Text t;
            t.font(0).phrased(s, phrases).parEnd();
            f.text(hw::Para().spaceBefore(22).leftIndent(int(g() % 40) * 2), t);
        }
    }
    return f;
}

// The records of a version 3.0 |TOPIC as its walk finds them: the data parts
// of the 2048-byte blocks back to back, each record's data size from its
// NextBlock less the block headers it crossed; until the byte count reaches
// the size of |TOPIC or the data run out.
std::vector<std::pair<uint8_t, hw::Bytes>> Walk30(const hw::Bytes& content) {
    hw::Bytes local;
    for (size_t at = 0; at < content.size(); at += 2048) {
        size_t from = std::min(content.size(), at + 12), to = std::min(content.size(), at + 2048);
        local.insert(local.end(), content.begin() + long(from), content.begin() + long(to));
    }
    std::vector<std::pair<uint8_t, hw::Bytes>> out;
    int32_t total = 0;
    size_t at = 0;
    while (total < int32_t(content.size()) && at + 21 <= local.size()) {
        int32_t blockSize = int32_t(hw::get32(local, at));
        int32_t next = int32_t(hw::get32(local, at + 12));
        uint8_t type = local[at + 20];
        total += next;
        int32_t sizeDiff = int16_t(next - blockSize);
        int32_t blocks = int16_t(next / 2048 + 1);
        int32_t h = sizeDiff > 0 ? std::min(sizeDiff, blocks) : sizeDiff == 0 ? 0 : blocks;
        int32_t dataLen = next - 21 - 12 * h;
        if (dataLen <= 0 || at + 21 + size_t(dataLen) > local.size()) break;
        out.emplace_back(type, hw::Bytes(local.begin() + long(at + 21), local.begin() + long(at + 21 + size_t(dataLen))));
        at += 21 + size_t(dataLen);
    }
    return out;
}

int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(HelpWriterTopic, EveryRecordIsWalked) {
    const std::vector<std::string> phrases = {"the ", "help ", "topic ", "window ", "file "};
    struct Case {
        const char* name;
        bool compressed;
        int32_t maxExpanded;
        int32_t plainData;
        bool pad, repeat;
    };
    const Case cases[] = {
        {"compressed", true, 0, 4084, false, false},
        {"compressed, very repetitive", true, 0, 4084, false, true},
        {"compressed, capped at 4084 expanded", true, 4084, 4084, false, false},
        {"compressed, padded", true, 0, 4084, true, false},
        {"plain", false, 0, 4084, false, false},
        {"plain, padded", false, 0, 4084, true, false},
        {"plain, 1000 bytes a block", false, 0, 1000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw::TopicOptions o;
        o.compressed = c.compressed;
        o.maxExpandedBlock = c.maxExpanded;
        o.plainBlockData = c.plainData;
        o.padLastBlock = c.pad;
        const int topics = 80, paras = 4;
        hw::TopicFile t = ManyTopics(o, topics, paras, c.compressed ? phrases : std::vector<std::string>{}, c.repeat);
        hw::TopicLayout lay = t.build();
        EXPECT_GE(lay.blocks.size(), 4u);
        size_t biggest = 0;
        for (const auto& b : lay.blocks) biggest = std::max(biggest, b.expandedSize);
        if (c.repeat) {
            EXPECT_GT(biggest, 16336u);
        }
        if (c.maxExpanded) {
            EXPECT_LE(biggest, size_t(c.maxExpanded));
        }
        hw::HelpFile f;
        f.system(21, c.compressed ? 4 : 0).fonts(hw::FontTable().add(hw::Font()));
        if (c.compressed) f.phrases(phrases);
        f.topic(t);
        support::TempDir dir;
        f.write(dir.file("many.hlp"));
        support::RunResult r = support::RunPaludraInProcess({"-d", "many.hlp"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.out, "Link Error"), 0);
        EXPECT_EQ(Count(r.out, "Topic# "), topics);
        EXPECT_EQ(Count(r.out, ". Link  docptr"), topics * paras);
    }
}

TEST(HelpWriterTopic, Version30RecordsFollowOneAnother) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        hw::TopicOptions o;
        o.version = hw::Ver::V30;
        o.padLastBlock = pad;
        hw::TopicFile t = ManyTopics(o, 30, 3, {}, false);
        hw::TopicLayout lay = t.build();
        EXPECT_GT(lay.blocks.size(), 4u);
        auto found = Walk30(lay.content);
        ASSERT_EQ(found.size(), t.records().size());
        for (size_t i = 0; i < found.size(); i++) {
            const hw::Record& r = t.records()[i];
            EXPECT_EQ(found[i].first, r.type) << i;
            hw::Bytes data = r.linkData1;
            data.insert(data.end(), r.linkData2.begin(), r.linkData2.end());
            EXPECT_EQ(found[i].second, data) << i;
        }
        // The converter's walk finds every topic and display record.
        hw::HelpFile f;
        f.system(15, 0).fonts(hw::FontTable().add(hw::Font())).topic(t);
        support::TempDir dir;
        f.write(dir.file("old.hlp"));
        support::RunResult r = support::RunPaludraInProcess({"-d", "old.hlp"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.out, "Topic# "), 30);
        EXPECT_EQ(Count(r.out, ". Link  docptr"), 30 * 3);
    }
}

TEST(HelpWriterTopic, TableRowsReachTheConverter) {
    hw::TopicFile t;
    t.topic(0, "Tables");
    t.text(hw::Para(), hw::Text().text("Before").parEnd());
    for (int row = 0; row < 3; row++) {
        hw::Table tb;
        tb.col(100, 10).col(200, 10).col(300, 10);
        for (int c = 0; c < 3; c++) tb.cell(int16_t(c), hw::Para(), hw::Text().text("cell").parEnd());
        t.table(tb);
    }
    hw::HelpFile f;
    f.system(21, 4).fonts(hw::FontTable().add(hw::Font())).topic(t);
    support::TempDir dir;
    f.write(dir.file("tables.hlp"));
    support::RunResult r = support::RunPaludraInProcess({"-d", "tables.hlp"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "Link Error"), 0);
    EXPECT_EQ(Count(r.out, "Row 2  Width 300  Space 10"), 3);
    EXPECT_EQ(Count(r.out, "rflength = 128"), 9);
}

TEST(HelpWriterRecords, DisplayTextLayout) {
    hw::Text t;
    t.text("Hello").font(1).text("bold").parEnd();
    hw::Record r = hw::displayText(hw::Para().spaceBefore(22).tabs({80}), t);
    EXPECT_EQ(r.type, 0x20);
    EXPECT_EQ(r.linkData2, Text(std::string("Hello\0bold\0\0", 12)));
    EXPECT_EQ(r.linkData1, (hw::Bytes{
                               0x18, 0x00, 0x18, 0x00, 0x80,  // TopicSize 12, TopicLength 12, 0, marker
                               0x00, 0x00, 0x02, 0x02,        // id, flags: space before; tab list
                               0x96,                          // 22
                               0x82, 0x50,                    // one stop, 80
                               0x80, 0x01, 0x00, 0x82, 0xFF,  // font 1, paragraph end, end
                           }));
    // Version 3.0: type 1, no TopicLength, the marker at index 3.
    hw::Record r30 = hw::displayText(hw::Para(), hw::Text().text("x"), hw::Ver::V30);
    EXPECT_EQ(r30.type, 0x01);
    EXPECT_EQ(r30.linkData1, (hw::Bytes{0x04, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(r30.linkData2, Text(std::string("x\0", 2)));
    // A phrase followed by a blank takes the blank into its odd reference.
    hw::Text p;
    p.phrased("open the file", {"the", "file"});
    EXPECT_EQ(p.textPart(), (hw::Bytes{'o', 'p', 'e', 'n', ' ', 0x01, 0x01, 0x01, 0x02}));
}

TEST(HelpWriterRecords, TableLayout) {
    hw::Table tb;
    tb.col(100, 10).col(200, 10);
    tb.cell(0, hw::Para(), hw::Text().text("A")).cell(1, hw::Para().centered(), hw::Text().text("B"), 0x40);
    hw::Record r = hw::tableRecord(tb);
    EXPECT_EQ(r.type, 0x23);
    EXPECT_EQ(r.linkData2, Text(std::string("A\0B\0", 4)));
    EXPECT_EQ(r.linkData1, (hw::Bytes{
                               0x08, 0x00, 0x08,              // TopicSize 4, TopicLength 4 (even)
                               0x02, 0x00, 0x00, 0x00,        // 2 columns, kind 0, minimum width
                               100, 0, 10, 0, 200, 0, 10, 0,  // columns
                               0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,  // cell: column 0, rflength
                               0x00, 0x00, 0x00, 0x00, 0xFF,              // paragraph block, end
                               0x01, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // column 1
                               0x00, 0x00, 0x00, 0x08, 0xFF,              // centred
                               0xFF, 0xFF,                                // no more cells
                           }));
    // A two-byte TopicLength moves the column count to index 4.
    tb.longLength = true;
    hw::Record l = hw::tableRecord(tb);
    EXPECT_EQ(l.linkData1[2] & 1, 1);
    EXPECT_EQ(l.linkData1[4], 0x02);
}

TEST(HelpWriterTopic, LinkFieldsAndBlockHeaders) {
    // Plain blocks: a record that starts 10 bytes before the end of block 0
    // crosses into block 1; the following record starts in block 1.
    hw::TopicOptions o;
    o.compressed = false;
    hw::TopicFile f(o);
    f.add(hw::rawRecord(0x20, hw::Bytes(4084 - 10 - 21, 0x11), {}));
    f.add(hw::rawRecord(0x20, {}, hw::Bytes(50, 0x22)));
    f.add(hw::rawRecord(0x20, {}, hw::Bytes(5, 0x33)));
    hw::TopicLayout lay = f.build();
    ASSERT_EQ(lay.blocks.size(), 2u);
    EXPECT_EQ(lay.position, (std::vector<int32_t>{0x0C, 0x0C + 4074, 0x4000 | (12 + 61)}));
    const hw::Bytes& c = lay.content;
    // Block 0 header; the first record's link header.
    EXPECT_EQ(hw::get32(c, 0), 0xFFFFFFFFu);
    EXPECT_EQ(hw::get32(c, 4), 0x0Cu);
    EXPECT_EQ(hw::get32(c, 12 + 0), 4074u);          // BlockSize
    EXPECT_EQ(hw::get32(c, 12 + 12), 0x0Cu + 4074);  // NextBlock
    EXPECT_EQ(hw::get32(c, 12 + 16), 4074u);         // DataLen1
    // Block 1 header: the last record that began in block 0 is the second.
    EXPECT_EQ(hw::get32(c, 4096), 0x0Cu + 4074);
    EXPECT_EQ(hw::get32(c, 4096 + 4), 0x4000u | 73);
    // The last record ends the chain; the last block is not padded.
    EXPECT_EQ(hw::get32(lay.stream, lay.streamOffset[2] + 12), 0xFFFFFFFFu);
    EXPECT_EQ(c.size(), 4096u + 12 + 61 + 26);

    // Damage: forced fields, stray bytes, a record that starts a new block.
    hw::TopicFile d(o);
    d.add(hw::rawRecord(0x20, {}, Text("one")));
    d.add(hw::rawRecord(0x20, {}, Text("two")));
    d.back().garbageBefore = hw::Bytes(7, 0xAA);
    d.back().dataLen1 = 20;
    d.add(hw::rawRecord(0x20, {}, Text("three")));
    d.back().newBlock = true;
    hw::TopicLayout dl = d.build();
    ASSERT_EQ(dl.blocks.size(), 2u);
    EXPECT_EQ(dl.streamOffset[1], 24u + 7);
    EXPECT_EQ(hw::get32(dl.stream, 12), uint32_t(dl.position[1]));  // NextBlock skips the stray bytes
    EXPECT_EQ(hw::get32(dl.stream, dl.streamOffset[1] + 16), 20u);
    EXPECT_EQ(dl.position[2], 0x4000 | 12);
    EXPECT_EQ(dl.content.size(), 4096u + 12 + 26);
}
