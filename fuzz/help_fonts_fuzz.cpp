// The font table loader over an arbitrary |FONT file, then a format
// selection of every entry it may have built.
#include <cstdint>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto p = helpfuzz::QuietState();
    p->Debug = data[0] & 1;
    p->HelpFile = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    helpfuzz::Guarded([&] {
        ReadFonts(*p, 0);
        for (int f = 0; f < 150; ++f) FormatEntry(*p, static_cast<uint8_t>(f));
    });
    helpfuzz::CloseAll(*p);
    return 0;
}
