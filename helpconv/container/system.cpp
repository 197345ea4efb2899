// System header: help compiler revision and compression.
#include "bytes.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

void SysLoad(Paludra& p, int32_t FileStart) {
    SeekTo(p.HelpFile, FileStart);
    ReadRecord<FILEHEADER>(p.HelpFile);
    SYSTEMHEADER h = ReadRecord<SYSTEMHEADER>(p.HelpFile);
    p.container.Revision = h.Revision;
    p.V15 = h.Revision == 15;
    if (h.Revision != 21 && h.Revision != 27 && !p.V15)
        std::fprintf(p.out, "Warning: Revision %i format is unknown.\n\n", unsigned(h.Revision));
    // The whole flag word decides: 12 (4 and 8 together) is not compressed.
    p.Compressed = (h.Flags == 4 || h.Flags == 8) && !p.V15;
    if (p.Debug)
        std::fprintf(p.out, "Revision: %i  %s\n\n", unsigned(h.Revision),
                     p.Compressed ? "Compressed" : "Not compressed");
}
