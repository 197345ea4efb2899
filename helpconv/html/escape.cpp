#include "html/escape.h"

#include <cstdint>

#include "docx/xml.h"

namespace html {

namespace {

// The length of the character at s[i] of well-formed UTF-8 that HTML takes
// as an error in its input: DEL and the C1 controls, U+FDD0 to U+FDEF, and the last two
// code points of every plane (XML's escaping has dropped those of the
// first); 0 for any other.
size_t HtmlError(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return i + k < s.size() ? uint8_t(s[i + k]) : uint8_t(0); };
    if (b(0) == 0xC2 && b(1) >= 0x80 && b(1) <= 0x9F) return 2;
    if (b(0) == 0xEF && b(1) == 0xB7 && b(2) >= 0x90 && b(2) <= 0xAF) return 3;
    if (b(0) >= 0xF0 && (b(1) & 0x0F) == 0x0F && b(2) == 0xBF && (b(3) == 0xBE || b(3) == 0xBF)) return 4;
    if (b(0) == 0x7F) return 1;
    return 0;
}

// XML's escaping (well-formed UTF-8, markup as text, controls dropped), then
// the characters HTML alone refuses dropped from what it appended.
void Escape(std::string& out, std::string_view utf8, bool attribute) {
    const size_t from = out.size();
    XmlOut::AppendEscaped(out, utf8, attribute);
    size_t to = from;
    for (size_t i = from; i < out.size();) {
        if (const size_t n = HtmlError(out, i)) {
            i += n;
            continue;
        }
        out[to++] = out[i++];
    }
    out.resize(to);
}

// The ASCII that stands as it is in text and attributes alike.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
};
constexpr PlainBytes kPlain;

// Runs of plain ASCII are copied whole, the bytes between them escaped.
// Every byte of ASCII is a character of its own, so the pieces are escaped
// as the whole would be.
void Append(std::string& out, std::string_view utf8, bool attribute) {
    const auto plain = [&](size_t i) { return kPlain.plain[uint8_t(utf8[i])]; };
    for (size_t i = 0; i < utf8.size();) {
        size_t j = i;
        while (j < utf8.size() && plain(j)) ++j;
        out.append(utf8.data() + i, j - i);
        size_t k = j;
        while (k < utf8.size() && !plain(k)) ++k;
        if (k > j) Escape(out, utf8.substr(j, k - j), attribute);
        i = k;
    }
}

}  // namespace

void AppendText(std::string& out, std::string_view utf8) { Append(out, utf8, false); }

void AppendAttr(std::string& out, std::string_view utf8) { Append(out, utf8, true); }

void AppendScriptString(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c >= 0x80) {
            // A run of bytes past ASCII: made well-formed as in the pages.
            size_t end = i;
            while (end < utf8.size() && uint8_t(utf8[end]) >= 0x80) ++end;
            std::string run;
            Append(run, utf8.substr(i, end - i), false);
            for (size_t k = 0; k < run.size(); ++k) {
                // U+2028 and U+2029 end a line in older script engines.
                if (uint8_t(run[k]) == 0xE2 && k + 2 < run.size() && uint8_t(run[k + 1]) == 0x80 &&
                    (uint8_t(run[k + 2]) == 0xA8 || uint8_t(run[k + 2]) == 0xA9)) {
                    out += uint8_t(run[k + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    k += 2;
                } else {
                    out += run[k];
                }
            }
            i = end;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) break;  // dropped, as from the pages
            if (c == '<' || c == '>' || c == '&' || c == '\'') {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
        ++i;
    }
    out += '"';
}

}  // namespace html
