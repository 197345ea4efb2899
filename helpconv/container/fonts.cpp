// Font table: the first descriptors of |FONT as the walk's writer takes them,
// and the whole table, face names included, for the help model.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

namespace {

constexpr int kMaxDescriptors = kFontDescriptors;

// Every face name and descriptor that the |FONT data (FileSize bytes after
// its FILEHEADER at FileStart) holds. Names have fixed-size slots between
// the two offsets; each ends at its first zero byte or with its slot.
void ReadFontTable(Paludra& p, int32_t FileStart, const FILEHEADER& file, const FONTHEADER& header) {
    HelpFonts& t = p.container.fonts;
    t = HelpFonts{};
    t.present = true;
    t.FacenamesOffset = header.DefDescriptor;
    const int64_t size = std::max<int32_t>(file.FileSize, 0);
    const int64_t base = int64_t(FileStart) + FILEHEADER::Size;
    auto bytesAt = [&](int64_t from, int64_t n) {
        std::vector<uint8_t> b(size_t(std::clamp<int64_t>(std::min(n, size - from), 0, 1 << 20)));
        SeekTo(p.HelpFile, base + from);
        b.resize(ReadZeroFilled(p.HelpFile, b.data(), b.size()));
        return b;
    };
    const int names = header.NumFonts;
    if (names > 0 && header.DescriptorsOffset > header.DefDescriptor) {
        const int slot = (header.DescriptorsOffset - header.DefDescriptor) / names;
        const std::vector<uint8_t> b = bytesAt(header.DefDescriptor, int64_t(slot) * names);
        for (int k = 0; slot > 0 && size_t(k + 1) * size_t(slot) <= b.size(); ++k) {
            const char* start = reinterpret_cast<const char*>(b.data()) + size_t(k) * size_t(slot);
            t.names.emplace_back(start, strnlen(start, size_t(slot)));
        }
    }
    const std::vector<uint8_t> b =
        bytesAt(header.DescriptorsOffset, int64_t(header.NumDescriptors) * FONTDESCRIPTOR::Size);
    ByteCursor c(b.data(), b.size());
    while (c.left() >= size_t(FONTDESCRIPTOR::Size)) Read(c, t.descriptors.emplace_back());
}

}  // namespace

void ReadFonts(Paludra& p, int32_t FileStart) {
    ContainerState& c = p.container;
    SeekTo(p.HelpFile, FileStart);
    const FILEHEADER file = ReadRecord<FILEHEADER>(p.HelpFile);
    FONTHEADER header = ReadRecord<FONTHEADER>(p.HelpFile);
    c.NumDesc = int16_t(header.NumDescriptors < kMaxDescriptors ? header.NumDescriptors : kMaxDescriptors);
    SeekTo(p.HelpFile, int64_t(FileStart) + FILEHEADER::Size + header.DescriptorsOffset);
    for (int k = 0; k < c.NumDesc; ++k) c.FontDesc[k] = ReadRecord<FONTDESCRIPTOR>(p.HelpFile);
    ReadFontTable(p, FileStart, file, header);
}
