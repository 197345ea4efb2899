// Unpacking: the run-length form here, LZ77 through the converter's own
// expander, both within the bound the caller gives.
#include "unpack.h"

#include <algorithm>
#include <cstring>

#include "container/container.h"
#include "shg.h"

namespace pictures {

namespace {

constexpr uint64_t kRunOut = 127, kRunIn = 2;      // the longest run from the fewest bytes
constexpr uint64_t kGroupOut = 144, kGroupIn = 17;  // eight references of 18 bytes

// LZ77 of `in` into `out`, up to `most` bytes: the expander stops there.
Refusal Lz77Expand(std::span<const uint8_t> in, size_t most, std::vector<uint8_t>& out) {
    const uint64_t room = std::min<uint64_t>(most, UnpackBound(kLz77, in.size()));
    if (room > uint64_t(INT32_MAX) || in.size() > size_t(INT32_MAX)) return Refusal::Size;
    out.resize(size_t(room));
    const int32_t n = DecompressBytes(in.data(), int32_t(in.size()), out.data(), int32_t(room));
    out.resize(size_t(std::max(n, 0)));
    return Refusal::None;
}

}  // namespace

uint64_t UnpackBound(uint8_t packing, uint64_t size) {
    const uint64_t runs = (size + kRunIn - 1) / kRunIn * kRunOut;
    const uint64_t groups = (size + kGroupIn - 1) / kGroupIn * kGroupOut;
    switch (packing) {
    case kPlain: return size;
    case kRunLength: return runs;
    case kLz77: return groups;
    default: return (groups + kRunIn - 1) / kRunIn * kRunOut;
    }
}

Refusal RunLengthExpand(std::span<const uint8_t> in, size_t most, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(most);
    size_t pos = 0;
    while (pos < in.size() && out.size() < most) {
        const uint8_t n = in[pos++];
        const size_t room = most - out.size();
        const size_t count = n & 0x7F;
        if (n & 0x80) {
            const size_t take = std::min(count, room);
            if (take > in.size() - pos) return Refusal::EndsEarly;
            out.insert(out.end(), in.begin() + ptrdiff_t(pos), in.begin() + ptrdiff_t(pos + take));
            pos += take;
        } else {
            if (pos == in.size()) return Refusal::EndsEarly;
            out.insert(out.end(), std::min(count, room), in[pos++]);
        }
    }
    return Refusal::None;
}

Refusal Unpack(uint8_t packing, std::span<const uint8_t> packed, size_t most, std::vector<uint8_t>& out) {
    switch (packing) {
    case kPlain:
        out.assign(packed.begin(), packed.begin() + ptrdiff_t(std::min(packed.size(), most)));
        return Refusal::None;
    case kRunLength:
        return RunLengthExpand(packed, most, out);
    case kLz77:
        return Lz77Expand(packed, most, out);
    case kLz77RunLength: {
        // A run-length stream without empty runs takes at most two bytes
        // for each byte it gives: the LZ77 stage stops there.
        std::vector<uint8_t> runs;
        const size_t stage = size_t(std::min<uint64_t>(kMaxPackedBytes, 2 * uint64_t(most) + 2));
        if (const Refusal r = Lz77Expand(packed, stage, runs); r != Refusal::None) return r;
        return RunLengthExpand(runs, most, out);
    }
    default:
        return Refusal::Type;
    }
}

}  // namespace pictures
