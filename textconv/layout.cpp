#include "layout.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vostrake {

namespace {

// What the reader does with a byte inside a line.
enum ByteClass : std::uint8_t {
    kKeep,    // a character, a space, a tab or a form feed
    kSkip,    // a control character that writes nothing
    kReturn,  // a carriage return: part of a line end when a line feed follows
    kCtrlZ,
    kNul,
};

// From the scanner's kinds: every byte that is a token of its own is kept.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> k{};
    for (int c = 0; c < 256; ++c)
        k[c] = c == 0 ? kNul : c == '\r' ? kReturn : c == 0x1A ? kCtrlZ : kKindOf[c] <= TAB ? kKeep : kSkip;
    return k;
}();

// No byte of the n at p is other than kept (kByteClass).
bool all_kept(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < n; i += 16) {
        std::uint8_t tail[16];
        const std::uint8_t* q = p + i;
        if (n - i < 16) {
            std::memset(tail, 'a', sizeof tail);
            std::memcpy(tail, q, n - i);
            q = tail;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
        const __m128i white = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\f')));
        const __m128i bad = _mm_or_si128(_mm_andnot_si128(white, control), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        if (_mm_movemask_epi8(bad) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (kByteClass[p[i]] != kKeep)
            return false;
    return true;
}

bool is_white(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\f';
}

bool is_letter(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && c <= 0xA5);
}

bool is_box(std::uint8_t c)
{
    return c >= 0xB0 && c <= 0xDF;
}

bool is_bullet(std::uint8_t c)
{
    // - * + o, and the bullets of code page 437: small and large dots, the
    // square, the arrow heads and the diamond DOS texts draw with.
    return c == '-' || c == '*' || c == '+' || c == 'o' || c == 0xF9 || c == 0xFA || c == 0xFE || c == 0x10 ||
           c == 0x04 || c == 0x07 || c == 0xAF;
}

bool is_rule_char(std::uint8_t c)
{
    return c == '-' || c == '=' || c == '_' || c == '*' || c == '~' || c == '+' || c == '#' || c == '.' ||
           c == ':' || is_box(c);
}

// The list marker at the start of s (after its indent): a bullet, "12.",
// "3)", "(4)", "a)", "b." or "(c)", followed by a space and more text.
bool starts_with_marker(std::string_view s)
{
    auto followed = [&](std::size_t n) { return s.size() > n + 1 && s[n] == ' ' && !is_white(s[n + 1]) && s[n + 1] != ' '; };
    if (s.empty())
        return false;
    const auto c0 = static_cast<std::uint8_t>(s[0]);
    if (is_bullet(c0))
        return followed(1);
    std::size_t n = 0;
    const bool paren = s[0] == '(';
    if (paren)
        ++n;
    std::size_t digits = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9' && digits < 3)
        ++n, ++digits;
    if (digits == 0) {
        if (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (paren && s[n] >= 'A' && s[n] <= 'Z')))
            ++n;
        else
            return false;
        // One letter only: "a)" but not "an)".
        if (n < s.size() && is_letter(static_cast<std::uint8_t>(s[n])))
            return false;
    } else if (digits > 2) {
        return false;  // a year or a number, not an item
    }
    if (n >= s.size())
        return false;
    if (paren)
        return s[n] == ')' && followed(n + 1);
    return (s[n] == '.' || s[n] == ')') && followed(n + 1);
}

// The spaces at p, of the bytes before end.
std::size_t leading_spaces(const std::uint8_t* p, const std::uint8_t* end)
{
    std::size_t lead = 0;
#if defined(__SSE2__)
    // Sixteen at a time while they can be read, without a branch per space.
    while (end - p - static_cast<std::ptrdiff_t>(lead) >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + lead));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
        if (other & 0xFFFFu)
            return lead + static_cast<std::size_t>(__builtin_ctz(other));
        lead += 16;
    }
#endif
    while (p + lead < end && p[lead] == ' ')
        ++lead;
    return lead;
}

// What a stretch of text holds, found sixteen bytes at a time.
struct Holds {
    bool lower = false;         // a to z
    bool special = false;       // below 0x20, 0x7F, or from 0x80 on
    bool double_space = false;  // two spaces in a row
    bool hyphen = false;
};

Holds holds(const std::uint8_t* p, std::size_t n)
{
    if (n == 0)
        return {};
#if defined(__SSE2__)
    // Each property is gathered over the blocks of sixteen and looked at
    // once at the end. A block may overlap the one before, as each byte
    // counts alike however often it is seen; a text of fewer than
    // seventeen bytes is copied after capitals, which count for nothing.
    std::uint8_t small[33];
    if (n < 17) {
        std::memset(small, 'A', sizeof small);
        std::memcpy(small, p, n);
        p = small;
        n = 17;
    }
    // a to z: v - 'a' below 26, as signed bytes moved down by 0x80. Special:
    // v + 1 below 0x21 as signed bytes, which takes in 0x7F and everything
    // from 0x80 on.
    const __m128i to_a = _mm_set1_epi8(static_cast<char>(0x80 - 'a')), below_z = _mm_set1_epi8(static_cast<char>(0x80 + 26));
    const __m128i one = _mm_set1_epi8(1), printable = _mm_set1_epi8(0x21);
    const __m128i space = _mm_set1_epi8(' '), hyphen = _mm_set1_epi8('-');
    __m128i lower = _mm_setzero_si128(), special = lower, doubles = lower, hyphens = lower;
    // Blocks of sixteen as the first bytes of pairs, up to the pair that
    // ends the text (the block at n - 17); the last byte alone is seen by
    // that block's second load.
    auto block = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        lower = _mm_or_si128(lower, _mm_cmplt_epi8(_mm_add_epi8(v, to_a), below_z));
        special = _mm_or_si128(special, _mm_cmplt_epi8(_mm_add_epi8(v, one), printable));
        doubles = _mm_or_si128(doubles, _mm_and_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(next, space)));
        hyphens = _mm_or_si128(hyphens, _mm_cmpeq_epi8(v, hyphen));
        return next;
    };
    const std::size_t final_block = n - 17;
    // Up to 81 bytes, the length of nearly every line, in five blocks
    // whatever the length, so that no branch depends on it.
    std::size_t at = 0;
    for (; at + 64 < final_block; at += 16)
        block(at);
    block(std::min(at, final_block));
    block(std::min(at + 16, final_block));
    block(std::min(at + 32, final_block));
    block(std::min(at + 48, final_block));
    const __m128i next = block(final_block);
    lower = _mm_or_si128(lower, _mm_cmplt_epi8(_mm_add_epi8(next, to_a), below_z));
    special = _mm_or_si128(special, _mm_cmplt_epi8(_mm_add_epi8(next, one), printable));
    hyphens = _mm_or_si128(hyphens, _mm_cmpeq_epi8(next, hyphen));
    return {_mm_movemask_epi8(lower) != 0, _mm_movemask_epi8(special) != 0, _mm_movemask_epi8(doubles) != 0,
            _mm_movemask_epi8(hyphens) != 0};
#else
    Holds h;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        h.lower |= c >= 'a' && c <= 'z';
        h.special |= c < 0x20 || c >= 0x7F;
        h.hyphen |= c == '-';
        h.double_space |= c == ' ' && i + 1 < n && p[i + 1] == ' ';
    }
    return h;
#endif
}

// A line of plain words: printable ASCII, single spaces between words,
// letters a to z among them, and a character at its end. It is judged from
// its ends: no heading in capitals, no rule, no columns. s is its text,
// lead the spaces before its first word.
void judge_plain(LayoutLine& l, std::string_view s, std::size_t lead, bool hyphen)
{
    l.blank = false;
    l.plain = true;
    l.judged = true;
    l.indent = static_cast<int>(lead);
    l.length = static_cast<int>(s.size());
    l.box = l.tab = l.rule = l.caps = l.gap = l.lead_ff = l.trail_ff = false;
    l.first = s[lead];
    l.last = s.back();
    l.before_last = s.size() - lead >= 2 ? s[s.size() - 2] : 0;
    // Most lines start with a word of two letters or more, which no marker does.
    const auto c0 = static_cast<std::uint8_t>(s[lead]);
    const bool word = ((c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z') && s.size() > lead + 1 &&
                      is_letter(static_cast<std::uint8_t>(s[lead + 1]));
    l.marker = !word && starts_with_marker(s.substr(lead));
    l.hyphen = hyphen;
}

}  // namespace

void classify(LayoutLine& l)
{
    if (l.judged) {
        l.judged = false;  // by the reader, which found it plain
        return;
    }
    const std::string& t = l.text;
    l.blank = true;
    l.indent = l.length = 0;
    l.box = l.tab = l.rule = l.caps = l.marker = l.gap = l.lead_ff = l.trail_ff = false;
    l.first = l.last = l.before_last = 0;
    l.plain = l.hyphen = false;
    // Most lines are spaces, then plain words with single spaces between
    // them: those are judged from what they hold and their ends.
    std::size_t lead = 0;
    while (lead < t.size() && t[lead] == ' ')
        ++lead;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.data());
    if (lead < t.size()) {
        // The text ends in a character: trailing spaces are gone.
        const Holds h = holds(bytes + lead, t.size() - lead);
        if (!h.special && !h.double_space && h.lower) {
            judge_plain(l, t, lead, h.hyphen);
            l.judged = false;
            return;
        }
    }
    l.starts.reset();
    l.ends.reset();
    int col = 0;
    int capitals = 0, small = 0, rule_chars = 0, other_chars = 0, run = 0, longest_run = 0;
    std::uint8_t run_char = 0;
    int spaces = 0;  // spaces in a row inside the text
    int gap_start = 0;
    std::uint8_t before_gap = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(t[i]);
        if (c == '\f') {
            if (l.blank)
                l.lead_ff = true;
            else
                l.trail_ff = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (!l.blank) {
                if (c == '\t')
                    l.tab = true;
                if (spaces++ == 0)
                    gap_start = col;
            }
            col = c == '\t' ? (col / 8 + 1) * 8 : col + 1;
            continue;
        }
        if (l.blank) {
            l.blank = false;
            l.indent = col;
            l.marker = starts_with_marker(std::string_view(t).substr(i));
        } else if (spaces >= 2 && !(spaces == 2 && std::strchr(".!?:;", before_gap))) {
            l.gap = true;
            if (gap_start < 256)
                l.ends.set(static_cast<std::size_t>(gap_start));
            if (col < 256)
                l.starts.set(static_cast<std::size_t>(col));
        }
        spaces = 0;
        l.trail_ff = false;
        l.before_last = l.last;
        l.last = static_cast<char>(c);
        if (!l.first)
            l.first = static_cast<char>(c);
        before_gap = c;
        if (is_box(c))
            l.box = true;
        if (c >= 'A' && c <= 'Z')
            ++capitals;
        else if (c >= 'a' && c <= 'z')
            ++small;
        if (is_rule_char(c)) {
            ++rule_chars;
            run = c == run_char ? run + 1 : 1;
            run_char = c;
            longest_run = std::max(longest_run, run);
        } else {
            ++other_chars;
            run = 0;
            run_char = 0;
        }
        ++col;
        l.length = col;
    }
    l.rule = other_chars == 0 && rule_chars >= 3 && longest_run >= 3;
    l.caps = capitals >= 2 && small == 0;
}

bool aligned(const LayoutLine& a, const LayoutLine& b)
{
    return !a.blank && !b.blank && a.gap && b.gap && ((a.starts & b.starts).any() || (a.ends & b.ends).any());
}

bool Layout::only_padding_left()
{
    for (;;) {
        auto ahead = input_.ahead();
        if (ahead.empty())
            return true;
        for (std::uint8_t c : ahead) {
            if (c == 0x1A)
                input_.note_ctrl_z();
            else if (c != 0)
                return false;
        }
        input_.take_ahead(ahead.size());
    }
}

bool Layout::read_line(LayoutLine& l)
{
    l.text.clear();
    l.cut = false;
    for (;;) {
        auto ahead = input_.ahead();
        if (ahead.empty() || at_end_) {
            // The end of the text, or a read error, which next_token reports.
            if (!at_end_) {
                at_end_ = true;
                if (input_.next_token().kind == FATAL) {
                    fatal_ = true;
                    return false;
                }
            }
            break;
        }
        const std::uint8_t* const begin = ahead.data();
        const std::uint8_t* const end = begin + ahead.size();
        const std::uint8_t* p = begin;
        bool line_end = false;
        // Most lines hold only kept bytes up to their line feed: they are taken whole.
        if (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            const auto* lf = static_cast<const std::uint8_t*>(found);
            const std::size_t n = static_cast<std::size_t>(lf - p);
            // The byte before the line feed can be read even at the buffer's start.
            const bool after_cr = lf[-1] == '\r';
            const bool cr = n > 0 && after_cr;
            // What the line holds past its leading spaces is found here,
            // once: without special bytes it is all kept.
            std::size_t lead = leading_spaces(p, end);
            lead = std::min(lead, n - cr);
            const Holds h = l.text.empty() ? holds(p + lead, n - cr - lead) : Holds{};
            const bool kept = l.text.empty() ? !h.special || all_kept(p, n - cr) : all_kept(p, n - cr);
            if (n - cr <= kLineMax - l.text.size() && kept) {
                const bool fresh = l.text.empty();
                if (!after_cr)
                    input_.note_stray_crlf();
                l.text.append(reinterpret_cast<const char*>(p), n - cr);
                input_.take_ahead(n + 1);
                ++steps_;
                // Most lines end in a character: nothing to strip, and a
                // line of plain words is judged from the bytes read.
                if (n - cr > 0 && !is_white(p[n - cr - 1])) {
                    if (fresh && lead < n - cr && !h.special && !h.double_space && h.lower)
                        judge_plain(l, std::string_view(reinterpret_cast<const char*>(p), n - cr), lead, h.hyphen);
                    return true;
                }
                goto padded;
            }
        }
        while (p < end) {
            const std::uint8_t c = *p;
            const std::uint8_t cls = kByteClass[c];
            if (cls == kKeep) {
                // A run of kept bytes at once, up to the room of the line.
                const std::uint8_t* q = p + 1;
                while (q < end && kByteClass[*q] == kKeep)
                    ++q;
                const std::size_t room = kLineMax - l.text.size();
                const std::size_t n = std::min(static_cast<std::size_t>(q - p), room);
                l.text.append(reinterpret_cast<const char*>(p), n);
                p += n;
                if (l.text.size() == kLineMax) {
                    l.cut = true;
                    break;
                }
                continue;
            }
            if (c == '\n') {
                // A line feed alone ends a line too, and tells of a text
                // that is not strictly DOS.
                if (p[-1] != '\r')
                    input_.note_stray_crlf();
                ++p;
                line_end = true;
                break;
            }
            if (cls == kReturn) {
                if (p + 1 < end ? p[1] != '\n' : false)
                    input_.note_stray_crlf();
            } else if (cls == kCtrlZ) {
                input_.note_ctrl_z();
            } else if (cls == kNul) {
                // NULs that fill the file's last record mean nothing;
                // anywhere else the file is no text.
                input_.take_ahead(static_cast<std::size_t>(p - begin));
                if (!only_padding_left()) {
                    input_.refuse_nul();
                    fatal_ = true;
                    return false;
                }
                at_end_ = true;
                if (input_.next_token().kind == FATAL) {
                    fatal_ = true;
                    return false;
                }
                p = begin;
                goto padded;
            }
            ++p;
        }
        // A carriage return at the end of the buffer is stray unless a
        // line feed starts the next one.
        if (p == end && end > begin && end[-1] == '\r' && !line_end && !l.cut && end[0] != '\n') {
            input_.take_ahead(static_cast<std::size_t>(p - begin));
            auto next = input_.ahead();
            if (next.empty() || next[0] != '\n')
                input_.note_stray_crlf();
            continue;
        }
        input_.take_ahead(static_cast<std::size_t>(p - begin));
        if (line_end) {
            ++steps_;
            break;
        }
        if (l.cut)
            break;
    }
padded:
    // Trailing spaces and tabs go, also those before trailing form feeds.
    std::size_t last = l.text.size();
    while (last > 0 && is_white(static_cast<std::uint8_t>(l.text[last - 1])))
        --last;
    if (last < l.text.size()) {
        const auto feeds = static_cast<std::size_t>(std::count(l.text.begin() + static_cast<std::ptrdiff_t>(last), l.text.end(), '\f'));
        l.text.resize(last);
        l.text.append(feeds, '\f');
    }
    if (!at_end_ || !l.text.empty())
        return true;
    return false;
}

bool Layout::short_line(const LayoutLine& l) const
{
    const int width = std::clamp(width_, 40, 80);
    return !l.blank && !l.cut && l.length * 5 < width * 3;
}

int Layout::base_indent(std::size_t i)
{
    int base = at(i).indent;
    for (std::size_t k = 0; k < std::min(indents_seen_, kBehind); ++k)
        base = std::min(base, indents_[k]);
    for (std::size_t j = i + 1; j < read_ && j <= i + kAhead; ++j)
        if (!at(j).blank)
            base = std::min(base, at(j).indent);
    return base;
}

bool Layout::item(std::size_t i)
{
    const LayoutLine& l = at(i);
    if (!l.marker)
        return false;
    if (i == 0 || at(i - 1).blank || in_item_)
        return true;
    // After a line that stops mid-sentence the "marker" is a word of it.
    const auto c = static_cast<std::uint8_t>(at(i - 1).last);
    return !(is_letter(c) || (c >= '0' && c <= '9') || c == ',');
}

bool Layout::aligned_block(std::size_t i)
{
    const LayoutLine& l = at(i);
    if (l.box)
        return true;
    const bool has_before = i > 0 && !at(i - 1).blank;
    const bool has_after = i + 1 < read_ && !at(i + 1).blank;
    if (l.gap && ((has_before && aligned(l, at(i - 1))) || (has_after && aligned(l, at(i + 1)))))
        return true;
    // A table's head or foot, set off from its rows by a rule.
    if (l.gap && ((i >= 2 && at(i - 1).rule && aligned(l, at(i - 2))) ||
                  (i + 2 < read_ && at(i + 1).rule && aligned(l, at(i + 2)))))
        return true;
    // An indented block: two lines or more set in from the text around
    // them, that do not go on with a list item.
    if (l.marker || (in_item_ && l.indent >= item_indent_))
        return false;
    auto indented = [](const LayoutLine& n, int base) { return !n.blank && !n.marker && n.indent >= base + 2; };
    // The base indent is looked for only where a line and a neighbour are set in at all.
    if (!indented(l, 0) || !((has_before && indented(at(i - 1), 0)) || (has_after && indented(at(i + 1), 0))))
        return false;
    const int base = base_indent(i);
    return indented(l, base) && ((has_before && indented(at(i - 1), base)) || (has_after && indented(at(i + 1), base)));
}

void Layout::write_char(std::uint8_t c)
{
    if (c == '-')
        output_.put_hyphen();
    else if (c >= 0x80)
        output_.put_high(c);
    else
        output_.put_byte(c);
}

void Layout::write_spaces(int n, bool pre, bool leading, bool paragraph_start)
{
    if (n <= 0)
        return;
    if (leading && !pre) {
        if (!paragraph_start)
            return;  // a line that goes on with the paragraph
        if (options_.leading_to_tabs) {
            for (int k = 0; k < (n + 4) / 5; ++k)
                output_.put_tab();
            return;
        }
        if (options_.remove_leading)
            return;
        if (options_.leading_to_indent) {
            output_.put_indent();
            return;
        }
    } else if (!leading && !pre && n >= 2) {
        if (options_.compress_to_space) {
            output_.put_byte(' ');
            return;
        }
        if (options_.compress_to_tab) {
            output_.put_tab();
            return;
        }
    }
    for (int k = 0; k < n; ++k)
        output_.put_byte(' ');
}

void Layout::write_line(const LayoutLine& l, bool pre, bool paragraph_start)
{
    if (l.plain) {
        // Its leading spaces, then its words as they are but for the hyphens.
        write_spaces(l.indent, pre, true, paragraph_start);
        const auto* p = reinterpret_cast<const std::uint8_t*>(l.text.data()) + l.indent;
        const auto* const end = reinterpret_cast<const std::uint8_t*>(l.text.data()) + l.text.size();
        if (!l.hyphen) {
            output_.put_text(p, static_cast<std::size_t>(end - p));
            return;
        }
        while (p < end) {
            const void* found = std::memchr(p, '-', static_cast<std::size_t>(end - p));
            const auto* hyphen = found ? static_cast<const std::uint8_t*>(found) : end;
            output_.put_text(p, static_cast<std::size_t>(hyphen - p));
            if (hyphen == end)
                break;
            output_.put_hyphen();
            p = hyphen + 1;
        }
        return;
    }
    bool leading = true;
    int spaces = 0;
    for (char ch : l.text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == ' ') {
            ++spaces;
            continue;
        }
        write_spaces(spaces, pre, leading, paragraph_start);
        spaces = 0;
        if (c == '\t') {
            if (pre || !leading || paragraph_start)
                output_.put_tab();
        } else if (c == '\f') {
            if (options_.hard_page_breaks)
                output_.put_byte(kHardPage);
        } else {
            leading = false;
            write_char(c);
        }
    }
}

bool Layout::run()
{
    enum Prev { kStart, kBlank, kText, kPage } prev = kStart;
    bool prev_pre = false;
    const bool pages = options_.hard_page_breaks != 0;
    for (std::size_t cur = 0;; ++cur) {
        while (!at_end_ && read_ < cur + kAhead + 1) {
            LayoutLine& l = at(read_);
            if (!read_line(l))
                break;
            // A line the reader found plain is judged already.
            if (l.judged)
                l.judged = false;
            else
                classify(l);
            width_ = std::max(width_, l.length);
            ++read_;
        }
        if (fatal_)
            return false;
        if (cur >= read_)
            break;
        if (steps_ >= 256) {
            progress_.steps(con_, steps_);
            steps_ = 0;
        }
        const LayoutLine& l = at(cur);
        if (l.blank)
            set_face(Face::kDefault);
        if (l.blank && !(l.lead_ff && pages)) {
            // An empty line ends the paragraph: one [HRt] for the line
            // before, one for itself.
            if (prev == kText)
                output_.put_byte(kHardReturn);
            output_.put_byte(kHardReturn);
            prev = kBlank;
            in_item_ = false;
            continue;
        }
        if (l.blank) {
            // Form feeds alone on their line: the page break ends the line before.
            write_line(l, true, true);
            prev = kPage;
            in_item_ = false;
            continue;
        }
        const bool is_item = item(cur);
        // Tables, box drawing and indented blocks are set in the monospaced
        // face, and so is a rule line that borders one.
        // A line of plain words has no gap, box or rule: only its indent
        // can make it part of a block.
        const bool block = (l.plain ? l.indent >= 2 && aligned_block(cur) : aligned_block(cur)) ||
                           (l.rule && (mono_ || (cur + 1 < read_ && !at(cur + 1).blank && aligned_block(cur + 1))));
        const bool pre = block || l.tab || l.rule;
        if (!block)
            set_face(Face::kDefault);
        bool paragraph_start = prev != kText;
        if (prev == kText && !(l.lead_ff && pages)) {
            const LayoutLine& p = at(cur - 1);
            const bool goes_on = in_item_ && !is_item && l.indent >= item_indent_;
            // A word hyphenated at the line end closes up, even after a short line.
            const bool hyphenated = p.last == '-' && is_letter(static_cast<std::uint8_t>(p.before_last)) &&
                                    l.first >= 'a' && l.first <= 'z';
            const bool keep = prev_pre || pre || is_item || (l.caps && short_line(l)) ||
                              (short_line(p) && !hyphenated) ||
                              (options_.hard_return_after_mark && kKindOf[static_cast<std::uint8_t>(p.last)] == MARK) ||
                              (!goes_on && l.indent > p.indent);
            if (keep) {
                output_.put_byte(kHardReturn);
                paragraph_start = true;
            } else if (!p.cut && !hyphenated) {
                // Words join with a space; a word hyphenated at the line end closes up.
                output_.put_byte(' ');
            }
            if (keep && !is_item)
                in_item_ = false;
        } else if (l.lead_ff && pages) {
            paragraph_start = true;
        }
        if (is_item) {
            in_item_ = true;
            item_indent_ = l.indent;
        }
        if (block)
            set_face(Face::kMono);
        write_line(l, pre, paragraph_start);
        prev = l.trail_ff && pages ? kPage : kText;
        prev_pre = pre;
        indents_[indents_seen_++ % kBehind] = l.indent;
    }
    progress_.steps(con_, steps_);
    return true;
}

}  // namespace vostrake
