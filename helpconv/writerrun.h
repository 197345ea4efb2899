// What a document writer may ask of the run it writes for: the walk of the
// help file with the help model read before it, the readers of its
// pictures, ending the run, the console and the debug mode, the document's
// stream and name, unnamed temporary files, and the run's fixed temporary
// files by number. The run builds it from its own state; a writer sees
// nothing else of it.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "pictures/pictures.h"

class DocWriter;
namespace model {
struct HelpModel;
}
namespace pictures {
class Pipeline;
}

class WriterRun {
public:
    virtual ~WriterRun() = default;

    // Walks the help file's topics to writer: its parts are loaded, then,
    // when model is given, the help model is read into it (and the walk
    // counts offsets in its block size), then beforeWalk runs, then the
    // writer gets the walk's events. helpPath is the help file's name as
    // opened, for its contents file.
    virtual void Walk(DocWriter& writer, const std::string& helpPath, model::HelpModel* model,
                      const std::function<void()>& beforeWalk) = 0;
    // The readers of the help file's pictures: the decoding pipeline over
    // the picture directory of the model (files outlives it; with regions,
    // its results carry the hotspot regions too), and the picture files
    // read one by one.
    virtual std::unique_ptr<pictures::Pipeline> PicturePipeline(const pictures::Directory& files,
                                                                bool regions = false) = 0;
    virtual std::unique_ptr<pictures::PictureFiles> PictureFiles() = 0;

    // Ends the run with the message: every file of the run closed, the
    // document and temporary files removed outside debug mode; throws.
    [[noreturn]] virtual void Fail(const char* message) = 0;
    // An allocation point of the run (its fault simulation may throw
    // std::bad_alloc here).
    virtual void Allocating() = 0;

    // The console, where the progress marks and the debug trace go.
    virtual FILE* console() const = 0;
    // 0 normal, 1 debug (-d), 2 debug for a range of topics (-s).
    virtual int debug() const = 0;

    // The document being written, and the name it takes when complete.
    virtual FILE*& document() = 0;
    virtual const std::string& documentName() const = 0;

    // A temporary file of no name, removed when closed; nullptr when none
    // can be made. Rewind turns a written one back to its start for
    // reading; false when its data did not all reach it.
    virtual FILE* CreateUnnamed() = 0;
    virtual bool Rewind(FILE* stream) = 0;

    // The run's temporary file paludra.n (1 to 11), which the run creates
    // before the document is written and closes and removes at its end.
    virtual FILE*& TempFile(int n) = 0;
    // Reopens the temporary file name, written under f, for reading from
    // its start; ends the run with msg when it cannot.
    virtual void Reopen(FILE*& f, const char* name, const char* msg) = 0;

    // Debug figures the run prints once the document is complete and has
    // its name (a run that fails prints none).
    virtual void FiguresWhenComplete(std::string figures) = 0;
};
