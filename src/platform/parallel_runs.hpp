// Work on many independent items (the entries of a large directory) shared by a few threads
// and the caller. No more threads than the process has processors to run on.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ondrel::platform {

// The processors this process may run on (fewer than the machine's under taskset or a
// container's CPU set).
std::size_t usable_processors();

// Runs work(first, last) over [0, count) in pieces of a few hundred items. Helper threads
// start at once, at most most_threads of them and one per per_thread items, leaving one
// processor to the caller; finish() (or the destructor) has the caller take pieces too until
// none is left, then waits for the helpers. A piece that failed on a helper is done again by
// finish() on the caller's thread, where a second failure is thrown.
class BackgroundRuns {
  public:
    using Work = std::function<void(std::size_t first, std::size_t last)>;
    BackgroundRuns(std::size_t count, std::size_t per_thread, std::size_t most_threads, Work work);
    ~BackgroundRuns();
    BackgroundRuns(const BackgroundRuns&) = delete;
    BackgroundRuns& operator=(const BackgroundRuns&) = delete;

    void finish();

  private:
    // Takes pieces until none is left; one that fails is marked for finish().
    void take_pieces();
    std::size_t piece_end(std::size_t piece) const;

    std::size_t count_;
    std::size_t pieces_;
    Work work_;
    std::atomic<std::size_t> next_piece_{0};
    std::unique_ptr<std::atomic<bool>[]> failed_;
    std::vector<std::thread> threads_;
    bool finished_ = false;
};

}  // namespace ondrel::platform
