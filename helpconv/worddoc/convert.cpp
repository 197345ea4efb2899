// The Word document's passes: the header, the walk with the Word writer,
// the formatting pages, the tail, and the header again with the figures.
#include <cstdio>
#include <string>

#include "paludra.h"
#include "paludrarun.h"
#include "worddoc/wordwriter.h"

void CloseDocument(WordDoc& w) {
    WriteBl(w);
    WriteChform(w);
    WriteParform(w);
    WriteRem(w);
    UpdateHeader(w);
}

void ConvertToWord(Paludra& p, const std::string&) {
    PaludraRun run(p);
    WordDoc w(run);
    WordWriter writer(w);
    const UsingWriter using_(p, writer);
    InitHeader(w);
    ProcessFile(p);
    CloseDocument(w);
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "\n   %ld Characters\n"
                  "   %ld Character formatting changes, %i CfcBlocks\n"
                  "   %ld Paragraphs,  %i ParBlocks\n",
                  long(w.txtsize), long(w.cfcind), w.CfcBl + 1, long(w.parind - 1), w.ParBl + 1);
    run.FiguresWhenComplete(figures);
}
