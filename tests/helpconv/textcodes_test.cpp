// Text parts and format codes: characters, phrase references, and what each
// zero byte's format code does to the document.
#include <gtest/gtest.h>

#include "support.h"
#include "topics_fixture.h"

using namespace topicsfx;

namespace {

struct Text : TopicRun {
    // Runs the text part against the format codes, formind starting at 0.
    int32_t Go(const Bytes& text, const Bytes& codes, uint8_t table = 0, int32_t formlen = -1) {
        p.formind = 0;
        const int32_t size = int32_t(codes.size());
        return TopicString(p, text.data(), int32_t(text.size()), codes.data(), formlen < 0 ? size : formlen,
                           table, size);
    }
};

}  // namespace

TEST(IsCode, ExactlyTheTwentyOneCodes) {
    const Bytes codes = B({0x20, 0x80, 0x81, 0x82, 0x83, 0x86, 0x87, 0x88, 0x89, 0xC8, 0xCC, 0xE0, 0xE1, 0xE2,
                           0xE3, 0xE6, 0xE7, 0xEA, 0xEB, 0xEF, 0xFF});
    int found = 0;
    for (int v = 0; v < 256; ++v) {
        const bool want = std::find(codes.begin(), codes.end(), uint8_t(v)) != codes.end();
        EXPECT_EQ(iscode(v), want ? 1 : 0) << v;
        found += iscode(v);
    }
    EXPECT_EQ(found, 21);
    EXPECT_EQ(iscode(0x100 | 0x20), 1);  // only the low byte counts
    EXPECT_EQ(iscode(0x184), 0);
}

TEST(TopicString, CharactersAndCodes) {
    Text t;
    // The last byte is never examined, so the 0xFF is left unconsumed.
    EXPECT_EQ(t.Go(B({'A', 'B', 0, 'C', 0}), B({0x82, 0xFF})), 4);
    EXPECT_EQ(t.Doc(), "AB\r\nC");
    EXPECT_EQ(t.p.formind, 1);
    EXPECT_EQ(t.w.parind, 1);

    Text short0, short1;
    EXPECT_EQ(short0.Go(Bytes{}, B({0x82})), 0);
    EXPECT_EQ(short1.Go(B({0}), B({0x82})), 0);
    EXPECT_EQ(short0.Doc() + short1.Doc(), "");
    EXPECT_EQ(short1.p.formind, 0);

    Text high;
    high.Go(B({0x20, 0x7F, 0x80, 0xE9, 0xFF, 'x'}), Bytes{});
    EXPECT_EQ(high.Doc(), "\x20\x7F\x80\xE9\xFF");
}

TEST(TopicString, PhraseReferences) {
    std::vector<std::string> phrases;
    for (int k = 0; k < 4000; ++k) phrases.push_back(std::string(1, 'p').append(std::to_string(k)));
    struct Case {
        Bytes text;
        std::string want;
    } cases[] = {
        {B({0x01, 0x05, '.'}), "p2 "},         // v = 5: phrase 2 and a blank
        {B({0x02, 0x00, '.'}), "p128"},        // v = 256
        {B({0x1F, 0xFF, '.'}), "p3967 "},      // v = 7935
        {B({0x01, 0x00, 'a', '.'}), "p0a"},
        {B({'a', 0x01, 0x03}), "ap1 "},        // the last byte completes the reference
        {B({0x01, 0x02, 0x01, 0x04, '!'}), "p1p2"},
    };
    for (const Case& c : cases) {
        Text t;
        support::TempDir dir;
        t.Phrases(phrases, dir.path);
        t.Go(c.text, Bytes{});
        EXPECT_EQ(t.Doc(), c.want);
    }
}

// A file without phrases holds its control characters as they are: a tab
// (as one compiler writes the tabs of code) is a tab, any other takes its
// place and shows nothing, and the byte after it stays text.
TEST(TopicString, ControlCharactersWithoutPhrases) {
    struct Case {
        Bytes text;
        std::string want;
    } cases[] = {
        {B({'a', '\t', 'b', '.'}), "a\tb"},
        {B({'\t', '\t', 'x', '.'}), "\t\tx"},
        {B({'a', 0x01, 'b', 0x1F, 'c', '.'}), "abc"},
        {B({'a', 0x02, 0x00, 'b', '.'}), "a\r\nb"},  // the zero byte still takes its code
    };
    for (const Case& c : cases) {
        Text t;
        t.Go(c.text, B({0x82}));
        EXPECT_EQ(t.Doc(), c.want);
    }
}

TEST(FormatCodes, LineBreaksAndParagraphEnds) {
    Text out;
    out.Go(B({'a', 0, 'b', 0, 'c', 0, '.'}), B({0x81, 0x83, 0x82}));
    EXPECT_EQ(out.Doc(), "a\r\n\tb\tc\r\n");

    Text in;  // inside a table: no tab after a line break
    in.w.nrows = 2;
    in.Go(B({'a', 0, 'b', '.'}), B({0x81}));
    EXPECT_EQ(in.Doc(), "a\r\nb");

    Text cell;  // the first paragraph end of a column is the cell's own
    cell.w.nrows = 1;
    cell.w.firstnl = 1;
    cell.Go(B({'a', 0, 'b', 0, 'c', '.'}), B({0x82, 0x82}));
    EXPECT_EQ(cell.Doc(), "ab\r\nc");
    EXPECT_EQ(cell.w.firstnl, 0);

    Text plain;  // outside a table firstnl is not looked at
    plain.w.firstnl = 1;
    plain.Go(B({'a', 0, '.'}), B({0x82}));
    EXPECT_EQ(plain.Doc(), "a\r\n");
}

TEST(FormatCodes, FontChangesAndHotspots) {
    Text t;
    t.w.NumDesc = 10;
    // font 3; hotspot; font 3 inside it; hotspot end; font 12 (none); font 1
    const Bytes codes = B({0x80, 3, 0, 0xE3, 1, 2, 3, 4, 0x80, 3, 0, 0x89, 0x80, 12, 0, 0x80, 1, 0});
    t.Go(B({0, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 'e', '.'}), codes);
    EXPECT_EQ(t.Formats(), B({6, 7, 6, 2}));
    EXPECT_EQ(t.w.form, 2);
    EXPECT_EQ(t.w.green, 0);
    EXPECT_EQ(t.p.formind, int16_t(codes.size()));
    EXPECT_EQ(t.Doc(), "abcde");

    Text d;  // debug marks at the hotspot's start and end
    d.p.Debug = 1;
    d.Go(B({'a', 0, 'b', 0, 'c', '.'}), B({0xE0, 0, 0, 0, 0, 0x89}));
    EXPECT_EQ(d.Doc(), "a&@b&!c");
    EXPECT_EQ(d.Out(), "=0 =5 ");
}

TEST(FormatCodes, HotspotOperands) {
    struct Case {
        const char* name;
        Bytes codes;
        int16_t end;  // formind after the first code
    } cases[] = {
        {"0xC8 with a 5-byte macro, then up to 0x89", B({0xC8, 5, 0, 'm', 'a', 'c', 'r', 'o', 1, 2, 0x89}), 10},
        {"0xCC stops at 0x80", B({0xCC, 1, 0, 'x', 7, 0x80, 0, 0}), 5},
        {"0xEA with other codes before 0x89", B({0xEA, 0, 0, 0x82, 0x81, 0x89}), 5},
        {"0xEF running to the format end", B({0xEF, 2, 0, 1, 2, 3, 4}), 7},
        {"0xEB length beyond the format", B({0xEB, 0xFF, 0xFF, 0x89}), 4},
        {"0xE2: 4 bytes, then up to the next code", B({0xE2, 0x82, 0x82, 0x82, 0x82, 0x10, 0x83}), 6},
        {"0xE6 with no code after", B({0xE6, 1, 2, 3, 4, 5, 6}), 7},
        {"0xE7 cut inside its operand", B({0xE7, 1}), 2},
    };
    for (const Case& c : cases) {
        Text t;
        t.w.form = 4;
        t.Go(B({0, '.'}), c.codes);
        EXPECT_EQ(t.p.formind, c.end) << c.name;
        EXPECT_EQ(t.w.green, 1) << c.name;
        EXPECT_EQ(t.Formats(), B({5})) << c.name;
    }
    // In table mode the operand skip of 0xC8 is bounded by Formlen too.
    Text tab;
    tab.p.formind = 0;
    const Bytes codes = B({0xC8, 1, 0, 'x', 'y', 'z', 0x89});
    ProcessFormatByte(tab.p, codes.data(), 2, int32_t(codes.size()));
    EXPECT_EQ(tab.p.formind, 4);
}

TEST(FormatCodes, SpacingClearedAtPicturesAndE1) {
    struct Case {
        const char* name;
        Bytes codes;
        int16_t end;
        std::string doc;
        bool cleared;
    } cases[] = {
        {"0x86 type 0x22: a bullet", B({0x86, 0x22, 1, 2, 3, 4, 5, 9, 0x82}), 8, "\x95", true},
        {"0x87 type 5: u / 2 + 1", B({0x87, 5, 6, 0, 0, 0x33, 0x82}), 6, "", true},
        {"0x88 other type: 5 bytes", B({0x88, 3, 0x82, 0x82, 0x82, 0x82, 0x44, 0x89}), 7, "", true},
        {"picture at the format end", B({0x86, 0x22}), 2, "\x95", true},
        {"0xE1 hotspot", B({0xE1, 1, 2, 3, 4, 0x89}), 5, "", true},
        {"0x20 skips 4 bytes only", B({0x20, 1, 2, 3, 4, 5}), 5, "", false},
    };
    for (const Case& c : cases) {
        Text t;
        t.w.bspace = t.w.aspace = t.w.space = 50;
        t.w.indent = 60;
        t.Go(B({0, '.'}), c.codes);
        EXPECT_EQ(t.p.formind, c.end) << c.name;
        EXPECT_EQ(t.Doc(), c.doc) << c.name;
        EXPECT_EQ(t.w.bspace + t.w.aspace + t.w.space, c.cleared ? 0 : 150) << c.name;
        EXPECT_EQ(t.w.indent, 60) << c.name;
    }
}

TEST(FormatCodes, EndOfFormatData) {
    Text t;  // 0xFF below Formlen skips past the next zero byte
    t.w.form = 2;
    t.w.green = 1;
    t.Go(B({0, 0, '.'}), B({0xFF, 7, 8, 0, 0x83}));
    EXPECT_EQ(t.p.formind, 5);
    EXPECT_EQ(t.w.green, 0);
    EXPECT_EQ(t.Formats(), B({2}));
    EXPECT_EQ(t.Doc(), "\t");

    Text nozero;  // no zero byte after it: the skip ends at the format end
    nozero.Go(B({0, '.'}), B({0xFF, 7, 8}));
    EXPECT_EQ(nozero.p.formind, 3);

    Text atlen;  // at Formlen nothing is skipped
    atlen.Go(B({0, '.'}), B({0xFF, 7, 0}), 0, 1);
    EXPECT_EQ(atlen.p.formind, 1);
}

TEST(FormatCodes, UnexpectedCodeAndMissingCodes) {
    Text t;
    t.p.Debug = 1;
    t.Go(B({0, 'a', 0, '.'}), B({0x11, 0x84}));
    EXPECT_EQ(t.p.formind, 2);
    EXPECT_EQ(t.Out(), "=0 Format x11 unexpected at index x0\n=1 Format x84 unexpected at index x1\n");

    Text m;  // more zero bytes than codes: the extra ones do nothing
    m.Go(B({0, 'a', 0, 'b', 0, 'c', '.'}), B({0x82}));
    EXPECT_EQ(m.Doc(), "\r\nabc");
    EXPECT_EQ(m.p.formind, 1);
}

TEST(TopicString, DebugMarksCountSixteenPerLine) {
    Text t;
    t.p.Debug = 1;
    t.Go(Bytes(19, 0), Bytes(18, 0x83));
    std::string out, doc;
    for (int k = 0; k < 18; ++k) {
        if (k == 16) out += "\n";
        char buf[16];
        std::snprintf(buf, sizeof buf, "=%x ", k);
        out += buf;
        doc += "&\t";
    }
    EXPECT_EQ(t.Out(), out);
    EXPECT_EQ(t.Doc(), doc);
}

TEST(TopicString, TableModeEndsTheCellAtFF) {
    Text t;
    t.w.nrows = 2;
    // cell text "ab", its 0xFF, then the next cell's text
    const int32_t n = t.Go(B({'a', 0, 'b', 0, 'c', 0, '.'}), B({0x83, 0xFF, 0x82}), 3, 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.p.formind, 2);
    EXPECT_EQ(t.Doc(), "a\tb");

    Text plain;  // outside table mode 0xFF is an ordinary code
    EXPECT_EQ(plain.Go(B({0, 'c', '.'}), B({0xFF, 0x82})), 2);
    EXPECT_EQ(plain.Doc(), "c");

    Text missing;  // a cell whose 0xFF is missing runs to the end of the text
    EXPECT_EQ(missing.Go(B({'a', 0, 'b', 0, '.'}), B({0x83}), 3, 1), 4);
    EXPECT_EQ(missing.Doc(), "a\tb");
}
