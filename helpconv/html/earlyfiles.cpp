#include "html/earlyfiles.h"

#include <new>
#include <utility>

#include "dosfile.h"

namespace html {

void EarlyFiles::Start(int workers) {
    if (threaded_ || workers == 0 || (workers < 0 && Processors() < 2)) return;
    const auto work = [](void* early) -> void* {
        static_cast<EarlyFiles*>(early)->Work();
        return nullptr;
    };
    threaded_ = StartWorker(thread_, work, this);
}

EarlyFiles::~EarlyFiles() { Done(); }

void EarlyFiles::Add(std::string file) {
    if (!threaded_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_.push_back(std::move(file));
    }
    changed_.notify_one();
}

void EarlyFiles::Work() {
    std::vector<std::string> batch;
    std::unordered_set<std::string> made;
    std::string why;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ending_ || !waiting_.empty(); });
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
    made_ = std::move(made);
}

std::unordered_set<std::string> EarlyFiles::Done() {
    if (!threaded_) return std::move(made_);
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
