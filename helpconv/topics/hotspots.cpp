// The table of hotspot codes.
#include <array>

#include "topics/docwriter.h"

namespace {

using Op = HotspotCode::Operand;
using Names = HotspotCode::Names;

// The last two fields come from bits of the code: 0xE2 has bits 0 and 2 clear and sets both, 0xE7
// clears both. A macro never sets the first, even with bit 0 clear as in 0xC8.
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

// Slots without an entry stay null; were a code listed twice, the later entry would win.
constexpr std::array<const HotspotCode*, 256> Index() {
    std::array<const HotspotCode*, 256> index{};
    for (const HotspotCode& h : kCodes) index[h.code] = &h;
    return index;
}

constexpr std::array<const HotspotCode*, 256> kByCode = Index();

}  // namespace

// Null tells ProcessFormatByte to handle the code in its own switch instead.
const HotspotCode* FindHotspotCode(uint8_t code) { return kByCode[code]; }
