// The run as its writers see it, built from the run state.
#pragma once

#include "writerrun.h"

// A declaration is enough here, because the class holds just a reference; the .cpp includes the
// full type.
struct Paludra;

class PaludraRun final : public WriterRun {
public:
    explicit PaludraRun(Paludra& p) : p_(p) {}

    void Walk(DocWriter& writer, const std::string& helpPath, model::HelpModel* model,
              const std::function<void()>& beforeWalk) override;
    std::unique_ptr<pictures::Pipeline> PicturePipeline(const pictures::Directory& files, bool regions) override;
    std::unique_ptr<pictures::PictureFiles> PictureFiles() override;

    // An override must not return: callers may be compiled with no path after the call.
    [[noreturn]] void Fail(const char* message) override;
    void Allocating() override;
    FILE* console() const override;
    int debug() const override;
    FILE*& document() override;
    const std::string& documentName() const override;
    FILE* CreateUnnamed() override;
    bool Rewind(FILE* stream) override;
    FILE*& TempFile(int n) override;
    void Reopen(FILE*& f, const char* name, const char* msg) override;
    void FiguresWhenComplete(std::string figures) override;

private:
    // Not owned: the state must outlive this object, as must references handed out by document,
    // documentName and TempFile.
    Paludra& p_;
};
