/*
 * Creates files in the site folder ahead of their pages, on one worker thread. Add queues names
 * under lock_; Work swaps the whole queue out and reserves the files with the lock released, so
 * Add does not wait for the disk. Start comes first, and Done joins the thread and hands over the
 * names that succeeded. wanted_ and threaded_ are used without the lock, so these calls belong to
 * one thread.
 */
#include "html/earlyfiles.h"

#include <new>
#include <utility>

#include "dosfile.h"

namespace html {

// The thread starts once kFew files wait: the pages of a small help file
// make their own.
void EarlyFiles::Start(int workers) {
    wanted_ = !threaded_ && workers != 0 && (workers > 0 || Processors() >= 2);
}

EarlyFiles::~EarlyFiles() { Done(); }

void EarlyFiles::Add(std::string file) {
    if (!wanted_) return;
    size_t waiting = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_.push_back(std::move(file));
        waiting = waiting_.size();
    }
    // With kFew at 64, the first 63 names only wait; the 64th starts the thread, which takes them
    // all.
    if (!threaded_ && waiting >= kFew) {
        const auto work = [](void* early) -> void* {
            static_cast<EarlyFiles*>(early)->Work();
            return nullptr;
        };
        threaded_ = StartWorker(thread_, work, this);
        if (!threaded_) wanted_ = false;
    }
    if (threaded_) changed_.notify_one();
}

void EarlyFiles::Work() {
    std::vector<std::string> batch;
    std::unordered_set<std::string> made;
    std::string why;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ending_ || !waiting_.empty(); });
        // Reached with an empty queue only when ending_ is set, so names still waiting at Done are
        // made first.
        if (waiting_.empty()) break;
        batch.swap(waiting_);
        hold.unlock();
        try {
            for (std::string& file : batch)
                if (site_.Reserve(file, why)) made.insert(std::move(file));
        } catch (const std::bad_alloc&) {  // the rest are made with their pages
        }
        batch.clear();
        hold.lock();
    }
    // Read by Done only after the join.
    made_ = std::move(made);
}

std::unordered_set<std::string> EarlyFiles::Done() {
    wanted_ = false;
    if (!threaded_) {
        waiting_.clear();
        return std::move(made_);
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    changed_.notify_one();
    pthread_join(thread_, nullptr);
    threaded_ = false;
    return std::move(made_);
}

}  // namespace html
