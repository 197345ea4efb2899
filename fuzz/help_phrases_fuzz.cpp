// The phrase loader and phrase printing over an arbitrary |Phrases file.
// The first byte picks compression and debug mode.
#include <cstdint>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    helpfuzz::EnterPrivateDir();
    auto p = helpfuzz::QuietState();
    p->Compressed = data[0] & 1;
    p->Debug = (data[0] >> 1) & 1;
    p->HelpFile = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    p->PhraFile = std::fopen("paludra.4", "wb");
    helpfuzz::Guarded([&] {
        PhrasesLoad(*p, 0);
        for (uint16_t k = 0; k < 64; ++k) PrintPhrase(*p, k);
        PrintPhrase(*p, 0xFFFF);
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
