// Little-endian byte building and the number forms of paragraph blocks.
#include <fstream>
#include <stdexcept>

#include "helpwriter.h"

namespace hw {

Buf& Buf::u8(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
}

Buf& Buf::u16(unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

Buf& Buf::u32(uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

Buf& Buf::raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
}

Buf& Buf::raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
}

Buf& Buf::cstr(std::string_view s) {
    raw(s);
    b.push_back(0);
    return *this;
}

Buf& Buf::zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
}

uint16_t get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

uint32_t get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(get16(b, at)) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}

void put16(Bytes& b, size_t at, unsigned v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

void writeFile(const std::filesystem::path& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot create " + path.string());
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// ReadVal: an even byte a is v = a - 128; an odd byte a with the next byte b
// is v = a + 256 * (b - 128) - 2 (16 bits). So only odd values have the long
// form, and only even values in -128..126 the short one.
bool valEncodable(int v) {
    if (v < -32768 || v > 65535) return false;
    if ((v & 1) == 0) return v >= -128 && v <= 126;
    return true;
}

Bytes valBytes(int v) {
    if (!valEncodable(v)) throw std::invalid_argument("ReadVal has no form for " + std::to_string(v));
    if ((v & 1) == 0) return {static_cast<uint8_t>(v + 128)};
    // a + 256 * b = v + 2 + 32768 (mod 2^16); a is odd because v is.
    uint16_t w = static_cast<uint16_t>(v + 2 + 32768);
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
}

// ReadTab: an even byte a is v = a; an odd byte a with the next byte b is
// v = a + 256 * b.
bool tabEncodable(int v) {
    if (v < -32768 || v > 65535) return false;
    if ((v & 1) == 0) return v >= 0 && v <= 254;
    return true;
}

Bytes tabBytes(int v) {
    if (!tabEncodable(v)) throw std::invalid_argument("ReadTab has no form for " + std::to_string(v));
    if ((v & 1) == 0) return {static_cast<uint8_t>(v)};
    uint16_t w = static_cast<uint16_t>(v);
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
}

int16_t scaled(int v) {
    int32_t s = static_cast<int16_t>(v);
    return static_cast<int16_t>(s * 26 / 5);
}

namespace {

std::optional<int> rawFor(int result, bool (*encodable)(int)) {
    for (int m = 0; m <= 32768; m++)
        for (int v : {m, -m})
            if (v >= -32768 && v <= 32767 && encodable(v) && v * 26 / 5 == result) return v;
    return std::nullopt;
}

}  // namespace

std::optional<int> valFor(int result) { return rawFor(result, valEncodable); }
std::optional<int> tabFor(int result) { return rawFor(result, tabEncodable); }

Bytes compShort(int x) {
    if (x >= -64 && x < 64) return {static_cast<uint8_t>((x + 64) * 2)};
    uint16_t w = static_cast<uint16_t>((x + 16384) * 2 + 1);
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
}

Bytes compUShort(unsigned x) {
    if (x < 128) return {static_cast<uint8_t>(x * 2)};
    uint16_t w = static_cast<uint16_t>(x * 2 + 1);
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
}

Bytes compULong(uint32_t x) {
    if (x < 32768) {
        uint16_t w = static_cast<uint16_t>(x * 2);
        return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    }
    return Buf().u32(x * 2 + 1).b;
}

}  // namespace hw
