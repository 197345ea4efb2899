// Picture references to kept pictures: decoding on worker threads, within
// the run's budget; pictures of equal bytes kept once, in a spool file.
#include "pictures/pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include "dosfile.h"
#include "paludra.h"

namespace pictures {

namespace {

// Results not taken, at most: pictures, and the heap their decoding may
// take together. A picture whose decoding needs more than the budget alone
// is decoded with no other.
constexpr size_t kMostWaiting = 16;
constexpr size_t kCostBudget = size_t(24) << 20;
constexpr size_t kCopyChunk = 64 * 1024;
// Picture files whose results are kept for later codes that name them.
constexpr size_t kMostRemembered = 4096;
// Unpacked picture bytes a run may spend: 256 for each byte of the help
// file, and at least 1 GiB (about two seconds of unpacking).
constexpr uint64_t kBudgetPerByte = 256;
constexpr uint64_t kBudgetFloor = uint64_t(1) << 30;
constexpr int kMostWorkers = 3;
constexpr size_t kMapAbove = size_t(1) << 20;

}  // namespace

// A picture to decode. The walk's thread fills container and cost, then
// only the thread that decodes touches container and decoded until the
// job is done; state is guarded by the decoders' lock.
struct Pipeline::Job {
    std::vector<uint8_t> container;
    size_t cost = 0;
    bool regions = false;  // find the container's hotspot regions too
    Decoded decoded;
    std::vector<Region> found;
    enum class State : uint8_t { Queued, Running, Done } state = State::Done;
    // The walk's thread, once the result is taken.
    bool taken = false;
    Result result;
};

// Threads that decode jobs oldest first. The walk's thread decodes a job
// itself when it needs the result before a worker has begun it, and the
// oldest others while it waits for one a worker has; with no workers every
// job is decoded there, when its result is taken.
class Decoders {
public:
    using Job = Pipeline::Job;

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
            if (job.regions) job.found = Regions(job.container);
            job.decoded = DecodeContainer(std::move(job.container));
        } catch (...) {  // out of memory: the picture is left out
            job.decoded = Decoded();
            job.decoded.refusal = Refusal::Encode;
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

Pipeline::Pipeline(Paludra& p, const Directory& files, bool regions)
    : p_(p), directory_(files), regions_(regions), decoders_(std::make_unique<Decoders>(Workers(p.PictureWorkers))) {
#ifdef M_MMAP_THRESHOLD
    // A picture's buffers of a MiB and more are mapped for themselves, so
    // that freeing one gives its memory back at once, instead of leaving it
    // in the malloc arena of the worker that decoded it (a fixed threshold
    // also stops malloc from raising it after such a buffer is freed).
    mallopt(M_MMAP_THRESHOLD, int(kMapAbove));
#endif
}

Pipeline::~Pipeline() {
    decoders_.reset();  // no thread decodes any longer
    if (spool_) std::fclose(spool_);
}

Pipeline::Ticket Pipeline::Request(const Reference& r, const std::function<bool()>& room) {
    Allocating(p_);
    Ticket job;
    if (r.kind == Reference::Kind::File) {
        if (!files_) files_.emplace(p_, directory_);
        // Numbers that name one picture file share its result.
        const int32_t at = files_->Offset(r.number);
        if (auto it = byFile_.find(at); it != byFile_.end()) return it->second;
        job = std::make_shared<Job>();
        Refusal why = Refusal::None;
        MakeRoom(files_->Size(at), room);  // before the bytes are read
        job->container = files_->ReadAt(at, why);
        job->decoded.refusal = why;
        Remember(at, job);
    } else {
        job = std::make_shared<Job>();
        job->container.assign(r.container.begin(), r.container.end());
    }
    job->regions = regions_;
    Submit(job, room);
    return job;
}

bool Pipeline::Taken(const Ticket& t) const { return t->taken; }

// The result of a picture file for later codes that name it; the oldest
// is forgotten once the cache is full (a later code decodes it again).
void Pipeline::Remember(int32_t at, const Ticket& job) {
    byFile_.emplace(at, job);
    remembered_.push_back(at);
    if (remembered_.size() > kMostRemembered) {
        byFile_.erase(remembered_.front());
        remembered_.pop_front();
    }
}

uint64_t DecodeBudget(FILE* helpFile) {
    struct stat st {};
    const uint64_t size = helpFile && fstat(fileno(helpFile), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    return std::max(kBudgetFloor, size * kBudgetPerByte);
}

uint64_t Pipeline::Budget() const { return DecodeBudget(p_.HelpFile); }

// A new job waits for its result to be taken; one that has its refusal
// already needs no decoding, nor does one past the run's budget, which
// each picture is charged in the order of the text with the most it may
// unpack.
void Pipeline::Submit(const Ticket& job, const std::function<bool()>& room) {
    bool decode = job->decoded.refusal == Refusal::None;
    if (decode) {
        if (!budgetSet_) {
            budgetLeft_ = Budget();
            budgetSet_ = true;
        }
        const uint64_t work = UnpackWork(job->container);
        if (work > budgetLeft_) {
            job->decoded.refusal = Refusal::Budget;
            std::vector<uint8_t>().swap(job->container);
            decode = false;
        } else {
            budgetLeft_ -= work;
        }
    }
    job->cost = decode ? job->container.size() + DecodeCost(job->container) : 0;
    MakeRoom(job->cost, room);
    ++waiting_;
    waitingCost_ += job->cost;
    if (decode) decoders_->Submit(job);
}

// Room for one more job of this cost: the writer takes results before it
// until it fits, or until it waits for none.
void Pipeline::MakeRoom(size_t cost, const std::function<bool()>& room) {
    while (waiting_ >= kMostWaiting || waitingCost_ + cost > kCostBudget)
        if (!room()) break;
}

// The result of a job, once: its kept picture (kept now, or one of equal
// bytes) and its size; its decoded bytes are let go.
Pipeline::Result& Pipeline::Take(const Ticket& t) {
    Job& job = *t;
    if (job.taken) return job.result;
    decoders_->Await(job);
    job.taken = true;
    --waiting_;
    waitingCost_ -= job.cost;
    job.result.refusal = job.decoded.refusal;
    if (job.decoded.ok()) {
        try {
            job.result.kept = Keep(job.decoded.picture);
            job.result.format = job.decoded.picture.format;
        } catch (const std::bad_alloc&) {  // no room to keep it: the picture is left out
            job.result.refusal = Refusal::Encode;
        }
        job.result.widthEmu = job.decoded.picture.widthEmu;
        job.result.heightEmu = job.decoded.picture.heightEmu;
        job.result.width = job.decoded.picture.width;
        job.result.height = job.decoded.picture.height;
        job.result.regions = std::move(job.found);
    }
    job.decoded = Decoded();
    std::vector<Region>().swap(job.found);
    return job.result;
}

int Pipeline::Keep(const Picture& picture) {
    const auto [from, to] = byHash_.equal_range(picture.hash);
    for (auto it = from; it != to; ++it)
        if (SameBytes(kept_[size_t(it->second)], picture.bytes)) return it->second;
    Allocating(p_);  // the entry, and the spool's buffer
    const std::string cant = "Can't write " + p_.docname + "!";
    if (!spool_) {
        spool_ = p_.dos.CreateUnnamed();
        if (!spool_) Fail(p_, "Can't create local file. ('FILES=' in CONFIG.SYS too small ?)");
    }
    Kept kept;
    kept.format = picture.format;
    kept.hash = picture.hash;
    kept.size = int64_t(picture.bytes.size());
    if (fseeko(spool_, 0, SEEK_END) != 0 || (kept.at = ftello(spool_)) < 0 ||
        std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), spool_) != picture.bytes.size())
        Fail(p_, cant.c_str());
    kept_.reserve(kept_.size() + 1);
    const int index = int(kept_.size());
    byHash_.emplace(picture.hash, index);
    kept_.push_back(kept);
    return index;
}

// Compares a kept picture in the spool with bytes, piece by piece.
bool Pipeline::SameBytes(const Kept& kept, const std::vector<uint8_t>& bytes) {
    if (kept.size != int64_t(bytes.size())) return false;
    if (fseeko(spool_, kept.at, SEEK_SET) != 0) return false;
    std::vector<uint8_t> piece(std::min<size_t>(kCopyChunk, bytes.size()));
    for (size_t at = 0; at < bytes.size(); at += piece.size()) {
        const size_t n = std::min(piece.size(), bytes.size() - at);
        if (std::fread(piece.data(), 1, n, spool_) != n || !std::equal(piece.begin(), piece.begin() + long(n), bytes.begin() + long(at)))
            return false;
    }
    return true;
}

void Pipeline::Copy(int index, const std::function<void(const char*, size_t)>& sink, const char* failMessage) {
    const Kept& kept = kept_[size_t(index)];
    std::vector<char> piece(kCopyChunk);
    if (fseeko(spool_, kept.at, SEEK_SET) != 0) Fail(p_, failMessage);
    for (int64_t left = kept.size; left > 0;) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(piece.size())));
        if (std::fread(piece.data(), 1, n, spool_) != n) Fail(p_, failMessage);
        sink(piece.data(), n);
        left -= int64_t(n);
    }
}

}  // namespace pictures
