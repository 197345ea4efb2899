// Phrases of revision 33 help files. |PhrIndex gives the number of phrases
// and their lengths as a bit stream; |PhrImage holds their texts back to
// back, LZ77-compressed or stored. Text parts of such files are coded byte
// by byte: phrase numbers, literal runs, runs of spaces and of zero bytes.
#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "records.h"
#include "paludra.h"

namespace {

// The highest phrase number a text part can code: 128 + 256 * 63 + 255.
constexpr uint32_t kMaxPhrases = 128 + 256 * 63 + 256;
// Phrase text beyond this is refused like a failed allocation; real files
// hold a few hundred kilobytes at most.
constexpr uint64_t kMaxText = 16u << 20;

// The header of |PhrIndex, after its FILEHEADER.
struct PHRINDEXHDR {
    static constexpr int Size = 28;
    uint32_t Always1 = 0;
    uint32_t NumPhrases = 0;
    uint32_t UsedSizeLess24 = 0;
    uint32_t PhrImageSize = 0;      // the phrase text once expanded
    uint32_t PhrImageCompSize = 0;  // |PhrImage as stored
    uint32_t Always0 = 0;
    uint16_t BitCount = 0;  // low 4 bits: B
    uint16_t Unused = 0;
};

// Reads n bytes of an internal file from the help file's current position;
// what lies past limit (the bytes the internal file has left) or past the
// end of the help file reads as 0. Returns the bytes the file gave.
size_t ReadBounded(FILE* f, uint8_t* out, size_t n, uint64_t& limit) {
    if (n == 0) return 0;
    const size_t want = size_t(std::min<uint64_t>(n, limit));
    const size_t got = hlp::ReadZeroFilled(f, out, want);
    limit = got < want ? 0 : limit - got;
    std::memset(out + got, 0, n - got);
    return got;
}

// Content size of the internal file whose FILEHEADER stands at FileStart;
// leaves the help file just after the header.
uint64_t OpenInternal(FILE* f, int32_t FileStart) {
    hlp::SeekTo(f, FileStart);
    const auto fh = hlp::ReadRecord<hlp::FILEHEADER>(f);
    return fh.FileSize > 0 ? uint64_t(fh.FileSize) : 0;
}

PHRINDEXHDR ReadIndexHeader(FILE* f, uint64_t& left) {
    uint8_t raw[PHRINDEXHDR::Size];
    ReadBounded(f, raw, sizeof raw, left);
    hlp::ByteCursor c(raw, sizeof raw);
    PHRINDEXHDR h;
    h.Always1 = c.u32();
    h.NumPhrases = c.u32();
    h.UsedSizeLess24 = c.u32();
    h.PhrImageSize = c.u32();
    h.PhrImageCompSize = c.u32();
    h.Always0 = c.u32();
    h.BitCount = c.u16();
    h.Unused = c.u16();
    return h;
}

// The length bit stream: 32-bit words, least significant bit first; past
// the end of |PhrIndex every bit is 0.
class IndexBits {
public:
    IndexBits(FILE* f, uint64_t left) : f_(f), left_(left) {}

    unsigned bit() {
        if (have_ == 0) {
            uint8_t w[4];
            ReadBounded(f_, w, sizeof w, left_);
            word_ = hlp::ByteCursor(w, sizeof w).u32();
            have_ = 32;
        }
        unsigned b = word_ & 1;
        word_ >>= 1;
        --have_;
        return b;
    }

    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v |= uint32_t(bit()) << k;
        return v;
    }

private:
    FILE* f_;
    uint64_t left_;
    uint32_t word_ = 0;
    int have_ = 0;
};

// Phrases up to this length are copied in one fixed-size move.
constexpr size_t kShort = 16;

// Refuses a phrase table too large to hold, as the phrase loader does.
[[noreturn]] void Refuse(Paludra& p, uint64_t requested) {
    if (p.Debug) std::fprintf(p.out, "\n\nmemory requested: %ld Bytes", long(requested));
    Fail(p, "No room to allocate |Phrases offsets");
}

// Most bytes an LZ77 stream of n bytes can expand to: a full group of 17
// bytes gives at most 8 x 18.
uint64_t MaxExpansion(uint64_t n) { return (n / 17 + 1) * 144; }
// Input that surely covers an output of n bytes: every full group gives at
// least 8 bytes.
uint64_t EnoughInput(uint64_t n) { return (n / 8 + 1) * 17; }

}  // namespace

void HallLoad(Paludra& p, int32_t IndexStart, int32_t ImageStart) {
    std::fprintf(p.out, "building phrase file\n");
    HallState& h = p.container.hall;
    h = HallState{};

    uint64_t indexLeft = OpenInternal(p.HelpFile, IndexStart);
    const PHRINDEXHDR hdr = ReadIndexHeader(p.HelpFile, indexLeft);
    const int B = hdr.BitCount & 0x0F;
    const uint64_t T = hdr.PhrImageSize;
    const uint32_t kept = std::min(hdr.NumPhrases, kMaxPhrases);
    // Phrases starting at or after the end of the text are empty, so the
    // lengths are decoded only as far as the text (or the limit) reaches.
    const uint64_t reach = std::min(T, kMaxText);

    h.start.resize(size_t(kept) + 1);
    IndexBits in(p.HelpFile, indexLeft);
    uint64_t pos = 0;
    uint32_t k = 0;
    for (; k < kept && pos <= reach; ++k) {
        h.start[k] = uint32_t(pos);
        uint64_t len = 1;
        while (pos + len <= reach && in.bit()) len += uint64_t(1) << B;
        if (pos + len <= reach) len += in.bits(std::max(B, 1));
        pos += len;
    }
    if (pos > reach) {
        if (T > kMaxText) Refuse(p, 4 * (uint64_t(kept) + 1) + T);
        pos = reach;
    }
    for (; k <= kept; ++k) h.start[k] = uint32_t(pos);

    // The text that the phrases cover, as far as the image can give it.
    const uint64_t need = std::min(T, pos);
    uint64_t imageLeft = OpenInternal(p.HelpFile, ImageStart);
    const uint64_t stored = std::min<uint64_t>(hdr.PhrImageCompSize, imageLeft);
    if (T == hdr.PhrImageCompSize) {
        // No more than the image holds, nor the help file: a damaged size
        // asks for nothing more.
        const long here = std::ftell(p.HelpFile);
        std::fseek(p.HelpFile, 0, SEEK_END);
        const long end = std::ftell(p.HelpFile);
        std::fseek(p.HelpFile, here, SEEK_SET);
        const uint64_t present = here >= 0 && end > here ? uint64_t(end - here) : 0;
        h.text.resize(size_t(std::min({need, stored, present})));
        uint64_t limit = stored;
        h.text.resize(ReadBounded(p.HelpFile, h.text.data(), h.text.size(), limit));
    } else {
        const uint64_t comp = std::min(stored, EnoughInput(need));
        h.text.resize(size_t(std::min(need, MaxExpansion(comp))));
        if (!h.text.empty()) {
            const int32_t got = Decompress(p, int32_t(comp), h.text.data(), int32_t(h.text.size()));
            h.text.resize(size_t(std::clamp<int64_t>(got, 0, int64_t(h.text.size()))));
        }
    }
    // Phrases are read from the text held: their starts are clipped to it
    // once here, so each stays within it and none ends before it starts.
    for (uint32_t& s : h.start) s = std::min<uint32_t>(s, uint32_t(h.text.size()));
    h.active = true;
}

bool HallActive(const Paludra& p) { return p.container.hall.active; }

int32_t HallExpand(Paludra& p, const uint8_t* Held, int32_t HeldLen, uint8_t* Out, int32_t OutLen) {
    const HallState& h = p.container.hall;
    if (!Held || !Out || HeldLen <= 0 || OutLen <= 0) return 0;
    const uint32_t count = h.start.empty() ? 0 : uint32_t(h.start.size() - 1);
    const size_t textEnd = h.text.size();
    // The tables in locals: a byte stored through Out could otherwise alias
    // the vectors and make every phrase reload them.
    const uint32_t* const start = h.start.data();
    const uint8_t* const text = h.text.data();
    int32_t i = 0, o = 0;

    auto phrase = [&](uint32_t k) {
        if (k >= count) return;
        const size_t a = start[k];
        const size_t length = start[k + 1] - a;
        const size_t room = size_t(OutLen - o);
        if (length <= kShort && room >= kShort && textEnd - a >= kShort) {
            // Most phrases are words: a fixed-size copy, whose bytes past the
            // phrase are overwritten by what follows or lie past the output.
            std::memcpy(Out + o, text + a, kShort);
            o += int32_t(length);
            return;
        }
        const size_t n = std::min(length, room);
        if (n == 0) return;  // an empty phrase table has no text at all
        std::memcpy(Out + o, text + a, n);
        o += int32_t(n);
    };
    // Runs of spaces and zero bytes are at most 16 long: with room for 16,
    // one fixed-size fill.
    auto fill = [&](uint8_t v, int32_t n) {
        if (OutLen - o >= int32_t(kShort)) {
            std::memset(Out + o, v, kShort);
        } else {
            n = std::min(n, OutLen - o);
            std::memset(Out + o, v, size_t(n));
        }
        o += n;
    };

    while (i < HeldLen && o < OutLen) {
        const uint8_t c = Held[i++];
        if ((c & 1) == 0) {
            phrase(c / 2u);
        } else if ((c & 3) == 1) {
            if (i >= HeldLen) break;
            phrase(128 + 256 * uint32_t(c >> 2) + Held[i++]);
        } else if ((c & 7) == 3) {
            const int32_t n = (c >> 3) + 1;
            if (n > HeldLen - i) break;
            const int32_t m = std::min(n, OutLen - o);
            std::memcpy(Out + o, Held + i, size_t(m));
            o += m;
            i += n;
        } else if ((c & 15) == 7) {
            fill(' ', (c >> 4) + 1);
        } else {
            fill(0, (c >> 4) + 1);
        }
    }
    return o;
}
