// System header: the revision decides the topic walk, the flag word decides
// compression.
#include <gtest/gtest.h>

#include <string>

#include "container_fixture.h"
#include "paludra.h"

using hw::Bytes;
using fx::Harness;

namespace {

Bytes SystemFile(unsigned revision, unsigned flags) {
    Bytes b(9, 0);
    Bytes s = hw::systemHeader(revision, flags);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

}  // namespace

TEST(SysLoad, RevisionAndFlags) {
    struct Case {
        unsigned revision, flags;
        int16_t debug;
        int16_t V15, Compressed;
        std::string out;
    } cases[] = {
        {15, 4, 0, 1, 0, ""},
        {15, 8, 1, 1, 0, "Revision: 15  Not compressed\n\n"},
        {21, 4, 0, 0, 1, ""},
        {21, 8, 0, 0, 1, ""},
        {21, 0, 0, 0, 0, ""},
        {21, 12, 0, 0, 0, ""},
        {21, 0x104, 0, 0, 0, ""},
        {27, 8, 0, 0, 1, ""},
        {21, 4, 1, 0, 1, "Revision: 21  Compressed\n\n"},
        {33, 4, 0, 0, 1, "Warning: Revision 33 format is unknown.\n\n"},
        {33, 0, 1, 0, 0, "Warning: Revision 33 format is unknown.\n\nRevision: 33  Not compressed\n\n"},
        {200, 8, 0, 0, 1, "Warning: Revision 200 format is unknown.\n\n"},
    };
    for (const Case& c : cases) {
        Harness h(SystemFile(c.revision, c.flags), c.debug);
        SysLoad(h.p, 0);
        EXPECT_EQ(h.p.V15, c.V15) << c.revision << "/" << c.flags;
        EXPECT_EQ(h.p.Compressed, c.Compressed) << c.revision << "/" << c.flags;
        EXPECT_EQ(h.p.container.Revision, c.revision);
        EXPECT_EQ(h.Out(), c.out) << c.revision << "/" << c.flags;
    }
}

TEST(SysLoad, ReadsAtTheGivenOffsetAndToleratesAShortFile) {
    Bytes help(100, 0xEE);
    Bytes sys = SystemFile(27, 4);
    help.insert(help.end(), sys.begin(), sys.end());
    Harness h(help);
    SysLoad(h.p, 100);
    EXPECT_EQ(h.p.Compressed, 1);
    EXPECT_EQ(h.p.container.Revision, 27);

    // A |SYSTEM cut short after its revision byte: the rest reads as 0.
    Bytes cut = SystemFile(21, 4);
    cut.resize(9 + 3);
    Harness s(cut);
    SysLoad(s.p, 0);
    EXPECT_EQ(s.p.Compressed, 0);
    EXPECT_EQ(s.Out(), "");
}

// A FileSize of any value, the most negative and the largest included,
// reads no records it does not hold (and does no arithmetic that overflows).
TEST(SysLoad, AnyFileSizeReadsOnlyWhatIsThere) {
    for (const int32_t size : {INT32_MIN, -1, 0, 11, 12, INT32_MAX}) {
        Bytes sys = SystemFile(21, 4);
        hw::put32(sys, 4, uint32_t(size));
        const Bytes title = hw::systemRecord(1, {'T', 0});
        sys.insert(sys.end(), title.begin(), title.end());
        Harness h(sys);
        SysLoad(h.p, 0);
        EXPECT_EQ(h.p.Compressed, 1) << size;
        // A size within the header holds none of the records that follow.
        if (size <= 12) EXPECT_EQ(h.p.container.Title, "") << size;
    }
}

// Record 9's word at offset 8 is the language; record 11 is kept as it
// stands, eight bytes at most; a record 9 too short for the word, or cut by
// the end of |SYSTEM, gives none.
TEST(SysLoad, LanguageAndCharsetRecords) {
    const struct {
        Bytes records;
        uint16_t langId;
        Bytes charset;
    } cases[] = {
        {hw::languageRecords(0x0804, {0x00, 0x86, 0x00}), 0x0804, {0x00, 0x86, 0x00}},
        {hw::systemRecord(9, {1, 2, 3, 4, 5, 6, 7, 8, 0x19, 0x04, 0xAA}), 0x0419, {}},
        {hw::systemRecord(9, {0x19, 0x04, 0, 0, 0, 0, 0x19, 0x04}), 0, {}},
        {hw::systemRecord(11, {204, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, {204, 1, 2, 3, 4, 5, 6, 7}},
        {hw::systemRecord(11, {}), 0, {}},
        {Bytes{9, 0, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x19}, 0, {}},
    };
    for (const auto& c : cases) {
        Bytes sys(9, 0);  // its FILEHEADER
        const Bytes system = hw::systemFile(33, 4, "Title");
        sys.insert(sys.end(), system.begin(), system.end());
        sys.insert(sys.end(), c.records.begin(), c.records.end());
        hw::put32(sys, 4, uint32_t(sys.size() - 9));
        Harness h(sys);
        SysLoad(h.p, 0);
        EXPECT_EQ(h.p.container.LangId, c.langId) << testing::PrintToString(c.records);
        EXPECT_EQ(h.p.container.CharsetRecord, c.charset) << testing::PrintToString(c.records);
    }
}
