// The operand of a picture code: type, size, hotspot count and payload.
#include <cstring>

#include "numbers.h"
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

Reference Refused(Refusal why) {
    Reference r;
    r.refusal = why;
    return r;
}

}  // namespace

Reference ParseReference(uint8_t code, std::span<const uint8_t> operand) {
    hlp::ByteCursor c(operand.data(), operand.size());
    Reference r;
    r.placement = PlacementOf(code);
    r.type = c.u8();
    if (c.overrun()) return Refused(Refusal::Cut);
    if (r.type != 3 && r.type != 0x22 && r.type != 5) return Refused(Refusal::Type);
    const int32_t size = ReadCS32(c);
    if (r.type == 0x22) r.hotspots = ReadCU16(c);
    // The payload: PictureSize bytes after the size (and hotspot count).
    if (c.overrun() || size < 0 || size_t(size) > c.left()) return Refused(Refusal::Cut);
    const size_t start = c.pos();
    const std::span<const uint8_t> payload = operand.subspan(start, size_t(size));
    r.length = start + size_t(size);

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
    if (p.overrun()) return Refused(Refusal::Cut);
    if (flag == 0) {
        r.kind = Reference::Kind::File;
        r.number = p.u16();
        if (p.overrun()) return Refused(Refusal::Cut);
    } else if (flag == 1) {
        r.kind = Reference::Kind::Inline;
        r.container = payload.subspan(2);
    } else {
        return Refused(Refusal::Type);
    }
    return r;
}

}  // namespace pictures
