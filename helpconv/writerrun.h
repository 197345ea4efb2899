// What a document writer may ask of the run it writes for: ending the run,
// the console and the debug mode, the document's stream and name, unnamed
// temporary files, and the run's fixed temporary files by number. The run
// builds it from its own state; a writer sees nothing else of it.
#pragma once

#include <cstdio>
#include <string>

class WriterRun {
public:
    virtual ~WriterRun() = default;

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
