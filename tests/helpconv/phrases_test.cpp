// Phrase table: the phrase file paludra.4 built from |Phrases, plain and
// LZ77-compressed across chunk boundaries, and phrases printed from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "paludra.h"

using hw::Buf;
using hw::Bytes;
using fx::Harness;
using Lz = hw::LzTokens;

namespace {

// |Phrases with its FILEHEADER, at offset 0 of the help file.
Bytes WithHeader(const Bytes& content, int32_t fileSize = -1) {
    Buf b;
    b.u32(uint32_t(content.size() + 9)).u32(uint32_t(fileSize >= 0 ? fileSize : int32_t(content.size()))).u8(0);
    return b.raw(content).b;
}

// Builds paludra.4 in h's directory from the help file at offset 0.
int Load(Harness& h, int16_t compressed) {
    h.p.Compressed = compressed;
    h.Create(h.p.PhraFile, "paludra.4");
    return h.Guarded([&] { PhrasesLoad(h.p, 0); });
}

// The text of each phrase number, as the walk takes it from the table.
std::vector<std::string> Print(Harness& h, const std::vector<unsigned>& numbers) {
    std::vector<std::string> texts;
    for (unsigned n : numbers) {
        const std::span<const uint8_t> text = PhraseText(h.p, uint16_t(n));
        texts.emplace_back(text.begin(), text.end());
    }
    return texts;
}

// Literal-only groups: 9 compressed bytes each, 8 expanded.
Lz Literals(size_t n) {
    Lz lz;
    for (size_t i = 0; i < n; ++i) lz.lit(uint8_t('a' + i % 23));
    return lz;
}

}  // namespace

TEST(PhrasesLoad, PlainPhrasesAreCopiedWithTheirTable) {
    std::vector<std::string> phrases = {"the ", "help", "", "converter"};
    Bytes content = hw::phrasesFile(phrases, false);
    Harness h(WithHeader(content));
    EXPECT_EQ(Load(h, 0), -1);
    EXPECT_EQ(h.Out(), "building phrase file\n");
    std::string file = h.FileText("paludra.4");
    EXPECT_EQ(file.size(), content.size() - 4);  // FileSize - 4
    EXPECT_EQ(file, hw::stringOf(content).substr(4));
    EXPECT_EQ(Print(h, {0, 1, 2, 3, 4, 0xFFFF}),
              (std::vector<std::string>{"the ", "help", "", "converter", "", ""}));
}

TEST(PhrasesLoad, PlainTextLargerThanOneChunk) {
    std::vector<std::string> phrases;
    for (int i = 0; i < 900; ++i) phrases.push_back("phrase" + std::to_string(i) + " ");
    Bytes content = hw::phrasesFile(phrases, false);
    Harness h(WithHeader(content));
    Load(h, 0);
    EXPECT_EQ(h.FileText("paludra.4"), hw::stringOf(content).substr(4));
    EXPECT_EQ(Print(h, {0, 450, 899}), (std::vector<std::string>{"phrase0 ", "phrase450 ", "phrase899 "}));
}

TEST(PhrasesLoad, AShortPlainFileEndsTheCopy) {
    Bytes content = hw::phrasesFile({"abc", "def"}, false);
    Harness h(WithHeader(content, 1000000));  // FileSize claims far more
    EXPECT_EQ(Load(h, 0), -1);
    EXPECT_EQ(h.FileText("paludra.4"), hw::stringOf(content).substr(4));
}

// The chunk after the first one reaches back into it through paludra.4.
TEST(PhrasesLoad, CompressedTextAcrossChunkBoundaries) {
    // 228 literal groups fill the first request (2052 >= 2048 bytes read);
    // the second chunk starts with references into the first.
    Lz lz = Literals(228 * 8);
    lz.ref(5, 10);    // straddles: 5 bytes from the file, 5 from the new chunk
    lz.ref(100, 18);  // wholly in the file
    lz.lits("xyz").ref(3, 3);
    lz.lits("tail");
    // Later chunks: references across each boundary, up to the far end of
    // the window.
    for (int round = 0; round < 1500; ++round) lz.lit(uint8_t('0' + round % 10)).ref(round < 150 ? 1500 : 4096, 18);
    Bytes groups = lz.bytes();
    Bytes table = hw::phraseTable({"whatever"});
    Bytes expanded = hw::lzExpand(groups, table);
    ASSERT_GT(expanded.size(), 3 * 2048u);
    Harness h(WithHeader(hw::compressedPhrases(1, int32_t(expanded.size()), table, groups)));
    EXPECT_EQ(Load(h, 1), -1);
    EXPECT_EQ(h.FileText("paludra.4"), hw::stringOf(table) + hw::stringOf(expanded));
}

TEST(PhrasesLoad, ReferenceBeforeThePhraseFileDropsTheRestOfItsGroup) {
    Bytes table = hw::phraseTable({"ab"});  // 4 bytes
    // Group 1: 'a', a reference 100 back, then tokens that are dropped.
    Bytes groups = Lz().lit('a').ref(100, 3).lits("droppe").bytes();
    Bytes second = Lz().lits("kept").bytes();
    groups.insert(groups.end(), second.begin(), second.end());
    Harness h(WithHeader(hw::compressedPhrases(1, 5, table, groups)));
    Load(h, 1);
    std::string file = h.FileText("paludra.4");
    EXPECT_EQ(file.substr(0, table.size() + 5), hw::stringOf(table) + "akept");
    // A reference into the table is served from it.
    Harness t(WithHeader(hw::compressedPhrases(1, 4, table, Lz().ref(4, 4).bytes())));
    Load(t, 1);
    EXPECT_EQ(t.FileText("paludra.4").substr(0, 8), hw::stringOf(table) + hw::stringOf(table));
}

TEST(PhrasesLoad, CompressedTextThatEndsEarlyStopsTheLoad) {
    Bytes table = hw::phraseTable({"abc"});
    Harness h(WithHeader(hw::compressedPhrases(1, 100000000, table, Literals(16).bytes())));
    EXPECT_EQ(Load(h, 1), -1);
    std::string file = h.FileText("paludra.4");
    EXPECT_EQ(file.substr(0, table.size() + 16), hw::stringOf(table) + hw::stringOf(hw::lzExpand(Literals(16).bytes())));
}

TEST(PhrasesLoad, ANegativePhraseCountIsRefused) {
    Bytes content = Buf().u16(0xFFFE).u16(0x0100).u32(77).zeros(20).b;
    Harness h(WithHeader(content), 1);
    EXPECT_EQ(Load(h, 1), 1);
    EXPECT_EQ(h.Out(), "building phrase file\n\n\nmemory requested: 75 Bytes"
                       "\nNo room to allocate |Phrases offsets\n\nPALUDRA aborted.\n");
}

TEST(PhraseText, TableEntriesAndNumbersAreBounded) {
    // Table: phrase 0 "abc", phrase 1 runs past the end of the file, phrase 2
    // starts after its end, phrase 3 ends before its start.
    Bytes content = Buf().u16(4).u16(0x0100).u16(10).u16(13).u16(60000).u16(9).u16(3).raw("abc").b;
    Harness h(WithHeader(content));
    Load(h, 0);
    EXPECT_EQ(Print(h, {0, 1, 2, 3, 4, 5000}), (std::vector<std::string>{"abc", "", "", "", "", ""}));
}

TEST(PhraseText, WithoutAPhraseFileHasNoText) {
    Harness h(Bytes(16, 0));
    EXPECT_EQ(Print(h, {0, 1, 0xFFFF}), (std::vector<std::string>{"", "", ""}));
}
