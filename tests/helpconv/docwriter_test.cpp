// What the topic walk reports to a document writer, recorded in-process:
// topic starts with their number, title and offsets; each text record's
// TOPICOFFSET; the character positions of text, codes and pictures; the
// operands of hotspots and pictures; paragraph blocks as stored; table rows.
#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <string>
#include <vector>

#include "docx_fixture.h"
#include "paludra.h"
#include "support.h"

namespace {

std::string Str(ByteSpan b) { return std::string(b.begin(), b.end()); }

std::string Hex(ByteSpan b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
    }
    return s;
}

// Each event as a line of text.
class Recorder final : public DocWriter {
public:
    std::vector<std::string> events;
    std::vector<TopicHeader> topics;
    std::vector<std::string> titles;
    std::vector<TextRecordStart> records;
    std::vector<ParaBlock> blocks;

    void BeginText() override { events.push_back("begin"); }
    void EndText() override { events.push_back("end"); }
    void TopicBreak(TopicSeparator s) override { events.push_back("break " + std::to_string(int(s))); }
    void TopicStart(const TopicHeader& t) override {
        topics.push_back(t);
        titles.push_back(Str(t.title));
        events.push_back("topic " + std::to_string(t.number) + " " + Str(t.title));
    }
    void TextRecord(const TextRecordStart& r) override {
        records.push_back(r);
        events.push_back(std::string("record ") + (r.table ? "table" : "text"));
    }
    void Paragraph(const ParaBlock& b) override { blocks.push_back(b); }
    void Text(uint32_t at, ByteSpan b) override { At(at, "text " + Str(b)); }
    void Font(uint32_t at, uint16_t d) override { At(at, "font " + std::to_string(d)); }
    void LineBreak(uint32_t at) override { At(at, "linebreak"); }
    void ParagraphEnd(uint32_t at) override { At(at, "parend"); }
    void Tab(uint32_t at) override { At(at, "tab"); }
    void NonBreakingSpace(uint32_t at) override { At(at, "nbsp"); }
    void NonBreakingHyphen(uint32_t at) override { At(at, "nbhyphen"); }
    void HotspotStart(uint32_t at, const Hotspot& h) override { At(at, "hotspot " + Hex({&h.code, 1}) + " " + Hex(h.operand)); }
    void HotspotEnd(uint32_t at) override { At(at, "hotspotend"); }
    void FormatsEnd(uint32_t at) override { At(at, "formatsend"); }
    void Picture(uint32_t at, const ::Picture& p) override {
        const pictures::Reference& r = p.reference;
        At(at, "picture " + Hex({&p.code, 1}) + " type " + std::to_string(r.type) + " size " + std::to_string(r.size) +
                   " hotspots " + std::to_string(r.hotspots) + " " + Hex(r.payload));
    }
    void TableRow(const ColumnLayout& l) override { events.push_back("row " + std::to_string(l.columns)); }
    void TableCell(int c) override { events.push_back("cell " + std::to_string(c)); }
    void TableRowEnd() override { events.push_back("rowend"); }
    void TextCut() override { events.push_back("cut"); }
    void Mark(std::string_view m) override { events.push_back("mark " + std::string(m)); }
    WriterCounts Counts() const override { return {}; }

private:
    void At(uint32_t at, const std::string& what) { events.push_back(std::to_string(at) + " " + what); }
};

// Runs ProcessFile on help, as a run without fixed temporary files does.
void Walk(const hw::Bytes& help, Recorder& rec, bool exact = true) {
    support::TempDir dir;
    support::WriteFile(dir.file("in.hlp"), help);
    auto p = std::make_unique<Paludra>();
    p->out = std::tmpfile();
    p->HelpFile = std::fopen(dir.file("in.hlp").c_str(), "rb");
    p->FixedTempFiles = false;
    p->ExactReading = exact;
    const UsingWriter using_(*p, rec);
    try {
        ProcessFile(*p);
    } catch (const PaludraExit&) {
        ADD_FAILURE() << "the run failed";
    }
    std::fclose(p->out);
    p->out = nullptr;
    std::fclose(p->HelpFile);
    p->HelpFile = nullptr;
}

bool Has(const Recorder& r, const std::string& event) {
    return std::find(r.events.begin(), r.events.end(), event) != r.events.end();
}

// Records in several blocks: each text record's TOPICOFFSET counts the
// TopicLength of the records before it in its block, from the block's base
// (0x8000 per block); topic headers carry the counter before and after the
// reset that moved to them.
TEST(DocWriterEvents, TopicOffsetsAcrossBlocks) {
    hw::TopicOptions o;
    o.maxExpandedBlock = 600;
    hw::TopicFile topic(o);
    for (uint32_t k = 0; k < 12; ++k) {
        topic.topic(k, "T" + std::to_string(k));
        topic.back().newBlock = k % 4 == 3;  // a topic header that begins a block
        for (int n = 0; n < 3; ++n) {
            hw::Text t;
            t.text("record " + std::to_string(k) + " " + std::string(20 + 10 * n, 'x')).parEnd();
            topic.text(hw::Para(), t);
        }
    }
    const hw::TopicLayout layout = topic.build();
    hw::HelpFile f;
    f.system(21, 4).fonts(docxfx::Fonts()).topic(topic);
    Recorder rec;
    Walk(f.bytes(), rec);
    ASSERT_GT(layout.blocks.size(), 3u);

    // The expected offsets, from the layout's record positions.
    std::vector<uint32_t> textOffsets, topicOffsets, before;
    uint32_t off = 0;
    int32_t prevBlock = 0;
    for (size_t i = 0; i < topic.records().size(); ++i) {
        const int32_t pos = layout.position[i];
        const int32_t block = (pos - 12) / 0x4000;
        const uint32_t was = off;
        if (block != prevBlock) off = uint32_t(block) * 0x8000;
        prevBlock = block;
        const hw::Record& r = topic.records()[i];
        if (r.type == 2) {
            topicOffsets.push_back(off);
            before.push_back(was);
        } else {
            textOffsets.push_back(off);
            off += uint32_t(r.linkData2.size());
        }
    }
    ASSERT_EQ(rec.records.size(), textOffsets.size());
    for (size_t i = 0; i < textOffsets.size(); ++i) {
        EXPECT_EQ(rec.records[i].topicOffset, textOffsets[i]) << i;
        EXPECT_EQ(rec.records[i].type, 0x20);
    }
    ASSERT_EQ(rec.topics.size(), topicOffsets.size());
    size_t resets = 0;
    for (size_t i = 0; i < topicOffsets.size(); ++i) {
        EXPECT_EQ(rec.topics[i].number, i);
        EXPECT_EQ(rec.titles[i], "T" + std::to_string(i));
        EXPECT_EQ(rec.topics[i].topicOffset, topicOffsets[i]) << i;
        EXPECT_EQ(rec.topics[i].offsetBeforeReset, before[i]) << i;
        resets += before[i] != topicOffsets[i];
    }
    EXPECT_EQ(rec.topics[0].topicPos, 12);
    EXPECT_GT(resets, 0u);  // some topic header is the first record of its block
}

// Positions count every byte of the expanded text (phrases and the blank of
// an odd reference included) and every zero byte; a picture adds its
// hotspot count. Operands come as stored.
TEST(DocWriterEvents, PositionsAndOperands) {
    hw::TopicFile topic;
    hw::Record header = hw::topicHeader(7, "");
    header.linkData2 = hw::Text().phrased("the help window", docxfx::kPhrases).textPart();
    topic.add(header);
    hw::Text t;
    // A 0x22 picture of |bm291: PictureSize 4, one hotspot, flag 0, the number.
    t.text("ab").font(2).phrase(0, true).text("x").pictureRaw(0x86, 0x22, {0x08, 0x80, 0x02, 0, 0, 0x23, 0x01}).text("y");
    t.hotspot(0xE3, 0x11223344).text("j").hotspotEnd();
    t.macro("Go()").text("m").hotspotEnd();
    t.code({0x8B}).code({0x8C}).tab().lineBreak();
    // An embedded window: PictureSize 10, three words, its string.
    t.pictureRaw(0x88, 5, {0x14, 0x80, 1, 0, 2, 0, 3, 0, 'w', ',', 'c', 0}).parEnd();
    topic.text(hw::Para(), t);
    hw::HelpFile f;
    f.system(21, 4).fonts(docxfx::Fonts()).phrases(docxfx::kPhrases).topic(topic);
    Recorder rec;
    Walk(f.bytes(), rec);

    EXPECT_EQ(rec.titles, std::vector<std::string>{"the help window"});
    EXPECT_EQ(rec.topics.at(0).number, 7u);
    const std::vector<std::string> expected = {
        "0 text ab", "2 font 2", "3 text the  x",  // the phrase "the " and the blank of an odd reference
        "9 picture 86 type 34 size 4 hotspots 1 00002301", "11 text y",  // 9, its hotspot: 10
        "12 hotspot e3 44332211", "13 text j", "14 hotspotend",
        "15 hotspot c8 476f282900", "16 text m", "17 hotspotend",
        "18 nbsp", "19 nbhyphen", "20 tab", "21 linebreak",
        "22 picture 88 type 5 size 10 hotspots 0 010002000300772c6300", "23 parend",
    };
    size_t from = 0;
    for (const std::string& e : expected) {
        const auto it = std::find(rec.events.begin() + long(from), rec.events.end(), e);
        ASSERT_NE(it, rec.events.end()) << e << " after event " << from << " of:\n" << [&] { std::string s; for (const auto& x : rec.events) s += x + "\n"; return s; }();
        from = size_t(it - rec.events.begin());
    }
}

// Hotspot operands: the exact reading takes the next code right after the
// operand, so codes inside the hotspot keep their place, and knows 0xEE;
// the Word document's reading skips from a variable operand to the next
// font change or hotspot end and takes 0xEE for no code.
TEST(DocWriterEvents, HotspotOperandsReadExactly) {
    hw::TopicFile topic;
    topic.add(hw::topicHeader(1, ""));
    hw::Text t;
    t.hotspotVar(0xEA, {4, 0x11, 0x22, 0x33, 0x44, 'o', '.', 'h', 'l', 'p', 0})
        .text("one").lineBreak().text("two").hotspotEnd();
    t.hotspotVar(0xEE, {0, 0x55, 0x66, 0x77, 0x08}).tab().text("in").hotspotEnd();
    t.hotspot(0xE3, 0x01020304).tab().text("j").hotspotEnd().text("after").parEnd();
    topic.text(hw::Para(), t);
    hw::HelpFile f;
    f.system(21, 4).fonts(docxfx::Fonts()).topic(topic);
    Recorder exact, word;
    Walk(f.bytes(), exact, true);
    Walk(f.bytes(), word, false);
    const std::vector<std::string> expected = {
        "0 hotspot ea 04112233446f2e686c7000", "1 text one", "4 linebreak", "5 text two", "8 hotspotend",
        "9 hotspot ee 0055667708", "10 tab", "11 text in", "13 hotspotend",
        "14 hotspot e3 04030201", "15 tab", "16 text j", "17 hotspotend", "18 text after", "23 parend"};
    std::vector<std::string> seen;
    for (const std::string& e : exact.events)
        if (std::isdigit(static_cast<unsigned char>(e[0]))) seen.push_back(e);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(Has(word, "4 linebreak"));
    EXPECT_FALSE(Has(word, "9 hotspot ee 0055667708"));
    EXPECT_TRUE(Has(word, "0 hotspot ea 04112233446f2e686c7000"));
}

// A paragraph block as stored, beside its straight reading.
TEST(DocWriterEvents, ParagraphBlocksAsStored) {
    hw::TopicFile topic;
    topic.topic(0, "P");
    hw::Para para;
    para.spaceBefore(hw::compShort(-3)).leftIndent(hw::compShort(200)).border(0x41, 7);
    hw::Bytes right = hw::compUShort(72 | 0x4000);
    const hw::Bytes type = hw::compUShort(1);
    right.insert(right.end(), type.begin(), type.end());
    para.tabsRaw(0x84, {hw::compUShort(36), right}).centered();
    hw::Text t;
    t.text("p").parEnd();
    topic.text(para, t);
    hw::HelpFile f;
    f.system(21, 4).fonts(docxfx::Fonts()).topic(topic);
    Recorder rec;
    Walk(f.bytes(), rec);
    ASSERT_EQ(rec.blocks.size(), 1u);
    const ParaBlock& b = rec.blocks[0];
    EXPECT_EQ(b.flags, 0x0002 | 0x0010 | 0x0100 | 0x0200 | 0x0800);
    EXPECT_EQ(b.spaceBefore, -3);
    EXPECT_EQ(b.leftIndent, 200);
    EXPECT_EQ(b.border, 0x41);
    EXPECT_EQ(b.borderWidth, 7);
    ASSERT_EQ(b.tabCount, 2);
    EXPECT_EQ(b.tabs[0].position, 36);
    EXPECT_EQ(b.tabs[0].type, 0);
    EXPECT_EQ(b.tabs[1].position, 72);
    EXPECT_EQ(b.tabs[1].type, 1);
    EXPECT_TRUE(b.centred());
    // The straight reading: the raw numbers one after another.
    EXPECT_EQ(b.straight.value[0], -6);                       // 0x7A - 128
    EXPECT_EQ(b.straight.tabCount, 2);
    EXPECT_EQ(b.straight.tab[0], 72);                         // the byte itself
    EXPECT_EQ(b.straight.tab[1], int16_t(right[0] | right[1] << 8));
    EXPECT_TRUE(Has(rec, "3 parend") || Has(rec, "1 parend"));
}

TEST(DocWriterEvents, TableRowsAndCells) {
    hw::TopicFile topic;
    topic.topic(0, "T");
    hw::Table tb;
    tb.col(100, 10).col(200, 10).col(300, 10);
    hw::Text a, b, c;
    a.text("a").parEnd();
    b.text("b").parEnd();
    c.text("c").parEnd();
    tb.cell(0, hw::Para(), a).cell(2, hw::Para(), b).cell(2, hw::Para(), c);
    topic.table(tb);
    hw::HelpFile f;
    f.system(21, 4).fonts(docxfx::Fonts()).topic(topic);
    Recorder rec;
    Walk(f.bytes(), rec);
    std::vector<std::string> table;
    for (const std::string& e : rec.events)
        if (e.rfind("row", 0) == 0 || e.rfind("cell", 0) == 0 || e.find(" text ") != std::string::npos ||
            e.rfind("record", 0) == 0)
            table.push_back(e);
    EXPECT_EQ(table, (std::vector<std::string>{"record table", "row 3", "cell 0", "0 text a", "cell 2", "3 text b",
                                               "cell 2", "6 text c", "rowend"}));
}

}  // namespace
