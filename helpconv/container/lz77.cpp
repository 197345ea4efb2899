// LZ77 decompression of topic blocks: groups of a control byte and eight
// tokens, literals and back-references into a 4096-byte window.
#include <algorithm>
#include <bit>
#include <cstring>

#include "paludra.h"

int16_t BytesToRead(uint8_t BitMap) { return int16_t(8 + std::popcount(BitMap)); }

namespace {

// Hands out the next bytes of the compressed input, never more than the
// request allows, reading the help file in large pieces.
class Input {
public:
    Input(FILE* f, int32_t size) : f_(f), left_(size > 0 ? size : 0) {}

    // Reads up to n bytes into out; returns how many there were.
    int take(uint8_t* out, int n) {
        int got = 0;
        while (got < n) {
            if (pos_ == len_ && !refill()) break;
            int step = std::min(n - got, len_ - pos_);
            std::memcpy(out + got, buf_ + pos_, size_t(step));
            pos_ += step;
            got += step;
        }
        return got;
    }
    // Bytes of the request not yet handed out.
    int32_t left() const { return left_ + (len_ - pos_); }
    // Consumes the rest of the request without decoding it.
    void drain() {
        while (refill()) pos_ = len_;
    }

private:
    bool refill() {
        if (left_ == 0 || !f_) return false;
        len_ = int(std::fread(buf_, 1, size_t(std::min<int32_t>(left_, sizeof buf_)), f_));
        pos_ = 0;
        left_ = len_ > 0 ? left_ - len_ : 0;
        return len_ > 0;
    }
    FILE* f_;
    int32_t left_;
    uint8_t buf_[8192];
    int pos_ = 0, len_ = 0;
};

}  // namespace

// A back-reference that reaches before the start of Buffer reads those bytes
// as 0, so the output keeps its length; output beyond BufferSize is dropped
// while the input is still consumed.
int32_t Decompress(Paludra& p, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize) {
    Input in(p.HelpFile, CompSize);
    int32_t out = 0;
    uint8_t group[16];
    while (in.left() > 0) {
        uint8_t control;
        if (in.take(&control, 1) != 1) break;
        int n = in.take(group, std::min<int32_t>(BytesToRead(control), in.left()));
        int index = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(control >> k & 1)) {
                if (index + 1 > n) break;
                if (out < BufferSize) Buffer[out] = group[index];
                ++out;
                ++index;
                continue;
            }
            if (index + 2 > n) break;
            int length = (group[index + 1] >> 4) + 3;
            int distance = ((group[index + 1] & 0x0F) << 8 | group[index]) + 1;
            index += 2;
            int32_t src = out - distance;
            if (src >= 0 && distance >= length && out + length <= BufferSize) {
                std::memcpy(Buffer + out, Buffer + src, size_t(length));
                out += length;
                continue;
            }
            for (int i = 0; i < length; ++i, ++src, ++out) {
                if (out >= BufferSize) continue;
                Buffer[out] = src >= 0 ? Buffer[src] : 0;
            }
        }
        if (out >= BufferSize) {
            in.drain();
            break;
        }
    }
    return std::min(out, BufferSize);
}
