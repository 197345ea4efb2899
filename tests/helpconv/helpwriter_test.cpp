// Checks of the test writer of help files against the converter's own
// decoders: its LZ77 output expands back, every directory entry it writes is
// found, and its number encoders invert ReadVal and ReadTab.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "helpwriter.h"
#include "paludra.h"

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
}

}  // namespace
