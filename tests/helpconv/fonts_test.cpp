// Font table: the Word document's character format entries from |FONT
// descriptors, the colour rules, the sharing of equal entries, and the debug trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "paludra.h"

using fx::Harness;
using hw::Bytes;

namespace {

// A descriptor as the cases give it: attributes, half-points, family, font
// name and foreground colour.
struct Font {
    uint8_t attributes = 0, halfPoints = 20, family = 2, name = 0;
    // The colour 1, 1, 0 is the one read as "not given", so a Font left at its defaults gets no
    // colour in its entry.
    uint8_t r = 1, g = 1, b = 0;
};

// |FONT with its FILEHEADER at offset 0: one font name, the descriptors,
// and as their count the number given or, by default, theirs.
Bytes FontHelp(const std::vector<Font>& fonts, int declared = -1) {
    hw::FontTable t;
    t.name("Times New Roman");
    for (const Font& d : fonts) {
        hw::Font f;
        f.attributes = d.attributes;
        f.halfPoints = d.halfPoints;
        f.family = d.family;
        f.name = d.name;
        f.colour(d.r, d.g, d.b);
        t.add(f);
    }
    // A count larger than the descriptors present lets a test declare a table that ends too early;
    // a negative one keeps the true count.
    if (declared >= 0) t.numDescriptors(uint16_t(declared));
    // Nine zero bytes take the place of the header, so the table itself starts at offset 9.
    Bytes b(9, 0);
    hw::append(b, t.bytes());
    return b;
}

// Reads |FONT at offset 0 and builds the Word document's entries of its
// descriptors, as a run does before the text.
void ReadEntries(Harness& h) {
    // The order matters: ReadFonts fills the container's descriptors and their count, and the span
    // below is cut to that count.
    ReadFonts(h.p, 0);
    BuildFormatEntries(h.w, std::span(h.p.container.FontDesc, size_t(h.p.container.NumDesc)));
}

Bytes Entry(const WordDoc& w, int e, size_t n) { return Bytes(w.charform[e], w.charform[e] + n); }

}  // namespace

// Descriptor k gives a plain entry 2k and a hot one 2k + 1. The first byte counts those that
// follow: 7 ends at the size, 10 reaches the byte for colour and underline. Byte 3 holds 0x06,
// plus 0x01 with a colour and 0x08 with an underline. Byte 10 joins both: double underline 0x60
// and red 6 give 0x66. The hot entry has 0x2B there even for a red, doubly underlined font.
TEST(ReadFonts, EntryBytes) {
    struct Case {
        const char* what;
        Font font;
        Bytes plain;  // leading bytes of entry 2k
        Bytes hot;    // leading bytes of entry 2k + 1
    } cases[] = {
        {"roman 10 point, colour not given", {0, 20, 2, 0, 1, 1, 0},
         {0x07, 0, 0, 0x06, 0, 0, 0, 0x14, 0, 0, 0},
         {0x0A, 0, 0, 0x0F, 0, 0, 0, 0x14, 0, 0, 0x2B}},
        {"5 points are raised to 7", {0, 10, 2, 0, 1, 1, 0}, {0x07, 0, 0, 0x06, 0, 0, 0, 14}, {}},
        {"13 half-points too", {0, 13, 2, 0, 1, 1, 0}, {0x07, 0, 0, 0x06, 0, 0, 0, 14}, {}},
        {"bold italic swiss", {0x03, 24, 3, 0, 1, 1, 0}, {0x07, 0x03, 0, 0x06, 0, 2, 0, 24}, {}},
        {"modern", {0, 20, 1, 0, 1, 1, 0}, {0x07, 0, 0, 0x06, 0, 3, 0, 20}, {}},
        {"strike-through and small capitals", {0x28, 20, 2, 0, 1, 1, 0}, {0x07, 0x20, 0x04, 0x06}, {}},
        {"underline", {0x04, 20, 2, 0, 1, 1, 0}, {0x0A, 0, 0, 0x0E, 0, 0, 0, 20, 0, 0, 0x20}, {}},
        {"double underline", {0x14, 20, 2, 0, 1, 1, 0}, {0x0A, 0, 0, 0x0E, 0, 0, 0, 20, 0, 0, 0x60}, {}},
        {"double without underline", {0x10, 20, 2, 0, 1, 1, 0}, {0x07, 0, 0, 0x06, 0, 0, 0, 20, 0, 0, 0}, {}},
        {"double underline in red", {0x14, 20, 2, 0, 255, 0, 0}, {0x0A, 0, 0, 0x0F, 0, 0, 0, 20, 0, 0, 0x66},
         {0x0A, 0, 0, 0x0F, 0, 0, 0, 20, 0, 0, 0x2B}},
        {"black is given", {0, 20, 2, 0, 0, 0, 0}, {0x0A, 0, 0, 0x07, 0, 0, 0, 20, 0, 0, 0x01}, {}},
        {"large size", {0, 200, 2, 0, 1, 1, 0}, {0x07, 0, 0, 0x06, 0, 0, 0, 200, 0}, {}},
    };
    for (const Case& c : cases) {
        Harness h(FontHelp({c.font}));
        ReadEntries(h);
        ASSERT_EQ(h.w.NumDesc, 1);
        EXPECT_EQ(Entry(h.w, 0, c.plain.size()), c.plain) << c.what;
        // An empty hot list means that the row makes no claim about entry 1.
        if (!c.hot.empty()) {
            EXPECT_EQ(Entry(h.w, 1, c.hot.size()), c.hot) << c.what;
        }
        for (int i = 11; i < 20; ++i) EXPECT_EQ(h.w.charform[0][i], 0) << c.what;
    }
}

// The rows sit on the limits. 51, 49, 49 gives 6, but 50 in green or blue turns it into 1; 51, 0,
// 150 gives 12 and 51, 0, 151 gives 5. Only the exact 1, 1, 0 counts as not given: 1, 1, 1 and 1,
// 0, 0 both give 1.
TEST(ReadFonts, ColourRules) {
    struct Case {
        uint8_t r, g, b;
        uint8_t colour;  // 0: not given
    } cases[] = {
        {1, 1, 0, 0},       {255, 255, 255, 5}, {0, 0, 0, 1},      {51, 0, 151, 5},   {51, 0, 150, 12},
        {51, 0, 51, 12},    {51, 49, 49, 6},    {255, 0, 0, 6},    {51, 50, 0, 1},    {51, 0, 50, 1},
        {128, 128, 0, 1},   {50, 0, 0, 1},      {50, 51, 0, 11},   {0, 255, 255, 11}, {0, 0, 51, 2},
        {0, 50, 51, 2},     {0, 0, 50, 1},      {1, 1, 1, 1},      {0, 128, 0, 11},   {0, 0, 128, 2},
        {128, 0, 128, 12},  {1, 0, 0, 1},
    };
    std::vector<Font> fonts;
    // All the colours share one table, so case k is checked at entry 2k. The 22 cases stay below
    // the limit of 75 descriptors, beyond which the later ones would be dropped.
    for (const Case& c : cases) fonts.push_back({0, 20, 2, 0, c.r, c.g, c.b});
    Harness h(FontHelp(fonts));
    ReadEntries(h);
    ASSERT_EQ(h.w.NumDesc, int16_t(fonts.size()));
    for (size_t k = 0; k < fonts.size(); ++k) {
        const Case& c = cases[k];
        const uint8_t* e = h.w.charform[2 * k];
        std::string what = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        // The mask removes the underline bits 0x20 and 0x40, which share this byte with the
        // colour.
        EXPECT_EQ(e[10] & 0x1F, c.colour) << what;
        EXPECT_EQ(e[0], c.colour ? 10 : 7) << what;
        EXPECT_EQ(e[3] & 0x01, c.colour ? 1 : 0) << what;
    }
}

TEST(ReadFonts, EqualEntriesShareANumber) {
    Font plain{0, 20, 2, 0, 1, 1, 0}, bold{0x01, 20, 2, 0, 1, 1, 0};
    // Descriptors 0 and 3 are equal, 1 and 4 too; 2 is unique. Different
    // names or background colours do not matter.
    Font plainOtherName = plain;
    // The table holds a single name, number 0; the entries do not depend on the name, so 5 changes
    // nothing.
    plainOtherName.name = 5;
    Harness h(FontHelp({plain, bold, Font{0, 30, 1, 0, 1, 1, 0}, plainOtherName, bold}));
    ReadEntries(h);
    std::vector<int> map(h.w.fontmap, h.w.fontmap + 10);
    // A repeated entry takes the number of its first equal, plain and hot separately: entries 6
    // and 7 become 0 and 1, 8 and 9 become 2 and 3. The others keep their own number.
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3}));
}

TEST(ReadFonts, AtMost75DescriptorsAreTaken) {
    std::vector<Font> fonts;
    // Sizes run from 14 upwards, so none is raised to the minimum and no two entries are equal.
    // The last descriptor taken, 74, therefore owns entries 148 and 149 with size 88.
    for (int i = 0; i < 200; ++i) fonts.push_back({0, uint8_t(14 + i % 200), 2, 0, 1, 1, 0});
    Harness h(FontHelp(fonts));
    ReadEntries(h);
    EXPECT_EQ(h.w.NumDesc, 75);
    EXPECT_EQ(h.w.charform[148][7], 14 + 74);
    EXPECT_EQ(h.w.fontmap[149], 149);
}

TEST(ReadFonts, DescriptorsAreReadFromTheirOffsetAndAShortTableReadsAsZero) {
    // Declares three descriptors but holds one.
    Harness h(FontHelp({Font{0x02, 40, 1, 0, 1, 1, 0}}, 3));
    ReadEntries(h);
    // The declared count is kept even though the data ends after the first descriptor.
    EXPECT_EQ(h.w.NumDesc, 3);
    EXPECT_EQ(Entry(h.w, 0, 8), (Bytes{0x07, 0x02, 0, 0x06, 0, 3, 0, 40}));
    // Zero bytes: size 14, family "other", colour black.
    EXPECT_EQ(Entry(h.w, 2, 11), (Bytes{0x0A, 0, 0, 0x07, 0, 2, 0, 14, 0, 0, 1}));
}

TEST(ReadFonts, DebugTraceOfEachEntry) {
    Harness h(FontHelp({Font{0, 20, 2, 0, 1, 1, 0}, Font{0x01, 24, 3, 0, 255, 0, 0}}), 1);
    ReadEntries(h);
    // Numbers in the dumped rows are hexadecimal: sizes 20 and 24 appear as 14 and 18. A
    // descriptor's number and colour stand before its plain entry only, and fifteen bytes are
    // shown even when the entry's own count is 7.
    EXPECT_EQ(h.Out(),
              " 0 R  1 G  1 B  0    0:    7  0  0  6  0  0  0 14  0  0  0  0  0  0  0\n"
              "                     0:    a  0  0  f  0  0  0 14  0  0 2b  0  0  0  0\n"
              " 1 R255 G  0 B  0    0:    a  1  0  7  0  2  0 18  0  0  6  0  0  0  0\n"
              "                     0:    a  1  0  f  0  2  0 18  0  0 2b  0  0  0  0\n"
              "\n");
}

TEST(Dump, SixteenBytesARow) {
    Harness h(Bytes(1, 0), 1);
    uint8_t bytes[40];
    for (int i = 0; i < 40; ++i) bytes[i] = uint8_t(i * 7);
    Dump(h.p, bytes, 0);
    // A zero or negative length prints nothing, not even an empty row.
    Dump(h.p, bytes, -3);
    // 18 bytes make one full row and a row of two, whose label 10 is the offset 16 in hexadecimal;
    // 16 x 7 = 112 prints as 70.
    Dump(h.p, bytes, 18);
    EXPECT_EQ(h.Out(),
              "   0:    0  7  e 15 1c 23 2a 31 38 3f 46 4d 54 5b 62 69\n"
              "  10:   70 77\n");
}
