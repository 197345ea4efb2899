// Paragraph attribute decoding: the paragraph block at the head of a text
// record's format part goes to the writer, then the text is converted with
// its format codes.
#include "container/bytes.h"
#include "topics/formatpart.h"
#include "worddoc/wordwriter.h"

namespace {

// The straight reading of a signed compact number at i, before scaling:
// one even byte a (a - 128), or an odd byte and the next one
// (a + 256 * (b - 128) - 2, in 16 bits). A number missing at the end of the
// format part reads as 0, and one cut after its first byte has no high part.
int16_t StraightVal(const uint8_t* Format, int32_t FormatSize, int32_t& i) {
    if (i < 0 || i >= FormatSize) return 0;
    const int32_t a = Format[i];
    if (a % 2 == 0) {
        i = FormindAt(i + 1, FormatSize);
        return static_cast<int16_t>(a - 128);
    }
    const int32_t b = i + 1 < FormatSize ? Format[i + 1] : 0x80;
    i = FormindAt(i + 2, FormatSize);
    return static_cast<int16_t>(a + 256 * (b - 128) - 2);
}

// The same for an unsigned number: a, or a + 256 * b.
int16_t StraightTab(const uint8_t* Format, int32_t FormatSize, int32_t& i) {
    if (i < 0 || i >= FormatSize) return 0;
    const int32_t a = Format[i];
    if (a % 2 == 0) {
        i = FormindAt(i + 1, FormatSize);
        return static_cast<int16_t>(a);
    }
    const int32_t b = FormatByte(Format, FormatSize, i + 1);
    i = FormindAt(i + 2, FormatSize);
    return static_cast<int16_t>(a + 256 * b);
}

// The straight reading from the block's two uninterpreted bytes on; returns
// the index after what it read.
int32_t ReadStraight(const uint8_t* Format, int32_t FormatSize, int32_t i, ParaBlock::Straight& s) {
    s.flag1 = FormatByte(Format, FormatSize, i + 2);
    s.flag2 = FormatByte(Format, FormatSize, i + 3);
    i = FormindAt(i + 4, FormatSize);
    for (int k = 0; k < 6; ++k)
        if (s.flag1 & (0x02 << k)) s.value[k] = StraightVal(Format, FormatSize, i);
    if (s.flag2 & 0x01) {
        s.border = FormatByte(Format, FormatSize, i);
        i = FormindAt(i + 3, FormatSize);
    }
    if (s.flag2 & 0x02) {
        const uint8_t c = FormatByte(Format, FormatSize, i);
        if (c >= 0x80) {
            s.tabList = true;
            s.tabCount = uint8_t((c - 0x80) / 2);
            i = FormindAt(i + 1, FormatSize);
            for (int t = 0; t < s.tabCount; ++t) s.tab[t] = StraightTab(Format, FormatSize, i);
        }
    }
    return i;
}

// The block as stored: id, flag word, then each field its flag announces.
// Returns the index after it.
int32_t ReadExact(const uint8_t* Format, int32_t FormatSize, int32_t start, ParaBlock& b) {
    const int32_t from = std::clamp(start, 0, std::max(FormatSize, 0));
    hlp::ByteCursor c(Format + from, size_t(std::max(FormatSize, 0) - from));
    b.id = c.u16();
    b.flags = c.u16();
    if (b.flags & 0x0001) b.unknown = hlp::cs32(c);
    int16_t* const values[6] = {&b.spaceBefore, &b.spaceAfter, &b.lineSpacing,
                                &b.leftIndent,  &b.rightIndent, &b.firstIndent};
    for (int k = 0; k < 6; ++k)
        if (b.flags & (0x0002 << k)) *values[k] = hlp::cs16(c);
    if (b.flags & 0x0100) {
        b.border = c.u8();
        b.borderWidth = c.i16();
    }
    if (b.flags & 0x0200) {
        const int16_t count = hlp::cs16(c);
        for (int t = 0; t < count && !c.overrun(); ++t) {
            const uint16_t stop = hlp::cu16(c);
            const uint16_t type = (stop & 0x4000) ? hlp::cu16(c) : 0;
            if (c.overrun() || b.tabCount == kMaxTabStops) continue;
            b.tabs[b.tabCount++] = {uint16_t(stop & 0x3FFF), type};
        }
    }
    return from + int32_t(c.pos());
}

}  // namespace

// The signed number at formind, as the Word document takes it.
int16_t ReadVal(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    int32_t i = p.formind;
    const int16_t v = StraightVal(Format, FormatSize, i);
    SetFormind(p, i, FormatSize);
    return worddoc::Twips(v);
}

// The unsigned number at formind, scaled like ReadVal.
int16_t ReadTab(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    int32_t i = p.formind;
    const int16_t v = StraightTab(Format, FormatSize, i);
    SetFormind(p, i, FormatSize);
    return worddoc::Twips(v);
}

ParaBlock DecodeParaBlock(const uint8_t* Format, int32_t FormatSize, int32_t start, int32_t* straightEnd,
                          int32_t* exactEnd) {
    ParaBlock b;
    const int32_t exact = ReadExact(Format, FormatSize, start, b);
    const int32_t end = ReadStraight(Format, FormatSize, start, b.straight);
    if (straightEnd) *straightEnd = end;
    if (exactEnd) *exactEnd = exact;
    return b;
}

// Index of the paragraph block of a display record: after TopicSize, the
// TopicLength of version 3.1 records, and two bytes.
int32_t ExactParaStart(const uint8_t* Format, int32_t FormatSize, bool v15) {
    hlp::ByteCursor c(Format, size_t(std::max(FormatSize, 0)));
    hlp::cs32(c);  // TopicSize
    if (!v15) hlp::cu16(c);  // TopicLength
    return int32_t(c.pos()) + 2;
}

// Decodes the block at formind and leaves formind on the first format code
// after the bytes that the run's reading took (see ExactReading).
void ProcessPara(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    int32_t straight = 0, exact = 0;
    const ParaBlock block = DecodeParaBlock(Format, FormatSize, p.formind, &straight, &exact);
    SetFormind(p, NextCode(Format, FormatSize, p.ExactReading ? exact : straight), FormatSize);
    p.writer->Paragraph(block);
}

void TopicStringPrint(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                      int32_t Formlen, uint8_t Table) {
    p.topics.charPos = 0;
    if (p.Debug) {
        const char mark[3] = {'$', char('0' + p.Link / 10), char('0' + p.Link % 10)};
        p.writer->Mark(std::string_view(mark, sizeof mark));
        const WriterCounts c = p.writer->Counts();
        std::fprintf(p.out, "\n%i. Link  %s = x%lx, %s = x%lx  %s = x%lx \n", int(p.Link), c.names[0],
                     (unsigned long)uint32_t(c.position), c.names[1], (unsigned long)uint32_t(c.paragraphs),
                     c.names[2], (unsigned long)uint32_t(c.formats));
        Dump(p, Format, static_cast<int16_t>(std::clamp<int32_t>(Formlen, 0, INT16_MAX)));
        p.Link += 1;
    }
    if (Table) {
        ProcessTable(p, String, Length, Format, Formlen);
    } else {
        // The paragraph block follows the first 0x80 after the record's head,
        // or in the exact reading the head's fields.
        int32_t i = p.V15 == 1 ? 2 : 3;
        while (i < Formlen && Format[i] != 0x80) ++i;
        SetFormind(p, p.ExactReading ? ExactParaStart(Format, Formlen, p.V15 == 1) : i + 1, Formlen);
        ProcessPara(p, Format, Formlen);
        TopicString(p, String, Length, Format, Formlen, 0, Formlen);
    }
    if (p.Debug) std::fprintf(p.out, "\n");
}
