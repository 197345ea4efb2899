// Escaping and character checks of the XML writer.
#include "docx/xml.h"

#include <charconv>

namespace {

// Length of the UTF-8 sequence at s[i] and its code point, or 0 when the
// bytes there are no well-formed sequence (overlong, surrogate, cut off).
size_t Sequence(std::string_view s, size_t i, uint32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
    const uint8_t c = b(0);
    size_t n = 0;
    uint32_t min = 0;
    // C0 and C1 could only begin overlong forms, F5 and up would pass U+10FFFF, and 80 to BF are
    // continuation bytes, so none of them may lead.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, since b does no bounds check of its own.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800. ED A0 80 gives D800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

void XmlOut::AppendEscaped(std::string& out, std::string_view s, bool attribute) {
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out += '"';
                break;
            case '\t':
            case '\n':
            case '\r':
                // In an attribute these would be normalised to blanks.
                if (attribute) out += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
                else out += char(c);
                break;
            default:
                if (c >= 0x20) out += char(c);
                break;
            }
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = Sequence(s, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two U+FFFD, then "A".
            ++i;
            continue;
        }
        if (cp != 0xFFFE && cp != 0xFFFF) out.append(s.substr(i, n));
        i += n;
    }
}

XmlOut& XmlOut::Attr(std::string_view name, std::string_view value) {
    buf_ += ' ';
    buf_.append(name);
    buf_ += "=\"";
    // May flush in mid-value, so a piece handed to the sink can end inside a tag.
    Escape(value, true);
    buf_ += '"';
    return *this;
}

XmlOut& XmlOut::Attr(std::string_view name, int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room;
    // digits and minus need no escaping.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    buf_ += ' ';
    buf_.append(name);
    buf_ += "=\"";
    buf_.append(digits, r.ptr);
    buf_ += '"';
    return *this;
}

void XmlOut::Flush() {
    if (buf_.empty()) return;
    // The sink must use or copy the bytes during this call, as the buffer is cleared and reused
    // afterwards.
    sink_.Write(buf_.data(), buf_.size());
    written_ += buf_.size();
    buf_.clear();
}
