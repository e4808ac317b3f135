// Runs of independent work on a few threads.
#include "platform/parallel_runs.hpp"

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
    : count_(count),
      pieces_((count + piece_size - 1) / piece_size),
      work_(std::move(work)),
      failed_(new std::atomic<bool>[pieces_] {}) {
    const std::size_t wanted =
        std::min({most_threads, usable_processors() - 1, per_thread == 0 ? 0 : count / per_thread});
    threads_.reserve(wanted);
    const int caller_processor = wanted > 0 ? ::sched_getcpu() : -1;
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            threads_.emplace_back([this, caller_processor] {
                keep_off_callers_processor(caller_processor);
                take_pieces();
            });
        } catch (...) {
            break;  // no more threads: the caller takes the rest
        }
    }
}

BackgroundRuns::~BackgroundRuns() {
    try {
        finish();
    } catch (...) {
        // A piece that fails again on the calling thread while it unwinds is given up.
    }
}

std::size_t BackgroundRuns::piece_end(std::size_t piece) const {
    return std::min(count_, (piece + 1) * piece_size);
}

void BackgroundRuns::take_pieces() {
    for (;;) {
        const std::size_t piece = next_piece_.fetch_add(1, std::memory_order_relaxed);
        if (piece >= pieces_) {
            return;
        }
        try {
            work_(piece * piece_size, piece_end(piece));
        } catch (...) {
            failed_[piece].store(true, std::memory_order_relaxed);
        }
    }
}

void BackgroundRuns::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    take_pieces();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // The joins ordered the helpers' marks before these reads.
    for (std::size_t piece = 0; piece < pieces_; ++piece) {
        if (failed_[piece].load(std::memory_order_relaxed)) {
            work_(piece * piece_size, piece_end(piece));
        }
    }
}

}  // namespace ondrel::platform
