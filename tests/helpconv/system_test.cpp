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

// A FILEHEADER whose FileSize is the most negative number: no records are
// read, and the size arithmetic stays within its type.
TEST(SysLoad, ANegativeFileSizeReadsNoRecords) {
    Bytes sys = SystemFile(21, 4);
    sys[4] = sys[5] = sys[6] = 0;
    sys[7] = 0x80;  // FileSize 0x80000000
    const Bytes title = hw::systemRecord(1, {'T', 0});
    sys.insert(sys.end(), title.begin(), title.end());
    Harness h(sys);
    SysLoad(h.p, 0);
    EXPECT_EQ(h.p.Compressed, 1);
    EXPECT_EQ(h.p.container.Title, "");
}
