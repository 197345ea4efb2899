// Metafile unpacking and the placeable header.
#include "metafile.h"

#include <algorithm>
#include <cstdlib>

#include "container/bytes.h"
#include "unpack.h"

namespace pictures {

namespace {

constexpr size_t kMetaHeaderSize = 18;  // METAHEADER
constexpr size_t kPlaceableSize = 22;
constexpr uint16_t kMetaEof = 0x0000, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C;

// The flags tell a window record that was found from one never seen, since zero is a legal origin
// and leaves the origin fields unchanged.
struct Window {
    bool haveOrg = false, haveExt = false;
    int16_t orgX = 0, orgY = 0, extX = 0, extY = 0;
};

// Checks METAHEADER and walks the records: each at least three words,
// none past the size the header gives. Notes the first window origin and
// extent (their words are y, then x).
bool WalkRecords(const std::vector<uint8_t>& m, Window& w) {
    if (m.size() < kMetaHeaderSize) return false;
    hlp::ByteCursor c(m.data(), m.size());
    const uint16_t type = c.u16();
    const uint16_t headerWords = c.u16();
    const uint16_t version = c.u16();
    const uint64_t sizeWords = c.u32();
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return false;
    // The header counts 16-bit words, so it is doubled to bytes, in 64 bits so that a large count
    // cannot wrap. Bytes of m past this end are not walked.
    const uint64_t end = 2 * sizeWords;
    if (end < kMetaHeaderSize || end > m.size()) return false;
    for (uint64_t at = kMetaHeaderSize; at < end;) {
        // Six bytes hold a record's 32-bit size and 16-bit function, the least that can be read
        // here.
        if (end - at < 6) return false;
        hlp::ByteCursor r(m.data() + at, size_t(end - at));
        const uint64_t words = r.u32();
        const uint16_t function = r.u16();
        // The minimum of three words also makes the walk advance on each pass; a size of zero
        // would otherwise loop forever.
        if (words < 3 || 2 * words > end - at) return false;
        // An end record stops the walk early, but running exactly to end without one is accepted
        // too.
        if (function == kMetaEof) break;
        // Five words are the three of size and function plus two parameters. Later window records
        // are ignored, so the first one sets the frame.
        if (words >= 5 && function == kSetWindowOrg && !w.haveOrg) {
            w.orgY = r.i16();
            w.orgX = r.i16();
            w.haveOrg = true;
        } else if (words >= 5 && function == kSetWindowExt && !w.haveExt) {
            w.extY = r.i16();
            w.extX = r.i16();
            w.haveExt = true;
        }
        at += 2 * words;
    }
    return true;
}

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

uint32_t UnitsPerInch(uint16_t mode) {
    switch (mode) {
    case 1: return 96;    // MM_TEXT: pixels
    case 2: return 254;   // MM_LOMETRIC: 0.1 mm
    case 4: return 100;   // MM_LOENGLISH: 0.01 inch
    case 5: return 1000;  // MM_HIENGLISH: 0.001 inch
    case 6: return 1440;  // MM_TWIPS
    default: return 2540; // MM_HIMETRIC, and the suggested size of modes 7 and 8
    }
}

std::vector<uint8_t> PlaceableHeader(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch) {
    const uint16_t words[10] = {
        0xCDD7, 0x9AC6,       // key 0x9AC6CDD7
        0,                    // hmf
        uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom),
        inch,
        0, 0,                 // reserved
    };
    uint16_t checksum = 0;
    std::vector<uint8_t> out;
    // Each word goes out low byte first, and the checksum gathers the same words on the way.
    for (uint16_t w : words) {
        checksum ^= w;
        out.push_back(uint8_t(w));
        out.push_back(uint8_t(w >> 8));
    }
    out.push_back(uint8_t(checksum));
    out.push_back(uint8_t(checksum >> 8));
    return out;
}

Refusal DecodeMetafile(std::span<const uint8_t> container, const PictureHeader& h, Picture& out) {
    const MetafileHeader& m = h.metafile;
    const uint64_t dataAt = uint64_t(h.at) + m.CompressedOffset;
    if (dataAt > container.size() || m.CompressedSize > container.size() - dataAt) return Refusal::Offset;
    const std::span<const uint8_t> packed = container.subspan(size_t(dataAt), m.CompressedSize);
    if (m.DecompressedSize > kMaxPictureBytes || m.DecompressedSize > UnpackBound(h.Packing, packed.size()))
        return Refusal::Size;
    if (m.DecompressedSize < kMetaHeaderSize) return Refusal::Metafile;

    // Room for the placeable header too: the file is made in this buffer.
    std::vector<uint8_t> data;
    data.reserve(size_t(m.DecompressedSize) + 1 + kPlaceableSize);
    // A byte beyond the size shows data that run long.
    if (const Refusal r = Unpack(h.Packing, packed, size_t(m.DecompressedSize) + 1, data); r != Refusal::None) return r;
    if (data.size() < m.DecompressedSize) return Refusal::EndsEarly;
    if (data.size() > m.DecompressedSize) return Refusal::RunsLong;
    Window w;
    if (!WalkRecords(data, w)) return Refusal::Metafile;

    // The physical size, and the logical frame that maps onto it.
    const int16_t width = int16_t(m.Width), height = int16_t(m.Height);
    uint32_t perInch = UnitsPerInch(m.MappingMode);
    int64_t physW = width, physH = height;  // in perInch units
    if (width <= 0 || height <= 0) {
        if (!w.haveExt || w.extX == 0 || w.extY == 0) return Refusal::Size;
        perInch = 96;
        physW = std::abs(int(w.extX));
        physH = std::abs(int(w.extY));
    }
    int16_t left = 0, top = 0, right = Clamp16(physW), bottom = Clamp16(physH);
    uint16_t inch = uint16_t(perInch);
    if (w.haveExt && w.extX != 0 && w.extY != 0) {
        const int64_t x0 = w.orgX, y0 = w.orgY, x1 = x0 + w.extX, y1 = y0 + w.extY;
        left = Clamp16(std::min(x0, x1));
        right = Clamp16(std::max(x0, x1));
        top = Clamp16(std::min(y0, y1));
        bottom = Clamp16(std::max(y0, y1));
        // Logical units to the inch, so that the frame's width is the picture's.
        const int64_t units = (int64_t(right - left) * perInch + physW / 2) / physW;
        inch = uint16_t(std::clamp<int64_t>(units, 1, UINT16_MAX));
    }

    out.format = Format::Wmf;
    const std::vector<uint8_t> placeable = PlaceableHeader(left, top, right, bottom, inch);
    out.bytes = std::move(data);
    out.bytes.insert(out.bytes.begin(), placeable.begin(), placeable.end());
    out.xDpi = out.yDpi = 96;
    out.width = uint32_t(std::max<int64_t>(1, (physW * 96 + perInch / 2) / perInch));
    out.height = uint32_t(std::max<int64_t>(1, (physH * 96 + perInch / 2) / perInch));
    out.widthEmu = physW * 914400 / perInch;
    out.heightEmu = physH * 914400 / perInch;
    return Refusal::None;
}

}  // namespace pictures
