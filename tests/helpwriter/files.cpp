// The small internal files: |SYSTEM, |FONT and |Phrases.
#include <stdexcept>

#include "helpwriter.h"

namespace hw {

// Revision 15 stores the title as a bare zero-ended string after the 12-byte header; any other
// revision wraps it in a record whose size counts the closing zero, so "Help" gives size 5.
Bytes systemFile(uint8_t revision, uint16_t flags, std::string_view title, uint32_t genDate) {
    Buf b;
    // SYSTEMHEADER: Magic, Version, Revision, Always0, Always1, GenDate, Flags.
    b.u8(0x6C).u8(3).u8(revision).u8(0).u16(1).u32(genDate).u16(flags);
    if (revision == 15) {
        b.cstr(title);
    } else {
        // SYSTEMREC of type 1: the title.
        b.u16(1).u16(static_cast<unsigned>(title.size() + 1)).cstr(title);
    }
    return b.b;
}

// The size field has 16 bits and counts only the data, not the four bytes of type and size before
// it, so data must stay within 65535 bytes.
Bytes systemRecord(uint16_t type, const Bytes& data) {
    Buf b;
    b.u16(type).u16(static_cast<unsigned>(data.size())).raw(data);
    return b.b;
}

Bytes languageRecords(uint16_t langId, const Bytes& charset) {
    // Record 9 holds four words the reader passes over, then the LANGID.
    Bytes b = systemRecord(9, Buf().u16(langId).u16(0).u16(0).u16(0).u16(langId).b);
    // An empty charset leaves record 11 out altogether instead of writing one of size 0.
    if (!charset.empty()) {
        const Bytes r = systemRecord(11, charset);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

FontTable& FontTable::name(std::string_view n) {
    names_.emplace_back(n);
    return *this;
}

FontTable& FontTable::add(const Font& f) {
    fonts_.push_back(f);
    return *this;
}

// Forces only the count in the header; bytes() still writes every font that was added.
FontTable& FontTable::numDescriptors(uint16_t n) {
    numDesc_ = n;
    return *this;
}

FontTable& FontTable::descriptorsOffset(uint16_t off) {
    descOff_ = off;
    return *this;
}

FontTable& FontTable::defDescriptor(uint16_t d) {
    def_ = d;
    return *this;
}

Bytes FontTable::bytes() const {
    std::vector<std::string> names = names_;
    // The defaults go into a local copy and apply only while no name was added; a single call of
    // name() replaces all three.
    if (names.empty()) names = {"Times New Roman", "Arial", "Courier New"};
    // Unless forced, the descriptors follow the names directly: three names give 8 + 20 * 3 = 68.
    uint16_t off = descOff_.value_or(static_cast<uint16_t>(8 + 20 * names.size()));
    Buf b;
    // FONTHEADER: NumFonts, NumDescriptors, DefDescriptor, DescriptorsOffset.
    b.u16(static_cast<unsigned>(names.size()))
        .u16(numDesc_.value_or(static_cast<uint16_t>(fonts_.size())))
        .u16(def_.value_or(8))
        .u16(off);
    for (const std::string& n : names) {
        Bytes field(20, 0);
        // Stopping at 19 characters keeps at least one zero at the end of each 20-byte field.
        for (size_t i = 0; i < n.size() && i < 19; i++) field[i] = static_cast<uint8_t>(n[i]);
        b.raw(field);
    }
    // A forced offset past the names is reached with zero bytes; a smaller one makes the resize
    // cut off what was already written, so the descriptors start exactly at off either way.
    if (b.size() < off) b.zeros(off - b.size());
    b.b.resize(off);
    // FONTDESCRIPTOR: Attributes, HalfPoints, FontFamily, FontName, Unknown, FGRGB, BGRGB.
    for (const Font& f : fonts_) {
        b.u8(f.attributes).u8(f.halfPoints).u8(f.family).u8(f.name).u8(f.unknown);
        b.u8(f.fg[0]).u8(f.fg[1]).u8(f.fg[2]).u8(f.bg[0]).u8(f.bg[1]).u8(f.bg[2]);
    }
    return b.b;
}

namespace {

// PHRASEHDR and the offset table, counted from the table's first byte.
Buf phraseHead(const std::vector<std::string>& phrases, bool compressed, int32_t phrasesSize) {
    size_t n = phrases.size();
    Buf b;
    b.i16(static_cast<int>(n)).u16(0x0100);
    if (compressed) b.i32(phrasesSize);
    // The table has one offset more than there are phrases, so each phrase ends where the next
    // begins: "ab" and "cde" give 6, 8, 11.
    size_t pos = 2 * (n + 1);
    b.u16(static_cast<unsigned>(pos));
    for (const std::string& p : phrases) {
        pos += p.size();
        // This also bounds the count: from 32767 phrases on, the table alone passes 16 bits and
        // the first phrase throws.
        if (pos > 0xFFFF) throw std::invalid_argument("phrases: offsets beyond 16 bits");
        b.u16(static_cast<unsigned>(pos));
    }
    return b;
}

}  // namespace

Bytes phrasesFile(const std::vector<std::string>& phrases, bool compressed) {
    std::string text;
    for (const std::string& p : phrases) text += p;
    // The size and the offsets describe the expanded text, even when the compressed form is what
    // follows.
    Buf b = phraseHead(phrases, compressed, static_cast<int32_t>(text.size()));
    if (compressed)
        b.raw(lzCompress(text));
    else
        b.raw(text);
    return b.b;
}

// The compressed text and its stated size are taken as given and not checked against the phrases,
// which supply only the count and offsets.
Bytes phrasesFileTokens(const std::vector<std::string>& phrases, const Bytes& compressedText,
                        int32_t phrasesSize) {
    Buf b = phraseHead(phrases, true, phrasesSize);
    b.raw(compressedText);
    return b.b;
}

}  // namespace hw
