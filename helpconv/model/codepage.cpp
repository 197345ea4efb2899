// Windows-1252 and Symbol by table, any other Windows code page through
// POSIX iconv.
#include "model/codepage.h"

#include <iconv.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <string>

#include "paludra.h"

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest is ISO 8859-1.
constexpr uint16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Symbol encoding from 0x20 on; the construction pieces of brackets,
// braces, integrals and arrows are given their Unicode characters.
constexpr uint16_t kSymbol[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,  // 20
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,  // 40
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,  // 48
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,  // 50
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,  // 58
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,  // 60
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x00B5, 0x03BD, 0x03BF,  // 68
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,  // 70
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0xFFFD,  // 78
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 80
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 88
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 90
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // 98
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,  // A0
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // A8
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,  // B0
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,  // B8
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,  // C0
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // C8
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,  // D0
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  // D8
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,  // E0
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,  // E8
    0xFFFD, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,  // F0
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0xFFFD,  // F8
};

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Bytes that go into XML character data as they are: printable ASCII other
// than &, < and >.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>';
    }
};
constexpr PlainBytes kPlain;

// Index of the first byte from i on that is not plain, or n: sixteen bytes
// at a time where the processor compares them so. Signed, bytes from 0x80
// on are below 0x20 with the controls; < and > are the bytes that are >
// with bit 1 set.
size_t PlainEnd(const char* s, size_t i, size_t n) {
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&'), two = _mm_set1_epi8(2),
                  gt = _mm_set1_epi8('>');
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, amp)),
                                          _mm_cmpeq_epi8(_mm_or_si128(v, two), gt));
        if (const int mask = _mm_movemask_epi8(stop)) return i + size_t(std::countr_zero(unsigned(mask)));
    }
#endif
    while (i < n && kPlain.plain[uint8_t(s[i])]) ++i;
    return i;
}

// Languages by the primary language of a LANGID (its low ten bits): the
// ANSI code page Windows gives them and their tag, with the region of the
// language's first sublanguage (the LANGID 0x04nn).
struct Language {
    uint16_t id;
    int codePage;
    const char* tag;
};
constexpr Language kLanguages[] = {
    {0x01, 1256, "ar-SA"}, {0x02, 1251, "bg-BG"}, {0x03, 1252, "ca-ES"}, {0x04, 936, "zh"},     {0x05, 1250, "cs-CZ"},
    {0x06, 1252, "da-DK"}, {0x07, 1252, "de-DE"}, {0x08, 1253, "el-GR"}, {0x09, 1252, "en-US"}, {0x0A, 1252, "es-ES"},
    {0x0B, 1252, "fi-FI"}, {0x0C, 1252, "fr-FR"}, {0x0D, 1255, "he-IL"}, {0x0E, 1250, "hu-HU"}, {0x0F, 1252, "is-IS"},
    {0x10, 1252, "it-IT"}, {0x11, 932, "ja-JP"},  {0x12, 949, "ko-KR"},  {0x13, 1252, "nl-NL"}, {0x14, 1252, "nb-NO"},
    {0x15, 1250, "pl-PL"}, {0x16, 1252, "pt-BR"}, {0x17, 1252, "rm-CH"}, {0x18, 1250, "ro-RO"}, {0x19, 1251, "ru-RU"},
    {0x1A, 1250, "hr-HR"}, {0x1B, 1250, "sk-SK"}, {0x1C, 1250, "sq-AL"}, {0x1D, 1252, "sv-SE"}, {0x1E, 874, "th-TH"},
    {0x1F, 1254, "tr-TR"}, {0x20, 1256, "ur-PK"}, {0x21, 1252, "id-ID"}, {0x22, 1251, "uk-UA"}, {0x23, 1251, "be-BY"},
    {0x24, 1250, "sl-SI"}, {0x25, 1257, "et-EE"}, {0x26, 1257, "lv-LV"}, {0x27, 1257, "lt-LT"}, {0x29, 1256, "fa-IR"},
    {0x2A, 1258, "vi-VN"}, {0x2C, 1254, "az-AZ"}, {0x2D, 1252, "eu-ES"}, {0x2F, 1251, "mk-MK"}, {0x36, 1252, "af-ZA"},
    {0x38, 1252, "fo-FO"}, {0x3E, 1252, "ms-MY"}, {0x3F, 1251, "kk-KZ"}, {0x40, 1251, "ky-KG"}, {0x41, 1252, "sw-KE"},
    {0x43, 1254, "uz-UZ"}, {0x44, 1251, "tt-RU"}, {0x50, 1251, "mn-MN"}, {0x56, 1252, "gl-ES"},
};
// Whole LANGIDs whose region or script changes the code page or the tag.
constexpr Language kRegions[] = {
    {0x0804, 936, "zh-CN"},      {0x1004, 936, "zh-SG"},   {0x0404, 950, "zh-TW"},   {0x0C04, 950, "zh-HK"},
    {0x1404, 950, "zh-MO"},      {0x7C04, 950, "zh-Hant"}, {0x0411, 932, "ja-JP"},   {0x0412, 949, "ko-KR"},
    {0x081A, 1250, "sr-Latn"},   {0x0C1A, 1251, "sr-Cyrl"}, {0x181A, 1250, "sr-Latn-BA"}, {0x1C1A, 1251, "sr-Cyrl-BA"},
    {0x141A, 1250, "bs"},        {0x201A, 1251, "bs-Cyrl"}, {0x082C, 1251, "az-Cyrl"}, {0x0843, 1251, "uz-Cyrl"},
};

const Language* LanguageOf(uint16_t langId) {
    for (const Language& l : kRegions)
        if (l.id == langId) return &l;
    for (const Language& l : kLanguages)
        if (l.id == (langId & 0x3FF)) return &l;
    return nullptr;
}

// Character sets that stand for a code page of text: Symbol, OEM and
// Macintosh do not, nor ANSI and the default.
bool TextCharset(int charset) {
    static constexpr int kSets[] = {128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
    return std::find(std::begin(kSets), std::end(kSets), charset) != std::end(kSets);
}

}  // namespace

uint32_t Cp1252Char(uint8_t b) { return b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : b; }

// A character of the face without a Unicode twin (0xFFFD in the table) is
// the face's own glyph in the Private Use Area, U+F000 plus its byte.
uint32_t SymbolChar(uint8_t b) {
    if (b < 0x20) return b;
    const uint32_t cp = kSymbol[b - 0x20];
    return cp == 0xFFFD ? 0xF000u + b : cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendXml1252(std::string& out, std::string_view bytes) {
    const size_t n = bytes.size();
    const char* s = bytes.data();
    size_t i = 0;
    while (i < n) {
        const size_t j = PlainEnd(s, i, n);
        out.append(s + i, j - i);
        if (j == n) break;
        const uint8_t c = uint8_t(s[j]);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '\t' || c == '\n' || c == '\r')
            out += char(c);
        else if (c >= 0x80)
            AppendUtf8(out, Cp1252Char(c));
        i = j + 1;
    }
}

int CodePageOf(int charset) {
    switch (charset) {
    case 77: return 10000;   // Macintosh
    case 128: return 932;    // Shift JIS
    case 129: return 949;    // Hangul
    case 130: return 1361;   // Johab
    case 134: return 936;    // GB 2312
    case 136: return 950;    // Big5
    case 161: return 1253;   // Greek
    case 162: return 1254;   // Turkish
    case 163: return 1258;   // Vietnamese
    case 177: return 1255;   // Hebrew
    case 178: return 1256;   // Arabic
    case 186: return 1257;   // Baltic
    case 204: return 1251;   // Cyrillic
    case 222: return 874;    // Thai
    case 238: return 1250;   // Central European
    case 255: return 437;    // OEM
    default: return 1252;
    }
}

int CharsetOf(int codePage) {
    if (codePage == 1252) return 0;
    for (int charset = 1; charset < 256; ++charset)
        if (CodePageOf(charset) == codePage) return charset;
    return 0;
}

int CodePageOfLanguage(uint16_t langId) {
    const Language* l = LanguageOf(langId);
    return l ? l->codePage : 0;
}

std::string LanguageTag(uint16_t langId) {
    const Language* l = LanguageOf(langId);
    if (!l) return "";
    const std::string tag = l->tag;
    // Another region of the language: the language alone.
    return l->id == langId || langId >> 10 == 1 ? tag : tag.substr(0, tag.find('-'));
}

int ChooseCodePage(uint16_t langId, std::span<const uint8_t> charsetRecord) {
    if (const int cp = CodePageOfLanguage(langId)) return cp;
    if (!charsetRecord.empty() && TextCharset(charsetRecord[0])) return CodePageOf(charsetRecord[0]);
    if (charsetRecord.size() >= 2 && charsetRecord[0] == 0 && TextCharset(charsetRecord[1]))
        return CodePageOf(charsetRecord[1]);
    return 1252;
}

int TextCodePage(const Paludra& p) {
    return p.CodePage ? p.CodePage : ChooseCodePage(p.container.LangId, p.container.CharsetRecord);
}

int CodePageNamed(std::string_view name) {
    std::string n(name);
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* name;
        int codePage;
    } kNames[] = {{"gbk", 936},     {"gb2312", 936},    {"big5", 950},   {"shift_jis", 932}, {"shift-jis", 932},
                  {"sjis", 932},    {"euc-kr", 949},    {"uhc", 949},    {"johab", 1361},    {"macintosh", 10000}};
    for (const auto& k : kNames)
        if (n == k.name) return k.codePage;
    for (const char* prefix : {"windows-", "cp"})
        if (n.rfind(prefix, 0) == 0) {
            n.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    if (n.empty() || n.size() > 5 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int cp = std::stoi(n);
    if (cp == 1252) return cp;
    if (cp == 0) return 0;
    // A code page this system converts; the decoder reads any other as 1252.
    return TextDecoder(cp).codePage() == cp ? cp : 0;
}

bool MultiByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

const char* EastAsianFace(int codePage) {
    switch (codePage) {
    case 932: return "MS Mincho";
    case 936: return "SimSun";
    case 949:
    case 1361: return "Batang";
    case 950: return "PMingLiU";
    default: return nullptr;
    }
}

std::string EastAsianLanguage(int codePage) {
    switch (codePage) {
    case 932: return "ja-JP";
    case 936: return "zh-CN";
    case 949:
    case 1361: return "ko-KR";
    case 950: return "zh-TW";
    default: return "";
    }
}

void TextDecoder::Open(int codePage) {
    Close();
    codePage_ = codePage;
    if (codePage == 1252) return;
    const std::string name = codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNoIconv) {
        codePage_ = 1252;  // a code page this system cannot convert: read as Windows-1252
        return;
    }
    iconv_ = cd;
}

void TextDecoder::Close() {
    if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
    iconv_ = nullptr;
    held_.clear();
}

void TextDecoder::Append(std::string_view bytes, std::string& out) {
    if (!iconv_) {
        // ASCII stands as it is: runs of it are copied whole.
        for (size_t i = 0; i < bytes.size();) {
            size_t j = i;
            while (j < bytes.size() && uint8_t(bytes[j]) < 0x80) ++j;
            out.append(bytes.data() + i, j - i);
            if (j < bytes.size()) AppendUtf8(out, Cp1252Char(uint8_t(bytes[j++])));
            i = j;
        }
        return;
    }
    std::string in = held_;
    in.append(bytes);
    held_.clear();
    char* src = in.data();
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(static_cast<iconv_t>(iconv_), &src, &left, &dst, &room);
        out.append(buf, size_t(dst - buf));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) {  // a character cut off: its bytes wait for the next call
            held_.assign(src, left);
            break;
        }
        out += "\xEF\xBF\xBD";  // a byte the code page does not define
        ++src;
        --left;
        iconv(static_cast<iconv_t>(iconv_), nullptr, nullptr, nullptr, nullptr);
    }
}

void TextDecoder::AppendSymbol(std::string_view bytes, std::string& out) {
    for (char c : bytes) AppendUtf8(out, SymbolChar(uint8_t(c)));
}
