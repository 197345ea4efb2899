// The pages' files made on a thread of their own while the walk goes on,
// as soon as their names are known (see EarlyNames): making a file costs
// more than anything else of writing a small page, and the folder takes one
// new file at a time, so they are made while the walk has the processor.
// The pages are written into them afterwards. Without a thread, nothing is
// made early and the pages make their files as they are written; nor for
// a help file of a few topics.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "html/sitefolder.h"

namespace html {

class EarlyFiles {
public:
    explicit EarlyFiles(SiteFolder& site) : site_(site) {}
    ~EarlyFiles();  // ends the thread
    EarlyFiles(const EarlyFiles&) = delete;
    EarlyFiles& operator=(const EarlyFiles&) = delete;

    // workers: 0 none; else a thread besides the caller's (-1 when the
    // machine spares a processor).
    void Start(int workers);
    bool running() const { return wanted_; }
    // The file of a page to come, made on the thread.
    void Add(std::string file);
    // Waits until every file added is made; the files made (a file that
    // could not be made is made again, or fails, when its page is written).
    std::unordered_set<std::string> Done();

private:
    void Work();

    static constexpr size_t kFew = 64;
    SiteFolder& site_;
    bool wanted_ = false;    // files are made early
    bool threaded_ = false;  // on the thread, started
    pthread_t thread_{};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> waiting_;
    std::unordered_set<std::string> made_;
    bool ending_ = false;
};

}  // namespace html
