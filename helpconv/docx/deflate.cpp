// The pieces of a parallel deflate stream: filled by the caller, taken in
// order by whichever thread is free (the caller too, when every slot is in
// use), written in order by the caller.
#include "docx/deflate.h"

#include <pthread.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <new>
#include <system_error>

// A slot: the dictionary and the piece's bytes, and what they compress to.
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
};

int ParallelDeflate::DefaultWorkers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    long cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : long(std::thread::hardware_concurrency());
    return int(std::clamp(cpus - 1, 0L, long(kMaxWorkers)));
}

ParallelDeflate::ParallelDeflate(ByteSink& out, int level, int workers)
    : out_(out), level_(level), wanted_(workers < 0 ? DefaultWorkers() : std::min(workers, kMaxWorkers)),
      own_(std::make_unique<Deflater>(level)) {
    // A sync flush adds an empty stored block to what deflateBound allows.
    const size_t capacity = deflateBound(&own_->z, kPiece) + 16;
    slots_.push_back(std::make_unique<Piece>(capacity));
}

ParallelDeflate::~ParallelDeflate() { StopWorkers(); }

void ParallelDeflate::Write(const char* data, size_t n) {
    while (n > 0 && !finished_) {
        Piece& p = Filling();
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

void ParallelDeflate::Submit(bool last) {
    Filling().last = last;
    size_ += Filling().size;
    // More than one piece: the workers are worth their start.
    if (!last && wanted_ > 0) StartWorkers();
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++next_;
    }
    work_.notify_one();
    Drain(last);
    if (last) return;
    // The next piece, primed with the end of this one (a whole piece is
    // longer than the window).
    std::unique_ptr<Piece>& slot = slots_[next_ % slots_.size()];
    if (!slot) slot = std::make_unique<Piece>(slots_[0]->capacity);
    const Piece& previous = *slots_[(next_ - 1) % slots_.size()];
    std::memcpy(slot->in.get(), previous.in.get() + previous.dict + previous.size - kWindow, kWindow);
    slot->dict = kWindow;
    slot->size = 0;
    slot->last = false;
}

void ParallelDeflate::Drain(bool all) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        WriteDone(lock);
        if (all ? written_ == next_ : next_ - written_ < slots_.size()) return;
        if (queued_ < next_) {
            // Every slot is in use: compress the oldest waiting piece here.
            Piece& p = *slots_[queued_++ % slots_.size()];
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
        Piece& p = *slots_[written_ % slots_.size()];
        if (!p.done) return;
        // Nobody else touches a piece that is done; its slot is reused
        // only after written_ has moved past it.
        lock.unlock();
        if (p.failed) ok_ = false;
        if (ok_) {
            out_.Write(reinterpret_cast<const char*>(p.out.get()), p.outSize);
            crc_ = uint32_t(crc32_combine(crc_, p.crc, z_off_t(p.size)));
        }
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
    // Only the first piece is in a slot yet, which keeps its place.
    slots_.resize(size_t(2 * (wanted + 1)));
    try {
        while (int(theirs_.size()) < wanted) theirs_.push_back(std::make_unique<Deflater>(level_));
    } catch (const std::bad_alloc&) {
    }
    // The run's signals are for its own thread, whose handler cleans up.
    sigset_t block, previous;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    try {
        threads_.reserve(theirs_.size());
        for (const auto& d : theirs_) threads_.emplace_back(&ParallelDeflate::Work, this, std::ref(*d));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (threads_.empty()) slots_.resize(1);
}

void ParallelDeflate::StopWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ParallelDeflate::Work(Deflater& d) {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || queued_ < next_; });
        if (stop_) return;
        Piece& p = *slots_[queued_++ % slots_.size()];
        lock.unlock();
        Compress(d, p);
        lock.lock();
        p.done = true;
        done_.notify_one();
    }
}
