// The pieces of a parallel deflate stream: filled by the caller, taken in
// order by whichever thread is free (the caller too, when every slot is in
// use), written in order by the caller.
#include "docx/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "dosfile.h"

// A piece: its dictionary and bytes, and what they compress to.
struct ParallelDeflate::Piece {
    explicit Piece(size_t outCapacity)
        : in(new unsigned char[kWindow + kPiece]), out(new unsigned char[outCapacity]), capacity(outCapacity) {}
    std::unique_ptr<unsigned char[]> in;   // dict bytes, then size bytes
    std::unique_ptr<unsigned char[]> out;
    size_t capacity;
    size_t dict = 0, size = 0;
    bool last = false;
    // Set by the thread that compressed it.
    size_t outSize = 0;
    uint32_t crc = 0;
    bool failed = false;
    bool done = false;  // under lock_
};

// One thread's deflate state, made before the thread starts so that
// compressing a piece allocates nothing.
struct ParallelDeflate::Deflater {
    explicit Deflater(int level) {
        if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream z{};
    ParallelDeflate* owner = nullptr;  // for the worker that uses it
};

int ParallelDeflate::DefaultWorkers() {
    return std::clamp(Processors() - 1, 0, kMaxWorkers);
}

ParallelDeflate::ParallelDeflate(ByteSink& out, int level, int workers)
    : out_(out), level_(level), wanted_(workers < 0 ? DefaultWorkers() : std::min(workers, kMaxWorkers)),
      flight_(1, nullptr), window_(new unsigned char[kWindow]), own_(std::make_unique<Deflater>(level)) {
    // A sync flush adds an empty stored block to what deflateBound allows.
    capacity_ = deflateBound(&own_->z, kPiece) + 16;
    filling_ = NewPiece();
}

ParallelDeflate::~ParallelDeflate() { StopWorkers(); }

// The piece freed last is taken first: its memory is the likeliest at hand.
ParallelDeflate::Piece* ParallelDeflate::NewPiece() {
    Piece* p;
    if (!spare_.empty()) {
        p = spare_.back();
        spare_.pop_back();
    } else {
        pieces_.push_back(std::make_unique<Piece>(capacity_));
        p = pieces_.back().get();
    }
    p->dict = p->size = 0;
    p->last = false;
    return p;
}

void ParallelDeflate::Write(const char* data, size_t n) {
    while (n > 0 && !finished_) {
        Piece& p = *filling_;
        const size_t k = std::min(n, kPiece - p.size);
        std::memcpy(p.in.get() + p.dict + p.size, data, k);
        p.size += k;
        data += k;
        n -= k;
        if (p.size == kPiece) Submit(false);
    }
}

bool ParallelDeflate::Finish() {
    if (!finished_) {
        Submit(true);
        finished_ = true;
        StopWorkers();
    }
    return ok_;
}

void ParallelDeflate::Cut() {
    if (!finished_) Submit(false, true);
}

ParallelDeflate::Span ParallelDeflate::Take() {
    const Span s{crc_, size_};
    crc_ = 0;
    size_ = 0;
    return s;
}

ParallelDeflate::Span ParallelDeflate::Span::Then(const Span& next) const {
    return {uint32_t(crc32_combine(crc, next.crc, z_off_t(next.size))), size + next.size};
}

void ParallelDeflate::Submit(bool last, bool cut) {
    Piece& p = *filling_;
    filling_ = nullptr;
    p.last = last;
    size_ += p.size;
    // The end of a whole piece (longer than the window) primes the next.
    if (!last && !cut) std::memcpy(window_.get(), p.in.get() + p.dict + p.size - kWindow, kWindow);
    // More than one piece: the workers are worth their start.
    if (!last && wanted_ > 0) StartWorkers();
    {
        std::lock_guard<std::mutex> hold(lock_);
        flight_[next_ % flight_.size()] = &p;
        ++next_;
    }
    work_.notify_one();
    Drain(last || cut);
    if (last) return;
    filling_ = NewPiece();
    if (cut) return;
    std::memcpy(filling_->in.get(), window_.get(), kWindow);
    filling_->dict = kWindow;
}

void ParallelDeflate::Drain(bool all) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        WriteDone(lock);
        if (all ? written_ == next_ : next_ - written_ < flight_.size()) return;
        if (queued_ < next_) {
            // Every slot is in use: compress the oldest waiting piece here.
            Piece& p = InFlight(queued_++);
            lock.unlock();
            Compress(*own_, p);
            lock.lock();
            p.done = true;
            continue;
        }
        done_.wait(lock);
    }
}

void ParallelDeflate::WriteDone(std::unique_lock<std::mutex>& lock) {
    while (written_ < next_) {
        Piece& p = InFlight(written_);
        if (!p.done) return;
        // Nobody else touches a piece that is done.
        lock.unlock();
        if (p.failed) ok_ = false;
        if (ok_) {
            out_.Write(reinterpret_cast<const char*>(p.out.get()), p.outSize);
            crc_ = uint32_t(crc32_combine(crc_, p.crc, z_off_t(p.size)));
        }
        spare_.push_back(&p);
        lock.lock();
        p.done = false;
        ++written_;
    }
}

void ParallelDeflate::Compress(Deflater& d, Piece& p) {
    z_stream& z = d.z;
    int rc = deflateReset(&z);
    if (rc == Z_OK && p.dict > 0) rc = deflateSetDictionary(&z, p.in.get(), uInt(p.dict));
    z.next_in = p.in.get() + p.dict;
    z.avail_in = uInt(p.size);
    z.next_out = p.out.get();
    z.avail_out = uInt(p.capacity);
    if (rc == Z_OK) rc = deflate(&z, p.last ? Z_FINISH : Z_SYNC_FLUSH);
    // A flush is complete when deflate left output space over.
    p.failed = p.last ? rc != Z_STREAM_END : rc != Z_OK || z.avail_in != 0 || z.avail_out == 0;
    p.outSize = p.capacity - z.avail_out;
    p.crc = uint32_t(crc32(0, p.in.get() + p.dict, uInt(p.size)));
}

void ParallelDeflate::StartWorkers() {
    const int wanted = wanted_;
    wanted_ = 0;
    // No piece is in flight yet.
    flight_.assign(size_t(2 * (wanted + 1)), nullptr);
    spare_.reserve(flight_.size() + 1);
    try {
        while (int(theirs_.size()) < wanted) theirs_.push_back(std::make_unique<Deflater>(level_));
    } catch (const std::bad_alloc&) {
    }
    const auto work = [](void* d) -> void* {
        Deflater& deflater = *static_cast<Deflater*>(d);
        deflater.owner->Work(deflater);
        return nullptr;
    };
    try {
        threads_.reserve(theirs_.size());
        for (const auto& d : theirs_) {
            d->owner = this;
            pthread_t t;
            if (!StartWorker(t, work, d.get())) break;
            threads_.push_back(t);
        }
    } catch (const std::bad_alloc&) {
    }
    if (threads_.empty()) flight_.assign(1, nullptr);
}

void ParallelDeflate::StopWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (pthread_t t : threads_) pthread_join(t, nullptr);
    threads_.clear();
}

void ParallelDeflate::Work(Deflater& d) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || queued_ < next_; });
        if (stop_) return;
        Piece& p = InFlight(queued_++);
        lock.unlock();
        Compress(d, p);
        lock.lock();
        p.done = true;
        done_.notify_one();
    }
}
