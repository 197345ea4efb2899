// Picture codes to drawings and placeholders; decoding on worker threads;
// image parts stored once each, through a spool file.
#include "docx/pictureparts.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include "dosfile.h"

#include "model/codepage.h"
#include "docx/docxwriter.h"
#include "docx/drawing.h"
#include "paludra.h"

namespace docx {

namespace {

// Results not taken, at most: pictures, the heap their decoding may take
// together, and the document's bytes held behind them. A picture whose
// decoding needs more than the budget alone is decoded with no other.
constexpr size_t kMostWaiting = 16;
constexpr size_t kCostBudget = size_t(24) << 20;
constexpr size_t kMostHeld = size_t(4) << 20;
constexpr size_t kCopyChunk = 64 * 1024;
// Picture files whose results are kept for later codes that name them.
constexpr size_t kMostRemembered = 4096;
// Unpacked picture bytes a run may spend: 256 for each byte of the help
// file, and at least 1 GiB (about two seconds of unpacking).
constexpr uint64_t kBudgetPerByte = 256;
constexpr uint64_t kBudgetFloor = uint64_t(1) << 30;
constexpr int kMostWorkers = 3;
constexpr size_t kMapAbove = size_t(1) << 20;

constexpr const char* kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

}  // namespace

// A picture to decode. The walk's thread fills container and cost, then
// only the thread that decodes touches container and decoded until the
// job is done; state is guarded by the decoders' lock.
struct PictureParts::Job {
    std::vector<uint8_t> container;
    size_t cost = 0;
    pictures::Decoded decoded;
    enum class State : uint8_t { Queued, Running, Done } state = State::Done;
    // The walk's thread, once the result is taken.
    bool taken = false;
    pictures::Refusal refusal = pictures::Refusal::None;
    int part = -1;
    int64_t cx = 0, cy = 0;
};

// Threads that decode jobs oldest first. The walk's thread decodes a job
// itself when it needs the result before a worker has begun it, and the
// oldest others while it waits for one a worker has; with no workers every
// job is decoded there, when its result is taken.
class Decoders {
public:
    using Job = PictureParts::Job;

    explicit Decoders(int workers) : workers_(workers) { threads_.reserve(size_t(workers)); }
    ~Decoders() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (pthread_t t : threads_) pthread_join(t, nullptr);
    }

    void Submit(std::shared_ptr<Job> job) {
        // Threads start with the first job; a thread that cannot start
        // leaves its share to the others, or to the walk's thread.
        while (int(threads_.size()) < workers_) {
            pthread_t t;
            if (!Start(t)) {
                workers_ = int(threads_.size());
                break;
            }
            threads_.push_back(t);
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            job->state = Job::State::Queued;
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Returns once job is decoded. While a worker has it, the walk's
    // thread decodes the oldest jobs no worker has begun.
    void Await(Job& job) {
        std::unique_lock<std::mutex> lock(m_);
        while (job.state != Job::State::Done) {
            if (queue_.empty()) {
                done_.wait(lock);
                continue;
            }
            auto it = std::find_if(queue_.begin(), queue_.end(), [&](const auto& j) { return j.get() == &job; });
            if (it == queue_.end()) it = queue_.begin();
            const std::shared_ptr<Job> next = *it;
            queue_.erase(it);
            next->state = Job::State::Running;
            lock.unlock();
            Decode(*next);
            lock.lock();
            next->state = Job::State::Done;
        }
    }

private:
    static void Decode(Job& job) {
        try {
            job.decoded = pictures::DecodeContainer(std::move(job.container));
        } catch (...) {  // out of memory: the picture is left out
            job.decoded = pictures::Decoded();
            job.decoded.refusal = pictures::Refusal::Encode;
        }
        std::vector<uint8_t>().swap(job.container);
    }

    bool Start(pthread_t& t) {
        const auto work = [](void* self) -> void* {
            static_cast<Decoders*>(self)->Work();
            return nullptr;
        };
        return StartWorker(t, work, this);
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            std::shared_ptr<Job> job = std::move(queue_.front());
            queue_.pop_front();
            job->state = Job::State::Running;
            lock.unlock();
            Decode(*job);
            lock.lock();
            job->state = Job::State::Done;
            done_.notify_all();
        }
    }

    int workers_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stop_ = false;
    std::vector<pthread_t> threads_;
};

namespace {

int Workers(int setting) {
    if (setting >= 0) return std::min(setting, 16);
    return std::clamp(Processors() - 1, 0, kMostWorkers);
}

}  // namespace

PictureParts::PictureParts(Paludra& p, const model::HelpModel& model, Package& package)
    : p_(p), model_(model), package_(package), files_(p), decoders_(std::make_unique<Decoders>(Workers(p.PictureWorkers))) {
#ifdef M_MMAP_THRESHOLD
    // A picture's buffers of a MiB and more are mapped for themselves, so
    // that freeing one gives its memory back at once, instead of leaving it
    // in the malloc arena of the worker that decoded it (a fixed threshold
    // also stops malloc from raising it after such a buffer is freed).
    mallopt(M_MMAP_THRESHOLD, int(kMapAbove));
#endif
}

PictureParts::~PictureParts() {
    decoders_.reset();  // no thread decodes any longer
    if (spool_) std::fclose(spool_);
}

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
    std::shared_ptr<Job> job;
    bool fresh = false;
    // The job, and its copy of the picture's bytes: a picture there is no
    // memory for is left out.
    try {
        Allocating(p_);
        if (r.kind == pictures::Reference::Kind::File) {
            // Numbers that name one picture file share its result.
            const int32_t at = files_.Offset(r.number);
            if (auto it = byFile_.find(at); it != byFile_.end()) {
                job = it->second;
            } else {
                job = std::make_shared<Job>();
                pictures::Refusal why = pictures::Refusal::None;
                MakeRoom(files_.Size(at));  // before the bytes are read
                job->container = files_.ReadAt(at, why);
                job->decoded.refusal = why;
                fresh = true;
                Remember(at, job);
            }
        } else {
            job = std::make_shared<Job>();
            job->container.assign(r.container.begin(), r.container.end());
            fresh = true;
        }
    } catch (const std::bad_alloc&) {
        body.Raw(Placeholder("[picture]", pictures::RefusalText(pictures::Refusal::Encode)));
        return;
    }
    if (fresh) Submit(job);
    if (held_.empty() && job->taken) {
        body.Raw(Markup(*job, r.placement, width));
        return;
    }
    body.Flush();
    held_.push_back({job, r.placement, width, {}});
}

// The result of a picture file for later codes that name it; the oldest
// is forgotten once the cache is full (a later code decodes it again).
void PictureParts::Remember(int32_t at, const std::shared_ptr<Job>& job) {
    byFile_.emplace(at, job);
    remembered_.push_back(at);
    if (remembered_.size() > kMostRemembered) {
        byFile_.erase(remembered_.front());
        remembered_.pop_front();
    }
}

// The run's budget of unpacked picture bytes: in proportion to the help
// file's size, with a floor for small files.
uint64_t PictureParts::Budget() const {
    struct stat st {};
    const uint64_t size = p_.HelpFile && fstat(fileno(p_.HelpFile), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return std::max(kBudgetFloor, size * kBudgetPerByte);
}

// A new job waits for its result to be taken; one that has its refusal
// already needs no decoding, nor does one past the run's budget, which
// each picture is charged in the order of the text with the most it may
// unpack.
void PictureParts::Submit(const std::shared_ptr<Job>& job) {
    bool decode = job->decoded.refusal == pictures::Refusal::None;
    if (decode) {
        if (!budgetSet_) {
            budgetLeft_ = Budget();
            budgetSet_ = true;
        }
        const uint64_t work = pictures::UnpackWork(job->container);
        if (work > budgetLeft_) {
            job->decoded.refusal = pictures::Refusal::Budget;
            std::vector<uint8_t>().swap(job->container);
            decode = false;
        } else {
            budgetLeft_ -= work;
        }
    }
    job->cost = decode ? job->container.size() + pictures::DecodeCost(job->container) : 0;
    MakeRoom(job->cost);
    ++waiting_;
    waitingCost_ += job->cost;
    if (decode) decoders_->Submit(job);
}

// Room for one more job of this cost: the results before it are taken
// until it fits, or until none waits.
void PictureParts::MakeRoom(size_t cost) {
    while (!held_.empty() && (waiting_ >= kMostWaiting || waitingCost_ + cost > kCostBudget)) TakeFirst();
}

void PictureParts::Settle() {
    while (!held_.empty()) TakeFirst();
}

void PictureParts::TakeFirst() {
    Held h = std::move(held_.front());
    held_.pop_front();
    heldBytes_ -= h.after.size();
    Take(*h.job);
    const std::string markup = Markup(*h.job, h.placement, h.width);
    package_.Write(markup.data(), markup.size());
    package_.Write(h.after.data(), h.after.size());
}

// The result of a job, once: its part (stored, or one of equal bytes) and
// its extent on the page; its decoded bytes are let go.
void PictureParts::Take(Job& job) {
    if (job.taken) return;
    decoders_->Await(job);
    job.taken = true;
    --waiting_;
    waitingCost_ -= job.cost;
    job.refusal = job.decoded.refusal;
    if (job.decoded.ok()) {
        try {
            job.part = StorePart(job.decoded.picture);
        } catch (const std::bad_alloc&) {  // no room for the part: the picture is left out
            job.refusal = pictures::Refusal::Encode;
        }
        job.cx = job.decoded.picture.widthEmu;
        job.cy = job.decoded.picture.heightEmu;
        FitToPage(job.cx, job.cy);
    }
    job.decoded = pictures::Decoded();
}

int PictureParts::StorePart(const pictures::Picture& picture) {
    const auto [from, to] = byHash_.equal_range(picture.hash);
    for (auto it = from; it != to; ++it)
        if (SameBytes(parts_[size_t(it->second)], picture.bytes)) return it->second;
    Allocating(p_);  // the part's entry, and the spool's buffer
    const std::string cant = "Can't write " + p_.docname + "!";
    if (!spool_) {
        spool_ = p_.dos.CreateUnnamed();
        if (!spool_) Fail(p_, "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)");
    }
    Part part;
    part.format = picture.format;
    part.hash = picture.hash;
    part.size = int64_t(picture.bytes.size());
    if (fseeko(spool_, 0, SEEK_END) != 0 || (part.at = ftello(spool_)) < 0 ||
        std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), spool_) != picture.bytes.size())
        Fail(p_, cant.c_str());
    const bool png = picture.format == pictures::Format::Png;
    part.name = "media/image" + std::to_string(parts_.size() + 1) + (png ? ".png" : ".wmf");
    package_.DefaultType(png ? "png" : "wmf", png ? "image/png" : "image/x-wmf");
    // Whatever may fail for want of memory comes before the relationship,
    // which the package would keep without its part.
    parts_.reserve(parts_.size() + 1);
    const int index = int(parts_.size());
    const auto hashed = byHash_.emplace(picture.hash, index);
    try {
        part.relationship = package_.Relate(kDocumentPart, kImageType, part.name);
    } catch (...) {
        byHash_.erase(hashed);
        throw;
    }
    parts_.push_back(std::move(part));
    ++counts_.parts;
    return index;
}

// Compares a part in the spool with bytes, piece by piece.
bool PictureParts::SameBytes(const Part& part, const std::vector<uint8_t>& bytes) {
    if (part.size != int64_t(bytes.size())) return false;
    if (fseeko(spool_, part.at, SEEK_SET) != 0) return false;
    std::vector<uint8_t> piece(std::min<size_t>(kCopyChunk, bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += piece.size()) {
        const size_t n = std::min(piece.size(), bytes.size() - at);
        if (std::fread(piece.data(), 1, n, spool_) != n || !std::equal(piece.begin(), piece.begin() + long(n), bytes.begin() + long(at)))
            return false;
    }
    return true;
}

std::string PictureParts::Markup(const Job& job, pictures::Placement placement, int32_t width) {
    if (job.part < 0) return Placeholder("[picture]", pictures::RefusalText(job.refusal));
    const Part& part = parts_[size_t(job.part)];
    ++counts_.drawings;
    Drawing d;
    d.relationship = part.relationship;
    d.name = part.name.substr(part.name.find('/') + 1);
    d.id = ++drawingId_;
    d.cx = job.cx;
    d.cy = job.cy;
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
    const std::string cant = "Can't write " + p_.docname + "!";
    std::vector<char> piece(parts_.empty() ? 0 : kCopyChunk);
    for (const Part& part : parts_) {
        // PNG data are compressed already.
        if (part.format == pictures::Format::Png)
            package_.BeginStoredPart("word/" + part.name, "");
        else
            package_.BeginPart("word/" + part.name, "");
        if (fseeko(spool_, part.at, SEEK_SET) != 0) Fail(p_, cant.c_str());
        for (int64_t left = part.size; left > 0;) {
            const size_t n = size_t(std::min<int64_t>(left, int64_t(piece.size())));
            if (std::fread(piece.data(), 1, n, spool_) != n) Fail(p_, cant.c_str());
            package_.Write(piece.data(), n);
            left -= int64_t(n);
        }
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
