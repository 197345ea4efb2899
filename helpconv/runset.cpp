// The help files of a run of many, and the contexts of each read on demand.
#include "runset.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "container/btree.h"
#include "container/contents.h"
#include "container/contexts.h"
#include "container/helpindex.h"
#include "container/records.h"
#include "paludra.h"
#include "run.h"

// The window part is cut off first, so a slash or colon in a window name is not taken for the end
// of a folder. Blanks go before the name is completed, or "other " would get its extension after
// the blank. A name with nothing left gives an empty key, which Add does not store, so Find
// returns nullptr for it.
std::string RunSet::Key(std::string_view file) {
    file = file.substr(0, file.find('>'));  // a window after the name
    const size_t slash = file.find_last_of("/\\:");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.remove_suffix(1);
    while (!file.empty() && (file.front() == ' ' || file.front() == '\t')) file.remove_prefix(1);
    return file.empty() ? std::string() : CompleteHelpName(std::string(file));
}

void RunSet::Add(std::string path, std::string output) {
    const std::string key = Key(path);
    // The first member with a given key keeps it: a file of the same name from another folder
    // still joins members, but jumps find the earlier one. The map holds positions, which stay
    // right when the vector grows; pointers from Find do not, so add every member before RunLinks
    // stores any.
    if (!key.empty()) byKey_.try_emplace(key, members.size());
    members.push_back({std::move(path), std::move(output)});
}

const RunSet::Member* RunSet::Find(std::string_view file) const {
    const auto found = byKey_.find(Key(file));
    return found == byKey_.end() ? nullptr : &members[found->second];
}

std::vector<std::string> RunSet::Folders() const {
    std::vector<std::string> out;
    for (const Member& m : members) {
        std::string folder = hlp::HelpFolderOf(m.path);
        if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(std::move(folder));
    }
    return out;
}

std::string UriReference(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            // Byte 0xE9 gives digits 14 and 9, so "%E9". The unsigned copy keeps both indexes
            // within 0 to 15. A slash is encoded too, as "%2F".
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

std::optional<std::vector<int32_t>> ContextHashesOf(const std::string& path) {
    // A run of its own reads the file, so that nothing of this run's state
    // moves; what it would print goes nowhere.
    auto run = std::make_unique<Paludra>();
    Paludra& q = *run;
    q.FixedTempFiles = false;
    FILE* null = std::fopen("/dev/null", "w");
    if (!null) return std::nullopt;
    q.out = q.err = null;
    q.in = nullptr;
    std::optional<std::vector<int32_t>> out;
    try {
        q.HelpFile = q.dos.Open(CompleteHelpName(path));
        if (q.HelpFile) {
            hlp::SeekTo(q.HelpFile, 0);
            q.container.HelpHeader = hlp::ReadRecord<hlp::HELPHEADER>(q.HelpFile);
            const uint32_t magic = q.container.HelpHeader.MagicNumber;
            if ((magic & 0xFFFF) == 0x5F3F && (magic >> 16) == 0x0003) {
                WHIFSGetFirstLeaf(q);
                // Zero means not found, as the file's own header lies at offset 0.
                int32_t context = 0;
                ForEachInternalFile(q, [&](const std::string& name, int32_t offset) {
                    if (name == "|CONTEXT" && context == 0) context = offset;
                });
                // A help file without |CONTEXT yields an empty list, not nullopt: Land then
                // reports each context as missing, whereas nullopt makes it report each as held.
                std::vector<int32_t> hashes;
                if (context != 0)
                    for (const hlp::ContextEntry& e :
                         hlp::ReadContexts(hlp::BTree(hlp::LoadInternalFile(q.HelpFile, context, hlp::kMaxIndexPart))))
                        hashes.push_back(e.hash);
                // Land's binary search relies on this order, and dropping duplicates keeps them
                // from using up its bound.
                std::sort(hashes.begin(), hashes.end());
                hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
                out = std::move(hashes);
            }
        }
    } catch (const PaludraExit&) {
        out.reset();
    } catch (const std::exception&) {
        out.reset();
    }
    DosClose(q.HelpFile);
    std::fclose(null);
    return out;
}

RunLinks::Landing RunLinks::Land(std::string_view file, int32_t hash) {
    Landing l;
    l.member = set_.Find(file);
    if (!l.member) return l;
    auto found = read_.find(l.member);
    if (found == read_.end()) {
        // A nullopt is stored as well, so a file that failed or did not fit is not read again at
        // the next jump.
        std::optional<std::vector<int32_t>> hashes;
        if (held_ < kMostHashes) hashes = ContextHashesOf(l.member->path);
        // With 1,000,000 hashes held, 48,576 more fit: a file with 50,000 is dropped and held_
        // stays, so a smaller one can still be kept later. The subtraction cannot wrap, because
        // hashes are read just while held_ is below the bound.
        if (hashes && hashes->size() > kMostHashes - held_) hashes.reset();
        if (hashes) held_ += hashes->size();
        found = read_.emplace(l.member, std::move(hashes)).first;
    }
    l.holds = !found->second || std::binary_search(found->second->begin(), found->second->end(), hash);
    return l;
}
