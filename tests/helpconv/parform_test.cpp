// Paragraph formatting pages: exact page layouts, shared and cut entries,
// full pages, the records left for the paragraph bin table.
#include <gtest/gtest.h>

#include "worddoc_fixture.h"

using namespace worddoc_test;

namespace {

// An entry starts with the number of 16-bit words that follow, so it takes 1 + 2 * count bytes: 9
// here, 11 for the centred one. That size is always odd, which is why entries on a page need a
// padding byte between them.
const Bytes kPlain = {0x04, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kCentred = {0x05, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x01, 0x00};

struct Paragraph {
    int32_t end;  // offset just behind its mark
    Bytes entry;
};

// The writer after the character pages: the paragraph records of the text
// pass in paludra.3/6, the document standing on page 3.
struct ParformRun : DocRun {
    explicit ParformRun(const std::vector<Paragraph>& paras) {
        Bytes bounds, entries;
        // The boundaries are one more than the paragraphs: this first one is where the first
        // paragraph starts.
        Put32(bounds, 384);
        for (const Paragraph& q : paras) {
            Put32(bounds, q.end);
            entries.insert(entries.end(), q.entry.begin(), q.entry.end());
        }
        std::fwrite(bounds.data(), 1, bounds.size(), p.ParFile);
        std::fwrite(entries.data(), 1, entries.size(), p.ParvFile);
        w.parind = int32_t(paras.size());
        // The document file is still empty although docptr and Block say page 3. Recorded page
        // numbers therefore start at 3, while the first page written lies at offset 0 of the file,
        // where Page(0) reads it.
        w.docptr = 3 * 512;
        w.Block = 3;
        w.blkindex = 0;
    }
    void Write() { WriteParform(w); }
    Bytes Page(int i) { return Slice(Doc(), size_t(512 * i), 512); }
    int PageCount() { return int(Doc().size() / 512); }
};

// Each paragraph is two characters long and they end at 386, 388 and so on, so boundary k is 384 +
// 2 * k.
std::vector<Paragraph> Plain(int n) {
    std::vector<Paragraph> v;
    for (int i = 0; i < n; ++i) v.push_back({386 + 2 * i, kPlain});
    return v;
}

}  // namespace

TEST(Parform, ParagraphsShareOneEntry) {
    ParformRun r(Plain(3));
    r.Write();
    ASSERT_EQ(r.PageCount(), 1);
    Bytes want(512, 0);
    // A page of n paragraphs holds n + 1 boundaries of four bytes, then n position bytes, and the
    // count n in byte 511. The entries grow downwards from the top. Here the boundaries 384 to 390
    // fill bytes 0 to 15.
    for (int k = 0; k < 4; ++k) long2char(384 + 2 * k, want.data() + 4 * k);
    // Positions count in words: 0xFB is 251, and 2 * 251 = 502, from where the nine bytes of the
    // entry reach 510.
    want[16] = want[17] = want[18] = 0xFB;
    std::copy(kPlain.begin(), kPlain.end(), want.begin() + 502);
    want[511] = 3;
    EXPECT_EQ(r.Page(0), want);

    EXPECT_EQ(Get16(Bytes(r.w.header, r.w.header + 384), 0x140), 3);  // pnPapFirst
    // paludra.9 receives the end boundary of each page and paludra.10 its page number. ParBl ends
    // as the index of the last page, so one page leaves it at 0.
    EXPECT_EQ(Offsets(r.File("paludra.9")), (std::vector<int32_t>{390}));
    EXPECT_EQ(Pages(r.File("paludra.10")), (std::vector<int16_t>{3}));
    EXPECT_EQ(r.w.ParBl, 0);
    EXPECT_EQ(r.w.docptr, 4 * 512);
    EXPECT_EQ(r.Out(), "writing paragraph format blocks \n");
}

TEST(Parform, SecondEntryGoesBelowTheFirstWithOneZeroBetween) {
    ParformRun r({{390, kPlain}, {400, kCentred}, {410, kPlain}, {420, kCentred}});
    r.Write();
    Bytes page = r.Page(0);
    Bytes want(512, 0);
    const int32_t bounds[] = {384, 390, 400, 410, 420};
    for (int k = 0; k < 5; ++k) long2char(bounds[k], want.data() + 4 * k);
    // Eleven bytes below 502 would start at 491, but a position can address even offsets only. The
    // entry starts at 490, position 245, and byte 501 stays zero. The last two paragraphs reuse
    // the positions of the first two.
    const uint8_t pos[] = {251, 245, 251, 245};
    std::copy(pos, pos + 4, want.begin() + 20);
    std::copy(kCentred.begin(), kCentred.end(), want.begin() + 490);
    std::copy(kPlain.begin(), kPlain.end(), want.begin() + 502);
    want[511] = 4;
    EXPECT_EQ(page, want);
}

TEST(Parform, OverlongEntryIsCutTo63Bytes) {
    Bytes long65(65, 0x11);
    // The count has to agree with the size: 1 + 2 * 32 = 65, and 1 + 2 * 255 = 511 for the huge
    // entry.
    long65[0] = 32;
    Bytes huge(511, 0x22);
    huge[0] = 255;
    ParformRun r({{390, long65}, {400, kPlain}, {410, huge}, {420, long65}});
    r.Write();
    // Each overlong paragraph is reported with its length before the cut, even the last one, whose
    // entry is already on the page.
    EXPECT_EQ(r.Out(),
              "writing paragraph format blocks \nwarning: format len = 65\n"
              "\nwarning: format len = 511\n\nwarning: format len = 65\n\n");
    Bytes page = r.Page(0);
    Fkp f = ParseFkp(page);
    // 63 bytes with count 31 at 448..510; the plain entry 10 below; the cut
    // huge entry below that; the second cut 65 equals the first.
    EXPECT_EQ(f.pos, (std::vector<uint8_t>{224, 219, 187, 224}));
    Bytes cut(63, 0x11);
    // The cut also lowers the count, 1 + 2 * 31 = 63. With 32 left in place the entry at 448 would
    // claim bytes up to 512, beyond the page.
    cut[0] = 31;
    EXPECT_EQ(Slice(page, 448, 63), cut);
    EXPECT_EQ(Slice(page, 438, 10), (Bytes{0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes hugeCut(63, 0x22);
    hugeCut[0] = 31;
    EXPECT_EQ(Slice(page, 374, 64), [&] { Bytes b = hugeCut; b.push_back(0); return b; }());
}

// 86 paragraphs sharing one entry fill a page; the record that meets the
// full page is its end boundary and the first boundary of the next page.
TEST(Parform, FullPageEndsBeforeTheLastParagraph) {
    ParformRun r(Plain(87));
    r.Write();
    ASSERT_EQ(r.PageCount(), 2);
    Bytes want(512, 0);
    // The 87 boundaries take 348 bytes and the 86 positions end at 434, so the page closes while
    // bytes 434 to 501 are still zero.
    for (int k = 0; k <= 86; ++k) long2char(384 + 2 * k, want.data() + 4 * k);
    for (int k = 0; k < 86; ++k) want[4 * 87 + k] = 0xFB;
    std::copy(kPlain.begin(), kPlain.end(), want.begin() + 502);
    want[511] = 86;
    EXPECT_EQ(r.Page(0), want);

    Bytes second(512, 0);
    // The 87th paragraph runs from 556 to 558, and its position byte follows the two boundaries at
    // offset 8.
    long2char(384 + 2 * 86, second.data());
    long2char(384 + 2 * 87, second.data() + 4);
    second[8] = 0xFB;
    std::copy(kPlain.begin(), kPlain.end(), second.begin() + 502);
    second[511] = 1;
    EXPECT_EQ(r.Page(1), second);
    EXPECT_EQ(Offsets(r.File("paludra.9")), (std::vector<int32_t>{556, 558}));
    EXPECT_EQ(Pages(r.File("paludra.10")), (std::vector<int16_t>{3, 4}));
    EXPECT_EQ(r.w.ParBl, 1);
}

TEST(Parform, FinalBoundaryMeetingAFullPageGetsAPageOfItsOwn) {
    ParformRun r(Plain(86));
    r.Write();
    ASSERT_EQ(r.PageCount(), 2);
    EXPECT_EQ(ParseFkp(r.Page(0)).crun, 86);
    // No paragraph is left for this page, so it carries the boundary 556 and a count of zero. It
    // is recorded like any other page, which is why 556 appears twice in paludra.9.
    Bytes second(512, 0);
    long2char(384 + 2 * 86, second.data());
    EXPECT_EQ(r.Page(1), second);
    EXPECT_EQ(Offsets(r.File("paludra.9")), (std::vector<int32_t>{556, 556}));
}

// Paragraphs from newline with many different properties: every page reads
// back as the paragraphs, with equal entries sharing one place per page.
TEST(Parform, ManyPagesReadBackAsTheParagraphs) {
    DocRun r;
    InitHeader(r.w);
    // The properties vary with different periods, yet some paragraphs close together still agree:
    // numbers 2 and 37 both have indent 720, two tabs, no centring and no border. The text lengths
    // vary too and include empty paragraphs.
    for (int i = 0; i < 1500; ++i) {
        r.w.indent = int16_t(360 * (i % 5));
        r.w.centered = uint8_t(i % 3 == 0);
        r.w.border = uint8_t(i % 11 == 0 ? 0x01 : 0);
        r.w.tabs = uint8_t(i % 7);
        for (int t = 0; t < 7; ++t) r.w.tab[t] = int16_t(100 * (t + 1));
        r.Text(std::string(size_t(i % 9), 'a'));
        newline(r.w, 0);
    }
    // The entries as newline wrote them, and the paragraph boundaries.
    Bytes all = r.File("paludra.6");
    std::vector<Bytes> entries;
    // The entries lie back to back, so the count byte of one gives the step to the next.
    for (size_t at = 0; at < all.size(); at += 1 + 2 * all[at]) entries.push_back(Slice(all, at, 1 + 2 * all[at]));
    std::vector<int32_t> bounds = Offsets(r.File("paludra.3"));
    ASSERT_EQ(entries.size(), 1500u);
    ASSERT_EQ(bounds.size(), 1501u);

    WriteBl(r.w);
    // Saved before WriteParform runs, because the size check and the page offsets below need the
    // number of the first paragraph page.
    const int first = r.w.Block;
    WriteParform(r.w);
    Bytes doc = r.Doc();
    const int pages = r.w.ParBl + 1;
    ASSERT_EQ(int(doc.size()), 512 * (first + pages));

    // Counts paragraphs across all pages, while k starts again on each page.
    size_t next = 0;
    std::vector<int32_t> ends;
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        Bytes page = Slice(doc, size_t(512 * (first + i)), 512);
        Fkp f = ParseFkp(page);
        ASSERT_GT(f.crun, 0);
        int lowest = 511;
        for (int k = 0; k < f.crun; ++k, ++next) {
            EXPECT_EQ(f.bounds[size_t(k)], bounds[next]);
            const Bytes& e = entries[next];
            EXPECT_EQ(Slice(page, size_t(2 * f.pos[size_t(k)]), e.size()), e);
            lowest = std::min(lowest, 2 * f.pos[size_t(k)]);
            for (int j = 0; j < k; ++j) {
                // The index is that of paragraph j of this page among all paragraphs. Sharing is
                // required within a page; every page needs its own copy of an entry.
                if (entries[next - size_t(k - j)] == e) {
                    EXPECT_EQ(f.pos[size_t(j)], f.pos[size_t(k)]);
                }
            }
        }
        // The crun + 1 boundaries and crun positions take 4 * (crun + 1) + crun bytes, which must
        // not run into the lowest entry.
        EXPECT_LE(5 * f.crun + 4, lowest);
        // By now next is past the last paragraph of the page, so this boundary is its end and also
        // the start of the following page.
        EXPECT_EQ(f.bounds.back(), bounds[next]);
        ends.push_back(f.bounds.back());
    }
    EXPECT_EQ(next, 1500u);
    EXPECT_EQ(ends.back(), r.w.txtend);
    EXPECT_EQ(Offsets(r.File("paludra.9")), ends);
    EXPECT_GT(pages, 15);
}

TEST(Parform, Failures) {
    {
        ParformRun r(Plain(1));  // only the paragraph that closes the text
        EXPECT_THROW(r.Write(), PaludraExit);
        EXPECT_NE(r.Out().find("\nNo Topic Data\n"), std::string::npos);
        // The run stops before a page is written, so the document stays empty.
        EXPECT_EQ(r.Doc(), Bytes{});
        r.Forget();
    }
    {
        ParformRun r(Plain(3));
        // WriteParform opens the record files again by name, so a missing one ends the run with a
        // message.
        std::remove("paludra.6");  // gone from the current directory
        EXPECT_THROW(r.Write(), PaludraExit);
        EXPECT_NE(r.Out().find("\nreopen paludra.6 failed.\n"), std::string::npos);
        r.Forget();
    }
}
