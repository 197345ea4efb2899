// The DOCX run: the walk with the DOCX writer, the ZIP package written
// into the run's document stream.
#include "docx/convert.h"

#include <cstdio>
#include <optional>
#include <string>

#include "docx/docxwriter.h"
#include "docx/navigation.h"
#include "docx/package.h"
#include "model/helpmodel.h"
#include "paludra.h"

void ConvertToDocx(Paludra& p, const std::string& helpPath) {
    Allocating(p);  // the ZIP writer and its buffers
    Package package(p.DocFile);
    model::HelpModel model;
    DocxWriter writer(p, model, package);
    // Headings, bookmarks and links in the text, the table of contents
    // before it (written once the text is), the keyword index after it.
    std::optional<docx::Navigation> nav;
    writer.epilogue = [&nav](XmlOut& x) { nav->WriteIndex(x); };
    const UsingWriter using_(p, writer);

    // The model is read once the walk's own parts are loaded; the writer
    // reads it from its first event on.
    ProcessFile(p, [&] {
        model::ReadHelpModel(p, helpPath, model);
        p.topics.offsets.blockSize = model.topicPosBlockSize;
        writer.Navigate(&nav.emplace(model.navigation, model.codePage));
    });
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
        std::fprintf(p.out, "   %ld links, %ld unresolved\n", nav->links(), nav->unresolved());
        if (p.runSet) std::fprintf(p.out, "   %ld jumps into help files not in the run\n", nav->outside());
        if (nav->droppedMarks()) std::fprintf(p.out, "   %zu places without a bookmark\n", nav->droppedMarks());
        writer.pictures().PrintCounts(p.out);
    }
}
