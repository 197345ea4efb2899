// The pictures of the document: each picture code of the walk becomes a
// drawing that shows its picture, or a short placeholder in the text where
// there is nothing to show. Each picture is decoded once and stored once as
// an image part (pictures of equal bytes share one), kept in an unnamed
// temporary file until the document part is closed.
//
// Pictures are decoded on worker threads while the walk goes on: the
// document's bytes after a picture are held back until its result is taken.
// Results are taken in the order of the text, at points the help file alone
// decides, so the document is the same for any number of workers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docx/package.h"
#include "docx/xml.h"
#include "model/helpmodel.h"
#include "pictures/pictures.h"
#include "topics/docwriter.h"

struct Paludra;

namespace docx {

class Decoders;

class PictureParts final : public ByteSink {
public:
    // Window labels are in model's code page; model outlives this.
    PictureParts(Paludra& p, const model::HelpModel& model, Package& package);
    ~PictureParts() override;
    PictureParts(const PictureParts&) = delete;
    PictureParts& operator=(const PictureParts&) = delete;

    // The document part's bytes from its XML writer: on to the package, or
    // held behind a picture whose result is not taken yet.
    void Write(const char* data, size_t n) override;

    // A picture code, as content of the open run of body: the drawing of
    // its picture no wider than width twips, or a placeholder (flushing
    // body when it has to wait).
    void Place(const ::Picture& picture, XmlOut& body, int32_t width);

    // Takes every result still waiting, after the last of the document's bytes.
    void Settle();

    // The image parts, once the document part is closed.
    void WriteParts();

    struct Counts {
        int64_t drawings = 0;      // pictures shown
        int64_t parts = 0;         // image parts stored
        int64_t placeholders = 0;  // picture codes with nothing to show
        std::map<std::string, int64_t> reasons;  // placeholders by reason
    };
    const Counts& counts() const { return counts_; }
    // The debug lines of the counts.
    void PrintCounts(FILE* out) const;
    // One line with the placeholders' count and reasons, when there are any.
    void PrintPlaceholders(FILE* out) const;

private:
    friend class Decoders;
    struct Job;
    struct Part {
        std::string name;  // media/imageN.png or .wmf
        std::string relationship;
        pictures::Format format = pictures::Format::Png;
        uint64_t hash = 0;
        int64_t at = 0, size = 0;  // in the spool
    };
    // A picture whose result is not taken, and the bytes written after it.
    struct Held {
        std::shared_ptr<Job> job;
        pictures::Placement placement = pictures::Placement::Inline;
        int32_t width = 0;
        std::string after;
    };

    void Submit(const std::shared_ptr<Job>& job);
    void MakeRoom(size_t cost);
    void Remember(int32_t at, const std::shared_ptr<Job>& job);
    uint64_t Budget() const;
    void TakeFirst();
    void Take(Job& job);
    int StorePart(const pictures::Picture& picture);
    bool SameBytes(const Part& part, const std::vector<uint8_t>& bytes);
    std::string Markup(const Job& job, pictures::Placement placement, int32_t width);
    std::string Placeholder(const std::string& text, const std::string& reason);
    std::string WindowText(const std::string& window);

    Paludra& p_;
    const model::HelpModel& model_;
    Package& package_;
    pictures::PictureFiles files_;
    // Picture files met lately, by the offset of their FILEHEADER (-1:
    // none), oldest first in remembered_.
    std::map<int32_t, std::shared_ptr<Job>> byFile_;
    std::deque<int32_t> remembered_;
    uint64_t budgetLeft_ = 0;  // unpacked bytes the run may still spend
    bool budgetSet_ = false;
    std::deque<Held> held_;
    size_t heldBytes_ = 0;
    size_t waitingCost_ = 0;  // decoding heap of the jobs not taken
    size_t waiting_ = 0;      // jobs not taken

    std::vector<Part> parts_;
    std::multimap<uint64_t, int> byHash_;
    FILE* spool_ = nullptr;
    uint32_t drawingId_ = 0;
    Counts counts_;
    std::unique_ptr<Decoders> decoders_;  // last: its threads stop first
};

}  // namespace docx
