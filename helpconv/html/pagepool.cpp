/*
 * Hands out job numbers from one shared counter to the caller's thread and a few workers, all
 * running the same loop, until the numbers run out or a job has failed. The pool lives on the
 * caller's stack, so the workers are joined before it is read for the result.
 */
#include "html/pagepool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "dosfile.h"

namespace html {

namespace {

struct Pool {
    size_t n = 0;
    const std::function<bool(size_t, std::string&)>* job = nullptr;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    size_t lowest = 0;  // the lowest job that failed, n for none
    std::string why;

    void Work() {
        std::string said;
        while (!failed.load(std::memory_order_relaxed)) {
            const size_t k = next.fetch_add(1);
            if (k >= n) return;
            said.clear();
            bool ok = false;
            try {
                ok = (*job)(k, said);
            } catch (const std::bad_alloc&) {
                said = "out of memory";
            }
            if (ok) continue;
            // Every job below k was taken before it and runs to its end, so
            // the lowest failure is the same however the threads went.
            std::lock_guard<std::mutex> hold(lock);
            if (k < lowest) {
                lowest = k;
                why = said;
            }
            failed = true;
        }
    }
};

}  // namespace

size_t RunPageJobs(size_t n, int workers, const std::function<bool(size_t, std::string&)>& job, std::string& why) {
    Pool pool;
    pool.n = n;
    pool.job = &job;
    pool.lowest = n;
    if (workers < 0) workers = Processors() - 1;
    // The bound n / 2 keeps small sites from starting threads: one job gets no worker, three jobs
    // get at most one, and four or more at most two.
    workers = int(std::clamp<size_t>(size_t(std::max(workers, 0)), 0, std::min<size_t>(kMaxPageWorkers, n / 2)));
    std::vector<pthread_t> threads;
    const auto work = [](void* p) -> void* {
        static_cast<Pool*>(p)->Work();
        return nullptr;
    };
    for (int k = 0; k < workers; ++k) {
        pthread_t t;
        // A thread that cannot be started is no failure: the caller's own Work below takes
        // whatever jobs are left.
        if (!StartWorker(t, work, &pool)) break;
        threads.push_back(t);
    }
    pool.Work();
    for (pthread_t t : threads) pthread_join(t, nullptr);
    if (pool.lowest < n) why = pool.why;
    return pool.lowest;
}

}  // namespace html
