// Hotspot operands and |SYSTEM window names.
#include "jumps.h"

#include <algorithm>

#include "btree.h"
#include "records.h"
#include "topics/docwriter.h"

namespace hlp {

namespace {

// A string of at most n bytes, ending at its first zero byte.
std::string Bounded(ByteCursor& c, size_t n) {
    std::string s;
    n = std::min(n, c.left());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = c.u8();
        if (b == 0) break;
        s.push_back(char(b));
    }
    return s;
}

// The external form: u8 kind, s32 hash, then by kind nothing (0), a window
// number (1), a file (4), or a window and a file (6).
void ReadExternal(ByteCursor& c, HotspotTarget& t) {
    if (c.left() < 5) return;
    const uint8_t kind = c.u8();
    t.hash = c.i32();
    switch (kind) {
    case 0:
        t.kind = HotspotTarget::Kind::Context;
        break;
    case 1:
        if (c.left() < 1) return;
        t.windowNumber = c.u8();
        t.kind = HotspotTarget::Kind::Context;
        break;
    case 4:
        t.file = Bounded(c, c.left());
        t.kind = HotspotTarget::Kind::OtherFile;
        break;
    case 6:
        t.window = Bounded(c, c.left());
        t.file = Bounded(c, c.left());
        t.kind = HotspotTarget::Kind::OtherFile;
        break;
    default:
        return;
    }
    // A file name that names nothing leaves the jump in this file.
    if (t.kind == HotspotTarget::Kind::OtherFile && t.file.empty()) t.kind = HotspotTarget::Kind::Context;
}

}  // namespace

HotspotTarget ReadHotspot(uint8_t code, std::span<const uint8_t> operand) {
    HotspotTarget t;
    t.popup = (code & 0x01) == 0;
    t.fontChange = (code & 0x04) == 0;
    const HotspotCode* h = FindHotspotCode(code);
    if (!h) return t;
    t.popup = h->popup;
    ByteCursor c(operand.data(), operand.size());
    switch (h->names) {
    case HotspotCode::Names::Macro: {
        const uint16_t length = c.u16();
        if (c.overrun()) break;
        t.macro = Bounded(c, length);
        t.kind = HotspotTarget::Kind::Macro;
        break;
    }
    case HotspotCode::Names::TopicNumber:
        t.topicNumber = c.u32();
        if (!c.overrun()) t.kind = HotspotTarget::Kind::TopicNumber;
        break;
    case HotspotCode::Names::Context:
        t.hash = c.i32();
        if (!c.overrun()) t.kind = HotspotTarget::Kind::Context;
        break;
    case HotspotCode::Names::External: {
        const uint16_t length = c.u16();
        if (c.overrun()) break;
        ByteCursor inner(operand.data() + 2, std::min<size_t>(length, c.left()));
        ReadExternal(inner, t);
        break;
    }
    }
    return t;
}

std::vector<std::string> ReadWindowNames(std::span<const uint8_t> system) {
    std::vector<std::string> names;
    ByteCursor c(system.data(), system.size());
    SYSTEMHEADER h;
    Read(c, h);
    // Version 3.0 keeps only a title after the header.
    if (c.overrun() || !HasSystemRecords(h.Revision)) return names;
    ForEachSystemRecord(system.subspan(c.pos()), [&names](uint16_t type, std::span<const uint8_t> record) {
        if (type != 6) return;
        // WINDOW: u16 Flags, 10 bytes of type, 9 bytes of name (bit 0x0002
        // of Flags says it is set).
        ByteCursor data(record.data(), record.size());
        const uint16_t flags = data.u16();
        data.skip(10);
        std::string name;
        if (!data.overrun() && (flags & 0x0002)) name = Bounded(data, 9);
        names.push_back(std::move(name));
    });
    return names;
}

}  // namespace hlp
