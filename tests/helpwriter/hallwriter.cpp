// Hall phrase files and the two phrase codings of text parts.
#include "hallwriter.h"

#include <algorithm>
#include <stdexcept>

namespace hw {

namespace {

// Codes topic text against a phrase list and builds the phrase files that belong to it. Matcher
// finds the longest phrase at a place; hallEncode() and phrasesEncode() turn its hits into two
// different byte codings. HallPhrases writes the phrase lengths as a bit stream in its index and
// the joined phrases in its image. hallTopics() and phraseTopics() apply a coding to the records,
// and the last two functions combine the result with the phrase files. References are positions in
// the list, so coding and files need the same phrases in the same order.
void add32(Bytes& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// Bits least significant first, in little-endian 32-bit words.
class BitSink {
public:
    void put(unsigned bit) {
        if (n_ % 8 == 0) b_.push_back(0);
        if (bit) b_.back() |= uint8_t(1u << (n_ % 8));
        ++n_;
    }
    // The lowest bit of v goes first, so 2 in two bits is written as 0, 1.
    void put(uint32_t v, int count) {
        for (int k = 0; k < count; ++k) put((v >> k) & 1);
    }
    Bytes words() const {
        Bytes w = b_;
        // Rounds up to whole 32-bit words: 5 bytes become 8, and an empty stream stays empty.
        w.resize((w.size() + 3) / 4 * 4, 0);
        return w;
    }

private:
    Bytes b_;
    size_t n_ = 0;
};

// Finds the longest phrase at a place of a text: phrases by first byte,
// longest first.
class Matcher {
public:
    Matcher(const std::vector<std::string>& phrases, size_t limit) : phrases_(phrases) {
        // Phrases from limit on have no reference in the coding concerned and are never offered.
        // Empty ones would match without advancing.
        for (size_t k = 0; k < std::min(limit, phrases.size()); ++k)
            if (!phrases[k].empty()) byFirst_[uint8_t(phrases[k][0])].push_back(k);
        // With the longest first, at() can stop at its first hit; equal lengths keep the lower
        // number in front.
        for (auto& list : byFirst_)
            std::stable_sort(list.begin(), list.end(),
                             [&](size_t a, size_t b) { return phrases[a].size() > phrases[b].size(); });
    }

    // Length of the longest phrase that matches text at i (0: none); *num
    // receives its number.
    size_t at(const Bytes& text, size_t i, size_t* num) const {
        for (size_t k : byFirst_[text[i]]) {
            const std::string& ph = phrases_[k];
            // The length test comes first and keeps the comparison inside the text. Without a
            // match *num stays untouched.
            if (ph.size() <= text.size() - i &&
                std::equal(ph.begin(), ph.end(), text.begin() + long(i),
                           [](char a, uint8_t b) { return uint8_t(a) == b; })) {
                *num = k;
                return ph.size();
            }
        }
        return 0;
    }

private:
    // Only a reference, so the list has to outlive the Matcher.
    const std::vector<std::string>& phrases_;
    std::vector<size_t> byFirst_[256];
};

}  // namespace

std::string HallPhrases::text() const {
    std::string t;
    for (const auto& ph : phrases) t += ph;
    return t;
}

Bytes HallPhrases::image() const {
    const std::string t = text();
    if (compressedImage) {
        Bytes lz = lzCompress(t);
        // Equal stored and full sizes would leave the index header unable to show that the image
        // is compressed, so the plain text is used then. A longer compressed form is still
        // returned.
        if (lz.size() != t.size()) return lz;
    }
    return Bytes(t.begin(), t.end());
}

Bytes hallLengthBits(const std::vector<std::string>& phrases, int B) {
    if (B < 0 || B > 15) throw std::invalid_argument("bit count out of range");
    BitSink s;
    for (const auto& ph : phrases) {
        if (ph.empty()) throw std::invalid_argument("empty phrase");
        // Stores length - 1 as its quotient by 2^B in one bits, a zero bit, then the B low bits.
        // With B = 2 a length of 7 gives v = 6: one 1, the 0, then 2 as 0, 1.
        const uint32_t v = uint32_t(ph.size() - 1);
        for (uint32_t q = v >> B; q > 0; --q) s.put(1);
        s.put(0);
        // For B = 0 there is no remainder, yet one zero bit is still written.
        s.put(B ? v & ((1u << B) - 1) : 0, std::max(B, 1));
    }
    return s.words();
}

Bytes HallPhrases::index() const {
    const Bytes lengths = lengthBits ? *lengthBits : hallLengthBits(phrases, bits);
    BitSink flags;
    for (size_t k = 0; k < phrases.size(); ++k) flags.put(1);
    const Bytes flagWords = flags.words();

    // 28 is the fixed part written below. The size field leaves out its first 24 bytes, so 4 bytes
    // each of lengths and flags give 36 - 24 = 12.
    const uint32_t used = uint32_t(28 + lengths.size() + flagWords.size());
    Bytes b;
    add32(b, 1);
    add32(b, numPhrases.value_or(uint32_t(phrases.size())));
    add32(b, used - 24);
    add32(b, imageSize.value_or(uint32_t(text().size())));
    add32(b, imageStoredSize.value_or(uint32_t(image().size())));
    add32(b, 0);
    const uint16_t word = bitWord.value_or(uint16_t(bits & 0x0F));
    b.push_back(uint8_t(word));
    b.push_back(uint8_t(word >> 8));
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), lengths.begin(), lengths.end());
    b.insert(b.end(), flagWords.begin(), flagWords.end());
    return b;
}

HallCode& HallCode::phrase(unsigned n) {
    if (n >= 128) return phraseLong(n);
    // The low bits of the first byte tell the codes apart: 0 is a short phrase, 01 a long one, 011
    // literals, 0111 blanks and 1111 zeros.
    b_.push_back(uint8_t(2 * n));
    return *this;
}

HallCode& HallCode::phraseLong(unsigned n) {
    if (n < 128 || n > 16511) throw std::invalid_argument("no two-byte form for this phrase");
    // Phrase 1000 leaves 872 = 3 * 256 + 104, giving bytes 13 and 104. At the limit of 16511 the
    // high part is 63, the most that six bits hold.
    b_.push_back(uint8_t(((n - 128) / 256) << 2 | 1));
    b_.push_back(uint8_t((n - 128) % 256));
    return *this;
}

HallCode& HallCode::lits(std::string_view s) { return lits(Bytes(s.begin(), s.end())); }

HallCode& HallCode::lits(const Bytes& s) {
    for (size_t i = 0; i < s.size(); i += 32) {
        const size_t n = std::min<size_t>(32, s.size() - i);
        // The upper five bits hold the count less one, hence runs of 32: 40 bytes become 0xFB with
        // 32 bytes, then 0x3B with 8.
        b_.push_back(uint8_t((n - 1) << 3 | 3));
        b_.insert(b_.end(), s.begin() + long(i), s.begin() + long(i + n));
    }
    return *this;
}

HallCode& HallCode::spaces(unsigned n) {
    // Four bits hold the count less one, so 20 blanks give 0xF7 for 16 and 0x37 for 4. Zero blanks
    // write nothing.
    for (; n > 0; n -= std::min(n, 16u)) b_.push_back(uint8_t((std::min(n, 16u) - 1) << 4 | 7));
    return *this;
}

HallCode& HallCode::zeros(unsigned n) {
    for (; n > 0; n -= std::min(n, 16u)) b_.push_back(uint8_t((std::min(n, 16u) - 1) << 4 | 15));
    return *this;
}

HallCode& HallCode::raw(const Bytes& b) {
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
}

Bytes hallEncode(const Bytes& plain, const std::vector<std::string>& phrases) {
    HallCode c;
    Bytes literal;
    // Pending literals have to go out before any other code, or the text would change its order.
    // An empty buffer adds nothing.
    auto flush = [&] {
        c.lits(literal);
        literal.clear();
    };
    const Matcher match(phrases, 16512);
    for (size_t i = 0; i < plain.size();) {
        size_t num = 0;
        const size_t m = match.at(plain, i, &num);
        // A one-byte phrase is passed over; its byte goes on as a literal or as part of a run.
        if (m >= 2) {
            flush();
            c.phrase(unsigned(num));
            i += m;
        } else if (plain[i] == ' ' || plain[i] == 0) {
            flush();
            size_t n = 1;
            while (i + n < plain.size() && plain[i + n] == plain[i] && n < 16) ++n;
            plain[i] ? c.spaces(unsigned(n)) : c.zeros(unsigned(n));
            i += n;
        } else {
            literal.push_back(plain[i++]);
        }
    }
    flush();
    return c.bytes();
}

Bytes phrasesEncode(const Bytes& plain, const std::vector<std::string>& phrases) {
    Bytes out;
    // The first byte may reach 31 at most, which ends the numbers at 3967.
    const Matcher match(phrases, 3968);
    for (size_t i = 0; i < plain.size();) {
        // Such a byte would read as the start of a phrase reference. Bytes covered by a matched
        // phrase are not tested.
        if (plain[i] >= 1 && plain[i] <= 0x1F) throw std::invalid_argument("control byte in text");
        size_t num = 0;
        const size_t m = match.at(plain, i, &num);
        if (m >= 2) {
            i += m;
            unsigned v = unsigned(2 * num);
            if (i < plain.size() && plain[i] == ' ') {
                v += 1;
                ++i;
            }
            out.push_back(uint8_t(v / 256 + 1));
            out.push_back(uint8_t(v % 256));
        } else {
            out.push_back(plain[i++]);
        }
    }
    return out;
}

TopicFile hallTopics(const TopicFile& plain, const std::vector<std::string>& phrases) {
    TopicFile t = plain;
    for (Record& r : t.records()) {
        const bool forced = r.dataLen2.has_value();
        // The plain length has to be taken before linkData2 is replaced. A length set beforehand
        // is kept, and that record is coded even if it grows.
        if (!forced) r.dataLen2 = int32_t(r.linkData2.size());
        // A coded form no shorter than the text would be taken as the text
        // stored: the compiler stores such a text part as it is.
        Bytes coded = hallEncode(r.linkData2, phrases);
        if (forced || coded.size() < r.linkData2.size()) r.linkData2 = std::move(coded);
    }
    return t;
}

TopicFile phraseTopics(const TopicFile& plain, const std::vector<std::string>& phrases) {
    TopicFile t = plain;
    for (Record& r : t.records()) r.linkData2 = phrasesEncode(r.linkData2, phrases);
    // The topic file now carries its own list, so HelpFile::build() does not lend it another one.
    t.options().phrases = phrases;
    return t;
}

HelpFile hallHelpFile(const TopicFile& coded, const FontTable& fonts, const HallPhrases& hp,
                      uint16_t flags) {
    HelpFile f;
    f.system(33, flags).fonts(fonts);
    f.addFile("|PhrIndex", hp.index()).addFile("|PhrImage", hp.image());
    f.topic(coded);
    return f;
}

HelpFile phrasesHelpFile(const TopicFile& coded, const FontTable& fonts,
                         const std::vector<std::string>& phrases, uint16_t flags, uint8_t revision) {
    HelpFile f;
    // Queued before the topic, so |Phrases lies ahead of |TOPIC in the finished file.
    f.system(revision, flags).fonts(fonts).phrases(phrases);
    f.topic(coded);
    return f;
}

}  // namespace hw
