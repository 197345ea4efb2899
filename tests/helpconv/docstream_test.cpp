// The document byte stream: bytes pass unchanged, counters and progress marks.
#include <gtest/gtest.h>

#include "worddoc_fixture.h"

using namespace worddoc_test;

TEST(Docstream, ValuesAreWrittenLittleEndian) {
    DocRun r;
    putdocl(r.w, 384);
    putdoci(r.w, -1);
    putdocl(r.w, -2);
    putdoci(r.w, 0x1234);
    // 384 is 0x0180, so its low byte 80 comes first; the long -2 fills four bytes where the int -1
    // fills two.
    EXPECT_EQ(r.Doc(), (Bytes{0x80, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12}));
    EXPECT_EQ(r.w.docptr, 12);
}

TEST(Docstream, ValuesAreStoredIntoABuffer) {
    // The 0xAA fill shows where each store stops: -720 is 0xFD30 and changes two bytes, a long
    // changes four.
    uint8_t b[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    int2char(-720, b);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x30, 0xFD, 0xAA}));
    long2char(0x01020304, b + 2);
    EXPECT_EQ(Bytes(b, b + 7), (Bytes{0x30, 0xFD, 0x04, 0x03, 0x02, 0x01, 0xAA}));
    long2char(-1, b + 4);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{0x30, 0xFD, 0x04, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Docstream, EveryByteValuePassesUnchangedAndIsCounted) {
    DocRun r;
    // Both counters must start at the same offset, since the loop checks docptr against 512 *
    // Block + blkindex after each byte.
    r.w.docptr = 384;
    r.w.blkindex = 384;
    Bytes all;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 256; ++c) {
            all.push_back(uint8_t(c));
            putdoc(r.w, uint8_t(c));
            ASSERT_EQ(r.w.docptr, 512 * r.w.Block + r.w.blkindex);
        }
    EXPECT_EQ(r.Doc(), all);
    EXPECT_EQ(r.w.docptr, 384 + 768);
    // 384 + 768 = 1152 = 2 * 512 + 128.
    EXPECT_EQ(r.w.Block, 2);
    EXPECT_EQ(r.w.blkindex, 128);
}

TEST(Docstream, ProgressMarkEvery8192Bytes) {
    DocRun r;
    r.w.docptr = 384;
    r.w.blkindex = 384;
    while (r.w.docptr < 8191) putdoc(r.w, 'x');
    EXPECT_EQ(r.Out(), "");
    putdoc(r.w, 'x');  // 8191 -> 8192
    EXPECT_EQ(r.Out(), ".");
    // 8192 is exactly 16 blocks of 512, so the index has wrapped to 0.
    EXPECT_EQ(r.w.Block, 16);
    EXPECT_EQ(r.w.blkindex, 0);
    while (r.w.docptr < 16383) putdoc(r.w, 'x');
    EXPECT_EQ(r.Out(), ".");
    putdoc(r.w, 'x');
    EXPECT_EQ(r.Out(), "..");
    while (r.w.docptr < 5 * 8192 + 100) putdoci(r.w, 7);
    // Two-byte writes from 16384 up to 41060 pass 24576, 32768 and 40960, adding three marks to
    // the two before.
    EXPECT_EQ(r.Out(), ".....");
    // The 384 preset at the start was counted but never written.
    EXPECT_EQ(r.Doc().size(), size_t(5 * 8192 + 100 - 384));
}
