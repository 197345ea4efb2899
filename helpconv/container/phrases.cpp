// Phrase table: |Phrases becomes the phrase file paludra.4 (offset table and
// plain text), from which phrase references in the topic text are printed.
#include <algorithm>
#include <span>
#include <vector>

#include "bytes.h"
#include "dosfile.h"
#include "paludra.h"
#include "records.h"

using namespace hlp;

namespace {

constexpr int kHistory = 4096;      // LZ77 window
constexpr int kImageBytes = 65536;  // all that 16-bit table entries reach
constexpr int kCompChunk = 2048;    // compressed bytes asked for per chunk
constexpr int kPlainChunk = 4096;
// A request reads whole groups, so it may take 16 bytes more than asked;
// each group of at least 9 bytes expands to at most 8 x 18 bytes.
constexpr int kChunkBytes = ((kCompChunk + 16) / 9 + 1) * 8 * 18;

// Appends bytes to paludra.4 and keeps what later steps read back: the first
// 64 KiB for PhraseText and the last 4096 bytes as LZ77 history.
void AppendPhraseFile(Paludra& p, const uint8_t* data, size_t n) {
    ContainerState& c = p.container;
    if (p.PhraFile) std::fwrite(data, 1, n, p.PhraFile);
    if (c.PhraseImage.size() < size_t(kImageBytes)) {
        size_t room = std::min(n, kImageBytes - c.PhraseImage.size());
        c.PhraseImage.insert(c.PhraseImage.end(), data, data + room);
    }
    std::vector<uint8_t>& tail = c.PhraseTail;
    if (n >= size_t(kHistory)) {
        tail.assign(data + n - kHistory, data + n);
    } else {
        tail.insert(tail.end(), data, data + n);
        if (tail.size() > size_t(kHistory)) tail.erase(tail.begin(), tail.end() - kHistory);
    }
    c.PhraseFileSize += int64_t(n);
}

// Expands at least CompSize compressed bytes, read in whole groups, into
// Buffer. A back-reference before Buffer[0] reads the bytes of paludra.4
// that precede it (its last byte comes just before Buffer[0]); one that
// reaches before the start of paludra.4 drops the rest of its group.
// `consumed` receives the input bytes read.
int32_t DecomPhrases(Paludra& p, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize,
                     int32_t& consumed) {
    const std::vector<uint8_t>& history = p.container.PhraseTail;
    const int32_t held = int32_t(history.size());
    int32_t in = 0, out = 0;
    uint8_t group[16];
    auto put = [&](uint8_t b) {
        if (out < BufferSize) Buffer[out++] = b;
    };
    while (in < CompSize) {
        int control = std::getc(p.HelpFile);
        if (control == EOF) break;
        int n = int(std::fread(group, 1, size_t(BytesToRead(uint8_t(control))), p.HelpFile));
        in += n + 1;
        int index = 0;
        for (int k = 0; k < 8; ++k) {
            if (!(control >> k & 1)) {
                if (index + 1 > n) break;
                put(group[index++]);
                continue;
            }
            if (index + 2 > n) break;
            int length = (group[index + 1] >> 4) + 3;
            int distance = ((group[index + 1] & 0x0F) << 8 | group[index]) + 1;
            index += 2;
            int32_t src = out - distance;
            if (src < 0 && -src > held) break;
            // Source and destination advance together, so src stays below out.
            for (int i = 0; i < length && out < BufferSize; ++i, ++src)
                put(src < 0 ? history[size_t(held + src)] : Buffer[src]);
        }
    }
    consumed = in;
    return out;
}

}  // namespace

void PhrasesLoad(Paludra& p, int32_t FileStart) {
    ContainerState& c = p.container;
    std::fprintf(p.out, "building phrase file\n");
    SeekTo(p.HelpFile, FileStart);
    FILEHEADER file = ReadRecord<FILEHEADER>(p.HelpFile);
    PHRASEHDR header = ReadRecord<PHRASEHDR>(p.HelpFile);

    // A negative phrase count asks for a table no allocation can hold.
    int32_t N = header.NumPhrases;
    int32_t tableBytes = 2 * (N + 1);
    if (N < 0) {
        if (p.Debug)
            std::fprintf(p.out, "\n\nmemory requested: %ld Bytes", long(tableBytes) + header.PhrasesSize);
        Fail(p, "No room to allocate |Phrases offsets");
    }
    if (!p.Compressed) std::fseek(p.HelpFile, -4, SEEK_CUR);

    Allocating(p);
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
    ReadZeroFilled(p.HelpFile, table.data(), table.size());
    c.PhraseImage.clear();
    c.PhraseTail.clear();
    c.PhraseFileSize = 0;
    AppendPhraseFile(p, table.data(), table.size());

    int64_t textSize = p.Compressed ? int64_t(header.PhrasesSize)
                                    : int64_t(file.FileSize) - 4 - tableBytes;
    // No 16-bit table entry reaches past 64 KiB of paludra.4: a larger size
    // is damage, and copying it would only fill the disk.
    textSize = std::min<int64_t>(textSize, kImageBytes - tableBytes);
    std::vector<uint8_t> chunk(kChunkBytes);
    for (int64_t count = 0; count < textSize;) {
        int32_t length = 0;
        if (p.Compressed) {
            int32_t consumed = 0;
            int32_t want = int32_t(std::min<int64_t>(kCompChunk, textSize - count));
            length = DecomPhrases(p, want, chunk.data(), kChunkBytes, consumed);
            if (consumed == 0) break;  // the help file holds no more
        } else {
            size_t want = size_t(std::min<int64_t>(kPlainChunk, textSize - count));
            length = int32_t(std::fread(chunk.data(), 1, want, p.HelpFile));
            if (length == 0) break;
        }
        AppendPhraseFile(p, chunk.data(), size_t(length));
        count += length;
    }

    // A run without fixed temporary files keeps the phrase table in memory only.
    if (p.PhraFile) Reopen(p, p.PhraFile, "paludra.4", "reopen paludra.4 failed.");
    c.NumPhrases = N;
    c.PhrasesLoaded = true;
}

// Phrase numbers at or above the count, and table entries beyond the end of
// paludra.4, have no text; nor has any phrase of a help file without phrases.
std::span<const uint8_t> PhraseText(const Paludra& p, uint16_t PhraseNum) {
    const ContainerState& c = p.container;
    if (!c.PhrasesLoaded || PhraseNum >= c.NumPhrases) return {};
    const std::vector<uint8_t>& image = c.PhraseImage;
    size_t at = size_t(PhraseNum) * 2;
    if (at + 4 > image.size()) return {};
    size_t start = image[at] | image[at + 1] << 8;
    size_t end = image[at + 2] | image[at + 3] << 8;
    end = std::min(end, image.size());
    if (start >= end) return {};
    return {image.data() + start, end - start};
}
