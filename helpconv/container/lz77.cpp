// LZ77 decompression of topic blocks: groups of a control byte and eight
// tokens, literals and back-references into a 4096-byte window.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "paludra.h"

namespace {

// 8 + the number of set bits: a literal takes one byte, a reference two.
constexpr std::array<uint8_t, 256> MakeGroupSizes() {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int n = 8;
        for (int k = 0; k < 8; ++k) n += b >> k & 1;
        t[size_t(b)] = uint8_t(n);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kGroupSizes = MakeGroupSizes();

constexpr int kLongestGroup = 17;   // a control byte and eight references
constexpr int kLongestCopy = 18;     // a reference's length is 3 to 18
constexpr int kLongestOutput = 8 * kLongestCopy;
// What a group needs for the fast path: room for its output and for the
// bytes a fixed-size copy at its end may write beyond, and input for the
// longest group and the eight bytes a move of literals at its end may read.
constexpr int kFastRoom = kLongestOutput + kLongestCopy;
constexpr int kFastInput = kLongestGroup + 8;

// Expands groups into Buffer, which receives at most BufferSize bytes. A
// back-reference that reaches before the start of Buffer reads those bytes
// as 0, so the output keeps its length; output beyond BufferSize is dropped.
class Expander {
public:
    Expander(uint8_t* buffer, int32_t size) : buf_(buffer), size_(size) {}

    // Decodes the groups of in[0, n); a group cut short by the end of the
    // input is decoded as far as it goes only when last is set, otherwise it
    // is left for the next call. Returns the input bytes used.
    size_t Run(const uint8_t* in, size_t n, bool last) {
        size_t pos = 0;
        while (pos < n && !Full()) {
            const uint8_t control = in[pos];
            const size_t group = kGroupSizes[control];
            if (n - pos >= size_t(kFastInput) && size_ - out_ >= kFastRoom) {
                FastGroup(control, in + pos + 1);
                pos += 1 + group;
                continue;
            }
            if (n - pos < 1 + group && !last) break;
            const size_t have = std::min(group, n - pos - 1);
            CheckedGroup(control, in + pos + 1, int(have));
            pos += 1 + have;
        }
        return pos;
    }

    // Output is complete once the buffer is full; more input changes nothing.
    bool Full() const { return out_ >= size_; }
    int32_t Written() const { return std::min(out_, size_); }

private:
    // A whole group whose output fits with room to spare, and whose input
    // has bytes to spare after it: no bound is checked but the window's
    // start. The literals before each reference are moved eight at a time,
    // their surplus overwritten by what follows. Works on locals, as every
    // byte stored through the buffer could otherwise alias the members.
    void FastGroup(uint8_t control, const uint8_t* g) {
        uint8_t* const buf = buf_;
        int32_t out = out_;
        // A stop bit after the eight tokens ends the last run of literals.
        for (unsigned bits = control | 0x100u;;) {
            const int literals = std::countr_zero(bits);
            std::memcpy(buf + out, g, 8);
            out += literals;
            g += literals;
            bits >>= literals;
            if (bits == 1) break;
            const int length = (g[1] >> 4) + 3;
            const int distance = ((g[1] & 0x0F) << 8 | g[0]) + 1;
            g += 2;
            bits >>= 1;
            const int32_t src = out - distance;
            if (src >= 0 && distance >= kLongestCopy) {
                // The longest reference's size: the bytes past this one's
                // lie ahead of the output, which overwrites them.
                std::memcpy(buf + out, buf + src, kLongestCopy);
            } else {
                CopyExact(buf + out, src, length);
            }
            out += length;
        }
        out_ = out;
    }

    // A group that may be cut short (n bytes after its control byte) or
    // reach the end of the buffer.
    void CheckedGroup(uint8_t control, const uint8_t* g, int n) {
        int index = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(control >> k & 1)) {
                if (index + 1 > n) break;
                if (out_ < size_) buf_[out_] = g[index];
                ++out_;
                ++index;
                continue;
            }
            if (index + 2 > n) break;
            const int length = (g[index + 1] >> 4) + 3;
            const int distance = ((g[index + 1] & 0x0F) << 8 | g[index]) + 1;
            index += 2;
            if (out_ + length <= size_) {
                Copy(length, distance);
                continue;
            }
            int32_t src = out_ - distance;
            for (int i = 0; i < length; ++i, ++src, ++out_)
                if (out_ < size_) buf_[out_] = src >= 0 ? buf_[src] : 0;
        }
    }

    // A back-reference whose output fits the buffer.
    void Copy(int length, int distance) {
        CopyExact(buf_ + out_, out_ - distance, length);
        out_ += length;
    }

    // Writes the length bytes from buffer index src on at dst. An
    // overlapping source repeats the bytes just written; before the
    // buffer's start it reads zeros.
    void CopyExact(uint8_t* dst, int32_t src, int length) const {
        if (src >= 0 && dst - buf_ - src >= length) {
            std::memcpy(dst, buf_ + src, size_t(length));
            return;
        }
        for (int i = 0; i < length; ++i, ++src) dst[i] = src >= 0 ? buf_[src] : 0;
    }

    uint8_t* buf_;
    int32_t size_;
    int32_t out_ = 0;
};

}  // namespace

int16_t BytesToRead(uint8_t BitMap) { return kGroupSizes[BitMap]; }

int32_t DecompressBytes(const uint8_t* In, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize) {
    Expander x(Buffer, BufferSize);
    if (In && CompSize > 0 && BufferSize > 0) x.Run(In, size_t(CompSize), true);
    return x.Written();
}

// Reads the compressed bytes in large pieces and expands them from memory;
// the whole request is consumed even when the buffer fills first.
int32_t Decompress(Paludra& p, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize) {
    constexpr size_t kPiece = 8192;
    uint8_t in[kPiece];
    Expander x(Buffer, BufferSize);
    int32_t left = p.HelpFile && CompSize > 0 ? CompSize : 0;
    size_t have = 0;
    while (left > 0) {
        const size_t want = std::min<size_t>(size_t(left), kPiece - have);
        const size_t got = std::fread(in + have, 1, want, p.HelpFile);
        left = got < want ? 0 : left - int32_t(got);
        have += got;
        if (x.Full()) {
            have = 0;
            continue;
        }
        const size_t used = x.Run(in, have, left == 0);
        std::memmove(in, in + used, have - used);
        have -= used;
    }
    return x.Written();
}
