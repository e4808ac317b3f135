// Runs of independent work on a few threads.
#include "platform/host/files/parallel_runs.hpp"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace ondrel::platform {

namespace {

// Small enough that the threads end together, large enough that taking one costs nothing.
constexpr std::size_t piece_size = 256;

}  // namespace

std::size_t usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

// The helpers work while the caller goes on with its own work: they keep off the processor
// the caller is on, so that a new thread is not left waiting behind it there.
void keep_off_callers_processor(int caller_processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (caller_processor < 0 || ::sched_getaffinity(0, sizeof set, &set) != 0 ||
        !CPU_ISSET(caller_processor, &set) || CPU_COUNT(&set) < 2) {
        return;
    }
    CPU_CLR(caller_processor, &set);
    ::sched_setaffinity(0, sizeof set, &set);  // a refusal leaves the thread where it was
}

BackgroundRuns::BackgroundRuns(std::size_t count, std::size_t per_thread, std::size_t most_threads,
                               Work work)
    : runs_(std::min(most_threads, per_thread == 0 ? 0 : count / per_thread),
            [work = std::move(work)](Range& range) { work(range.first, range.last); }) {
    ranges_.reserve((count + piece_size - 1) / piece_size);
    for (std::size_t first = 0; first < count; first += piece_size) {
        ranges_.push_back({first, std::min(count, first + piece_size)});
    }
    for (Range& range : ranges_) {
        runs_.put(range);
    }
}

}  // namespace ondrel::platform
