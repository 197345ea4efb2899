// The document header (file information block): a zero placeholder at the
// start of the run, filled in and written again over it at the end.
#include <cstring>

#include "worddoc/worddoc.h"
#include "worddoc/records.h"

namespace {

// wIdent, nFib, nProduct, lid, pnNext, flags and the low byte of nFibBack.
constexpr uint8_t First[13] = {0xDB, 0xA5, 0x2D, 0x00, 0x31, 0x40, 0x07,
                               0x04, 0x00, 0x00, 0x00, 0x00, 0x2D};

// Field offsets in the header.
constexpr int kFcMin = 0x018;
constexpr int kFcMac = 0x01C;
constexpr int kCbMac = 0x020;
constexpr int kCcpText = 0x034;
constexpr int kTables = 0x058;  // 38 entries of fc (4 bytes) and cb (2 bytes)
constexpr int kAutosaveSourceLow = 0x12A;
constexpr int kPnChpFirst = 0x13E;
constexpr int kCpnBteChp = 0x142;
constexpr int kCpnBtePap = 0x144;

}  // namespace

void InitHeader(WordDoc& w) {
    std::fwrite(w.header, 1, sizeof w.header, w.DocFile);
    w.docptr = 384;
    w.blkindex = 384;
    worddoc::WriteOffset(w.ParFile, 384);  // the first paragraph begins here
    w.cfcind = 1;
}

void UpdateHeader(WordDoc& w) {
    uint8_t* h = w.header;
    std::memcpy(h, First, sizeof First);
    long2char(384, h + kFcMin);
    long2char(w.txtend, h + kFcMac);
    long2char(w.docptr, h + kCbMac);
    long2char(w.txtsize, h + kCcpText);

    // Every formatting page past the first lengthens its bin table by one
    // offset and one page number and moves the tables behind it.
    w.Flen[12] = int16_t(6 * (w.CfcBl + 1) + 4);
    w.Flen[13] = int16_t(6 * (w.ParBl + 1) + 4);
    w.Foffs[13] += 6 * w.CfcBl;
    for (int i = 15; i <= 33; ++i)
        w.Foffs[i] += 6 * (w.CfcBl + w.ParBl);
    w.Foffs[36] += 6 * (w.CfcBl + w.ParBl);
    w.Foffs[37] += 6 * (w.CfcBl + w.ParBl);

    // The closing tables follow the text pages and both kinds of formatting pages.
    int32_t pnChpFirst = uint16_t(h[kPnChpFirst] | h[kPnChpFirst + 1] << 8);
    int32_t base = 512 * (pnChpFirst + (w.CfcBl + 1) + (w.ParBl + 1));
    for (int i = 0; i < 38; ++i) {
        long2char(base + w.Foffs[i], h + kTables + 6 * i);
        int2char(w.Flen[i], h + kTables + 6 * i + 4);
    }
    h[kAutosaveSourceLow] = 0;
    h[kAutosaveSourceLow + 1] = 0;
    int2char(int16_t(w.CfcBl + 1), h + kCpnBteChp);
    int2char(int16_t(w.ParBl + 1), h + kCpnBtePap);

    std::fseek(w.DocFile, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof w.header, w.DocFile);
}
