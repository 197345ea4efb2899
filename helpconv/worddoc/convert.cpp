// The Word document's passes: the header, the walk with the Word writer,
// the formatting pages, the tail, and the header again with the figures.
#include <cstdio>
#include <string>

#include "worddoc/worddoc.h"
#include "worddoc/wordwriter.h"
#include "writerrun.h"

void CloseDocument(WordDoc& w) {
    WriteBl(w);
    WriteChform(w);
    WriteParform(w);
    WriteRem(w);
    UpdateHeader(w);
}

void ConvertToWord(WriterRun& run, const std::string& helpPath) {
    WordDoc w(run);
    WordWriter writer(w);
    InitHeader(w);
    run.Walk(writer, helpPath, nullptr, {});
    CloseDocument(w);
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "\n   %ld Characters\n"
                  "   %ld Character formatting changes, %i CfcBlocks\n"
                  "   %ld Paragraphs,  %i ParBlocks\n",
                  long(w.txtsize), long(w.cfcind), w.CfcBl + 1, long(w.parind - 1), w.ParBl + 1);
    run.FiguresWhenComplete(figures);
}
