// The HTML run: the site folder begun, the walk with the HTML writer, the
// pages written, the folder committed.
#include "html/convert.h"

#include <cstdio>
#include <string>

#include "html/htmlwriter.h"
#include "html/sitefolder.h"
#include "model/helpmodel.h"
#include "dosfile.h"
#include "run.h"
#include "writerrun.h"

void ConvertToHtml(WriterRun& run, const std::string& helpPath) { ConvertToHtml(run, helpPath, -1); }

void ConvertToHtml(WriterRun& run, const std::string& helpPath, int pageWorkers) {
    run.Allocating();
    html::SiteFolder site;
    const std::string name = run.documentName();
    const auto fail = [&](const std::string& why) {
        site.Discard();
        run.Fail(("Can't create " + name + (why.empty() ? "" : ": " + why) + "!").c_str());
    };
    // A signal removes the folder being built: registered before it is made,
    // so that a signal the moment it exists finds it.
    const SignalledSite signalled(site);
    std::string why;
    if (!site.Begin(DosPath(name, true), why)) fail(why);
    if (!site.MakeDir("pictures", why) || !site.MakeDir("popups", why)) fail(why);

    model::HelpModel model;
    html::HtmlWriter writer(run, model, site);
    writer.PageWorkers(pageWorkers);
    run.Walk(writer, helpPath, &model, [&] { writer.Navigate(); });
    FILE* out = run.console();
    std::fprintf(out, "\nwriting the site\n");
    if (!writer.Finish(why) || !site.Commit(why)) fail(why);
    if (run.debug()) {
        const html::HtmlWriter::Stats& s = writer.stats();
        std::fprintf(out, "\n   %lld Pages,  %lld Paragraphs\n", (long long)s.pages, (long long)s.paragraphs);
        std::fprintf(out, "   %lld links, %lld unresolved, %lld macros not linked\n", (long long)s.links,
                     (long long)s.unresolved, (long long)s.macros);
        if (model.navigation.inRunOfMany()) std::fprintf(out, "   %ld jumps into help files not in the run\n", writer.outsideJumps());
        std::fprintf(out, "   %lld pictures, %lld picture files, %lld placeholders, %lld map areas\n",
                     (long long)s.pictures, (long long)s.pictureFiles, (long long)s.placeholders, (long long)s.areas);
        std::fprintf(out, "   %lld keywords,  search index %lld bytes\n", (long long)s.keywords,
                     (long long)s.searchBytes);
    }
}
