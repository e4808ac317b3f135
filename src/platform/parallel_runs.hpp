// Work on many independent items (the entries of a large directory) split into a few runs,
// each on its own thread. No more threads than the process has processors to run on.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace ondrel::platform {

// The processors this process may run on (fewer than the machine's under taskset or a
// container's CPU set).
std::size_t usable_processors();

// Runs work(first, last) over [0, count) in up to most_runs runs of at least per_run items on
// threads of their own, started at once; finish() (or the destructor) waits for them. A run
// whose thread could not start, or that failed there, is done by finish() on its caller's
// thread. With a single run, finish() does it all there.
class BackgroundRuns {
  public:
    using Work = std::function<void(std::size_t first, std::size_t last)>;
    BackgroundRuns(std::size_t count, std::size_t per_run, std::size_t most_runs, Work work);
    ~BackgroundRuns();
    BackgroundRuns(const BackgroundRuns&) = delete;
    BackgroundRuns& operator=(const BackgroundRuns&) = delete;

    void finish();

  private:
    std::size_t bound(std::size_t run) const { return count_ * run / runs_; }

    std::size_t count_;
    std::size_t runs_;
    Work work_;
    std::vector<std::thread> threads_;
    std::vector<unsigned char> done_;
    bool finished_ = false;
};

}  // namespace ondrel::platform
