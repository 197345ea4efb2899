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

#include "helpwriter.h"

namespace hw {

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
    // |PhrImage content (after its FILEHEADER): the text, LZ77-compressed
    // when asked, unless the compressed form has the text's size (equal
    // sizes mean a stored image).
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

// One topic set, built both ways: plain holds the text parts as the reader
// shows them (no phrase references).
// A copy whose text parts are coded with the Hall phrases; DataLen2 is the
// size of the plain text part (unless a record forces its own). A text part
// that coding does not shorten stays as it is.
TopicFile hallTopics(const TopicFile& plain, const std::vector<std::string>& phrases);
// A copy whose text parts hold 3.1 phrase references.
TopicFile phraseTopics(const TopicFile& plain, const std::vector<std::string>& phrases);
// Revision 33 with |PhrIndex and |PhrImage around topics from hallTopics;
// flags 4 or 8 for compressed topic blocks (the topics' options must agree).
HelpFile hallHelpFile(const TopicFile& coded, const FontTable& fonts, const HallPhrases& hp,
                      uint16_t flags = 4);
// |Phrases (compressed as the flags say) around topics from phraseTopics.
HelpFile phrasesHelpFile(const TopicFile& coded, const FontTable& fonts,
                         const std::vector<std::string>& phrases, uint16_t flags = 4,
                         uint8_t revision = 21);

}  // namespace hw
