// The phrase loader and phrase printing over an arbitrary |Phrases file.
// The first byte picks compression and debug mode; the rest is the internal
// file, its FILEHEADER first.
#include <cstdint>
#include <filesystem>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    p->Compressed = data[0] & 1;
    p->Debug = (data[0] >> 1) & 1;
    helpfuzz::MemFile file(data + 1, size - 1);
    p->HelpFile = file.release();
    p->PhraFile = std::fopen("paludra.4", "wb");
    const bool loaded = helpfuzz::Guarded([&] {
        PhrasesLoad(*p, 0);
        // Every phrase's text lies inside what the loader kept.
        const std::vector<uint8_t>& image = p->container.PhraseImage;
        std::vector<uint16_t> numbers = {0x7FFF, 0xFFFF};
        for (uint16_t k = 0; k < 64; ++k) numbers.push_back(k);
        for (uint16_t k : numbers) {
            const std::span<const uint8_t> text = PhraseText(*p, k);
            if (!text.empty() && (text.data() < image.data() || text.data() + text.size() > image.data() + image.size()))
                __builtin_trap();
        }
    });
    // What the loader kept in memory is what it wrote to paludra.4.
    if (loaded) {
        std::fflush(p->PhraFile);
        if (int64_t(std::filesystem::file_size("paludra.4")) != p->container.PhraseFileSize) __builtin_trap();
    }
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
