// The document byte stream: bytes pass unchanged, counters and progress marks.
#include <gtest/gtest.h>

#include "worddoc_fixture.h"

using namespace worddoc_test;

TEST(Docstream, ValuesAreWrittenLittleEndian) {
    DocRun r;
    // putdocl writes four bytes and putdoci two, so 4 + 2 + 4 + 2 gives the 12 counted below. 384
    // is 0x0180 and goes out as 80 01 00 00.
    putdocl(r.p, 384);
    putdoci(r.p, -1);
    putdocl(r.p, -2);
    putdoci(r.p, 0x1234);
    EXPECT_EQ(r.Doc(), (Bytes{0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}));
    EXPECT_EQ(r.p.docptr, 12);
}

TEST(Docstream, ValuesAreStoredIntoABuffer) {
    // The 0xAA filling shows any byte written past the value: -720 is 0xFD30 and may change only
    // the first two.
    uint8_t b[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    int2char(-720, b);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x30, 0xFD, 0xAA}));
    long2char(0x01020304, b + 2);
    EXPECT_EQ(Bytes(b, b + 7), (Bytes{0x30, 0xFD, 0x04, 0x03, 0x02, 0x01, 0xAA}));
    // This overlaps the upper half of the value before it, so 04 03 must survive.
    long2char(-1, b + 4);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{0x30, 0xFD, 0x04, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Docstream, EveryByteValuePassesUnchangedAndIsCounted) {
    DocRun r;
    // Both counters start at 384 with Block 0, which satisfies the equation checked after each
    // byte. The 768 bytes then end at 1152 = 2 * 512 + 128.
    r.p.docptr = 384;
    r.p.blkindex = 384;
    Bytes all;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 256; ++c) {
            all.push_back(uint8_t(c));
            putdoc(r.p, uint8_t(c));
            ASSERT_EQ(r.p.docptr, 512 * r.p.Block + r.p.blkindex);
        }
    EXPECT_EQ(r.Doc(), all);
    EXPECT_EQ(r.p.docptr, 384 + 768);
    EXPECT_EQ(r.p.Block, 2);
    EXPECT_EQ(r.p.blkindex, 128);
}

TEST(Docstream, ProgressMarkEvery8192Bytes) {
    DocRun r;
    r.p.docptr = 384;
    r.p.blkindex = 384;
    while (r.p.docptr < 8191) putdoc(r.p, 'x');
    EXPECT_EQ(r.Out(), "");
    putdoc(r.p, 'x');  // 8191 -> 8192
    EXPECT_EQ(r.Out(), ".");
    // 8192 is 16 blocks of 512, so the mark falls exactly where a block fills up.
    EXPECT_EQ(r.p.Block, 16);
    EXPECT_EQ(r.p.blkindex, 0);
    while (r.p.docptr < 16383) putdoc(r.p, 'x');
    EXPECT_EQ(r.Out(), ".");
    putdoc(r.p, 'x');
    EXPECT_EQ(r.Out(), "..");
    while (r.p.docptr < 5 * 8192 + 100) putdoci(r.p, 7);
    // Two-byte writes from an even count land on 40960, the fifth multiple of 8192, and stop at
    // exactly 41060.
    EXPECT_EQ(r.Out(), ".....");
    EXPECT_EQ(r.Doc().size(), size_t(5 * 8192 + 100 - 384));
}
