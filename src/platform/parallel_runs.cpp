// Runs of independent work on a few threads.
#include "platform/parallel_runs.hpp"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace ondrel::platform {

std::size_t usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

BackgroundRuns::BackgroundRuns(std::size_t count, std::size_t per_run, std::size_t most_runs,
                               Work work)
    : count_(count),
      runs_(std::max<std::size_t>(
          1, std::min({most_runs, usable_processors(), per_run == 0 ? count : count / per_run}))),
      work_(std::move(work)),
      done_(runs_, 0) {
    if (runs_ == 1) {
        return;  // finish() does it all
    }
    threads_.reserve(runs_);
    for (std::size_t run = 0; run < runs_; ++run) {
        try {
            threads_.emplace_back([this, run] {
                try {
                    work_(bound(run), bound(run + 1));
                    done_[run] = 1;
                } catch (...) {
                    // done_ stays 0: finish() does the run again
                }
            });
        } catch (...) {
            break;  // no more threads: finish() does the rest
        }
    }
}

BackgroundRuns::~BackgroundRuns() {
    try {
        finish();
    } catch (...) {
        // A run that fails again on the calling thread while it unwinds is given up.
    }
}

void BackgroundRuns::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    for (std::thread& thread : threads_) {
        thread.join();
    }
    for (std::size_t run = 0; run < runs_; ++run) {
        if (done_[run] == 0) {
            work_(bound(run), bound(run + 1));
        }
    }
}

}  // namespace ondrel::platform
