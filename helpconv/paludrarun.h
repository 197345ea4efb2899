// The run as its writers see it, built from the run state.
#pragma once

#include "writerrun.h"

struct Paludra;

class PaludraRun final : public WriterRun {
public:
    explicit PaludraRun(Paludra& p) : p_(p) {}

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
    Paludra& p_;
};
