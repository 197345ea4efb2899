// Table records: a run of records of one topic, each a table row or (when
// its flag byte says so) a display record between them. Input: a control byte, then records, each a
// flag byte, a 16-bit format length, a 16-bit text length, the format part
// and the text part.
#include <cstdint>
#include <vector>

#include "helpfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    helpfuzz::EnterPrivateDir();
    auto q = helpfuzz::QuietState();
    Paludra* p = &q->p;
    WordDoc& w = q->w;
    p->Debug = data[0] & 1;
    w.NumDesc = 75;
    helpfuzz::Guarded([&] {
        size_t at = 1;
        while (size - at >= 5) {
            const uint8_t flag = data[at];
            size_t formlen = size_t(data[at + 1] | data[at + 2] << 8);
            size_t textlen = size_t(data[at + 3] | data[at + 4] << 8);
            at += 5;
            formlen = std::min(formlen, size - at);
            textlen = std::min(textlen, size - at - formlen);
            // Exact-size copies, so any read past either part is caught.
            std::vector<uint8_t> format(data + at, data + at + formlen);
            std::vector<uint8_t> text(data + at + formlen, data + at + formlen + textlen);
            at += formlen + textlen;
            const uint8_t table = (flag & 1) == 0;
            if (!table) w.nrows = 0;  // as the walk does before a display record
            TopicStringPrint(*p, text.data(), int32_t(text.size()), format.data(), int32_t(format.size()),
                             table);
            if (w.nrows < 0 || w.nrows > 20) __builtin_trap();
            if (flag & 2) w.nrows = 0;  // a topic header between them
        }
    });
    helpfuzz::CloseAll(*p);
    helpfuzz::ClearPrivateDir();
    return 0;
}
