// Text and format codes: the text part's characters and phrase references go
// to the document; each zero byte in it carries out the next code of the
// format part.
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "topics/formatpart.h"

namespace {

// The codes that ProcessFormatByte acts on.
constexpr uint8_t FormCode[21] = {0x20, 0x80, 0x81, 0x82, 0x83, 0x86, 0x87, 0x88, 0x89, 0xC8, 0xCC,
                                  0xE0, 0xE1, 0xE2, 0xE3, 0xE6, 0xE7, 0xEA, 0xEB, 0xEF, 0xFF};

constexpr std::array<bool, 256> MakeCodeTable() {
    std::array<bool, 256> t{};
    for (uint8_t c : FormCode) t[c] = true;
    return t;
}
constexpr std::array<bool, 256> IsCode = MakeCodeTable();

// Gathers the characters and phrase texts between two format codes, so they
// reach the writer in few events; flushed before anything else is reported.
// Each byte counts one character position.
class TextRun {
public:
    explicit TextRun(Paludra& p) : p_(p) {}
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    void Add(const uint8_t* bytes, size_t n) {
        if (n == 0) return;  // an empty phrase may have no bytes at all
        if (n > sizeof buf_ - len_) {
            Flush();
            if (n >= sizeof buf_) return Emit(bytes, n);
        }
        std::memcpy(buf_ + len_, bytes, n);
        len_ += n;
    }
    void Add(uint8_t c) {
        if (len_ == sizeof buf_) Flush();
        buf_[len_++] = c;
    }
    void Flush() {
        if (len_ == 0) return;
        Emit(buf_, len_);
        len_ = 0;
    }

private:
    void Emit(const uint8_t* bytes, size_t n) {
        p_.writer->Text(p_.topics.charPos, ByteSpan(bytes, n));
        p_.topics.charPos += uint32_t(n);
    }

    Paludra& p_;
    size_t len_ = 0;
    uint8_t buf_[4096];
};

// The n bytes of the format part from index from on, as far as it holds them.
ByteSpan Within(const uint8_t* Format, int32_t FormatSize, int64_t from, int64_t n) {
    const int64_t size = std::max<int32_t>(FormatSize, 0);
    const int64_t a = std::clamp<int64_t>(from, 0, size);
    const int64_t b = std::clamp<int64_t>(from + std::max<int64_t>(n, 0), a, size);
    return ByteSpan(Format + a, size_t(b - a));
}

// Index of the first byte below 0x20 (a code or phrase byte) in s[i, end),
// or end. Eight bytes at a time: (w - 0x20 in each byte) & ~w leaves the high
// bit set in some byte exactly when w holds a byte below 0x20, and the
// lowest such bit marks the first one.
int64_t PlainEnd(const uint8_t* s, int64_t i, int64_t end) {
    constexpr uint64_t kBytes = 0x0101010101010101u;
    for (; end - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        const uint64_t low = (w - 0x20 * kBytes) & ~w & (0x80 * kBytes);
        if (low != 0) return i + std::countr_zero(low) / 8;
    }
    while (i < end && s[i] >= 0x20) ++i;
    return i;
}

// A hotspot start: its debug mark, then the writer.
void HotspotStart(Paludra& p, uint32_t at, uint8_t code, ByteSpan operand) {
    if (p.Debug) p.writer->Mark("@");
    p.writer->HotspotStart(at, Hotspot{code, operand});
}

}  // namespace

int iscode(int value) { return IsCode[uint8_t(value)] ? 1 : 0; }

void ProcessFormatByte(Paludra& p, const uint8_t* Format, int32_t Formlen, int32_t FormatSize) {
    DocWriter& w = *p.writer;
    const int32_t at = p.formind;
    // Past the end of the format part there are no more codes.
    if (at < 0 || at >= FormatSize) return;
    // The zero byte of this code counts one character position.
    const uint32_t pos = p.topics.charPos++;
    const uint8_t code = Format[at];
    int32_t i = at + 1;
    auto byte = [&](int32_t k) { return FormatByte(Format, FormatSize, k); };
    // 0xEE, an external jump that keeps the author's formatting, is read
    // as such only by the exact reading.
    const HotspotCode* hotspot = code == 0xEE && !p.ExactReading ? nullptr : FindHotspotCode(code);
    if (hotspot && hotspot->operand == HotspotCode::Operand::Counted) {
        const int32_t m = byte(i) | byte(i + 1) << 8;
        HotspotStart(p, pos, code, Within(Format, FormatSize, i + 2, m));
        i += 2 + m;
        // The Word document's reading goes on to the next font change or
        // hotspot end, over any code between; the exact one takes the next
        // code right after the operand.
        if (!p.ExactReading)
            while (i < Formlen && i < FormatSize && Format[i] != 0x89 && Format[i] != 0x80) ++i;
    } else if (hotspot) {
        HotspotStart(p, pos, code, Within(Format, FormatSize, i, 4));
        i = p.ExactReading ? i + 4 : NextCode(Format, FormatSize, i + 4);
    } else switch (code) {
    case 0x20:
        i += 4;
        break;
    case 0x80: {
        const uint8_t n = byte(i);
        w.Font(pos, uint16_t(n | byte(i + 1) << 8));
        i += 2;
        if (p.Debug) std::fprintf(p.out, "Font: %x  ", unsigned(n));
        break;
    }
    case 0x81:
        w.LineBreak(pos);
        break;
    case 0x82:
        w.ParagraphEnd(pos);
        break;
    case 0x83:
        w.Tab(pos);
        break;
    case 0x86:
    case 0x87:
    case 0x88: {
        const Picture pic{code, pictures::ParseReference(code, Within(Format, FormatSize, i, FormatSize))};
        w.Picture(pos, pic);
        p.topics.charPos += pic.reference.hotspots;
        // An exact reading goes on right after the operand it could read;
        // the Word document's reading skips a fixed count, then to the next
        // code byte. A whole container held in the operand is passed over
        // by both: codes read from its data would take the paragraph ends.
        const bool held = pic.reference.kind == pictures::Reference::Kind::Inline;
        if ((p.ExactReading || held) && pic.reference.refusal == pictures::Refusal::None) {
            i += int32_t(pic.reference.length);
            break;
        }
        const uint8_t type = byte(i);
        if (type == 5)
            i += byte(i + 1) / 2 + 1;
        else if (type == 0x22)
            i += 7;
        else
            i += 5;
        i = NextCode(Format, FormatSize, i);
        break;
    }
    case 0x89:
        if (p.Debug) w.Mark("!");
        w.HotspotEnd(pos);
        break;
    case 0xFF:
        if (i < Formlen) {
            while (i < FormatSize && Format[i] != 0) ++i;
            if (i < FormatSize) ++i;
        }
        w.FormatsEnd(pos);
        break;
    default:
        if (p.Debug)
            std::fprintf(p.out, "Format x%x unexpected at index x%x\n", unsigned(code), unsigned(uint16_t(at)));
        // Not a format code of the text's layout, but two mark characters
        // the text does not hold as such.
        if (code == 0x8B) w.NonBreakingSpace(pos);
        if (code == 0x8C) w.NonBreakingHyphen(pos);
        break;
    }
    SetFormind(p, i, FormatSize);
}

int32_t TopicString(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                    int32_t Formlen, uint8_t Table, int32_t FormatSize) {
    int f = 0;
    int32_t j = 0;
    const int64_t end = int64_t(Length) - 1;
    TextRun run(p);
    for (; j < end; ++j) {
        const uint8_t x = String[j];
        if (x >= 0x20) {
            // The plain characters up to the next phrase or code byte.
            const int32_t k = int32_t(PlainEnd(String, j + 1, end));
            run.Add(String + j, size_t(k - j));
            j = k - 1;
        } else if (x != 0 && !p.container.PhrasesLoaded) {
            // Without phrases the byte is the text's own: a tab shows as the
            // tab code does, another control character only takes its place.
            run.Flush();
            const uint32_t pos = p.topics.charPos++;
            if (x == '\t') p.writer->Tab(pos);
        } else if (x != 0) {
            // Phrase reference: names phrase v / 2, and an odd v adds a blank.
            ++j;
            const uint16_t v = uint16_t((x - 1) * 256 + String[j]);
            const std::span<const uint8_t> phrase = PhraseText(p, uint16_t(v / 2));
            run.Add(phrase.data(), phrase.size());
            if (v & 1) run.Add(' ');
        } else {
            run.Flush();
            if (p.Debug) {
                p.writer->Mark("&");
                if (f == 16) {
                    std::fprintf(p.out, "\n");
                    f = 0;
                } else {
                    f += 1;
                }
                std::fprintf(p.out, "=%x ", unsigned(uint16_t(p.formind)));
            }
            if (Table && p.formind >= 0 && p.formind < FormatSize && Format[p.formind] == 0xFF) {
                SetFormind(p, p.formind + 1, FormatSize);
                p.topics.charPos += 1;
                return j;
            }
            ProcessFormatByte(p, Format, Formlen, FormatSize);
        }
    }
    run.Flush();
    return j;
}
