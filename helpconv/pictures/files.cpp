// Picture files |bmN (bmN) found through the internal directory, read into
// memory and decoded once each.
#include <string>

#include "container/bytes.h"
#include "container/records.h"
#include "paludra.h"
#include "pictures.h"

namespace pictures {

namespace {

// |bm or bm and a decimal number.
bool IsPictureName(const std::string& name) {
    const size_t digits = name.rfind("|bm", 0) == 0 ? 3 : name.rfind("bm", 0) == 0 ? 2 : 0;
    if (digits == 0 || name.size() == digits) return false;
    return name.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Keeps a stream's position across the reads of a picture.
class KeepPosition {
public:
    explicit KeepPosition(FILE* f) : f_(f), at_(f ? std::ftell(f) : -1) {}
    ~KeepPosition() {
        if (f_ && at_ >= 0) std::fseek(f_, at_, SEEK_SET);
    }

private:
    FILE* f_;
    long at_;
};

}  // namespace

void PictureFiles::FindFiles() {
    found_ = true;
    FILE* f = p_.HelpFile;
    ContainerState& c = p_.container;
    if (c.WHIFSLeafOne == -1) {
        // The directory has not been read yet: its header first.
        hlp::SeekTo(f, 0);
        c.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(f);
        if (c.HelpHeader.MagicNumber != 0x00035F3F) return;
        WHIFSGetFirstLeaf(p_);
    }
    ForEachInternalFile(p_, [this](const std::string& name, int32_t offset) {
        if (IsPictureName(name)) files_.emplace(name, offset);
    });
}

// The content of the internal file whose FILEHEADER is at offset, as far
// as the help file holds it.
std::vector<uint8_t> PictureFiles::ReadFile(int32_t offset, Refusal& why) {
    FILE* f = p_.HelpFile;
    std::vector<uint8_t> bytes;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        why = Refusal::Offset;
        return bytes;
    }
    const long end = std::ftell(f);
    if (offset < 0 || long(offset) + hlp::FILEHEADER::Size > end) {
        why = Refusal::Offset;
        return bytes;
    }
    hlp::SeekTo(f, offset);
    const hlp::FILEHEADER h = hlp::ReadRecord<hlp::FILEHEADER>(f);
    if (h.FileSize <= 0) {
        why = Refusal::Cut;
        return bytes;
    }
    if (size_t(h.FileSize) > kMaxPackedBytes) {
        why = Refusal::Size;
        return bytes;
    }
    const long there = end - (long(offset) + hlp::FILEHEADER::Size);
    bytes.resize(size_t(std::min<long>(h.FileSize, there)));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    why = Refusal::None;
    return bytes;
}

std::vector<uint8_t> PictureFiles::Read(uint16_t n, Refusal& why) {
    why = Refusal::Missing;
    if (!p_.HelpFile) return {};
    KeepPosition keep(p_.HelpFile);
    if (!found_) FindFiles();
    auto it = files_.find("|bm" + std::to_string(n));
    if (it == files_.end()) it = files_.find("bm" + std::to_string(n));
    if (it == files_.end()) return {};
    return ReadFile(it->second, why);
}

const Decoded& PictureFiles::Load(uint16_t n) {
    if (auto it = decoded_.find(n); it != decoded_.end()) return *it->second;
    auto d = std::make_unique<Decoded>();
    Refusal why = Refusal::None;
    const std::vector<uint8_t> bytes = Read(n, why);
    if (why != Refusal::None) d->refusal = why;
    else *d = DecodeContainer(bytes);
    return *decoded_.emplace(n, std::move(d)).first->second;
}

void PictureFiles::Release(uint16_t n) {
    if (auto it = decoded_.find(n); it != decoded_.end()) std::vector<uint8_t>().swap(it->second->picture.bytes);
}

}  // namespace pictures
