// Common set-up of the help converter's fuzz targets: a private working
// folder for the temporary files, and a run state whose streams go nowhere.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "paludra.h"

namespace helpfuzz {

// Enters a fresh private folder once per process; the converter's
// temporary files and documents land there.
inline void EnterPrivateDir() {
    static bool entered = false;
    if (entered) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "paludra-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
    entered = true;
}

// Removes whatever a run left in the private folder.
inline void ClearPrivateDir() {
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
}

inline FILE* Null() { return std::fopen("/dev/null", "wb"); }

// A run state with its console and every output stream sent to /dev/null.
inline std::unique_ptr<Paludra> QuietState() {
    auto p = std::make_unique<Paludra>();
    p->out = Null();
    p->err = Null();
    p->DocFile = Null();
    p->CfcvFile = Null();
    p->CfcpFile = Null();
    p->ParFile = Null();
    p->ParvFile = Null();
    return p;
}

// Closes every stream the state still holds (Fail may have closed some).
inline void CloseAll(Paludra& p) {
    for (FILE** f : {&p.out, &p.err, &p.HelpFile, &p.DocFile, &p.CfcvFile, &p.CfcpFile, &p.ParFile,
                     &p.PhraFile, &p.ParvFile, &p.Chformptr, &p.Chformblk, &p.Parformptr,
                     &p.Parformblk, &p.BmpPos}) {
        if (*f && *f != stdout && *f != stderr && *f != stdin) std::fclose(*f);
        *f = nullptr;
    }
}

// Runs one piece of converter code; an abort through Fail is a normal end.
template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const PaludraExit&) {
    }
}

}  // namespace helpfuzz
