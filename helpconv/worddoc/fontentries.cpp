// Character format entries of the help file's fonts: each descriptor becomes
// two entries (plain and hotspot) and a map that shares equal entries.
#include <cstdio>
#include <cstring>

#include "topics/docwriter.h"
#include "worddoc/worddoc.h"

namespace {

// Word colour number of a help text colour; 0 when the colour is the help
// compiler's "not given" value (1, 1, 0). Later tests override earlier ones.
uint8_t WordColour(uint8_t red, uint8_t green, uint8_t blue) {
    if (red == 1 && green == 1 && blue == 0) return 0;
    uint8_t colour = 1;
    if (red > 50) {
        if (blue < 50 && green < 50) colour = 6;
        if (blue > 50) colour = 12;
        if (blue > 150) colour = 5;
    } else {
        if (blue > 50) colour = 2;
        if (green > 50) colour = 11;
    }
    return colour;
}

// The ordinary character format entry of one descriptor.
void BuildEntry(const hlp::FONTDESCRIPTOR& d, uint8_t entry[20]) {
    std::memset(entry, 0, 20);
    entry[0] = 7;
    if (d.Attributes & 0x01) entry[1] |= 0x01;
    if (d.Attributes & 0x02) entry[1] |= 0x02;
    if (d.Attributes & 0x08) entry[2] |= 0x04;
    if (d.Attributes & 0x20) entry[1] |= 0x20;
    if (d.Attributes & 0x04) {
        entry[3] |= 0x08;
        entry[0] = 10;
        entry[10] = (d.Attributes & 0x10) ? 0x60 : 0x20;
    }
    entry[3] |= 0x06;
    entry[5] = d.FontFamily == 1 ? 3 : d.FontFamily == 2 ? 0 : 2;
    entry[7] = d.HalfPoints > 13 ? d.HalfPoints : 14;
    if (uint8_t colour = WordColour(d.FGRGB[0], d.FGRGB[1], d.FGRGB[2])) {
        entry[0] = 10;
        entry[3] |= 0x01;
        entry[10] = uint8_t((entry[10] & 0xE0) | colour);
    }
}

}  // namespace

void BuildFormatEntries(WordDoc& w, std::span<const hlp::FONTDESCRIPTOR> descriptors) {
    constexpr size_t kMost = sizeof w.charform / sizeof w.charform[0] / 2;
    if (descriptors.size() > kMost) descriptors = descriptors.first(kMost);
    FILE* out = w.run.console();
    const bool debug = w.run.debug() != 0;
    w.NumDesc = int16_t(descriptors.size());
    for (int k = 0; k < w.NumDesc; ++k) {
        const int e = 2 * k;
        const hlp::FONTDESCRIPTOR& d = descriptors[size_t(k)];
        uint8_t* entry = w.charform[e];
        uint8_t* hotspot = w.charform[e + 1];
        BuildEntry(d, entry);

        // Hotspot text: single underline in dark green.
        std::memcpy(hotspot, entry, 20);
        hotspot[0] = 10;
        hotspot[3] |= 0x09;
        hotspot[10] = 0x2B;

        w.fontmap[e] = uint8_t(e);
        w.fontmap[e + 1] = uint8_t(e + 1);
        for (int f = 0; f < e; f += 2) {
            if (std::memcmp(w.charform[f], entry, 20) == 0) {
                w.fontmap[e] = uint8_t(f);
                w.fontmap[e + 1] = uint8_t(f + 1);
                break;
            }
        }

        if (debug) {
            std::fprintf(out, "%2i R%3i G%3i B%3i ", k, d.FGRGB[0], d.FGRGB[1], d.FGRGB[2]);
            Dump(out, entry, 15);
            std::fprintf(out, "                  ");
            Dump(out, hotspot, 15);
        }
    }
    if (debug) std::fprintf(out, "\n");
}
