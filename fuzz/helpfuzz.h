// Common set-up of the help converter's fuzz targets: a private working
// folder for the temporary files, and a run state whose streams go nowhere.
#pragma once

#include "fuzzdir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "paludra.h"
#include "paludrarun.h"
#include "worddoc/wordwriter.h"

namespace helpfuzz {

// Enters a fresh private folder once per process; the converter's
// temporary files and documents land there. Fail deletes paludra.* in the
// current folder, so every target that can reach it must call this first.
inline void EnterPrivateDir() { fuzzdir::Enter("paludra"); }

// Removes whatever a run left in the private folder.
inline void ClearPrivateDir() { fuzzdir::Clear(); }

// Names of the files left in the private folder.
inline std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    return names;
}

inline FILE* Null() { return std::fopen("/dev/null", "wb"); }

// A run state whose walk reports to a Word document w, as a .DOC run's does.
struct QuietRun {
    std::unique_ptr<Paludra> state = std::make_unique<Paludra>();
    Paludra& p = *state;
    PaludraRun run{p};
    WordDoc w{run};
    WordWriter word{w};
};

// A run state with its console and the text pass's output streams sent to
// /dev/null. Fail closes and nulls every stream but the console ones.
inline std::unique_ptr<QuietRun> QuietState() {
    auto q = std::make_unique<QuietRun>();
    Paludra* p = &q->p;
    p->writer = &q->word;
    p->out = Null();
    p->err = Null();
    p->DocFile = Null();
    p->CfcvFile = Null();
    p->CfcpFile = Null();
    p->ParFile = Null();
    p->ParvFile = Null();
    return q;
}

// Closes every stream the state still holds (Fail may have closed some).
inline void CloseAll(Paludra& p) {
    for (FILE** f : {&p.out, &p.err, &p.HelpFile, &p.DocFile, &p.CfcvFile, &p.CfcpFile, &p.ParFile,
                     &p.PhraFile, &p.ParvFile, &p.Chformptr, &p.Chformblk, &p.Parformptr,
                     &p.Parformblk, &p.BmpPos, &p.TopicFile}) {
        if (*f && *f != stdout && *f != stderr && *f != stdin) std::fclose(*f);
        *f = nullptr;
    }
}

// A read-only stream over a copy of the bytes (fmemopen refuses size 0, and
// the fuzzer's buffer must not be read past its end).
class MemFile {
public:
    MemFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {
        f_ = size == 0 ? std::fopen("/dev/null", "rb") : fmemopen(bytes_.data(), size, "rb");
    }
    // Handed to the run state, which closes it.
    FILE* release() {
        FILE* f = f_;
        f_ = nullptr;
        return f;
    }
    ~MemFile() {
        if (f_) std::fclose(f_);
    }

private:
    std::vector<uint8_t> bytes_;
    FILE* f_ = nullptr;
};

// Runs one piece of converter code; an abort through Fail is a normal end.
template <typename F>
bool Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (const PaludraExit&) {
        return false;
    }
}

// The text pass given as f between the document writer's first pass and
// its closing passes, with real temporary files in the private folder, so
// that whatever the text pass recorded is also built into pages.
template <typename F>
bool WithDocument(QuietRun& q, F&& f) {
    Paludra& p = q.p;
    WordDoc& w = q.w;
    struct Temp {
        FILE* Paludra::*stream;
        const char* name;
    };
    static constexpr Temp temps[] = {
        {&Paludra::CfcvFile, "paludra.1"},  {&Paludra::CfcpFile, "paludra.2"},
        {&Paludra::ParFile, "paludra.3"},   {&Paludra::ParvFile, "paludra.6"},
        {&Paludra::Chformptr, "paludra.7"}, {&Paludra::Chformblk, "paludra.8"},
        {&Paludra::Parformptr, "paludra.9"}, {&Paludra::Parformblk, "paludra.10"},
    };
    for (const Temp& t : temps) {
        if (p.*t.stream) std::fclose(p.*t.stream);
        p.*t.stream = std::fopen(t.name, "wb");
    }
    return Guarded([&] {
        InitHeader(w);
        FormatEntry(w, 0);
        f();
        w.txtsize = w.docptr - 384;
        newline(w, 0);
        CloseDocument(w);
    });
}

}  // namespace helpfuzz
