// Paragraph attribute and format-code decoding of one display record.
// Input: a control byte, a 16-bit format length, the format part, then the
// text part. (The pages built from what it records are the whole run's.)
#include <cstdint>
#include <vector>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    WordDoc& w = q->w;
    const uint8_t control = data[0];
    p->V15 = control & 1;
    p->Debug = (control >> 1) & 1;
    w.nrows = (control >> 2) & 1;  // inside a table: line breaks and paragraph ends differ
    w.NumDesc = 75;
    size_t formlen = static_cast<size_t>(data[1] | data[2] << 8);
    const size_t rest = size - 3;
    if (formlen > rest) formlen = rest;
    // Exact-size copies, so any read past either part is caught.
    std::vector<uint8_t> format(data + 3, data + 3 + formlen);
    std::vector<uint8_t> text(data + 3 + formlen, data + size);
    helpfuzz::Guarded([&] {
        TopicStringPrint(*p, text.data(), static_cast<int32_t>(text.size()), format.data(),
                         static_cast<int32_t>(format.size()), 0);
        if (w.tabs > 6) __builtin_trap();
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
