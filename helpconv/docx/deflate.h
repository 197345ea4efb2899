// One raw deflate stream made of pieces that worker threads compress while
// the caller goes on writing. Every piece but the last ends in a sync flush
// (byte-aligned, not final) and is primed with the 32 KiB before it as its
// dictionary, so the pieces joined in order form one ordinary stream that
// loses almost nothing to the cuts. Pieces are cut at fixed offsets and
// each is compressed from a fresh state, so the bytes are the same for the
// same input whatever the number of threads and their timing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "docx/xml.h"

class ParallelDeflate {
public:
    static constexpr size_t kPiece = 512 * 1024;   // input bytes of a piece
    static constexpr size_t kWindow = 32 * 1024;  // the dictionary of the next piece

    // Compressed bytes go to out, in order and from the caller's thread
    // only. workers: threads besides the caller's, -1 for one less than the
    // processors this process may run on (at most kMaxWorkers). They start
    // with the second piece: a small stream is compressed in the caller's
    // thread alone.
    ParallelDeflate(ByteSink& out, int level, int workers = -1);
    // Ends the workers; what was not yet written is dropped.
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    void Write(const char* data, size_t n);
    // Compresses the rest as the last piece, writes everything to out and
    // ends the workers. False when zlib refused any piece.
    bool Finish();

    // Ends the piece being filled here and writes everything so far to out.
    // The next piece starts without a dictionary, so the bytes written
    // after a cut form a stream of their own that may be moved elsewhere
    // in the whole, between other cuts.
    void Cut();

    // Of the input so far: its CRC-32 (complete after Finish or Cut) and length.
    uint32_t crc() const { return crc_; }
    uint64_t size() const { return size_; }

    // The CRC-32 and length of the input since the last Take (complete
    // after Finish or Cut); they start again from nothing.
    struct Span {
        uint32_t crc = 0;
        uint64_t size = 0;
        // This span followed by next.
        Span Then(const Span& next) const;
    };
    Span Take();

    static constexpr int kMaxWorkers = 4;
    static int DefaultWorkers();

private:
    struct Piece;
    struct Deflater;

    Piece* NewPiece();
    // A cut piece ends before it is full and primes no piece after it.
    void Submit(bool last, bool cut = false);
    // Waits, helping with queued pieces, until fewer than the slots are in
    // flight; with all, until every piece is written.
    void Drain(bool all);
    // Writes the pieces at the head that are done; under lock_.
    void WriteDone(std::unique_lock<std::mutex>& lock);
    Piece& InFlight(uint64_t k) { return *flight_[k % flight_.size()]; }
    void Compress(Deflater& d, Piece& piece);
    void StartWorkers();
    void StopWorkers();
    void Work(Deflater& d);

    ByteSink& out_;
    const int level_;
    int wanted_;  // workers to start with the second piece
    size_t capacity_ = 0;  // of a piece's output
    std::vector<std::unique_ptr<Piece>> pieces_;  // every piece made
    std::vector<Piece*> spare_;   // pieces free for filling, the last freed last
    std::vector<Piece*> flight_;  // piece k, submitted and not yet written, at k % size
    Piece* filling_ = nullptr;
    std::unique_ptr<unsigned char[]> window_;  // the last kWindow bytes submitted
    std::unique_ptr<Deflater> own_;                 // the caller's
    std::vector<std::unique_ptr<Deflater>> theirs_;  // one per worker
    std::vector<pthread_t> threads_;

    // Pieces are numbered from 0 in order.
    uint64_t next_ = 0;     // pieces submitted
    uint64_t written_ = 0;  // pieces handed to out
    uint64_t queued_ = 0;   // pieces taken for compressing
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
    bool ok_ = true;
    bool finished_ = false;

    std::mutex lock_;
    std::condition_variable work_;  // a piece is queued, or stop_
    std::condition_variable done_;  // a piece is done
    bool stop_ = false;
};
