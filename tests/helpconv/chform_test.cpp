// Character formatting pages: exact page layouts, full pages, the records
// left for the character bin table.
#include <gtest/gtest.h>

#include <functional>

#include "worddoc_fixture.h"

using namespace worddoc_test;

namespace {

struct Record {
    int32_t offset;
    uint8_t format;
};

// The writer after the text and the section bytes: the run records of the
// text pass in paludra.1/2, the document standing on page 3.
struct ChformRun : DocRun {
    static constexpr int32_t kStart = 3 * 512;

    ChformRun(const std::vector<Record>& runs, int32_t txtend,
              const std::function<void(WordDoc&)>& entries = {}) {
        SetCharform(w, 0, 0, 20);           // roman 10 point: cb 7
        SetCharform(w, 2, 2, 24, true);     // swiss 12 point bold: cb 7
        SetHotspot(w, 3);                   // cb 10
        if (entries) entries(w);
        for (const Record& r : runs) {
            uint8_t b[4];
            long2char(r.offset, b);
            std::fwrite(b, 1, 4, p.CfcpFile);
            std::fputc(r.format, p.CfcvFile);
        }
        w.cfcind = 1 + int32_t(runs.size());
        w.txtend = txtend;
        w.docptr = kStart;
        w.Block = 3;
        w.blkindex = 0;
        WriteChform(w);
    }

    Bytes Page(int i) { return Slice(Doc(), size_t(512 * i), 512); }
    int PageCount() { return int(Doc().size() / 512); }
};

Bytes Entry(const WordDoc& w, int e) {
    Bytes b(w.charform[e], w.charform[e] + 1 + w.charform[e][0]);
    if (b.size() % 2) b.push_back(0);
    return b;
}

}  // namespace

TEST(Chform, OnePageWithOnlyTheFirstEntry) {
    ChformRun r({{384, 0}}, 484);
    ASSERT_EQ(r.PageCount(), 1);
    Bytes want(512, 0);
    Bytes head;
    Put32(head, 384);
    Put32(head, 484);
    Put32(head, 491);
    head.push_back(0xFB);
    head.push_back(0xFB);
    std::copy(head.begin(), head.end(), want.begin());
    Bytes e = Entry(r.w, 0);
    ASSERT_EQ(e, (Bytes{0x07, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x14}));
    std::copy(e.begin(), e.end(), want.begin() + 502);
    want[511] = 2;
    EXPECT_EQ(r.Page(0), want);

    EXPECT_EQ(Get16(Bytes(r.w.header, r.w.header + 384), 0x13E), 3);  // pnChpFirst
    EXPECT_EQ(Offsets(r.File("paludra.7")), (std::vector<int32_t>{491}));
    EXPECT_EQ(Pages(r.File("paludra.8")), (std::vector<int16_t>{3}));
    EXPECT_EQ(r.w.CfcBl, 0);
    EXPECT_EQ(r.w.cfcind, 4);
    EXPECT_EQ(r.w.docptr, 4 * 512);
    EXPECT_EQ(r.Out(), "\nwriting character format blocks \n");
}

TEST(Chform, EntriesArePlacedDownwardOncePerPage) {
    // Formats 0 (cb 7), 3 (cb 10), 0 again, 2 (cb 7), 3 again.
    ChformRun r({{384, 0}, {390, 3}, {400, 0}, {410, 2}, {420, 3}}, 430);
    ASSERT_EQ(r.PageCount(), 1);
    Bytes page = r.Page(0);
    Fkp f = ParseFkp(page);
    EXPECT_EQ(f.bounds, (std::vector<int32_t>{384, 390, 400, 410, 420, 430, 437}));
    // 0 ends at 509 (pos 251), 3 takes 12 bytes below it (245), 2 eight more (241).
    EXPECT_EQ(f.pos, (std::vector<uint8_t>{251, 245, 251, 241, 245, 251}));
    EXPECT_EQ(Slice(page, 502, 8), Entry(r.w, 0));
    EXPECT_EQ(Slice(page, 490, 12), Entry(r.w, 3));
    EXPECT_EQ(Slice(page, 482, 8), Entry(r.w, 2));
    EXPECT_EQ(Slice(page, 4 * 7 + 6, 482 - 34), Bytes(482 - 34, 0));
    EXPECT_EQ(page[510], 0);
}

TEST(Chform, TenByteEntryFirst) {
    ChformRun r({{384, 3}}, 400);
    Bytes page = r.Page(0);
    Fkp f = ParseFkp(page);
    EXPECT_EQ(f.pos, (std::vector<uint8_t>{0xF9, 0xF5}));  // the closing run's entry 0 goes below
    EXPECT_EQ(Slice(page, 498, 12), (Bytes{0x0A, 0x01, 0x00, 0x0F, 0x00, 0x02, 0x00, 0x18, 0x00, 0x00, 0x2B, 0x00}));
}

TEST(Chform, FullPageOf95RunsSharingOneEntry) {
    std::vector<Record> runs;
    for (int i = 0; i < 97; ++i) runs.push_back({384 + i, 0});
    ChformRun r(runs, 384 + 97);
    ASSERT_EQ(r.PageCount(), 2);

    Bytes want(512, 0);
    for (int k = 0; k <= 95; ++k) long2char(384 + k, want.data() + 4 * k);
    for (int k = 0; k < 95; ++k) want[4 * 96 + k] = 0xFB;
    Bytes e = Entry(r.w, 0);
    std::copy(e.begin(), e.end(), want.begin() + 502);
    want[511] = 95;
    EXPECT_EQ(r.Page(0), want);

    // The end boundary of the full page begins the next one, read only once.
    Fkp f = ParseFkp(r.Page(1));
    EXPECT_EQ(f.bounds, (std::vector<int32_t>{479, 480, 481, 488}));
    EXPECT_EQ(Offsets(r.File("paludra.7")), (std::vector<int32_t>{479, 488}));
    EXPECT_EQ(Pages(r.File("paludra.8")), (std::vector<int16_t>{3, 4}));
    EXPECT_EQ(r.w.CfcBl, 1);
}

TEST(Chform, LastRecordInAFullPageMakesAPageWithoutRuns) {
    std::vector<Record> runs;
    for (int i = 0; i < 94; ++i) runs.push_back({384 + i, 0});
    ChformRun r(runs, 384 + 94);  // 96 records: the last one meets a full page
    ASSERT_EQ(r.PageCount(), 2);
    EXPECT_EQ(ParseFkp(r.Page(0)).crun, 95);
    EXPECT_EQ(ParseFkp(r.Page(0)).bounds.back(), 485);
    Bytes want(512, 0);
    long2char(485, want.data());
    Bytes e = Entry(r.w, 0);  // its format is read and placed all the same
    std::copy(e.begin(), e.end(), want.begin() + 502);
    EXPECT_EQ(r.Page(1), want);
    EXPECT_EQ(Offsets(r.File("paludra.7")), (std::vector<int32_t>{485, 485}));
}

// Many runs of alternating formats: every page reads back as the runs given.
TEST(Chform, ManyPagesReadBackAsTheRuns) {
    const uint8_t formats[] = {0, 3, 2, 3, 0, 2, 2};
    std::vector<Record> runs;
    for (int i = 0; i < 2000; ++i) runs.push_back({384 + 5 * i, formats[i % 7]});
    const int32_t txtend = 384 + 5 * 2000;
    ChformRun r(runs, txtend);
    runs.push_back({txtend, 0});

    std::vector<int32_t> ends;
    size_t next = 0;
    for (int i = 0; i < r.PageCount(); ++i) {
        SCOPED_TRACE(i);
        Bytes page = r.Page(i);
        Fkp f = ParseFkp(page);
        ASSERT_GT(f.crun, 0);
        int lowest = 510;
        for (int k = 0; k < f.crun; ++k, ++next) {
            ASSERT_LT(next, runs.size());
            EXPECT_EQ(f.bounds[size_t(k)], runs[next].offset);
            Bytes e = Entry(r.w, runs[next].format);
            EXPECT_EQ(Slice(page, size_t(2 * f.pos[size_t(k)]), e.size()), e);
            lowest = std::min(lowest, 2 * f.pos[size_t(k)]);
        }
        EXPECT_LE(5 * f.crun + 4, lowest);
        EXPECT_EQ(page[510], 0);
        ends.push_back(f.bounds.back());
        EXPECT_EQ(f.bounds.back(), next < runs.size() ? runs[next].offset : txtend + 7);
    }
    EXPECT_EQ(next, runs.size());
    EXPECT_EQ(ParseFkp(r.Page(0)).crun, 91);  // entries of 8, 12 and 8 bytes in every page
    EXPECT_EQ(Offsets(r.File("paludra.7")), ends);
    std::vector<int16_t> pages;
    for (int i = 0; i < r.PageCount(); ++i) pages.push_back(int16_t(3 + i));
    EXPECT_EQ(Pages(r.File("paludra.8")), pages);
    EXPECT_EQ(r.w.CfcBl, r.PageCount() - 1);
    // Pages 3 to 24 written: the document crosses 8192 once.
    EXPECT_EQ(r.PageCount(), 22);
    EXPECT_EQ(r.Out(), "\nwriting character format blocks .\n");
}

TEST(Chform, TemporaryFileFailures) {
    {
        DocRun base;
        base.p.Chformptr = std::freopen("/dev/null", "rb", base.p.Chformptr);  // refuses writes
        base.w.txtend = 400;
        base.w.cfcind = 1;
        EXPECT_THROW(WriteChform(base.w), PaludraExit);
        EXPECT_NE(base.Out().find("\nwrite Chformptr failed\n"), std::string::npos);
        base.Forget();
    }
    {
        DocRun base;
        std::remove("paludra.2");  // gone from the current directory
        base.w.cfcind = 1;
        EXPECT_THROW(WriteChform(base.w), PaludraExit);
        EXPECT_NE(base.Out().find("\nreopen paludra.2 failed.\n"), std::string::npos);
        base.Forget();
    }
}

// Records no font table can produce stay inside the page and the entry
// table: a format number beyond the table is the plain entry 0, and an entry
// claiming more bytes than a page can hold goes in as its first 18 bytes.
TEST(Chform, OutOfRangeFormatsAndLengthsStayInsidePages) {
    std::vector<Record> runs;
    const uint8_t formats[] = {200, 5, 149, 3};
    for (int i = 0; i < 400; ++i) runs.push_back({384 + i, formats[i % 4]});
    ChformRun r(runs, 384 + 400, [](WordDoc& w) {
        for (int i = 0; i < 20; ++i) w.charform[5][i] = uint8_t(0x40 + i);
        w.charform[5][0] = 255;
        w.charform[149][0] = 19;
    });
    Bytes cut5(r.w.charform[5], r.w.charform[5] + 18);
    Bytes cut149(r.w.charform[149], r.w.charform[149] + 18);
    size_t next = 0;
    for (int i = 0; i < r.PageCount(); ++i) {
        SCOPED_TRACE(i);
        Bytes page = r.Page(i);
        Fkp f = ParseFkp(page);
        ASSERT_GT(f.crun, 0);
        int lowest = 510;
        for (int k = 0; k < f.crun; ++k, ++next) {
            size_t at = 2 * size_t(f.pos[size_t(k)]);
            uint8_t fmt = next < runs.size() ? runs[next].format : 0;
            Bytes want = fmt == 5 ? cut5 : fmt == 149 ? cut149 : Entry(r.w, fmt == 200 ? 0 : fmt);
            EXPECT_EQ(Slice(page, at, want.size()), want);
            lowest = std::min(lowest, int(at));
        }
        EXPECT_LE(5 * f.crun + 4, lowest);
        EXPECT_EQ(page[510], 0);
    }
    EXPECT_EQ(next, runs.size() + 1);
}
