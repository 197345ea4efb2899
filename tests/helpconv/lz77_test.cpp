// LZ77 decompression: groups, back-references across the window, cut input,
// and the bounds of the caller's buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "container_fixture.h"
#include "paludra.h"

using hw::Bytes;
using fx::Harness;
using Lz = hw::LzTokens;

namespace {

struct Result {
    Bytes out;
    long position;  // of the help file after the call
};

// Runs one Decompress call on a help file made of input, starting skip bytes in. The buffer gets
// 64 extra bytes of 0xAA, and a changed one fails the test without ending it, so the result can
// still be compared. The returned count becomes the length of out, so it must not be negative.
Result Expand(const Bytes& input, int32_t compSize, int32_t bufferSize = 16336, size_t skip = 0) {
    Harness h(input);
    std::fseek(h.p.HelpFile, long(skip), SEEK_SET);
    Bytes buffer(size_t(bufferSize) + 64, 0xAA);  // guard bytes after the buffer
    int32_t n = Decompress(h.p, compSize, buffer.data(), bufferSize);
    for (size_t i = size_t(bufferSize); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAA) << "written past the buffer";
    buffer.resize(size_t(n));
    return {buffer, std::ftell(h.p.HelpFile)};
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Each of the eight tokens takes one byte as a literal and one more if its bit is set, so the
// result is 8 plus the number of set bits: 0x81 has two, giving 10.
TEST(BytesToRead, EightPlusOneBitsOfTheControlByte) {
    EXPECT_EQ(BytesToRead(0x00), 8);
    EXPECT_EQ(BytesToRead(0xFF), 16);
    EXPECT_EQ(BytesToRead(0x04), 9);
    EXPECT_EQ(BytesToRead(0x81), 10);
}

TEST(Decompress, Groups) {
    // The alphabet repeats every 26 bytes, and 4096 is no multiple of 26, so a distance wrong by
    // one would copy BCDEF or start at the wrong letter instead of ABCDE.
    Bytes filler4096;
    for (int i = 0; i < 4096; ++i) filler4096.push_back(uint8_t('A' + i % 26));
    Lz far;
    for (uint8_t c : filler4096) far.lit(c);
    far.ref(4096, 5);
    Bytes farOut = filler4096;
    farOut.insert(farOut.end(), filler4096.begin(), filler4096.begin() + 5);

    // In the worked example 0x04 marks the third token, lowest bit first. Its bytes 01 10 form
    // 0x1001: the low 12 bits plus 1 give distance 2, the top 4 bits plus 3 give length 4. After
    // "ab" this appends "abab", then five literals follow.
    struct Case {
        const char* what;
        Bytes input;
        Bytes output;
    } cases[] = {
        {"the worked example", {0x04, 0x61, 0x62, 0x01, 0x10, 0x63, 0x64, 0x65, 0x66, 0x67}, B("abababcdefg")},
        {"control 0x00: eight literals", Lz().lits("12345678").bytes(), B("12345678")},
        {"control 0xFF: eight references",
         {0x00, 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Bytes(8 + 8 * 3, 'q')},
        {"distance 1, length 18 repeats one byte", Lz().lit('z').ref(1, 18).bytes(), Bytes(19, 'z')},
        {"smallest reference 00 00", {0x02, 'k', 0x00, 0x00}, B("kkkk")},
        {"overlapping copy repeats the last bytes", Lz().lits("xyz").ref(3, 10).bytes(), B("xyzxyzxyzxyzx")},
        {"largest reach, 4096 back", far.bytes(), farOut},
        {"references across groups", Lz().lits("abcdefgh").ref(8, 8).ref(16, 16).lit('!').bytes(),
         B("abcdefghabcdefghabcdefghabcdefgh!")},
    };
    for (const Case& c : cases) {
        Result r = Expand(c.input, int32_t(c.input.size()));
        EXPECT_EQ(r.out, c.output) << c.what;
        EXPECT_EQ(r.position, long(c.input.size())) << c.what;
    }
}

TEST(Decompress, TheRequestCutsTheLastGroup) {
    // The first group takes 9 bytes, the second 6: control byte, i, j, two reference bytes, k.
    // That puts the end of the real data at 15.
    Bytes input = Lz().lits("abcdefgh").lits("ij").ref(2, 4).lit('k').bytes();
    // With a request of 16 the 0x00 is taken as a fifth token of the second group, since that
    // group's unused control bits are zero and so mean literals.
    input.insert(input.end(), {0x00, 'X', 'Y', 'Z'});  // after the request
    struct Case {
        int32_t compSize;
        std::string output;
    } cases[] = {
        {0, ""},
        {-5, ""},
        {1, ""},           // a control byte alone
        {9, "abcdefgh"},
        {10, "abcdefgh"},  // control byte of the second group only
        {11, "abcdefghi"},
        {12, "abcdefghij"},
        {13, "abcdefghij"},  // the reference is cut in half
        {14, "abcdefghijijij"},
        {15, "abcdefghijijijk"},
        {16, std::string("abcdefghijijijk\0", 16)},  // a literal from behind the group
    };
    for (const Case& c : cases) {
        Result r = Expand(input, c.compSize);
        EXPECT_EQ(hw::stringOf(r.out), c.output) << c.compSize;
        // Half a reference yields no output but still counts as read: with 13 the file stands at
        // 13, not at 12. Negative requests read nothing.
        EXPECT_EQ(r.position, long(std::max(c.compSize, 0))) << c.compSize;
    }
}

TEST(Decompress, StartsAtTheCurrentPositionAndStopsAtTheEndOfTheFile) {
    Bytes input = {'j', 'u', 'n', 'k'};
    Bytes groups = Lz().lits("hello").bytes();
    input.insert(input.end(), groups.begin(), groups.end());
    // The request of 4084 is far more than the 6 bytes left after the junk, so the end of the file
    // must end the call.
    Result r = Expand(input, 4084, 16336, 4);
    EXPECT_EQ(hw::stringOf(r.out), "hello");
}

// Damaged input stays within the buffer.
TEST(Decompress, ReferencesBeforeTheStartReadAsZero) {
    // The first reference yields four zeros, as nothing was written yet. With 'a' at index 4, the
    // second one copies indexes 2 to 4: 0, 0, 'a'.
    Result r = Expand(Lz().ref(5, 4).lit('a').ref(3, 3).bytes(), 100);
    EXPECT_EQ(r.out, (Bytes{0, 0, 0, 0, 'a', 0, 0, 'a'}));
}

TEST(Decompress, NeverWritesPastTheBuffer) {
    Lz lz;
    lz.lit('r');
    // The stream expands to 1 + 300 * 18 = 5401 bytes, more than each size tried below. Size 17
    // ends inside the first reference, size 1 right after the literal.
    for (int i = 0; i < 300; ++i) lz.ref(1, 18);
    Bytes input = lz.bytes();
    for (int32_t size : {1, 17, 100, 4096}) {
        Result r = Expand(input, int32_t(input.size()), size);
        EXPECT_EQ(r.out, Bytes(size_t(size), 'r')) << size;
        EXPECT_EQ(r.position, long(input.size())) << "the input is consumed all the same";
    }
    // 4084 bytes of references expand to the largest block: 34,578 bytes.
    Bytes most;
    // Groups of 17 bytes fit 240 times into 4084, which makes 4080 bytes of input and 240 * 8 * 18
    // = 34,560 bytes of output.
    while (most.size() + 17 <= 4084) {
        most.push_back(0xFF);
        for (int k = 0; k < 8; ++k) most.insert(most.end(), {0x00, 0xF0});  // distance 1, length 18
    }
    // The last 4 bytes hold a control byte, one whole reference for 18 more bytes of output, and
    // half of another that must yield nothing.
    most.insert(most.end(), {0xFF, 0x00, 0xF0, 0x00});
    ASSERT_EQ(most.size(), 4084u);
    EXPECT_EQ(Expand(most, 4084, 34578).out.size(), 34578u);
    EXPECT_EQ(Expand(most, 4084, 16336).out.size(), 16336u);
}

// Random streams against the byte-by-byte reference.
TEST(Decompress, AgreesWithTheReferenceOnRandomStreams) {
    // The fixed seed makes each run produce the same streams, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Lz lz;
        int produced = 0;
        int tokens = 200 + int(rng() % 3000);
        for (int t = 0; t < tokens; ++t) {
            // The first three tokens are literals, so that references have real output to copy
            // from.
            if (produced < 3 || rng() % 3 == 0) {
                lz.lit(uint8_t(rng()));
                ++produced;
            } else {
                // The distance stays within what has been produced and within the window; reads
                // before the start have their own test.
                int distance = 1 + int(rng() % std::min(produced, 4096));
                int length = 3 + int(rng() % 16);
                lz.ref(distance, length);
                produced += length;
            }
        }
        Bytes input = lz.bytes();
        // At most 3199 tokens of 18 bytes make 57,582 bytes, so the buffer of 70,000 never cuts
        // the output.
        Result r = Expand(input, int32_t(input.size()), 70000);
        EXPECT_EQ(r.out, hw::lzExpand(input)) << round;
    }
}
