// Help file header and internal directory: the leaf walk and the choice of
// the internal files a conversion loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/records.h"
#include "container_fixture.h"
#include "paludra.h"

using hw::Bytes;
using hw::DirLayout;
using File = hw::InternalFile;
using fx::Harness;

namespace {

// File i holds i bytes of value i, so a file's size tells which file it is; the offset test relies
// on this. Names shorter than nameLength are padded with 'x', and the default 0 leaves them as
// they are.
std::vector<File> Numbered(int n, size_t nameLength = 0) {
    std::vector<File> files;
    for (int i = 0; i < n; ++i) {
        std::string name = "|F" + std::to_string(i);
        if (name.size() < nameLength) name += std::string(nameLength - name.size(), 'x');
        files.push_back({name, Bytes(size_t(i), uint8_t(i))});
    }
    return files;
}

// Reads the help file header and finds the first leaf, as ProcessFile does.
void FirstLeaf(Harness& h) {
    // The header is read from the start of the file each time, so the walk can be started again on
    // the same harness.
    std::fseek(h.p.HelpFile, 0, SEEK_SET);
    h.p.container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(h.p.HelpFile);
    WHIFSGetFirstLeaf(h.p);
}

// Names in walk order, as GetFile gives them up to the first refusal.
std::vector<std::string> Walk(Harness& h, uint32_t upTo) {
    // The walk starts over from the first leaf on each call. It ends at upTo or at GetFile's first
    // refusal, whichever comes first, so a low upTo can hide entries and a high one tests the
    // refusal.
    FirstLeaf(h);
    std::vector<std::string> names;
    std::string name;
    int32_t offset = 0;
    for (uint32_t n = 0; n < upTo && GetFile(h.p, n, offset, name); ++n) names.push_back(name);
    return names;
}

std::vector<std::string> Names(const std::vector<File>& files) {
    std::vector<std::string> names;
    for (const File& f : files) names.push_back(f.name);
    return names;
}

}  // namespace

TEST(Directory, EntriesFollowTheLeafChain) {
    // Ten files at four to a leaf need three leaves. With the chain 1, 2, 0 the first entries lie
    // on page 1, so a walk in page order would give the names in the wrong order; the expected
    // list is the same as without shuffling.
    struct Case {
        const char* what;
        int files;
        DirLayout layout;
    } cases[] = {
        {"one leaf, one level", 5, {}},
        {"three leaves in page order", 10, {4, {}, 0, -1, -1}},
        {"three leaves chained 1, 2, 0", 10, {4, {1, 2, 0}, 0, -1, -1}},
        {"leaves chained backwards", 9, {3, {2, 1, 0}, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<File> files = Numbered(c.files);
        Harness h(hw::container(files, c.layout));
        EXPECT_EQ(Walk(h, 1000), Names(files)) << c.what;
    }
}

TEST(Directory, OneLevelReadsPageZeroWhateverTheRoot) {
    std::vector<File> files = Numbered(3);
    Bytes help = hw::container(files);
    // Only the low two bytes of the directory's offset are taken, which is enough while the built
    // file puts its directory below 65536.
    size_t whifs = help[4] | help[5] << 8;
    help[whifs + 35] = 7;  // RootPage
    Harness h(help);
    EXPECT_EQ(Walk(h, 10), Names(files));
    // The damaged root must have no effect: a directory of one level has no index page to descend
    // through, so its first leaf is page 0 and not 7.
    EXPECT_EQ(h.p.container.WHIFSLeafOne, 0);
}

TEST(Directory, OffsetsPointAtTheFileHeaders) {
    std::vector<File> files = Numbered(6);
    Bytes help = hw::container(files, {2, {2, 0, 1}, 0, -1, -1});
    Harness h(help);
    FirstLeaf(h);
    std::string name;
    int32_t offset = 0;
    for (uint32_t n = 0; n < 6; ++n) {
        ASSERT_TRUE(GetFile(h.p, n, offset, name));
        // One byte is enough for the size, as the largest file here holds 5 bytes. The check fails
        // if an offset belongs to a neighbouring entry, even when the name is right.
        uint32_t size = uint32_t(help[size_t(offset) + 4]);
        EXPECT_EQ(size, n) << name;  // file n holds n bytes
    }
}

// Damaged chains end the walk: nothing is visited twice, nothing hangs.
TEST(Directory, DamagedLeafChainsEndTheWalk) {
    // Six files at two to a leaf fill pages 0 to 2. The fourth layout value is the stated total
    // and the fifth the link of the last leaf. A total of 100 keeps the count from ending the
    // walk, so the broken link has to.
    struct Case {
        const char* what;
        DirLayout layout;
        size_t expected;
    } cases[] = {
        {"last leaf points back to the first", {2, {}, 0, 100, 0}, 6},
        {"last leaf points at itself", {2, {}, 0, 100, 2}, 6},
        {"chain ends at -1 before the total", {2, {}, 0, 100, -1}, 6},
        {"chain points beyond the file", {2, {}, 0, 100, 300}, 6},
        {"total below the entries", {2, {}, 0, 3, -1}, 3},
        {"a huge total", {2, {}, 0, 0xFFFFFFFFu, 1}, 6},
    };
    for (const Case& c : cases) {
        std::vector<File> files = Numbered(6);
        Harness h(hw::container(files, c.layout));
        // Walk reads the header again, but its second argument is the total from the directory
        // header, which must be loaded before the call.
        FirstLeaf(h);
        std::vector<std::string> names = Walk(h, h.p.container.WHIFSHeader.TotalWHIFSEntries);
        std::vector<std::string> want = Names(files);
        // This shortens the list only for the total of 3, where the walk stops halfway through the
        // second leaf; the other cases expect all six names.
        want.resize(c.expected);
        EXPECT_EQ(names, want) << c.what;
    }
}

TEST(Directory, LongNamesAreReadWholeAndTheNextEntryIsIntact) {
    // A short name between names of 60 characters shows that the reader finds the next entry from
    // the length of the name just read.
    std::vector<File> files = Numbered(4, 60);
    files[1].name = "|TOPIC";
    Harness h(hw::container(files));
    std::vector<std::string> names = Walk(h, 10);
    EXPECT_EQ(names, Names(files));
    EXPECT_EQ(names[0].size(), 60u);
}

TEST(Directory, AnEntryThatRunsOffItsPageEndsTheLeaf) {
    std::vector<File> files = Numbered(3);
    Bytes help = hw::container(files);
    size_t whifs = help[4] | help[5] << 8;
    size_t page = whifs + 47;
    // The count now promises 200 entries, so only the end of the page can stop the reader after
    // the third.
    help[page + 2] = 200;  // NEntries: far more than the page holds
    // Fill the rest of the page with name bytes and no terminator.
    size_t used = 8;
    // Each entry takes its name, a terminator and four bytes of offset. For "|F0" that is 3 + 1 +
    // 4 = 8, so three entries after the 8 bytes at the page's start give 32, where the filling
    // begins.
    for (const File& f : files) used += f.name.size() + 1 + 4;
    for (size_t i = page + used; i < page + 1024; ++i) help[i] = 'z';
    Harness h(help);
    EXPECT_EQ(Walk(h, 200), Names(files));
}

// What ProcessFile takes from the directory.
TEST(ProcessFile, RefusesAFileWithoutTheMagicNumber) {
    for (Bytes help : {Bytes{0x3F, 0x5F, 0x03, 0x01}, Bytes{0x3F, 0x5E, 0x03, 0x00}, Bytes{}}) {
        // Padding to 64 bytes leaves the number itself as the reason for refusal, not a file too
        // short to read. The first case is wrong in its fourth byte, the second in its second, and
        // the empty one becomes all zeros.
        help.resize(64, 0);
        Harness h(help);
        EXPECT_EQ(h.Guarded([&] { ProcessFile(h.p); }), 1);
        EXPECT_EQ(h.Out(), "\nFatal Error:  Not a valid WinHelp file\n\nPALUDRA aborted.\n");
    }
}

TEST(ProcessFile, NamesAreComparedExactly) {
    // One name differs only in case, the other only by an added letter. V15 staying 0 shows that
    // the revision 15 header under the longer name was not taken.
    Harness h(hw::container({{"|topic", hw::plainTopic({{1, "x"}})}, {"|SYSTEMX", hw::systemHeader(15, 0)}}));
    EXPECT_EQ(h.Guarded([&] { ProcessFile(h.p); }), 1);
    EXPECT_EQ(h.Out(), "\nNo Topic file found!\n\nPALUDRA aborted.\n");
    EXPECT_EQ(h.p.V15, 0);
}

TEST(ProcessFile, EntriesBeyondTheTotalAreNotVisited) {
    Harness h(hw::container({{"|SYSTEM", hw::systemHeader(21, 4)}, {"|TOPIC", hw::plainTopic({{1, "x"}})}},
                            {0, {}, 0, 1, -1}));
    // The stated total of 1 covers |SYSTEM but not |TOPIC. Compressed is set all the same, so the
    // first entry was loaded before the run failed.
    EXPECT_EQ(h.Guarded([&] { ProcessFile(h.p); }), 1);
    EXPECT_EQ(h.Out(), "\nNo Topic file found!\n\nPALUDRA aborted.\n");
    EXPECT_EQ(h.p.Compressed, 1);
}

TEST(ProcessFile, SystemListedAfterPhrasesStillDecidesTheirCompression) {
    // The phrase text is LZ77: "ab" and a reference that repeats it. The
    // group is read whole: its last four tokens come from the bytes behind
    // |Phrases and land after the last phrase.
    Bytes table = hw::phraseTable({"ababa", "x"});
    // The reference goes back 2 and copies 3, overlapping its own output: "ab" becomes "ababa",
    // and the 'x' makes 6 bytes. These are four tokens of a group of eight.
    Bytes groups = hw::LzTokens().lits("ab").ref(2, 3).lit('x').bytes();
    Harness h(hw::container({{"|Phrases", hw::compressedPhrases(2, 6, table, groups)},
                             {"|SYSTEM", hw::systemHeader(21, 8)}}),
              1);
    h.Create(h.p.PhraFile, "paludra.4");
    EXPECT_EQ(h.Guarded([&] { ProcessFile(h.p); }), 1);  // no |TOPIC
    std::string phrases = h.FileText("paludra.4");
    EXPECT_EQ(phrases.substr(0, table.size() + 6), hw::stringOf(table) + "ababax");
    // The four bytes from behind |Phrases are checked by number only, since their values depend on
    // what the container puts there.
    EXPECT_EQ(phrases.size(), table.size() + 6 + 4);
}

TEST(ProcessFile, Revision33WithPhrIndexAndPhrImageTakesThemInPlaceOfPhrases) {
    // Both files and revision 33 are needed together; with one file absent, or with revision 21,
    // |Phrases is still written out.
    struct Case {
        unsigned revision;
        std::vector<std::string> names;
        bool phraseFile;
    } cases[] = {
        {33, {"|PhrIndex", "|PhrImage"}, false},
        {33, {"|PhrImage"}, true},
        {33, {"|PhrIndex"}, true},
        {21, {"|PhrIndex", "|PhrImage"}, true},
    };
    for (const Case& c : cases) {
        std::vector<File> files = {{"|Phrases", hw::phrasesFile({"hello"}, false)}};
        for (const std::string& n : c.names) files.push_back({n, Bytes(16, 0)});
        // |SYSTEM comes last, so the revision is not yet known when the phrase entries are met in
        // the directory.
        files.push_back({"|SYSTEM", hw::systemHeader(c.revision, 0)});
        Harness h(hw::container(files), 1);
        h.Create(h.p.PhraFile, "paludra.4");
        // The status is ignored because the run has no |TOPIC to convert; only the phrase file
        // matters.
        h.Guarded([&] { ProcessFile(h.p); });
        std::string expected = c.phraseFile ? hw::stringOf(hw::phraseTable({"hello"})) + "hello" : "";
        EXPECT_EQ(h.FileText("paludra.4"), expected) << c.revision << " " << c.names.size();
    }
}
