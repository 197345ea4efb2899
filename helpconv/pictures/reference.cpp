// The operand of a picture code: type, size, hotspot count and payload.
#include <algorithm>
#include <cstring>

#include "container/bytes.h"
#include "pictures.h"

namespace pictures {

namespace {

Placement PlacementOf(uint8_t code) {
    switch (code) {
    case 0x87: return Placement::Left;
    case 0x88: return Placement::Right;
    default: return Placement::Inline;
    }
}

// A refused operand keeps its placement and its head.
Reference Refused(const Reference& head, Refusal why) {
    Reference r;
    r.refusal = why;
    r.placement = head.placement;
    r.type = head.type;
    r.size = head.size;
    r.hotspots = head.hotspots;
    r.payload = head.payload;
    return r;
}

}  // namespace

Reference ParseReference(uint8_t code, std::span<const uint8_t> operand) {
    hlp::ByteCursor c(operand.data(), operand.size());
    Reference r;
    r.placement = PlacementOf(code);
    // The head: type, PictureSize, the hotspot count of type 0x22, then the
    // PictureSize bytes of the payload.
    r.type = c.u8();
    if (c.overrun()) return Refused(r, Refusal::Cut);
    r.size = hlp::cs32(c);
    if (r.type == 0x22) r.hotspots = hlp::cu16(c);
    const size_t start = c.pos();
    if (!c.overrun() && r.size > 0) r.payload = operand.subspan(start, std::min(size_t(r.size), c.left()));
    if (r.type != 3 && r.type != 0x22 && r.type != 5) return Refused(r, Refusal::Type);
    if (c.overrun() || r.size < 0 || size_t(r.size) > c.left()) return Refused(r, Refusal::Cut);
    const std::span<const uint8_t> payload = r.payload;
    r.length = start + size_t(r.size);

    if (r.type == 5) {
        // Three words of no known use, then the window's text up to its zero.
        r.kind = Reference::Kind::Window;
        const std::span<const uint8_t> text = payload.size() > 6 ? payload.subspan(6) : std::span<const uint8_t>();
        const void* end = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
        const size_t n = end ? size_t(static_cast<const uint8_t*>(end) - text.data()) : text.size();
        r.window.assign(reinterpret_cast<const char*>(text.data()), n);
        return r;
    }
    hlp::ByteCursor p(payload.data(), payload.size());
    const uint16_t flag = p.u16();
    if (p.overrun()) return Refused(r, Refusal::Cut);
    if (flag == 0) {
        r.kind = Reference::Kind::File;
        r.number = p.u16();
        if (p.overrun()) return Refused(r, Refusal::Cut);
    } else if (flag == 1) {
        r.kind = Reference::Kind::Inline;
        r.container = payload.subspan(2);
    } else {
        return Refused(r, Refusal::Type);
    }
    return r;
}

}  // namespace pictures
