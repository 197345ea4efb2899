// LZ77 expansion alone, into buffers of several sizes, checked against a
// plain reference decoder. The first byte picks the buffer size and how the
// compressed size relates to the bytes present; the rest is the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "helpfuzz.h"

namespace {

// The token format decoded the obvious way: a back-reference before the
// start reads zeros, nothing is dropped. Returns the whole output.
std::vector<uint8_t> Reference(const uint8_t* in, size_t avail, int32_t compSize) {
    std::vector<uint8_t> out;
    size_t limit = compSize > 0 ? std::min<size_t>(avail, size_t(compSize)) : 0;
    size_t pos = 0;
    while (pos < limit) {
        uint8_t control = in[pos++];
        size_t n = std::min<size_t>(BytesToRead(control), limit - pos);
        const uint8_t* g = in + pos;
        pos += n;
        size_t index = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(control >> k & 1)) {
                if (index + 1 > n) break;
                out.push_back(g[index++]);
                continue;
            }
            if (index + 2 > n) break;
            int length = (g[index + 1] >> 4) + 3;
            int distance = ((g[index + 1] & 0x0F) << 8 | g[index]) + 1;
            index += 2;
            for (int i = 0; i < length; ++i) {
                long src = long(out.size()) - distance;
                out.push_back(src >= 0 ? out[size_t(src)] : 0);
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const int32_t sizes[] = {34579, 16336, 4084, 4096, 100, 18, 1, 0};
    const int32_t bufferSize = sizes[data[0] & 7];
    const uint8_t* in = data + 2;
    const size_t avail = size - 2;
    int32_t compSize = int32_t(avail);
    switch (data[0] >> 3 & 3) {
    case 1: compSize = int32_t(avail) - data[1]; break;      // less than is there (maybe negative)
    case 2: compSize = int32_t(avail) + 1 + data[1]; break;  // the file ends first
    case 3: compSize = 4084; break;
    }

    Paludra p;
    helpfuzz::MemFile file(in, avail);
    p.HelpFile = file.release();
    // One spare byte on each side of the buffer shows a stray write.
    std::vector<uint8_t> buffer(size_t(bufferSize) + 2, 0xA5);
    const int32_t n = Decompress(p, compSize, buffer.data() + 1, bufferSize);
    if (n < 0 || n > bufferSize) __builtin_trap();
    if (buffer[0] != 0xA5 || buffer[size_t(bufferSize) + 1] != 0xA5) __builtin_trap();

    const std::vector<uint8_t> want = Reference(in, avail, compSize);
    if (size_t(n) != std::min<size_t>(want.size(), size_t(bufferSize))) __builtin_trap();
    if (!std::equal(want.begin(), want.begin() + n, buffer.begin() + 1)) __builtin_trap();
    // The help file stands just after the input consumed: all of it.
    const long consumed = compSize > 0 ? long(std::min<size_t>(avail, size_t(compSize))) : 0;
    if (avail > 0 && std::ftell(p.HelpFile) != consumed) __builtin_trap();
    std::fclose(p.HelpFile);
    return 0;
}
