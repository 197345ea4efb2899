// Working state of the Word document writer, one per run.
#pragma once

#include <cstdint>

// Room for the largest paragraph entry newline can build before it checks
// the length: head 8, spacings and indents 20, table 2, borders 24 and the
// tab change for all seven places of the tab table (4 + 3 * 7).
inline constexpr int kParformRoom = 8 + 20 + 2 + 24 + 4 + 3 * 7;

struct WorddocState {
    // Header image (file information block); written as a placeholder by
    // InitHeader, filled by the closing passes and written again at the end.
    uint8_t header[384] = {};

    // Offset of each header table from the start of the closing tables, and
    // its length; the start values describe one page of each formatting kind.
    int32_t Foffs[38] = {0,   0,   36,  36,  36,  36,  36,  50,  68,  68,
                         68,  68,  68,  78,  68,  88,  143, 143, 143, 143,
                         143, 143, 143, 143, 143, 145, 145, 145, 145, 145,
                         145, 175, 227, 175, 36,  0,   175, 175};
    int16_t Flen[38] = {36, 36, 0, 0, 0, 0, 14, 18, 0, 0, 0, 0, 10, 10, 0, 55, 0, 0, 0,
                        0,  0,  0, 0, 0, 2, 0,  0,  0, 0, 0, 30, 52, 47, 0, 0, 0, 0, 0};

    // Paragraph entry being built by newline, and its length.
    uint8_t parform[kParformRoom] = {};
    int16_t pflen = 0;

    // Format number of the last character format record; 255 is no entry's.
    uint8_t PreviousFormat = 255;

    // Format number of the current help font, and whether a hotspot is
    // open (font changes then pick the hotspot variant).
    uint8_t form = 0;
    int16_t green = 0;
};
