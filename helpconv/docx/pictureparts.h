// The pictures of the document: each picture code of the walk becomes a
// drawing that shows its picture, or a short placeholder in the text where
// there is nothing to show. The picture pipeline decodes each picture once
// and keeps it once; each kept picture becomes one image part (pictures of
// equal bytes share one), copied in once the document part is closed.
//
// The document's bytes after a picture are held back until its result is
// taken. Results are taken in the order of the text, at points the help
// file alone decides, so the document is the same for any number of workers.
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
#include "pictures/pipeline.h"
#include "topics/docwriter.h"

class WriterRun;

namespace docx {

class PictureParts final : public ByteSink {
public:
    // Window labels are in model's code page; model outlives this.
    PictureParts(WriterRun& run, const model::HelpModel& model, Package& package);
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
    using Ticket = pictures::Pipeline::Ticket;
    struct Part {
        std::string name;  // media/imageN.png or .wmf
        std::string relationship;
        int kept = -1;  // the pipeline's picture
    };
    // A picture whose result is not taken, and the bytes written after it.
    struct Held {
        Ticket ticket;
        pictures::Placement placement = pictures::Placement::Inline;
        int32_t width = 0;
        std::string after;
    };

    bool TakeFirst();
    void Take(const Ticket& ticket);
    int StorePart(int kept, pictures::Format format);
    std::string Markup(const Ticket& ticket, pictures::Placement placement, int32_t width);
    std::string Placeholder(const std::string& text, const std::string& reason);
    std::string WindowText(const std::string& window);

    WriterRun& run_;
    const model::HelpModel& model_;
    Package& package_;
    std::deque<Held> held_;
    size_t heldBytes_ = 0;

    std::vector<Part> parts_;
    std::vector<int> partOf_;  // by kept picture: its part, or -1
    uint32_t drawingId_ = 0;
    Counts counts_;
    std::unique_ptr<pictures::Pipeline> pipeline_;  // last: its threads stop first
};

}  // namespace docx
