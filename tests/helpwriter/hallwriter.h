// Hall phrases for the test help files (revision 33): |PhrIndex with the
// phrase lengths as a bit stream, |PhrImage stored or LZ77-compressed, and
// text parts coded with those phrases. Also the phrase coding of 3.1 files,
// so that one topic set can be built both ways and compared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

using Bytes = std::vector<uint8_t>;

// The phrases and how their index and image are written.
struct HallPhrases {
    std::vector<std::string> phrases;  // each at least one byte long
    int bits = 2;                      // B, 0 to 15
    bool compressedImage = true;       // LZ77 (stored when that gains nothing)
    // Header fields forced for damaged or odd files.
    std::optional<uint32_t> numPhrases, imageSize, imageStoredSize;
    std::optional<uint16_t> bitWord;   // the whole 16-bit word at +24
    // The length stream as the caller gives it, in place of the lengths of
    // the phrases (bytes; the reader takes them as 32-bit words).
    std::optional<Bytes> lengthBits;

    // The phrase texts back to back.
    std::string text() const;
    // |PhrImage content (after its FILEHEADER): the text, compressed when
    // asked and when that makes it smaller.
    Bytes image() const;
    // |PhrIndex content (after its FILEHEADER): the 28-byte header, the
    // lengths, then one flag bit per phrase from the next word on.
    Bytes index() const;
};

// Bit stream of phrase lengths with bit count B, padded to whole 32-bit
// words: per phrase, (len - 1) >> B one bits, a zero bit, then the low
// max(B, 1) bits of len - 1 (for B = 0 that bit is 0).
Bytes hallLengthBits(const std::vector<std::string>& phrases, int B);

// Hand-made coded text parts.
class HallCode {
public:
    HallCode& phrase(unsigned n);      // one byte below 128, else two
    HallCode& phraseLong(unsigned n);  // the two-byte form, n from 128 to 16511
    HallCode& lits(std::string_view s);  // literal runs of up to 32 bytes
    HallCode& lits(const Bytes& s);
    HallCode& spaces(unsigned n);      // runs of up to 16
    HallCode& zeros(unsigned n);       // runs of up to 16
    HallCode& raw(const Bytes& b);     // bytes as they are (cut-off codes)
    const Bytes& bytes() const { return b_; }

private:
    Bytes b_;
};

// Codes a text part with the Hall phrases: the longest phrase that matches
// (two bytes or more), else a run of spaces or zero bytes, else literals.
Bytes hallEncode(const Bytes& plain, const std::vector<std::string>& phrases);
// The 3.1 form of a text part: the longest phrase that matches becomes a
// two-byte reference, which also takes a blank that follows it. The text
// must hold no bytes 0x01 to 0x1F; at most 3968 phrases are used.
Bytes phrasesEncode(const Bytes& plain, const std::vector<std::string>& phrases);

}  // namespace hw
