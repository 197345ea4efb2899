// In-process harness of the run control and container tests; the help
// files themselves come from the helpwriter (handmade.h for the pieces laid
// out by hand).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "handmade.h"
#include "helpwriter.h"
#include "paludra.h"
#include "support.h"

namespace fx {

using hw::Bytes;

// ---------------------------------------------------------------------------
// In-process harness: a fresh run state reading a help file from memory, its
// console captured, working in a private directory for paludra.4 and kin.

class Harness {
public:
    explicit Harness(Bytes help, int16_t debug = 0) : help_(std::move(help)), p(std::make_unique<Paludra>()) {
        if (!getcwd(home_, sizeof home_) || chdir(dir_.path.c_str()) != 0) throw std::runtime_error("chdir");
        if (help_.empty()) help_.push_back(0);
        p->HelpFile = fmemopen(help_.data(), help_.size(), "rb");
        p->out = open_memstream(&out_, &outSize_);
        p->err = p->out;
        p->Debug = debug;
    }
    ~Harness() {
        for (FILE** f : {&p->HelpFile, &p->DocFile, &p->CfcvFile, &p->CfcpFile, &p->ParFile, &p->PhraFile,
                         &p->ParvFile, &p->Chformptr, &p->Chformblk, &p->Parformptr, &p->Parformblk,
                         &p->BmpPos, &p->TopicFile, &p->out})
            if (*f) std::fclose(*f);
        std::free(out_);
        if (chdir(home_) != 0) std::perror("chdir");
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Everything printed so far.
    std::string out() {
        std::fflush(p->out);
        return std::string(out_, outSize_);
    }
    // A file of the private directory.
    std::string file(const std::string& name) const { return support::ReadFile(dir_.file(name)); }
    // Opens a file of the private directory for writing into stream.
    void create(FILE*& stream, const std::string& name) { stream = std::fopen(dir_.file(name).c_str(), "wb+"); }
    // Runs f; returns the status Fail ended it with, or -1 when it returned.
    template <typename F>
    int guarded(F&& f) {
        try {
            f();
        } catch (const PaludraExit& e) {
            return e.status;
        }
        return -1;
    }

private:
    Bytes help_;
    support::TempDir dir_;
    char home_[4096] = {};
    char* out_ = nullptr;
    size_t outSize_ = 0;

public:
    std::unique_ptr<Paludra> p;
};

}  // namespace fx
