// The topic walks over an arbitrary |TOPIC file (its FILEHEADER first): the
// block reader, LZ77 blocks, link records and their search, the version 3.0
// local topic file, and the document pages built from the text. The first
// byte picks version, compression and mode.
#include <cstdint>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    WordDoc& w = q->w;
    const uint8_t control = data[0];
    p->V15 = control & 1;
    p->Compressed = !p->V15 && (control & 2);
    p->Pageing = (control >> 2) & 1;
    p->Debug = (control >> 3) & 3;
    if (p->Debug == 3) p->Debug = 0;
    p->Topic1 = (control >> 5) & 1;
    p->TopicX = p->Topic1 + ((control >> 6) & 3);
    w.NumDesc = 75;
    helpfuzz::MemFile file(data + 1, size - 1);
    p->HelpFile = file.release();
    helpfuzz::WithDocument(*q, [&] {
        if (p->V15)
            ProcessTopics15(*p, 0);
        else
            ProcessTopics(*p, 0);
        if (p->CurrBlockLoc < 0 || p->CurrBlockLoc > p->DecompSize ||
            p->DecompSize > int32_t(p->DCmpBlock.size()))
            __builtin_trap();
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
