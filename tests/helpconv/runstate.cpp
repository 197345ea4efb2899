/*
 * Sets up and tears down the state that one in-process test works on. The constructor enters the
 * private folder and gives the converter its console and input, the openers then put streams into
 * p, and the readers fetch what was written. Those streams belong to the run state: the destructor
 * closes each one that is not null, so a pointer closed elsewhere must be nulled first.
 */
#include "runstate.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace fixture {

std::string ReadAll(FILE* f) {
    std::fflush(f);
    const long pos = std::ftell(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    // Besides restoring the position, the seek lets a stream open for update go from reading back
    // to writing.
    std::fseek(f, pos, SEEK_SET);
    return s;
}

FILE* TempWith(const Bytes& bytes) {
    FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

RunState::RunState()
    : oldCwd_(std::filesystem::current_path().string()), state_(std::make_unique<Paludra>()), p(*state_) {
    std::filesystem::current_path(dir.path);
    p.writer = &word;
    p.out = std::tmpfile();
    p.err = p.out;
    p.in = std::tmpfile();
    if (!p.out || !p.in) throw std::runtime_error("tmpfile failed");
}

RunState::~RunState() {
    // p.err shares p.out's stream, so it is left out here; listing it would close that stream
    // twice.
    for (FILE* f : {p.HelpFile, p.DocFile, p.CfcvFile, p.CfcpFile, p.ParFile, p.PhraFile, p.ParvFile, p.Chformptr,
                    p.Chformblk, p.Parformptr, p.Parformblk, p.BmpPos, p.TopicFile, p.in, p.out})
        if (f) std::fclose(f);
    std::error_code ec;
    // Leaves the folder before dir, a member, is destroyed; the error code keeps a failure from
    // throwing out of the destructor.
    std::filesystem::current_path(oldCwd_, ec);
}

void RunState::Help(const Bytes& bytes) {
    if (p.HelpFile) std::fclose(p.HelpFile);
    p.HelpFile = TempWith(bytes);
}

void RunState::OpenTemporary() {
    for (FILE** f : {&p.DocFile, &p.CfcvFile, &p.CfcpFile, &p.ParFile, &p.ParvFile, &p.PhraFile}) *f = std::tmpfile();
    for (int k = 0; k < 150; ++k) w.fontmap[k] = uint8_t(k);
    w.NumDesc = 10;
    p.FirstTopic = 1;
}

void RunState::OpenNamed() {
    const std::pair<const char*, FILE**> files[] = {
        {"TEST.DOC", &p.DocFile},     {"paludra.1", &p.CfcvFile},   {"paludra.2", &p.CfcpFile},
        {"paludra.3", &p.ParFile},    {"paludra.6", &p.ParvFile},   {"paludra.7", &p.Chformptr},
        {"paludra.8", &p.Chformblk},  {"paludra.9", &p.Parformptr}, {"paludra.10", &p.Parformblk}};
    for (const auto& [name, f] : files) {
        *f = std::fopen(name, "wb");
        // Keeps the address of the pointer, not the stream, so that Forget can null the member
        // itself.
        named_.push_back(f);
    }
}

void RunState::Create(FILE*& stream, const std::string& name) { stream = std::fopen(dir.file(name).c_str(), "wb+"); }

std::string RunState::Out() { return ReadAll(p.out); }

std::string RunState::Doc() { return ReadAll(p.DocFile); }

Bytes RunState::File(const std::string& name) {
    const std::string s = FileText(name);
    return Bytes(s.begin(), s.end());
}

std::string RunState::FileText(const std::string& name) {
    // Bytes still in a stream's buffer would be missing from a read by name.
    for (FILE* f : {p.HelpFile, p.DocFile, p.CfcvFile, p.CfcpFile, p.ParFile, p.PhraFile, p.ParvFile, p.Chformptr,
                    p.Chformblk, p.Parformptr, p.Parformblk, p.BmpPos, p.TopicFile})
        if (f) std::fflush(f);
    return support::ReadFile(dir.file(name));
}

void RunState::Text(const std::string& s) {
    for (char c : s) putdoc(w, uint8_t(c));
}

void RunState::Forget() {
    for (FILE** f : named_) *f = nullptr;
}

}  // namespace fixture
