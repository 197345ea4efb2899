// Paragraph formatting pages (PAPX FKPs): the paragraph records of the text
// pass become 512-byte pages that map each paragraph to its entry.
#include <cstring>
#include <memory>
#include <new>

#include "worddoc/worddoc.h"
#include "worddoc/fkp.h"
#include "worddoc/records.h"

namespace {

constexpr int kPage = 512;
constexpr int kReserve = 65;   // room of the largest entry still to come, and its 0
constexpr int kMaxEntry = 64;  // longer entries are cut to 63 bytes
constexpr int kPlaces = 100;   // paragraphs, and placed entries, of one page
constexpr int kPlace = 65;

// Working store for the entries placed in one page: 100 places of 65 bytes.
struct ParformStore {
    uint8_t entry[kPlaces][kPlace];
};

// One paragraph formatting page: crun + 1 paragraph boundaries from byte 0,
// one entry position (in words) per paragraph behind them, the entries from
// byte 510 downward in the order the paragraphs first need them with one 0
// byte between two, and crun at 511.
struct PapxPage {
    ParformStore& store;
    uint8_t bytes[kPage] = {};
    uint8_t parPos[kPlaces] = {};
    uint8_t placedLen[kPlaces] = {};
    uint8_t placedPos[kPlaces] = {};
    int placed = 0;
    int crun = 0;
    int A = 0;        // total of entry length + 1 over the placed entries
    int next = 256;   // position of the lowest placed entry

    explicit PapxPage(ParformStore& s) : store(s) {}

    bool Full(int k) const { return 5 * (k + 2) + A + kReserve > kPage; }

    void SetBoundary(int k, int32_t offset) { long2char(offset, bytes + 4 * k); }

    // Paragraph k has the entry e of L bytes; an entry equal to one already
    // placed in this page shares its place.
    void SetParagraph(int k, const uint8_t* e, int L) {
        for (int i = 0; i < placed; ++i) {
            if (placedLen[i] == L && std::memcmp(store.entry[i], e, size_t(L)) == 0) {
                parPos[k] = placedPos[i];
                return;
            }
        }
        next = (2 * next - L - 1) / 2;
        A += L + 1;
        std::memcpy(store.entry[placed], e, size_t(L));
        std::memcpy(bytes + 2 * next, e, size_t(L));
        placedLen[placed] = uint8_t(L);
        placedPos[placed] = uint8_t(next);
        ++placed;
        parPos[k] = uint8_t(next);
    }

    void Close() {
        std::memcpy(bytes + 4 * (crun + 1), parPos, size_t(crun));
        bytes[kPage - 1] = uint8_t(crun);
    }
};

// Reads the next paragraph entry of paludra.6 into e (room for 511 bytes):
// its count byte cw and 2 * cw bytes. Returns its length 2 * cw + 1.
int ReadParform(FILE* f, uint8_t* e) {
    int cw = worddoc::ReadByte(f);
    e[0] = uint8_t(cw);
    std::memset(e + 1, 0, size_t(2 * cw));
    fread_unlocked(e + 1, 1, size_t(2 * cw), f);
    return 2 * cw + 1;
}

}  // namespace

void WriteParform(WordDoc& w) {
    std::unique_ptr<ParformStore> store;
    try {
        w.run.Allocating();
        store.reset(new ParformStore);
    } catch (const std::bad_alloc&) {
    }
    if (!store)
        w.run.Fail("No room to allocate paragraph formats");
    if (w.parind < 2)
        w.run.Fail("No Topic Data");  // only the paragraph that closes the text
    std::fprintf(w.run.console(), "writing paragraph format blocks ");
    int2char(w.Block, w.header + 0x140);  // pnPapFirst

    worddoc::ReopenForReading(w, w.ParFile, "paludra.3", "reopen paludra.3 failed.");
    worddoc::ReopenForReading(w, w.ParvFile, "paludra.6", "reopen paludra.6 failed.");

    // Record r of paludra.3 begins paragraph r; record parind ends the text.
    worddoc::PageBoundaries boundaries(w.ParFile);
    bool last = false;
    uint8_t entry[1 + 2 * 255];
    w.ParBl = 0;
    while (!last) {
        PapxPage page(*store);
        const int32_t offset = worddoc::FillPage(page, boundaries, last, [&](int k) {
            if (boundaries.read - 1 >= w.parind)  // the record just read ends the text
                return true;
            int L = ReadParform(w.ParvFile, entry);
            if (L > kMaxEntry) {
                std::fprintf(w.run.console(), "\nwarning: format len = %i\n", L);
                L = 63;
                entry[0] = 31;
            }
            page.SetParagraph(k, entry, L);
            return false;
        });
        page.Close();
        worddoc::WriteOffset(w.Parformptr, offset);
        worddoc::WritePage(w.Parformblk, w.Block);
        putdocs(w, page.bytes, sizeof page.bytes);
        if (!last)
            w.ParBl += 1;
    }
    std::fprintf(w.run.console(), "\n");
}
