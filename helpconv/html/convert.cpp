// The HTML run: the site folder begun, the walk with the HTML writer, the
// pages written, the folder committed.
#include "html/convert.h"

#include <cstdio>
#include <string>

#include "html/htmlwriter.h"
#include "html/sitefolder.h"
#include "model/helpmodel.h"
#include "paludra.h"
#include "run.h"

void ConvertToHtml(Paludra& p, const std::string& helpPath) {
    Allocating(p);
    html::SiteFolder site;
    const std::string name = p.docname;
    const auto fail = [&](const std::string& why) {
        site.Discard();
        Fail(p, ("Can't create " + name + (why.empty() ? "" : ": " + why) + "!").c_str());
    };
    // A signal removes the folder being built: registered before it is made,
    // so that a signal the moment it exists finds it.
    const SignalledSite signalled(site);
    std::string why;
    if (!site.Begin(DosPath(name, true), why)) fail(why);
    if (!site.MakeDir("pictures", why) || !site.MakeDir("popups", why)) fail(why);

    model::HelpModel model;
    html::HtmlWriter writer(p, model, site);
    const UsingWriter using_(p, writer);
    ProcessFile(p, [&] {
        model::ReadHelpModel(p, helpPath, model);
        p.topics.offsets.blockSize = model.topicPosBlockSize;
        writer.Navigate();
    });
    std::fprintf(p.out, "\nwriting the site\n");
    if (!writer.Finish(why) || !site.Commit(why)) fail(why);
    if (p.Debug) {
        const html::HtmlWriter::Stats& s = writer.stats();
        std::fprintf(p.out, "\n   %lld Pages,  %lld Paragraphs\n", (long long)s.pages, (long long)s.paragraphs);
        std::fprintf(p.out, "   %lld links, %lld unresolved, %lld macros not linked\n", (long long)s.links,
                     (long long)s.unresolved, (long long)s.macros);
        if (p.runSet) std::fprintf(p.out, "   %ld jumps into help files not in the run\n", writer.outsideJumps());
        std::fprintf(p.out, "   %lld pictures, %lld picture files, %lld placeholders, %lld map areas\n",
                     (long long)s.pictures, (long long)s.pictureFiles, (long long)s.placeholders, (long long)s.areas);
        std::fprintf(p.out, "   %lld keywords,  search index %lld bytes\n", (long long)s.keywords,
                     (long long)s.searchBytes);
    }
}
