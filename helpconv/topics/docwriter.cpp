// What every document writer shares from the seam: the table of hotspot
// codes, and the paragraph trace.
#include <array>
#include <cstdio>

#include "topics/docwriter.h"

namespace {

using Op = HotspotCode::Operand;
using Names = HotspotCode::Names;

// Both flags come from the code's bits: 0xE2 has bits 0 and 0x04 clear, so it is a styled popup,
// while 0xE7 has both set and is neither. 0xC8 has bit 0 clear too, but as a macro it is no popup.
constexpr HotspotCode Entry(uint8_t code, Op operand, Names names) {
    return {code, operand, names, names != Names::Macro && (code & 0x01) == 0, (code & 0x04) == 0};
}

constexpr HotspotCode kCodes[] = {
    Entry(0xC8, Op::Counted, Names::Macro),      Entry(0xCC, Op::Counted, Names::Macro),
    Entry(0xE0, Op::Fixed, Names::TopicNumber),  Entry(0xE1, Op::Fixed, Names::TopicNumber),
    Entry(0xE2, Op::Fixed, Names::Context),      Entry(0xE3, Op::Fixed, Names::Context),
    Entry(0xE6, Op::Fixed, Names::Context),      Entry(0xE7, Op::Fixed, Names::Context),
    Entry(0xEA, Op::Counted, Names::External),   Entry(0xEB, Op::Counted, Names::External),
    Entry(0xEE, Op::Counted, Names::External),   Entry(0xEF, Op::Counted, Names::External),
};

// Codes without an entry keep the nullptr of the empty initializer, which is how FindHotspotCode
// reports them. The pointers lead into kCodes, which has static storage, so callers may keep them.
constexpr std::array<const HotspotCode*, 256> Index() {
    std::array<const HotspotCode*, 256> index{};
    for (const HotspotCode& h : kCodes) index[h.code] = &h;
    return index;
}

constexpr std::array<const HotspotCode*, 256> kByCode = Index();

}  // namespace

const HotspotCode* FindHotspotCode(uint8_t code) { return kByCode[code]; }

void PrintParagraphTrace(FILE* out, const ParagraphTrace& t) {
    // The order must match that of given and length in ParagraphTrace, since one index serves all
    // three.
    static const char* const names[6] = {"sb=%i  ", "sa=%i  ", "sl=%i  ", "li=%i  ", "ri=%i  ", "fi=%i  "};
    for (int k = 0; k < 6; ++k)
        if (t.given[k]) std::fprintf(out, names[k], int(t.length[k]));
    std::fprintf(out, "\n");
    if (t.bordered) {
        static const char* const side[] = {"box  ", "brdrt  ", "brdrl  ", "brdrb  "};
        // Bit k selects side[k], so a border of 0x05 prints box and brdrl.
        for (int k = 0; k < 4; ++k)
            if (t.border & (1 << k)) std::fprintf(out, "%s", side[k]);
    }
    if (t.tabs == ParagraphTrace::Tabs::Unreadable) std::fprintf(out, "Tabs?\n");
    if (t.tabs == ParagraphTrace::Tabs::Listed) {
        std::fprintf(out, "%i Tabs:  ", int(t.stops.size()));
        for (const int32_t s : t.stops) std::fprintf(out, " %i", int(s));
        std::fprintf(out, "\n");
    }
}

void Dump(FILE* out, const uint8_t* addr, int16_t number) {
    // The row counter is an int, so stepping past a number near 32767 does not overflow. Twenty
    // bytes make two rows, labelled 0 and 10 in hexadecimal, the second with four bytes; zero or a
    // negative number prints nothing.
    for (int row = 0; row < number; row += 16) {
        std::fprintf(out, "%4x:  ", row);
        for (int i = row; i < row + 16 && i < number; ++i) std::fprintf(out, " %2x", addr[i]);
        std::fprintf(out, "\n");
    }
}
