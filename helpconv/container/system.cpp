// System header: help compiler revision and compression; from the records
// that follow it, the character set and the title.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

namespace {

// More of |SYSTEM than this is not read for its records: real files hold a
// few kilobytes (an icon at most).
constexpr int32_t kMaxRecords = 1 << 20;

std::string Stringz(const uint8_t* data, size_t n) {
    if (n == 0) return {};
    const void* end = std::memchr(data, 0, n);
    return std::string(reinterpret_cast<const char*>(data),
                       end ? static_cast<const uint8_t*>(end) - data : n);
}

// The title (revision 16 or less: a string after the header; later: record
// 1), the language (record 9) and the character set record (11).
void ReadSystemRecords(Paludra& p, int32_t FileSize, uint8_t Revision) {
    ContainerState& c = p.container;
    c.LangId = 0;
    c.CharsetRecord.clear();
    c.Title.clear();
    // In 64 bits: a damaged FileSize may be the most negative value.
    std::vector<uint8_t> data(size_t(std::clamp<int64_t>(int64_t(FileSize) - SYSTEMHEADER::Size, 0, kMaxRecords)));
    data.resize(ReadZeroFilled(p.HelpFile, data.data(), data.size()));
    if (!HasSystemRecords(Revision)) {
        c.Title = Stringz(data.data(), data.size());
        return;
    }
    ForEachSystemRecord(data, [&c](uint16_t type, std::span<const uint8_t> d) {
        if (type == 1) c.Title = Stringz(d.data(), d.size());
        if (type == 9 && d.size() >= size_t(LCIDREC::Size)) {
            ByteCursor r(d.data(), d.size());
            LCIDREC lcid;
            Read(r, lcid);
            c.LangId = lcid.LangId;
        }
        // A few bytes at most in real files; more of it is never looked at.
        if (type == 11) c.CharsetRecord.assign(d.begin(), d.begin() + std::min<size_t>(d.size(), 8));
    });
}

}  // namespace

void SysLoad(Paludra& p, int32_t FileStart) {
    SeekTo(p.HelpFile, FileStart);
    const FILEHEADER file = ReadRecord<FILEHEADER>(p.HelpFile);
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
    ReadSystemRecords(p, file.FileSize, h.Revision);
}
