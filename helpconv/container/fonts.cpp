// Font table: each |FONT descriptor becomes two character format entries of
// the document (plain and hotspot) and a map that shares equal entries; the
// whole table, face names included, is kept for other writers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

namespace {

constexpr int kMaxDescriptors = 75;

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
void BuildEntry(const FONTDESCRIPTOR& d, uint8_t entry[20]) {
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

// Every face name and descriptor that the |FONT data (FileSize bytes after
// its FILEHEADER at FileStart) holds. Names have fixed-size slots between
// the two offsets; each ends at its first zero byte or with its slot.
void ReadFontTable(Paludra& p, int32_t FileStart, const FILEHEADER& file, const FONTHEADER& header) {
    HelpFonts& t = p.container.fonts;
    t = HelpFonts{};
    t.present = true;
    t.FacenamesOffset = header.DefDescriptor;
    const int64_t size = std::max<int32_t>(file.FileSize, 0);
    const int64_t base = int64_t(FileStart) + FILEHEADER::Size;
    auto bytesAt = [&](int64_t from, int64_t n) {
        std::vector<uint8_t> b(size_t(std::clamp<int64_t>(std::min(n, size - from), 0, 1 << 20)));
        SeekTo(p.HelpFile, base + from);
        b.resize(ReadZeroFilled(p.HelpFile, b.data(), b.size()));
        return b;
    };
    const int names = header.NumFonts;
    if (names > 0 && header.DescriptorsOffset > header.DefDescriptor) {
        const int slot = (header.DescriptorsOffset - header.DefDescriptor) / names;
        const std::vector<uint8_t> b = bytesAt(header.DefDescriptor, int64_t(slot) * names);
        for (int k = 0; slot > 0 && size_t(k + 1) * size_t(slot) <= b.size(); ++k) {
            const char* start = reinterpret_cast<const char*>(b.data()) + size_t(k) * size_t(slot);
            t.names.emplace_back(start, strnlen(start, size_t(slot)));
        }
    }
    const std::vector<uint8_t> b =
        bytesAt(header.DescriptorsOffset, int64_t(header.NumDescriptors) * FONTDESCRIPTOR::Size);
    ByteCursor c(b.data(), b.size());
    while (c.left() >= size_t(FONTDESCRIPTOR::Size)) Read(c, t.descriptors.emplace_back());
}

}  // namespace

void ReadFonts(Paludra& p, int32_t FileStart) {
    SeekTo(p.HelpFile, FileStart);
    const FILEHEADER file = ReadRecord<FILEHEADER>(p.HelpFile);
    FONTHEADER header = ReadRecord<FONTHEADER>(p.HelpFile);
    p.NumDesc = int16_t(header.NumDescriptors < kMaxDescriptors ? header.NumDescriptors : kMaxDescriptors);
    SeekTo(p.HelpFile, int64_t(FileStart) + FILEHEADER::Size + header.DescriptorsOffset);

    for (int k = 0; k < p.NumDesc; ++k) {
        const int e = 2 * k;
        FONTDESCRIPTOR& d = p.container.FontDesc[k];
        d = ReadRecord<FONTDESCRIPTOR>(p.HelpFile);
        uint8_t* entry = p.charform[e];
        uint8_t* hotspot = p.charform[e + 1];
        BuildEntry(d, entry);

        // Hotspot text: single underline in dark green.
        std::memcpy(hotspot, entry, 20);
        hotspot[0] = 10;
        hotspot[3] |= 0x09;
        hotspot[10] = 0x2B;

        p.fontmap[e] = uint8_t(e);
        p.fontmap[e + 1] = uint8_t(e + 1);
        for (int f = 0; f < e; f += 2) {
            if (std::memcmp(p.charform[f], entry, 20) == 0) {
                p.fontmap[e] = uint8_t(f);
                p.fontmap[e + 1] = uint8_t(f + 1);
                break;
            }
        }

        if (p.Debug) {
            std::fprintf(p.out, "%2i R%3i G%3i B%3i ", k, d.FGRGB[0], d.FGRGB[1], d.FGRGB[2]);
            Dump(p, entry, 15);
            std::fprintf(p.out, "                  ");
            Dump(p, hotspot, 15);
        }
    }
    if (p.Debug) std::fprintf(p.out, "\n");
    ReadFontTable(p, FileStart, file, header);
}
