/*
 * Feeds a SearchIndex either straight from the calling thread or through blocks that a worker
 * indexes. Topic and Text encode what they get as pieces in filling_; once a block reaches 64 KiB,
 * Hand queues it in waiting_ for Work, which decodes it with Index. lock_ guards the queue, busy_,
 * ending_ and stopping_, while filling_ and lastText_ belong to the calling thread. Start comes
 * before the first piece, and the index may be read only after Done, since the worker writes to it
 * until then.
 */
#include "html/searchfeed.h"

#include <cstdint>

#include "dosfile.h"

namespace html {

// The thread starts with the first block: the text of a small help file
// is indexed on the caller's thread at the end.
void SearchFeed::Start(int workers) {
    // A second call changes nothing, and a negative count needs at least two processors.
    if (blocks_ || workers == 0 || (workers < 0 && Processors() < 2)) return;
    blocks_ = true;
    filling_.reserve(kBlock);
}

SearchFeed::~SearchFeed() {
    if (!threaded_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so that the worker cannot test it and then fall asleep past the
        // notification.
        stopping_ = true;
    }
    changed_.notify_all();
    pthread_join(thread_, nullptr);
}

void SearchFeed::Topic(std::string_view file, std::string_view title) {
    if (!blocks_) return index_.Topic(file, title);
    Put('F', file);
    Put('T', title);
}

void SearchFeed::Text(std::string_view utf8) {
    if (!blocks_) return index_.Text(utf8);
    if (!utf8.empty()) Put('X', utf8);
}

// A piece of a block: its kind, its length (four bytes, low first), its bytes.
// Text after text joins the piece before.
void SearchFeed::Put(char kind, std::string_view bytes) {
    if (kind != 'X' || lastText_ == std::string::npos) {
        const char head[5] = {kind, 0, 0, 0, 0};
        lastText_ = kind == 'X' ? filling_.size() : std::string::npos;
        filling_.append(head, sizeof head);
    }
    filling_.append(bytes);
    if (lastText_ != std::string::npos) {
        // Text "ab" then "cd" at the start of a block gives 9 - 0 - 5 = 4, written over the
        // earlier length 2.
        const size_t n = filling_.size() - lastText_ - 5;
        for (int k = 0; k < 4; ++k) filling_[lastText_ + 1 + size_t(k)] = char(n >> (8 * k));
    } else {
        const size_t n = bytes.size(), head = filling_.size() - n - 5;
        for (int k = 0; k < 4; ++k) filling_[head + 1 + size_t(k)] = char(n >> (8 * k));
    }
    if (filling_.size() >= kBlock) Hand();
}

void SearchFeed::Hand() {
    if (filling_.empty()) return;
    if (!threaded_) {
        const auto work = [](void* feed) -> void* {
            static_cast<SearchFeed*>(feed)->Work();
            return nullptr;
        };
        threaded_ = StartWorker(thread_, work, this);
        if (!threaded_) {  // no thread to be had: the caller's thread indexes from now on
            Index(index_, filling_);
            filling_.clear();
            lastText_ = std::string::npos;
            blocks_ = false;
            return;
        }
    }
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return waiting_.size() < kWaiting; });
    waiting_.push_back(std::move(filling_));
    hold.unlock();
    changed_.notify_all();
    filling_.clear();
    lastText_ = std::string::npos;
    filling_.reserve(kBlock);
}

void SearchFeed::Index(SearchIndex& index, std::string_view block) {
    std::string_view file;
    for (size_t at = 0; at + 5 <= block.size();) {
        // Through uint8_t, since a signed char of 0x80 or more would spread its sign over the
        // higher bytes. Length bytes 44, 1, 0, 0 give 44 + 256 = 300.
        const auto byte = [&](size_t k) { return uint32_t(uint8_t(block[at + k])); };
        const uint32_t n = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(4) << 24;
        const std::string_view bytes = block.substr(at + 5, n);
        if (block[at] == 'F')
            file = bytes;
        else if (block[at] == 'T')
            index.Topic(file, bytes);
        else
            index.Text(bytes);
        at += 5 + size_t(n);
    }
}

void SearchFeed::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return stopping_ || ending_ || !waiting_.empty(); });
        // After ending_ the queue is still worked off; after stopping_ the rest is dropped.
        if (stopping_ || waiting_.empty()) return;
        std::string block = std::move(waiting_.front());
        waiting_.pop_front();
        // Set under the lock that took the block out, or Done could see an empty queue and take
        // this block for indexed.
        busy_ = true;
        hold.unlock();
        changed_.notify_all();
        Index(index_, block);
        hold.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

SearchIndex& SearchFeed::Done() {
    blocks_ = false;
    if (!threaded_) {
        Index(index_, filling_);
        filling_.clear();
        lastText_ = std::string::npos;
        return index_;
    }
    Hand();
    {
        std::unique_lock<std::mutex> hold(lock_);
        ending_ = true;
        changed_.notify_all();
        changed_.wait(hold, [&] { return waiting_.empty() && !busy_; });
    }
    pthread_join(thread_, nullptr);
    // Keeps the destructor from joining the thread a second time.
    threaded_ = false;
    return index_;
}

}  // namespace html
