// Picture files |bmN (bmN) found through the internal directory, read into
// memory and decoded once each.
#include <algorithm>
#include <string>
#include <tuple>

#include "container/bytes.h"
#include "container/records.h"
#include "paludra.h"
#include "pictures.h"

namespace pictures {

namespace {

// |bm or bm and a decimal number as a picture code names it (no leading
// zero): the number, or -1.
int32_t PictureNumber(const std::string& name, bool& pipe) {
    pipe = name.rfind("|bm", 0) == 0;
    const size_t digits = pipe ? 3 : name.rfind("bm", 0) == 0 ? 2 : 0;
    if (digits == 0 || name.size() == digits || name.size() > digits + 5) return -1;
    if (name.find_first_not_of("0123456789", digits) != std::string::npos) return -1;
    const long n = std::stol(name.substr(digits));
    if (n > UINT16_MAX || name.substr(digits) != std::to_string(n)) return -1;
    return int32_t(n);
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
    // |bmN before bmN of one number, then the first entry of a name.
    std::vector<std::tuple<uint16_t, bool, int32_t>> found;
    ForEachInternalFile(p_, [&found](const std::string& name, int32_t offset) {
        bool pipe = false;
        if (const int32_t number = PictureNumber(name, pipe); number >= 0)
            found.emplace_back(uint16_t(number), !pipe, offset);
    });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
    });
    files_.reserve(found.size());
    for (const auto& [number, plain, at] : found)
        if (files_.empty() || files_.back().first != number) files_.emplace_back(number, at);
}

// The content of the internal file whose FILEHEADER is at offset, as far
// as the help file holds it; or only its size.
std::vector<uint8_t> PictureFiles::ReadFile(int32_t offset, Refusal& why, bool headerOnly, size_t& size) {
    FILE* f = p_.HelpFile;
    std::vector<uint8_t> bytes;
    size = 0;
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
    size = size_t(std::min<long>(h.FileSize, there));
    why = Refusal::None;
    if (headerOnly) return bytes;
    bytes.resize(size);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    return bytes;
}

int32_t PictureFiles::Offset(uint16_t n) {
    if (!p_.HelpFile) return -1;
    if (!found_) {
        KeepPosition keep(p_.HelpFile);
        FindFiles();
    }
    const auto it = std::lower_bound(files_.begin(), files_.end(), std::pair<uint16_t, int32_t>(n, INT32_MIN));
    return it != files_.end() && it->first == n ? it->second : -1;
}

std::vector<uint8_t> PictureFiles::ReadAt(int32_t offset, Refusal& why) {
    why = Refusal::Missing;
    if (!p_.HelpFile || offset < 0) return {};
    KeepPosition keep(p_.HelpFile);
    size_t size = 0;
    return ReadFile(offset, why, false, size);
}

size_t PictureFiles::Size(int32_t offset) {
    if (!p_.HelpFile || offset < 0) return 0;
    KeepPosition keep(p_.HelpFile);
    Refusal why = Refusal::None;
    size_t size = 0;
    ReadFile(offset, why, true, size);
    return size;
}

std::vector<uint8_t> PictureFiles::Read(uint16_t n, Refusal& why) { return ReadAt(Offset(n), why); }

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
