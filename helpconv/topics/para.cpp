// Paragraph attribute decoding: the paragraph block at the head of a text
// record's format part sets the shared paragraph properties, then the text
// is converted with its format codes.
#include "topics/formatpart.h"

// Signed compact number: one even byte, or an odd byte and the next one;
// scaled by 5.2 (v * 26 / 5, truncated toward zero).
// A number missing at the end of the format part reads as 0, and one cut
// after its first byte has no high part.
int16_t ReadVal(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    if (p.formind < 0 || p.formind >= FormatSize) return 0;
    const int32_t a = Format[p.formind];
    int16_t v;
    if (a % 2 == 0) {
        v = static_cast<int16_t>(a - 128);
        SetFormind(p, p.formind + 1, FormatSize);
    } else {
        const int32_t b = p.formind + 1 < FormatSize ? Format[p.formind + 1] : 0x80;
        v = static_cast<int16_t>(a + 256 * (b - 128) - 2);
        SetFormind(p, p.formind + 2, FormatSize);
    }
    return static_cast<int16_t>(int32_t(v) * 26 / 5);
}

// Unsigned compact number, scaled like ReadVal.
int16_t ReadTab(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    if (p.formind < 0 || p.formind >= FormatSize) return 0;
    const int32_t a = Format[p.formind];
    int16_t v;
    if (a % 2 == 0) {
        v = static_cast<int16_t>(a);
        SetFormind(p, p.formind + 1, FormatSize);
    } else {
        const int32_t b = FormatByte(Format, FormatSize, p.formind + 1);
        v = static_cast<int16_t>(a + 256 * b);
        SetFormind(p, p.formind + 2, FormatSize);
    }
    return static_cast<int16_t>(int32_t(v) * 26 / 5);
}

void ProcessPara(Paludra& p, const uint8_t* Format, int32_t FormatSize) {
    const uint8_t flag1 = FormatByte(Format, FormatSize, p.formind + 2);
    const uint8_t flag2 = FormatByte(Format, FormatSize, p.formind + 3);
    SetFormind(p, p.formind + 4, FormatSize);

    // A value for each flag that is set, in this order.
    struct Value {
        uint8_t bit;
        int16_t* field;
        const char* trace;
    };
    const Value spacing[] = {{0x02, &p.bspace, "sb=%i  "}, {0x04, &p.aspace, "sa=%i  "},
                             {0x08, &p.space, "sl=%i  "}};
    const Value indents[] = {{0x10, &p.indent, "li=%i  "}, {0x20, &p.rindent, "ri=%i  "},
                             {0x40, &p.findent, "fi=%i  "}};
    p.bspace = p.aspace = p.space = 0;
    for (const Value& v : spacing) {
        if (!(flag1 & v.bit)) continue;
        *v.field = ReadVal(p, Format, FormatSize);
        if (p.Debug) std::fprintf(p.out, v.trace, int(*v.field));
    }
    p.centered = 0;
    p.indent = p.findent = p.rindent = 0;
    for (const Value& v : indents) {
        if (!(flag1 & v.bit)) continue;
        *v.field = ReadVal(p, Format, FormatSize);
        // The right indent is stored at 0.92 of its value (truncated).
        if (v.field == &p.rindent) p.rindent = static_cast<int16_t>(int32_t(p.rindent) * 23 / 25);
        if (p.Debug) std::fprintf(p.out, v.trace, int(*v.field));
    }
    if (p.Debug) std::fprintf(p.out, "\n");

    p.border = 0;
    if (flag2 & 0x01) {
        p.border = FormatByte(Format, FormatSize, p.formind);
        SetFormind(p, p.formind + 3, FormatSize);
        if (p.Debug) {
            static const char* const side[] = {"box  ", "brdrt  ", "brdrl  ", "brdrb  "};
            for (int k = 0; k < 4; ++k)
                if (p.border & (1 << k)) std::fprintf(p.out, "%s", side[k]);
        }
    }
    if (flag2 & 0x08) p.centered = 1;
    if (flag2 & 0x02) {
        const uint8_t c = FormatByte(Format, FormatSize, p.formind);
        if (c < 0x80) {
            if (p.Debug) std::fprintf(p.out, "Tabs?\n");
        } else {
            const int n = (c - 0x80) / 2;
            p.tabs = uint8_t(n);
            SetFormind(p, p.formind + 1, FormatSize);
            if (p.Debug) std::fprintf(p.out, "%i Tabs:  ", n);
            for (int i = 0; i < n; ++i) {
                const int16_t value = static_cast<int16_t>(ReadTab(p, Format, FormatSize) + 128);
                if (i < 6) p.tab[i] = value;
                if (p.Debug) std::fprintf(p.out, " %i", int(value));
            }
            if (p.tabs > 6) p.tabs = 6;
            if (p.Debug) std::fprintf(p.out, "\n");
        }
    }
    SetFormind(p, NextCode(Format, FormatSize, p.formind), FormatSize);
}

void TopicStringPrint(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                      int32_t Formlen, uint8_t Table) {
    if (p.Debug) {
        putdoc(p, '$');
        putdoc(p, uint8_t('0' + p.Link / 10));
        putdoc(p, uint8_t('0' + p.Link % 10));
        std::fprintf(p.out, "\n%i. Link  docptr = x%lx, parind = x%lx  cfcind = x%lx \n", int(p.Link),
                     (unsigned long)uint32_t(p.docptr), (unsigned long)uint32_t(p.parind),
                     (unsigned long)uint32_t(p.cfcind));
        Dump(p, Format, static_cast<int16_t>(std::clamp<int32_t>(Formlen, 0, INT16_MAX)));
        p.Link += 1;
    }
    if (Table) {
        ProcessTable(p, String, Length, Format, Formlen);
    } else {
        // The paragraph block follows the first 0x80 after the record's head.
        int32_t i = p.V15 == 1 ? 2 : 3;
        while (i < Formlen && Format[i] != 0x80) ++i;
        SetFormind(p, i + 1, Formlen);
        ProcessPara(p, Format, Formlen);
        TopicString(p, String, Length, Format, Formlen, 0, Formlen);
    }
    if (p.Debug) std::fprintf(p.out, "\n");
}
