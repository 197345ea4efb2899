// The pictures of a run, for any document writer: each picture reference
// of the walk is decoded once, on worker threads while the walk goes on,
// within the run's budget of unpacked bytes, and each picture of distinct
// bytes is kept once, in an unnamed temporary file, until the writer copies
// it into its document. Picture files are read at their offsets without
// moving the walk's position in the help file.
//
// A writer asks for a picture by its reference and takes the result (the
// picture's number among those kept, its format and its size) in the order
// of its text, so its document is the same for any number of workers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pictures.h"

struct Paludra;

namespace pictures {

class Decoders;

// The run's budget of unpacked picture bytes for a help file: in
// proportion to its size, with a floor for small files. Every output that
// decodes pictures charges each one its UnpackWork against it.
uint64_t DecodeBudget(FILE* helpFile);

class Pipeline {
public:
    // files: the help file's picture directory, read before the walk's
    // first picture and outliving this; the run's settings give the number
    // of workers. With regions, each result holds its picture's hotspot
    // regions too.
    Pipeline(Paludra& p, const Directory& files, bool regions = false);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    struct Job;
    using Ticket = std::shared_ptr<Job>;

    // A picture asked for and not taken yet, or taken: what it shows.
    struct Result {
        Refusal refusal = Refusal::None;
        int kept = -1;  // its number among the kept pictures, or -1 when left out
        Format format = Format::Png;
        int64_t widthEmu = 0, heightEmu = 0;  // physical size
        uint32_t width = 0, height = 0;       // pixels (a metafile: at 96 dpi)
        std::vector<Region> regions;          // when asked for
        int output = -1;  // the writer's own number for it, set once taken
    };

    // The picture of a file or inline reference (whose refusal is None and
    // that is no window). Codes that name one picture file share its
    // ticket. room is called while the pipeline holds too many results not
    // taken to hold one more: it takes the oldest the writer waits for, and
    // returns false when it waits for none. Throws std::bad_alloc when
    // there is no memory for the picture's bytes.
    Ticket Request(const Reference& r, const std::function<bool()>& room);
    bool Taken(const Ticket& t) const;
    // The result, once decoded (the walk's thread waits for it, or decodes
    // it itself); its decoded bytes are kept or let go.
    Result& Take(const Ticket& t);

    // Kept pictures, in the order they were first taken.
    size_t keptCount() const { return kept_.size(); }
    Format keptFormat(int kept) const { return kept_[size_t(kept)].format; }
    // Copies kept picture's bytes to sink, piece by piece; a spool that
    // cannot be read back ends the run with failMessage.
    void Copy(int kept, const std::function<void(const char*, size_t)>& sink, const char* failMessage);

private:
    friend class Decoders;
    struct Kept {
        Format format = Format::Png;
        uint64_t hash = 0;
        int64_t at = 0, size = 0;  // in the spool
    };

    void Submit(const Ticket& job, const std::function<bool()>& room);
    void MakeRoom(size_t cost, const std::function<bool()>& room);
    void Remember(int32_t at, const Ticket& job);
    uint64_t Budget() const;
    int Keep(const Picture& picture);
    bool SameBytes(const Kept& kept, const std::vector<uint8_t>& bytes);

    Paludra& p_;
    const Directory& directory_;
    const bool regions_;
    std::optional<PictureFiles> files_;  // from the first request on
    // Picture files met lately, by the offset of their FILEHEADER (-1:
    // none), oldest first in remembered_.
    std::map<int32_t, Ticket> byFile_;
    std::deque<int32_t> remembered_;
    uint64_t budgetLeft_ = 0;  // unpacked bytes the run may still spend
    bool budgetSet_ = false;
    size_t waitingCost_ = 0;  // decoding heap of the jobs not taken
    size_t waiting_ = 0;      // jobs not taken

    std::vector<Kept> kept_;
    std::multimap<uint64_t, int> byHash_;
    FILE* spool_ = nullptr;
    std::unique_ptr<Decoders> decoders_;  // last: its threads stop first
};

}  // namespace pictures
