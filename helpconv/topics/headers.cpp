// What both topic walks take from a topic header: the title of its text
// part, and the debug mark of the topic.
#include "paludra.h"

// The title is the text part up to its first zero byte. Unless the text is
// already expanded (|PhrIndex phrases), its phrase references are expanded
// as in the topic text: bytes 1 to 31 and the byte after them name a phrase,
// and an odd reference adds a blank.
void TopicTitle(const Paludra& p, ByteSpan text, bool expanded, std::vector<uint8_t>& title) {
    title.clear();
    for (size_t j = 0; j < text.size() && text[j] != 0; ++j) {
        const uint8_t x = text[j];
        if (expanded || x >= 0x20) {
            title.push_back(x);
            continue;
        }
        // Without phrases a control character is the title's own and shows nothing.
        if (!p.container.PhrasesLoaded) continue;
        const uint8_t second = j + 1 < text.size() ? text[++j] : 0;
        const uint16_t v = uint16_t((x - 1) * 256 + second);
        const std::span<const uint8_t> phrase = PhraseText(p, uint16_t(v / 2));
        title.insert(title.end(), phrase.begin(), phrase.end());
        if (v & 1) title.push_back(' ');
    }
}

void MarkTopic(Paludra& p, int16_t number) {
    const char mark[5] = {'#', char('0' + number / 100), char('0' + (number % 100) / 10),
                          char('0' + number % 10), ' '};
    p.writer->Mark(std::string_view(mark, sizeof mark));
}
