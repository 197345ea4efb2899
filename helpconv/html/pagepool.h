// The pages of a site written on worker threads beside the caller's: jobs
// 0 to n-1 are taken in order by whichever thread is free, each job makes
// its own files, so the site is the same byte for byte on any number of
// workers. After a job fails no further one starts; the failure reported
// is that of the lowest job that failed, the same whatever the timing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace html {

// Runs job(k, why) for k from 0 to n-1 on the caller's thread and up to
// workers threads besides (-1: one fewer than the processors the process
// may use, at most kMaxPageWorkers). Returns the lowest k whose job
// returned false, with its why, or n when every job ran well.
size_t RunPageJobs(size_t n, int workers, const std::function<bool(size_t, std::string&)>& job, std::string& why);

inline constexpr int kMaxPageWorkers = 2;

}  // namespace html
