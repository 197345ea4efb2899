// The font table loader over an arbitrary |FONT file, then a run of format
// selections and the character pages built from them. Input: a control
// byte, a 16-bit length n, n bytes of |FONT (its FILEHEADER first), then
// format numbers, each selected after one more text byte.
#include <cstdint>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    WordDoc& w = q->w;
    p->Debug = data[0] & 1;
    size_t fontLen = std::min<size_t>(size - 3, size_t(data[1] | data[2] << 8));
    helpfuzz::MemFile file(data + 3, fontLen);
    p->HelpFile = file.release();
    std::fclose(p->CfcvFile);
    std::fclose(p->CfcpFile);
    p->CfcvFile = std::fopen("paludra.1", "wb");
    p->CfcpFile = std::fopen("paludra.2", "wb");
    p->Chformptr = std::fopen("paludra.7", "wb");
    p->Chformblk = std::fopen("paludra.8", "wb");
    helpfuzz::Guarded([&] {
        ReadFonts(*p, 0);
        if (p->container.NumDesc < 0 || p->container.NumDesc > 75) __builtin_trap();
        BuildFormatEntries(w, std::span(p->container.FontDesc, size_t(p->container.NumDesc)));
        if (w.NumDesc != p->container.NumDesc) __builtin_trap();
        InitHeader(w);
        FormatEntry(w, 0);
        for (size_t i = 3 + fontLen; i < size; ++i) {
            putdoc(w, 'x');
            FormatEntry(w, data[i]);
        }
        w.txtend = w.docptr;
        WriteChform(w);
        // Every page is whole: the document grew by whole pages.
        if ((w.docptr - w.txtend) % 512 != 0) __builtin_trap();
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
