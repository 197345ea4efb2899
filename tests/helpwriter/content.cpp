// Paragraph blocks, text with format codes, and the records built from them.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "helpwriter.h"

namespace hw {

// ---------------------------------------------------------------------------
// Para. Value slots in the order the flags of byte 1 announce them.

namespace {
// Turns paragraph settings, formatted text and tables into topic records. Para holds optional
// encoded values and writes those that are set in a fixed order, announced by two flag bytes; the
// order of Slot decides both the flag bits and the sequence. Text keeps two streams, the text
// bytes and the format codes, which code() extends together so that they stay in step. The record
// functions close a copy of the Text, then put paragraph block and codes into linkData1 and the
// text bytes into linkData2.
enum Slot { kBefore, kAfter, kLines, kLeft, kRight, kFirst };
}

// The int forms go through valBytes(), which throws for a value without an encoding, such as 128.
// The Bytes forms below store what they get unchecked.
Para& Para::spaceBefore(int v) { return spaceBefore(valBytes(v)); }
Para& Para::spaceAfter(int v) { return spaceAfter(valBytes(v)); }
Para& Para::lineSpacing(int v) { return lineSpacing(valBytes(v)); }
Para& Para::leftIndent(int v) { return leftIndent(valBytes(v)); }
Para& Para::rightIndent(int v) { return rightIndent(valBytes(v)); }
Para& Para::firstIndent(int v) { return firstIndent(valBytes(v)); }

Para& Para::spaceBefore(const Bytes& raw) { vals_[kBefore] = raw; return *this; }
Para& Para::spaceAfter(const Bytes& raw) { vals_[kAfter] = raw; return *this; }
Para& Para::lineSpacing(const Bytes& raw) { vals_[kLines] = raw; return *this; }
Para& Para::leftIndent(const Bytes& raw) { vals_[kLeft] = raw; return *this; }
Para& Para::rightIndent(const Bytes& raw) { vals_[kRight] = raw; return *this; }
Para& Para::firstIndent(const Bytes& raw) { vals_[kFirst] = raw; return *this; }

Para& Para::border(uint8_t bits, uint16_t width) {
    border_ = Buf().u8(bits).u16(width).b;
    return *this;
}

Para& Para::centered() {
    centered_ = true;
    return *this;
}

Para& Para::rightAligned() {
    right_ = true;
    return *this;
}

Para& Para::tabs(const std::vector<int>& stops) {
    // The count byte is 0x80 + 2 * n: 63 stops give 0xFE, while 64 would overflow the byte to 0.
    if (stops.size() > 63) throw std::invalid_argument("Para::tabs: at most 63 stops");
    std::vector<Bytes> raw;
    for (int s : stops) raw.push_back(tabBytes(s));
    return tabsRaw(static_cast<uint8_t>(0x80 + 2 * stops.size()), raw);
}

// The count byte is written as given and is not compared with the number of stops.
Para& Para::tabsRaw(uint8_t countByte, const std::vector<Bytes>& stops) {
    Buf b;
    b.u8(countByte);
    for (const Bytes& s : stops) b.raw(s);
    tabs_ = b.b;
    return *this;
}

Para& Para::id(uint16_t v) {
    id_ = v;
    return *this;
}

Para& Para::flags(uint8_t f1, uint8_t f2) {
    flags_ = std::make_pair(f1, f2);
    return *this;
}

Para& Para::trailer(const Bytes& raw) {
    trailer_ = raw;
    return *this;
}

Bytes Para::bytes() const {
    uint8_t f1 = 0, f2 = 0;
    // Slot k owns bit 0x02 << k, so space before is 0x02 and first indent is 0x40.
    for (int k = 0; k < 6; k++)
        if (vals_[k]) f1 |= static_cast<uint8_t>(0x02 << k);
    if (border_) f2 |= 0x01;
    if (tabs_) f2 |= 0x02;
    if (right_) f2 |= 0x04;
    if (centered_) f2 |= 0x08;
    // Explicit flags replace both derived bytes, but the values that were set are still written,
    // so the two can disagree.
    if (flags_) std::tie(f1, f2) = *flags_;
    Buf b;
    b.u16(id_).u8(f1).u8(f2);
    // The values carry no tags. A reader tells them apart only by the flags and this order: slots,
    // border, tabs.
    for (const auto& v : vals_)
        if (v) b.raw(*v);
    if (border_) b.raw(*border_);
    if (tabs_) b.raw(*tabs_);
    b.raw(trailer_);
    return b.b;
}

// ---------------------------------------------------------------------------
// Text.

Text& Text::text(std::string_view s) {
    for (char c : s) {
        uint8_t u = static_cast<uint8_t>(c);
        // Low bytes have other meanings in the text stream: zero stands for a format code and 1 to
        // 31 start a phrase reference.
        if (u < 0x20) throw std::invalid_argument("Text::text: control byte (use raw or a code)");
        text_.push_back(u);
    }
    return *this;
}

Text& Text::raw(const Bytes& textBytes) {
    text_.insert(text_.end(), textBytes.begin(), textBytes.end());
    return *this;
}

Text& Text::phrase(unsigned num, bool blank) {
    // The lowest bit says that a blank follows the phrase. Phrase 200 with a blank gives v = 401,
    // stored as bytes 2 and 145. The first byte may not exceed 31, so the highest number is 3967.
    unsigned v = num * 2 + (blank ? 1 : 0);
    if (v / 256 + 1 > 31) throw std::invalid_argument("Text::phrase: number too large");
    return phraseRef(static_cast<uint8_t>(v / 256 + 1), static_cast<uint8_t>(v % 256));
}

PhraseIndex::PhraseIndex(const std::vector<std::string>& phrases) : phrases_(phrases), byFirst_(256) {
    // A reference reaches phrases 0 to 3967 only.
    for (size_t k = 0; k < phrases_.size() && k < 3968; k++)
        if (!phrases_[k].empty()) byFirst_[static_cast<uint8_t>(phrases_[k][0])].push_back(static_cast<int>(k));
    // Longest first, so the first hit in match() is the longest one; among equal lengths the lower
    // number wins.
    for (auto& v : byFirst_)
        std::stable_sort(v.begin(), v.end(), [&](int a, int b) { return phrases_[a].size() > phrases_[b].size(); });
}

int PhraseIndex::match(std::string_view s) const {
    // The lookup below reads s[0], so an empty text has to leave first.
    if (s.empty()) return -1;
    for (int k : byFirst_[static_cast<uint8_t>(s[0])])
        if (s.substr(0, phrases_[k].size()) == phrases_[k]) return k;
    return -1;
}

Text& Text::phrased(std::string_view s, const std::vector<std::string>& phrases) {
    return phrased(s, PhraseIndex(phrases));
}

Text& Text::phrased(std::string_view s, const PhraseIndex& phrases) {
    size_t i = 0;
    while (i < s.size()) {
        int hit = phrases.match(s.substr(i));
        if (hit < 0) {
            // Single characters pass through text(), so a control byte outside a phrase throws
            // here too.
            text(s.substr(i, 1));
            i++;
            continue;
        }
        i += phrases[static_cast<size_t>(hit)].size();
        // One blank at most is absorbed into the reference; a second one goes on as text or as the
        // start of another phrase.
        bool blank = i < s.size() && s[i] == ' ';
        if (blank) i++;
        phrase(static_cast<unsigned>(hit), blank);
    }
    return *this;
}

Text& Text::phraseRef(uint8_t b1, uint8_t b2) {
    text_.push_back(b1);
    text_.push_back(b2);
    return *this;
}

// The zero byte marks the place in the text where the next entry of codes_ applies, so both
// streams must grow together.
Text& Text::code(const Bytes& codeAndOperand) {
    text_.push_back(0);
    codes_.insert(codes_.end(), codeAndOperand.begin(), codeAndOperand.end());
    return *this;
}

// Adds to the codes only. Where a zero byte is wanted in the text, the caller has to add it with
// raw().
Text& Text::rawFormat(const Bytes& formatBytes) {
    codes_.insert(codes_.end(), formatBytes.begin(), formatBytes.end());
    return *this;
}

Text& Text::font(unsigned n) { return code(Buf().u8(0x80).u16(n).b); }
Text& Text::lineBreak() { return code({0x81}); }
Text& Text::parEnd() { return code({0x82}); }
Text& Text::tab() { return code({0x83}); }

// Type 0x22: the picture lives in |bmN. Operand: compressed PictureSize (4
// bytes), hotspot count, then the 16-bit picture number; the converter takes
// the type, five bytes and the number's low byte.
Text& Text::picture(unsigned num, uint8_t code) {
    // 2 * 2 + 1 is the four-byte form of the value 2; compULong() would pick the two-byte form for
    // so small a number.
    return pictureRaw(code, 0x22, Buf().u32(2 * 2 + 1).u8(0).u16(num).b);
}

Text& Text::pictureRaw(uint8_t code, uint8_t type, const Bytes& operand) {
    return this->code(Buf().u8(code).u8(type).raw(operand).b);
}

Text& Text::hotspot(uint8_t code, uint32_t hash) { return this->code(Buf().u8(code).u32(hash).b); }

// The 16-bit length counts the operand alone, without the code byte and itself. For macro() that
// includes the ending zero, so five characters give 6.
Text& Text::hotspotVar(uint8_t code, const Bytes& operand) {
    return this->code(Buf().u8(code).u16(static_cast<unsigned>(operand.size())).raw(operand).b);
}

Text& Text::macro(std::string_view m) { return hotspotVar(0xC8, Buf().cstr(m).b); }
Text& Text::hotspotEnd() { return code({0x89}); }

Text& Text::jump(std::string_view s, uint32_t hash) { return hotspot(0xE3, hash).text(s).hotspotEnd(); }

Text& Text::code20(uint32_t v) { return code(Buf().u8(0x20).u32(v).b); }

Text& Text::end() {
    code({0xFF});
    // Remembered so that finished() does not add a second end code. A 0xFF put in through
    // rawFormat() does not set it.
    ended_ = true;
    return *this;
}

// Closes a copy, so the caller can go on adding to the original or use it for several records.
Text Text::finished() const {
    Text t = *this;
    if (!t.ended_) t.end();
    return t;
}

// ---------------------------------------------------------------------------
// Records.

Record rawRecord(uint8_t type, const Bytes& linkData1, const Bytes& linkData2) {
    Record r;
    r.type = type;
    r.linkData1 = linkData1;
    r.linkData2 = linkData2;
    return r;
}

Record topicHeader(uint32_t topicNum, std::string_view title, Ver v) {
    Record r;
    r.type = 2;
    r.linkData2 = Buf().cstr(title).b;
    if (v == Ver::V31) {
        // BlockSize, BrowseBck, BrowseFor, TopicNum, NonScroll, Scroll, NextTopic.
        r.linkData1 = Buf().i32(0).i32(-1).i32(-1).u32(topicNum).i32(-1).i32(-1).i32(-1).b;
        r.autoTopicHeader = true;
    } else {
        // BlockSize, previous topic number, 0, next topic number, 0.
        r.linkData1 = Buf().i32(0).i16(static_cast<int>(topicNum) - 1).i16(0).i16(static_cast<int>(topicNum) + 1)
                          .i16(0).b;
    }
    return r;
}

Record displayTextPrefix(const Bytes& prefix, const Para& p, const Text& t, uint8_t type) {
    Text f = t.finished();
    Record r;
    r.type = type;
    r.linkData1 = Buf().raw(prefix).raw(p.bytes()).raw(f.formatCodes()).b;
    r.linkData2 = f.textPart();
    return r;
}

Record displayText(const Para& p, const Text& t, Ver v) {
    // The size includes the zero byte of the end code, so abc counts as 4.
    size_t textSize = t.finished().textPart().size();
    Buf prefix;
    prefix.raw(compULong(static_cast<uint32_t>(textSize)));
    if (v == Ver::V31) {
        // TopicLength: a two-byte form whose high byte is 0x80 would be taken
        // for the marker the converter searches from index 3.
        unsigned len = static_cast<unsigned>(std::min<size_t>(textSize, 32767));
        // These lengths encode as 0x8001 to 0x80FF. The nearest smaller one, 16383, gives 0x7FFF
        // and so avoids the marker byte.
        if (len >= 16384 && len <= 16511) len = 16383;
        prefix.raw(compUShort(len));
    }
    prefix.u8(0x00).u8(0x80);
    return displayTextPrefix(prefix.b, p, t, v == Ver::V31 ? 0x20 : 0x01);
}

Record tableRecord(const Table& t) {
    Buf d1, d2;
    std::vector<Text> texts;
    // All texts are closed first, because their total size is written ahead of the cells.
    for (const Cell& c : t.cells) texts.push_back(c.text.finished());
    for (const Text& x : texts) d2.raw(x.textPart());

    // TopicSize in its two-byte form (index 0, 1), then TopicLength: an odd
    // first byte (two-byte form) moves the column count to index 4.
    d1.raw(compULong(static_cast<uint32_t>(std::min<size_t>(d2.size(), 32767))));
    unsigned len = static_cast<unsigned>(std::min<size_t>(d2.size(), 32767));
    // The form is forced by changing the number: a 40-byte text with longLength is written as 128.
    // Without it the length is capped at 127 and takes one byte, which puts the column count at
    // index 3.
    if (t.longLength && len < 128) len = 128;
    if (!t.longLength && len >= 128) len = 127;
    d1.raw(compUShort(len));
    d1.u8(t.columnCount.value_or(static_cast<uint8_t>(t.columns.size())));
    d1.u8(t.kind);
    if (t.kind == 0) d1.i16(t.minWidth);
    for (const Column& c : t.columns) d1.u16(c.width).u16(c.space);
    for (size_t i = 0; i < t.cells.size(); i++) {
        const Cell& c = t.cells[i];
        d1.i16(c.column).u8(0).u8(c.rflength).zeros(3);
        d1.raw(c.para.bytes());
        // Each cell's codes end with their own 0xFF, while the texts lie joined in linkData2 in
        // the same cell order.
        d1.raw(texts[i].formatCodes());
    }
    // A cell starts with its 16-bit column number, so -1 in that place ends the list.
    if (t.terminator) d1.i16(-1);
    return rawRecord(0x23, d1.b, d2.b);
}

}  // namespace hw
