// Phrase table of revision 33 help files, kept in |PhrIndex (bit-coded
// phrase lengths) and |PhrImage (the phrase texts back to back).
#pragma once

#include <cstdint>
#include <vector>

struct HallState {
    bool active = false;  // HallLoad has run: text parts are coded
    // Phrase k is text[start[k] .. start[k + 1]), clipped to the text held.
    // Only the phrases a text part can name are kept.
    std::vector<uint32_t> start;
    std::vector<uint8_t> text;  // the phrase texts, expanded
};
