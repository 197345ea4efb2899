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
