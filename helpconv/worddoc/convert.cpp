// The Word document's passes: the header, the walk with the Word writer,
// the formatting pages, the tail, and the header again with the figures.
#include <cstdio>
#include <string>

#include "paludra.h"

void ConvertToWord(Paludra& p, const std::string&) {
    InitHeader(p);
    ProcessFile(p);
    WriteBl(p);
    WriteChform(p);
    WriteParform(p);
    WriteRem(p);
    UpdateHeader(p);
}

void ReportWord(Paludra& p) {
    std::fprintf(p.out, "\n   %ld Characters\n", long(p.txtsize));
    std::fprintf(p.out, "   %ld Character formatting changes, %i CfcBlocks\n", long(p.cfcind), p.CfcBl + 1);
    std::fprintf(p.out, "   %ld Paragraphs,  %i ParBlocks\n", long(p.parind - 1), p.ParBl + 1);
}
