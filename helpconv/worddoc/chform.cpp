// Character formatting pages (CHPX FKPs): the run records of the text pass
// become 512-byte pages that map runs of text to character format entries.
#include <cstring>

#include "worddoc/worddoc.h"
#include "worddoc/fkp.h"
#include "worddoc/records.h"

namespace {

constexpr int kPage = 512;
constexpr int kReserve = 20;  // room of the largest entry a run may still add
constexpr int kMaxRuns = 100;
constexpr int kEntries = 150;

// One character formatting page: crun + 1 run boundaries from byte 0, one
// entry position (in words) per run behind them, the entries placed from
// byte 510 downward in the order the runs first need them, a 0 at 510 and
// crun at 511.
struct ChpxPage {
    uint8_t bytes[kPage] = {};
    uint8_t runPos[kMaxRuns] = {};
    int crun = 0;
    int A = 0;        // total length of the placed entries, always even
    int next = 255;   // position of the lowest placed entry
    int16_t posOf[kEntries];  // position of each placed entry, -1 if none

    ChpxPage() {
        for (auto& pos : posOf)
            pos = -1;
    }

    bool Full(int k) const { return 5 * (k + 2) + A + kReserve > kPage; }

    void SetBoundary(int k, int32_t offset) { long2char(offset, bytes + 4 * k); }

    // Run k uses entry f: its length byte cb and cb bytes more, padded to an
    // even length. The reserve keeps a page whole for entries of up to 18
    // bytes (font entries take 8 or 12), so a longer cb is cut to 17.
    void SetRun(const uint8_t (&charform)[kEntries][20], int k, uint8_t f) {
        if (posOf[f] < 0) {
            int n = 1 + (charform[f][0] < 17 ? charform[f][0] : 17);
            int L = (n + 1) & ~1;
            next = (2 * next - L) / 2;
            A += L;
            std::memcpy(bytes + 2 * next, charform[f], size_t(n));
            posOf[f] = int16_t(next);
        }
        runPos[k] = uint8_t(posOf[f]);
    }

    void Close() {
        std::memcpy(bytes + 4 * (crun + 1), runPos, size_t(crun));
        bytes[kPage - 1] = uint8_t(crun);
    }
};

}  // namespace

void WriteChform(WordDoc& w) {
    std::fprintf(w.run.console(), "\nwriting character format blocks ");
    int2char(w.Block, w.header + 0x13E);  // pnChpFirst

    // The section bytes form a run of entry 0; the second record ends it.
    worddoc::WriteOffset(w.CfcpFile, w.txtend);
    std::fputc(0, w.CfcvFile);
    worddoc::WriteOffset(w.CfcpFile, w.txtend + 7);
    std::fputc(0, w.CfcvFile);
    w.cfcind += 2;

    worddoc::ReopenForReading(w, w.CfcvFile, "paludra.1", "reopen paludra.1 failed.");
    worddoc::ReopenForReading(w, w.CfcpFile, "paludra.2", "reopen paludra.2 failed.");

    const int32_t records = w.cfcind - 1;
    worddoc::PageBoundaries boundaries(w.CfcpFile);
    bool last = false;
    w.CfcBl = 0;
    while (!last) {
        ChpxPage page;
        // The last record's format is still placed, though no run uses it.
        const int32_t offset = worddoc::FillPage(page, boundaries, last, [&](int k) {
            uint8_t f = worddoc::ReadByte(w.CfcvFile);
            if (f >= kEntries)
                f = 0;  // names no entry: the plain format
            page.SetRun(w.charform, k, f);
            return boundaries.read >= records;
        });
        page.Close();
        uint8_t end[4];
        long2char(offset, end);
        if (std::fwrite(end, 1, 4, w.Chformptr) != 4)
            w.run.Fail("write Chformptr failed");
        worddoc::WritePage(w.Chformblk, w.Block);
        putdocs(w, page.bytes, sizeof page.bytes);
        if (!last)
            w.CfcBl += 1;
    }
    std::fprintf(w.run.console(), "\n");
}
