// The DOCX writer's building blocks: code page and Symbol mappings, XML
// escaping, length units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/codepage.h"
#include "docx/docxwriter.h"
#include "model/helpmodel.h"
#include "docx/xml.h"

namespace {

TEST(CodePage, Windows1252) {
    const struct {
        uint8_t byte;
        uint32_t cp;
    } cases[] = {
        {0x41, 0x41},     {0x7E, 0x7E},     {0x80, 0x20AC}, {0x81, 0x81},   {0x85, 0x2026}, {0x8D, 0x8D},
        {0x91, 0x2018},   {0x93, 0x201C},   {0x95, 0x2022}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178},
        {0xA0, 0xA0},     {0xE9, 0xE9},     {0xFF, 0xFF},   {0x09, 0x09},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp1252Char(c.byte), c.cp) << int(c.byte);
    std::string xml;
    AppendXml1252(xml, "caf\xE9 & <b> \x93q\x94\x01\t.");
    EXPECT_EQ(xml, "caf\xC3\xA9 &amp; &lt;b&gt; \xE2\x80\x9Cq\xE2\x80\x9D\t.");
    // Every byte at every place of the blocks the text is scanned in.
    for (int b = 0; b < 256; ++b) {
        std::string one;
        if (b == '&') one = "&amp;";
        else if (b == '<') one = "&lt;";
        else if (b == '>') one = "&gt;";
        else if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') AppendUtf8(one, Cp1252Char(uint8_t(b)));
        for (size_t at = 0; at < 35; ++at) {
            std::string text(35, 'x'), out;
            text[at] = char(b);
            AppendXml1252(out, text);
            ASSERT_EQ(out, std::string(at, 'x') + one + std::string(34 - at, 'x')) << b << " at " << at;
        }
    }
}

TEST(CodePage, Symbol) {
    const struct {
        uint8_t byte;
        uint32_t cp;
    } cases[] = {
        {0xB7, 0x2022},  // bullet
        {0x61, 0x03B1}, {0x62, 0x03B2}, {0x70, 0x03C0}, {0x41, 0x0391}, {0x57, 0x03A9}, {0x6D, 0x00B5},
        {0x22, 0x2200}, {0x24, 0x2203}, {0x2D, 0x2212}, {0x30, 0x30},   {0x5C, 0x2234}, {0x7E, 0x223C},
        {0xA3, 0x2264}, {0xA5, 0x221E}, {0xAE, 0x2192}, {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB4, 0x00D7},
        {0xB9, 0x2260}, {0xBC, 0x2026}, {0xC5, 0x2295}, {0xD6, 0x221A}, {0xE5, 0x2211}, {0xF2, 0x222B},
        {0xE6, 0x239B}, {0xF4, 0x23AE}, {0xD2, 0x00AE}, {0xE4, 0x2122}, {0x60, 0x203E},
        // No Unicode twin: the face's glyph in the Private Use Area.
        {0x7F, 0xF07F}, {0x80, 0xF080}, {0x9F, 0xF09F}, {0xF0, 0xF0F0}, {0xFF, 0xF0FF},
    };
    for (const auto& c : cases) EXPECT_EQ(SymbolChar(c.byte), c.cp) << int(c.byte);
}

TEST(CodePage, CharsetsAndOtherCodePages) {
    const struct {
        int charset, codePage;
    } cases[] = {{-1, 1252}, {0, 1252}, {1, 1252}, {2, 1252}, {128, 932}, {129, 949}, {134, 936}, {136, 950},
                 {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                 {238, 1250}, {255, 437}, {77, 10000}, {99, 1252}};
    // A missing charset (-1) and an unknown one (99) fall back to 1252, and so does the symbol
    // charset 2.
    for (const auto& c : cases) EXPECT_EQ(CodePageOf(c.charset), c.codePage) << c.charset;

    std::string out;
    TextDecoder cyrillic(1251);
    cyrillic.Append("\xCF\xF0\xE8\xE2\xE5\xF2", out);
    EXPECT_EQ(out, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // Привет

    // A character of a multi-byte code page cut by the end of a piece is
    // completed by the next; a code drops a lead byte left over.
    out.clear();
    // In code page 932 the byte 0x82 opens a two-byte character, so the first call can only emit
    // "a" and must hold the lead byte. The second call joins it with 0xA0 to make U+3042, then
    // emits "z".
    TextDecoder japanese(932);
    japanese.Append("a\x82", out);
    japanese.Append("\xA0z", out);
    EXPECT_EQ(out, "a\xE3\x81\x82z");  // aあz
    out.clear();
    japanese.Append("\x82", out);
    // Without the reset the held 0x82 would pair with "b" (0x62) and come out as the full-width
    // letter C.
    japanese.Reset();
    japanese.Append("b", out);
    EXPECT_EQ(out, "b");
    // A byte the code page does not define.
    out.clear();
    TextDecoder greek(1253);
    greek.Append("\xC1\xAA", out);
    EXPECT_EQ(out, "\xCE\x91\xEF\xBF\xBD");
}

// The choice of the code page: the language of record 9, else a text
// charset of record 11 (its first byte, or its second after an ANSI first),
// else Windows-1252.
TEST(CodePage, ChosenFromWhatTheFileDeclares) {
    const struct {
        uint16_t langId;
        std::vector<uint8_t> charset;
        int codePage;
        const char* tag;
    } cases[] = {
        {0x0804, {0x00, 0x86, 0x00}, 936, "zh-CN"},  // GB2312 files
        {0x0419, {0x00}, 1251, "ru-RU"},             // Cyrillic files say ANSI
        {0x0422, {}, 1251, "uk-UA"},
        {0x0419, {0xEE}, 1251, "ru-RU"},  // a charset that disagrees
        {0x0404, {}, 950, "zh-TW"},       {0x0C04, {}, 950, "zh-HK"},   {0x1004, {}, 936, "zh-SG"},
        {0x0411, {}, 932, "ja-JP"},       {0x0412, {}, 949, "ko-KR"},   {0x0408, {}, 1253, "el-GR"},
        {0x0405, {}, 1250, "cs-CZ"},      {0x0415, {}, 1250, "pl-PL"},  {0x041F, {}, 1254, "tr-TR"},
        {0x040D, {}, 1255, "he-IL"},      {0x0401, {}, 1256, "ar-SA"},  {0x0425, {}, 1257, "et-EE"},
        {0x042A, {}, 1258, "vi-VN"},      {0x041E, {}, 874, "th-TH"},   {0x0409, {0x00, 0x02}, 1252, "en-US"},
        {0x0807, {}, 1252, "de"},         // another region: the language alone
        {0x0C1A, {}, 1251, "sr-Cyrl"},    {0x081A, {}, 1250, "sr-Latn"},  {0x082C, {}, 1251, "az-Cyrl"},
        // No language, or one Windows writes in Unicode only (Hindi): record 11.
        {0, {204, 0x55}, 1251, ""},       {0, {0x00, 0x86, 0x00}, 936, ""}, {0x0439, {0x80}, 932, ""},
        {0, {0x00, 0x02}, 1252, ""},      // junk after an ANSI byte: Symbol is no text set
        {0, {0x02}, 1252, ""},            {0, {0xFF}, 1252, ""},          {0, {77}, 1252, ""},
        {0, {0x01, 0xCC}, 1252, ""},      // only after ANSI is the second byte read
        {0, {}, 1252, ""},                {0xFFFF, {}, 1252, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseCodePage(c.langId, c.charset), c.codePage) << std::hex << c.langId;
        EXPECT_EQ(LanguageTag(c.langId), c.tag) << std::hex << c.langId;
    }
}

TEST(CodePage, NamesOfTheOption) {
    const struct {
        const char* name;
        int codePage;
    } cases[] = {{"1251", 1251},   {"cp936", 936},      {"CP950", 950},      {"windows-1250", 1250},
                 {"Windows-1252", 1252}, {"gbk", 936},  {"GB2312", 936},     {"big5", 950},
                 {"Shift_JIS", 932}, {"sjis", 932},     {"euc-kr", 949},     {"874", 874},
                 {"", 0},          {"cp", 0},           {"0", 0},            {"klingon", 0},
                 {"1251x", 0},     {"123456", 0},       {"99999", 0},        {"-1251", 0}};
    for (const auto& c : cases) EXPECT_EQ(CodePageNamed(c.name), c.codePage) << c.name;
    // The face table's set of each code page, and back.
    for (const int cp : {932, 936, 949, 950, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874})
        EXPECT_EQ(CodePageOf(CharsetOf(cp)), cp) << cp;
    EXPECT_EQ(CharsetOf(1252), 0);
    EXPECT_EQ(CharsetOf(65001), 0);
}

// Inside an attribute, tab, line feed and carriage return must become character references,
// because an XML parser turns the literal characters into spaces there. The quote needs escaping
// only in attributes. Malformed UTF-8 gives one U+FFFD for each bad byte, hence two for the
// overlong pair and three for the surrogate.
TEST(Xml, EscapingAndCharacters) {
    const struct {
        const char* in;
        bool attribute;
        const char* out;
    } cases[] = {
        {"a&b<c>d\"e", false, "a&amp;b&lt;c&gt;d\"e"},
        {"a&b<c>d\"e", true, "a&amp;b&lt;c&gt;d&quot;e"},
        {"tab\there\nline\r", false, "tab\there\nline\r"},
        {"tab\there\nline\r", true, "tab&#9;here&#10;line&#13;"},
        {"\x01\x08\x0B\x1F" "ok", false, "ok"},                  // controls XML cannot hold
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"cut \xC3", false, "cut \xEF\xBF\xBD"},                // a sequence cut off
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", false, "xyz"},         // U+FFFE and U+FFFF
        {"\xC2\x85", false, "\xC2\x85"},                        // C1 controls are characters of XML 1.0
    };
    for (const auto& c : cases) {
        // AppendEscaped adds to its target, so each case starts from an empty string.
        std::string out;
        XmlOut::AppendEscaped(out, c.in, c.attribute);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// Blanks that only xml:space="preserve" keeps, at every place of the
// blocks the text is scanned in.
TEST(Xml, BlanksThatNeedPreserving) {
    EXPECT_FALSE(XmlOut::KeepsBlanks(""));
    EXPECT_TRUE(XmlOut::KeepsBlanks(" "));
    for (size_t n = 2; n <= 40; ++n) {
        for (size_t at = 0; at < n; ++at) {
            std::string one(n, 'x');
            one[at] = ' ';
            EXPECT_EQ(XmlOut::KeepsBlanks(one), at == 0 || at == n - 1) << n << " " << at;
            if (at + 1 == n) continue;
            std::string two = one;
            two[at + 1] = ' ';
            EXPECT_TRUE(XmlOut::KeepsBlanks(two)) << n << " " << at;
            // Apart by one, or a tab beside: no pair.
            std::string apart(n, 'x'), tab(n, 'x');
            apart[at] = ' ';
            if (at + 2 < n) apart[at + 2] = ' ';
            tab[at] = ' ';
            tab[at + 1] = '\t';
            EXPECT_EQ(XmlOut::KeepsBlanks(apart), at == 0 || at + 2 == n - 1) << n << " " << at;
            EXPECT_EQ(XmlOut::KeepsBlanks(tab), at == 0) << n << " " << at;
        }
    }
}

TEST(Units, TwipsOfStoredLengths) {
    const struct {
        int32_t v;
        int unit;
        int32_t twips;
    } cases[] = {{36, 10, 355}, {1, 10, 5}, {0, 10, 0}, {-1, 10, -5}, {-36, 10, -355}, {8191, 10, 81905},
                 {36, 1, 36},   {0, 1, 0},  {-20, 1, -20}};
    for (const auto& c : cases) EXPECT_EQ(model::HelpModel::Twips(c.v, c.unit), c.twips) << c.v << " " << c.unit;
}

TEST(Units, SymbolFaces) {
    EXPECT_EQ(model::FaceKind("Symbol"), model::Face::Symbol);
    EXPECT_EQ(model::FaceKind("SYMBOL"), model::Face::Symbol);
    EXPECT_EQ(model::FaceKind("Wingdings"), model::Face::Dingbats);
    EXPECT_EQ(model::FaceKind("Arial"), model::Face::Text);
    EXPECT_EQ(model::FaceKind("Symbolic"), model::Face::Text);
}

}  // namespace
