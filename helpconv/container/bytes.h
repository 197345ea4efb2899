// Little-endian readers over a byte range, and bounded reads from the help file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Kept in a namespace of the container so no other unit's helpers collide.
namespace hlp {

// Reads fields in order; a read past the end yields 0 and sets overrun().
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : Past(1); }
    uint16_t u16() {
        uint16_t lo = u8();
        uint16_t hi = u8();
        return uint16_t(lo | hi << 8);
    }
    uint32_t u32() {
        uint32_t lo = u16();
        uint32_t hi = u16();
        return lo | hi << 16;
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    void bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = u8();
    }
    void skip(size_t n) {
        if (n > size_ - pos_) {
            pos_ = size_;
            overrun_ = true;
        } else {
            pos_ += n;
        }
    }

    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    bool overrun() const { return overrun_; }

private:
    uint8_t Past(int) {
        overrun_ = true;
        return 0;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

// The help compiler's compressed numbers: the low bit of the first byte
// selects the short or the long form.
// cu16: 1 byte b >> 1, or 2 bytes w >> 1.
inline uint16_t cu16(ByteCursor& c) {
    const uint8_t b = c.u8();
    return (b & 1) == 0 ? uint16_t(b >> 1) : uint16_t((b | c.u8() << 8) >> 1);
}
// cs16: as cu16, less 0x40 (short form) or 0x4000 (long form).
inline int16_t cs16(ByteCursor& c) {
    const uint8_t b = c.u8();
    return (b & 1) == 0 ? int16_t((b >> 1) - 0x40) : int16_t(((b | c.u8() << 8) >> 1) - 0x4000);
}
// cu32: 2 bytes w >> 1, or 4 bytes d >> 1.
inline uint32_t cu32(ByteCursor& c) {
    const uint32_t w = c.u16();
    return (w & 1) == 0 ? w >> 1 : (w | uint32_t(c.u16()) << 16) >> 1;
}
// cs32: as cu32, less 0x4000 (short form) or 0x40000000 (long form).
inline int32_t cs32(ByteCursor& c) {
    const uint32_t w = c.u16();
    return (w & 1) == 0 ? int32_t(w >> 1) - 0x4000
                        : int32_t((w | uint32_t(c.u16()) << 16) >> 1) - 0x40000000;
}

// Reads n bytes from f's current position into out; whatever lies beyond the
// end of the file reads as 0. Returns the number of bytes the file held.
inline size_t ReadZeroFilled(FILE* f, uint8_t* out, size_t n) {
    size_t got = f ? std::fread(out, 1, n, f) : 0;
    if (got < n) std::memset(out + got, 0, n - got);
    return got;
}

// Seeks f to an absolute offset; an offset the file cannot take leaves f at
// its end, so that what follows reads as 0.
inline void SeekTo(FILE* f, int64_t offset) {
    if (!f) return;
    if (offset < 0 || std::fseek(f, long(offset), SEEK_SET) != 0) std::fseek(f, 0, SEEK_END);
}

}  // namespace hlp
