// The one run state of the in-process tests of the help converter: a fresh
// Paludra whose walk reports to a Word document w, working in a private folder, which is the current folder while
// the run state exists (the converter opens, reopens and deletes its
// temporary files there by name), its console captured in a temporary
// file, and every stream it holds closed at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "paludra.h"
#include "paludrarun.h"
#include "worddoc/wordwriter.h"
#include "support.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// The whole of f, leaving its position where it was.
std::string ReadAll(FILE* f);
// A temporary file holding bytes, read from its start.
FILE* TempWith(const Bytes& bytes);

class RunState {
public:
    RunState();
    virtual ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // The help file: these bytes, read from the start.
    void Help(const Bytes& bytes);
    // The text pass's outputs and the phrase file as unnamed temporary
    // files, every format number its own character format entry (entries
    // 0 to 149 map to themselves, ten descriptors), the first topic next.
    void OpenTemporary();
    // The document writer's files by name in the private folder: TEST.DOC,
    // paludra.1 to paludra.3 and paludra.6 to paludra.10.
    void OpenNamed();
    // Opens a file of the private folder for writing into stream.
    void Create(FILE*& stream, const std::string& name);

    // Everything printed so far.
    std::string Out();
    // The document written so far, read through its stream.
    std::string Doc();
    // A file of the private folder, every stream flushed first; empty if missing.
    Bytes File(const std::string& name);
    std::string FileText(const std::string& name);
    // Appends the characters to the document.
    void Text(const std::string& s);

    // After a Fail, whose own closing left the pointers dangling: lets the
    // named streams go without closing them again.
    void Forget();
    // Runs f; returns the status Fail ended it with, or -1 when it returned.
    template <typename F>
    int Guarded(F&& f) {
        try {
            f();
        } catch (const PaludraExit& e) {
            return e.status;
        }
        return -1;
    }

    support::TempDir dir;

private:
    std::string oldCwd_;
    std::unique_ptr<Paludra> state_;
    std::vector<FILE**> named_;

public:
    Paludra& p;
    PaludraRun run{p};
    WordDoc w{run};
    WordWriter word{w};
};

}  // namespace fixture
