// The DOCX run: the walk with the DOCX writer, the ZIP package written
// into the run's document stream.
#include "docx/convert.h"

#include <cstdio>
#include <string>

#include "docx/docxwriter.h"
#include "docx/navigation.h"
#include "docx/package.h"
#include "paludra.h"

void ConvertToDocx(Paludra& p, const std::string& helpPath) {
    Allocating(p);  // the ZIP writer and its buffers
    Package package(p.DocFile);
    DocxWriter writer(p, package);
    // Headings, bookmarks and links in the text, the table of contents
    // before it, the keyword index after it.
    docx::Navigation nav(helpPath);
    writer.Navigate(&nav);
    writer.prologue = [&nav](XmlOut& x) { nav.WriteContents(x); };
    writer.epilogue = [&nav](XmlOut& x) { nav.WriteIndex(x); };
    // The run's writer is this one for the length of the walk.
    struct Restore {
        Paludra& p;
        ~Restore() { p.writer = &p.word; }
    } restore{p};
    p.writer = &writer;
    p.FirstTopic = 1;  // no separator before the first topic

    ProcessFile(p);
    std::fprintf(p.out, "\nwriting document parts\n");
    writer.Finish();
    const std::string cant = "Can't write " + p.docname + "!";
    if (!package.Finish()) Fail(p, cant.c_str());
    writer.pictures().PrintPlaceholders(p.out);
    if (p.Debug) {
        const DocxWriter::Stats& s = writer.stats();
        std::fprintf(p.out, "\n   %lld Characters\n", static_cast<long long>(s.characters));
        std::fprintf(p.out, "   %lld Paragraphs,  %lld Text runs\n", static_cast<long long>(s.paragraphs),
                     static_cast<long long>(s.runs));
        std::fprintf(p.out, "   %lld Tables,  %lld Table rows\n", static_cast<long long>(s.tables),
                     static_cast<long long>(s.rows));
        std::fprintf(p.out, "   %ld links, %ld unresolved\n", nav.links(), nav.unresolved());
        if (nav.droppedMarks()) std::fprintf(p.out, "   %zu places without a bookmark\n", nav.droppedMarks());
        writer.pictures().PrintCounts(p.out);
    }
}
