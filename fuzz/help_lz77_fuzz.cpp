// LZ77 expansion alone, into buffers of several sizes, checked against the
// tests' reference decoder. The first byte picks the buffer size and how the
// compressed size relates to the bytes present; the rest is the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "helpfuzz.h"
#include "helpwriter.h"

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

    // The bytes the request covers, decoded the plain way.
    const size_t limit = compSize > 0 ? std::min<size_t>(avail, size_t(compSize)) : 0;
    const hw::Bytes want = hw::lzExpand(hw::Bytes(in, in + limit));
    if (size_t(n) != std::min<size_t>(want.size(), size_t(bufferSize))) __builtin_trap();
    if (!std::equal(want.begin(), want.begin() + n, buffer.begin() + 1)) __builtin_trap();
    // The help file stands just after the input consumed: all of it.
    const long consumed = compSize > 0 ? long(std::min<size_t>(avail, size_t(compSize))) : 0;
    if (avail > 0 && std::ftell(p.HelpFile) != consumed) __builtin_trap();
    std::fclose(p.HelpFile);
    return 0;
}
