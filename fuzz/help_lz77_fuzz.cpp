// LZ77 expansion alone, into buffers of several sizes.
#include <cstdint>
#include <vector>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const int32_t sizes[] = {34578, 16336, 4096, 100, 1};
    int32_t bufferSize = sizes[data[0] % 5];
    Paludra p;
    p.HelpFile = fmemopen(const_cast<uint8_t*>(data + 1), size - 1 ? size - 1 : 1, "rb");
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    int32_t n = Decompress(p, static_cast<int32_t>(size - 1), buffer.data(), bufferSize);
    if (n < 0 || n > bufferSize) __builtin_trap();
    std::fclose(p.HelpFile);
    return 0;
}
