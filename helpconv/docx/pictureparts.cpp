// Picture codes to drawings and placeholders; image parts stored once
// each, from the picture pipeline's kept pictures.
#include "docx/pictureparts.h"

#include <new>

#include "model/codepage.h"
#include "docx/docxwriter.h"
#include "docx/drawing.h"
#include "writerrun.h"

namespace docx {

namespace {

// The document's bytes held behind pictures whose results are not taken, at most.
constexpr size_t kMostHeld = size_t(4) << 20;

constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

}  // namespace

PictureParts::PictureParts(WriterRun& run, const model::HelpModel& model, Package& package)
    : run_(run), model_(model), package_(package), pipeline_(run.PicturePipeline(model.pictureFiles)) {}

PictureParts::~PictureParts() = default;

void PictureParts::Write(const char* data, size_t n) {
    if (held_.empty()) {
        package_.Write(data, n);
        return;
    }
    held_.back().after.append(data, n);
    heldBytes_ += n;
    while (!held_.empty() && heldBytes_ > kMostHeld) TakeFirst();
}

void PictureParts::Place(const ::Picture& picture, XmlOut& body, int32_t width) {
    const pictures::Reference& r = picture.reference;
    if (r.refusal != pictures::Refusal::None) {
        body.Raw(Placeholder("[picture]", pictures::RefusalText(r.refusal)));
        return;
    }
    if (r.kind == pictures::Reference::Kind::Window) {
        body.Raw(Placeholder(WindowText(r.window), "embedded window"));
        return;
    }
    Ticket ticket;
    // A picture there is no memory for is left out.
    try {
        ticket = pipeline_->Request(r, [this] { return TakeFirst(); });
    } catch (const std::bad_alloc&) {
        body.Raw(Placeholder("[picture]", pictures::RefusalText(pictures::Refusal::Encode)));
        return;
    }
    if (held_.empty() && pipeline_->Taken(ticket)) {
        body.Raw(Markup(ticket, r.placement, width));
        return;
    }
    body.Flush();
    held_.push_back({ticket, r.placement, width, {}});
}

void PictureParts::Settle() {
    while (TakeFirst()) {
    }
}

// Writes the oldest held picture and the bytes after it; false when none is held.
bool PictureParts::TakeFirst() {
    if (held_.empty()) return false;
    Held h = std::move(held_.front());
    held_.pop_front();
    heldBytes_ -= h.after.size();
    Take(h.ticket);
    const std::string markup = Markup(h.ticket, h.placement, h.width);
    package_.Write(markup.data(), markup.size());
    package_.Write(h.after.data(), h.after.size());
    return true;
}

// The result of a picture, once: its part (stored, or the one of its kept
// picture) and its extent on the page.
void PictureParts::Take(const Ticket& ticket) {
    const bool fresh = !pipeline_->Taken(ticket);
    pictures::Pipeline::Result& r = pipeline_->Take(ticket);
    if (!fresh || r.kept < 0) return;
    try {
        r.output = StorePart(r.kept, r.format);
    } catch (const std::bad_alloc&) {  // no room for the part: the picture is left out
        r.refusal = pictures::Refusal::Encode;
    }
    FitToPage(r.widthEmu, r.heightEmu);
}

int PictureParts::StorePart(int kept, pictures::Format format) {
    if (size_t(kept) < partOf_.size() && partOf_[size_t(kept)] >= 0) return partOf_[size_t(kept)];
    Part part;
    part.kept = kept;
    const bool png = format == pictures::Format::Png;
    part.name = "media/image" + std::to_string(parts_.size() + 1) + (png ? ".png" : ".wmf");
    package_.DefaultType(png ? "png" : "wmf", png ? "image/png" : "image/x-wmf");
    // Whatever may fail for want of memory comes before the relationship,
    // which the package would keep without its part.
    parts_.reserve(parts_.size() + 1);
    if (partOf_.size() <= size_t(kept)) partOf_.resize(size_t(kept) + 1, -1);
    part.relationship = package_.Relate(kDocumentPart, kImageType, part.name);
    const int index = int(parts_.size());
    partOf_[size_t(kept)] = index;
    parts_.push_back(std::move(part));
    ++counts_.parts;
    return index;
}

std::string PictureParts::Markup(const Ticket& ticket, pictures::Placement placement, int32_t width) {
    const pictures::Pipeline::Result& r = pipeline_->Take(ticket);
    if (r.output < 0) return Placeholder("[picture]", pictures::RefusalText(r.refusal));
    const Part& part = parts_[size_t(r.output)];
    ++counts_.drawings;
    Drawing d;
    d.relationship = part.relationship;
    d.name = part.name.substr(part.name.find('/') + 1);
    d.id = ++drawingId_;
    d.cx = r.widthEmu;
    d.cy = r.heightEmu;
    FitToWidth(d.cx, d.cy, width);
    d.placement = placement;
    return DrawingXml(d);
}

std::string PictureParts::Placeholder(const std::string& text, const std::string& reason) {
    ++counts_.placeholders;
    ++counts_.reasons[reason];
    std::string x = "<w:t>";
    XmlOut::AppendEscaped(x, text, false);
    return x + "</w:t>";
}

// A button shows its label; a media control and any other window a word
// that says what stands there.
std::string PictureParts::WindowText(const std::string& window) {
    if (window.size() > 1 && window[0] == '!') {
        const std::string label = window.substr(1, window.find(',') - 1);
        if (!label.empty()) {
            std::string text = "[";
            TextDecoder(model_.codePage).Append(label, text);
            return text + "]";
        }
    }
    return window.size() > 0 && window[0] == '*' ? "[media]" : "[window]";
}

void PictureParts::WriteParts() {
    const std::string cant = "Can't write " + run_.documentName() + "!";
    for (const Part& part : parts_) {
        // PNG data are compressed already.
        if (pipeline_->keptFormat(part.kept) == pictures::Format::Png)
            package_.BeginStoredPart("word/" + part.name, "");
        else
            package_.BeginPart("word/" + part.name, "");
        pipeline_->Copy(part.kept, [this](const char* data, size_t n) { package_.Write(data, n); }, cant.c_str());
        package_.EndPart();
    }
}

void PictureParts::PrintPlaceholders(FILE* out) const {
    if (counts_.placeholders == 0) return;
    std::string reasons;
    for (const auto& [reason, n] : counts_.reasons)
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + reason;
    std::fprintf(out, "\nPlaceholders in place of pictures: %lld (%s)\n", static_cast<long long>(counts_.placeholders),
                 reasons.c_str());
}

void PictureParts::PrintCounts(FILE* out) const {
    std::fprintf(out, "   %lld Pictures,  %lld Picture parts,  %lld Placeholders\n",
                 static_cast<long long>(counts_.drawings), static_cast<long long>(counts_.parts),
                 static_cast<long long>(counts_.placeholders));
    for (const auto& [reason, n] : counts_.reasons)
        std::fprintf(out, "      %lld %s\n", static_cast<long long>(n), reason.c_str());
}

}  // namespace docx
