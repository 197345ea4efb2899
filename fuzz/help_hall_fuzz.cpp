// Phrases of revision 33 files: |PhrIndex and |PhrImage loaded, then coded
// text parts expanded with them. Input: a control byte, two 16-bit lengths
// a and b, a bytes of |PhrIndex and b bytes of |PhrImage (each its
// FILEHEADER first), then a 16-bit output size and the coded text.
#include <cstdint>
#include <vector>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    p->Debug = data[0] & 1;
    const size_t a = std::min<size_t>(size - 5, size_t(data[1] | data[2] << 8));
    const size_t b = std::min<size_t>(size - 5 - a, size_t(data[3] | data[4] << 8));
    helpfuzz::MemFile file(data + 5, a + b);
    p->HelpFile = file.release();
    const uint8_t* rest = data + 5 + a + b;
    const size_t restSize = size - 5 - a - b;
    helpfuzz::Guarded([&] {
        HallLoad(*p, 0, int32_t(a));
        if (restSize < 2) return;
        const int32_t outLen = rest[0] | rest[1] << 8;
        // Exact-size copies, so any access past either buffer is caught.
        std::vector<uint8_t> held(rest + 2, rest + restSize);
        std::vector<uint8_t> out(static_cast<size_t>(outLen));
        const int32_t n = HallExpand(*p, held.data(), int32_t(held.size()), out.data(), outLen);
        if (n < 0 || n > outLen) __builtin_trap();
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
