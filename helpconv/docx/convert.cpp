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
#include "writerrun.h"

void ConvertToDocx(WriterRun& run, const std::string& helpPath) {
    run.Allocating();  // the ZIP writer and its buffers
    Package package(run.document());
    model::HelpModel model;
    DocxWriter writer(run, model, package);
    // Headings, bookmarks and links in the text, the table of contents
    // before it (written once the text is), the keyword index after it.
    std::optional<docx::Navigation> nav;
    writer.epilogue = [&nav](XmlOut& x) { nav->WriteIndex(x); };

    // The model is read once the walk's own parts are loaded; the writer
    // reads it from its first event on.
    run.Walk(writer, helpPath, &model, [&] { writer.Navigate(&nav.emplace(model.navigation, model.codePage)); });
    FILE* out = run.console();
    std::fprintf(out, "\nwriting document parts\n");
    writer.Finish();
    const std::string cant = "Can't write " + run.documentName() + "!";
    if (!package.Finish()) run.Fail(cant.c_str());
    writer.pictures().PrintPlaceholders(out);
    if (run.debug()) {
        const DocxWriter::Stats& s = writer.stats();
        std::fprintf(out, "\n   %lld Characters\n", static_cast<long long>(s.characters));
        std::fprintf(out, "   %lld Paragraphs,  %lld Text runs\n", static_cast<long long>(s.paragraphs),
                     static_cast<long long>(s.runs));
        std::fprintf(out, "   %lld Tables,  %lld Table rows\n", static_cast<long long>(s.tables),
                     static_cast<long long>(s.rows));
        std::fprintf(out, "   %ld links, %ld unresolved\n", nav->links(), nav->unresolved());
        if (model.navigation.inRunOfMany()) std::fprintf(out, "   %ld jumps into help files not in the run\n", nav->outside());
        if (nav->droppedMarks()) std::fprintf(out, "   %zu places without a bookmark\n", nav->droppedMarks());
        writer.pictures().PrintCounts(out);
    }
}
