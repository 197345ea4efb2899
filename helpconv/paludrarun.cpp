/*
 * Gives a writer its view of the run by passing calls on to the run state behind p_, which this
 * class holds but does not own. Walk carries the main flow: inside ProcessFile it reads the model
 * if one is wanted, then calls the caller's hook. The methods that return FILE*& hand out the
 * state's own slots, so assigning through them changes the shared state.
 */
#include "paludrarun.h"

#include <stdexcept>
#include <utility>

#include "model/helpmodel.h"
#include "paludra.h"
#include "pictures/pipeline.h"

void PaludraRun::Walk(DocWriter& writer, const std::string& helpPath, model::HelpModel* model,
                      const std::function<void()>& beforeWalk) {
    // Named, so that it lives until Walk returns and covers the whole of ProcessFile; an unnamed
    // temporary would end on this line.
    const UsingWriter using_(p_, writer);
    ProcessFile(p_, [&] {
        if (model) {
            model::ReadHelpModel(p_, helpPath, *model);
            // Taken from the model, so it must follow ReadHelpModel; with a null model the block
            // size stays as it was.
            p_.topics.offsets.blockSize = model->topicPosBlockSize;
        }
        if (beforeWalk) beforeWalk();
    });
}

std::unique_ptr<pictures::Pipeline> PaludraRun::PicturePipeline(const pictures::Directory& files, bool regions) {
    return std::make_unique<pictures::Pipeline>(p_, files, regions);
}

std::unique_ptr<pictures::PictureFiles> PaludraRun::PictureFiles() {
    return std::make_unique<pictures::PictureFiles>(p_);
}

// The :: is needed: inside the class, the member of the same name hides the free function.
void PaludraRun::Fail(const char* message) { ::Fail(p_, message); }

void PaludraRun::Allocating() { ::Allocating(p_); }

FILE* PaludraRun::console() const { return p_.out; }

int PaludraRun::debug() const { return p_.Debug; }

FILE*& PaludraRun::document() { return p_.DocFile; }

const std::string& PaludraRun::documentName() const { return p_.docname; }

FILE* PaludraRun::CreateUnnamed() { return p_.dos.CreateUnnamed(); }

bool PaludraRun::Rewind(FILE* stream) { return p_.dos.Rewind(stream); }

FILE*& PaludraRun::TempFile(int n) {
    switch (n) {
    case 1: return p_.CfcvFile;
    case 2: return p_.CfcpFile;
    case 3: return p_.ParFile;
    case 4: return p_.PhraFile;
    case 5: return p_.TopicFile;
    case 6: return p_.ParvFile;
    case 7: return p_.Chformptr;
    case 8: return p_.Chformblk;
    case 9: return p_.Parformptr;
    case 10: return p_.Parformblk;
    case 11: return p_.BmpPos;
    }
    // Numbers outside 1 to 11 end here, since there is no slot to return a reference to: 12
    // reports "paludra.12".
    throw std::out_of_range("no temporary file paludra." + std::to_string(n));
}

void PaludraRun::Reopen(FILE*& f, const char* name, const char* msg) { ::Reopen(p_, f, name, msg); }

void PaludraRun::FiguresWhenComplete(std::string figures) { p_.figures = std::move(figures); }
