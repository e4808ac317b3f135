// Work on many independent items (the entries of a large directory) shared by a few threads
// and the caller. No more threads than the process has processors to run on.
#pragma once

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ondrel::platform {

// The processors this process may run on (fewer than the machine's under taskset or a
// container's CPU set).
std::size_t usable_processors();

// Puts the calling helper thread on the process's processors but caller_processor (when
// there are others), so that it does not wait behind a caller that is busy there.
void keep_off_callers_processor(int caller_processor);

// Pieces of work handed to helper threads as the caller makes them, so that they are worked
// on while the caller goes on: put() hands one over (the caller keeps it and does not touch
// it until finish()), finish() has the caller take those still waiting, waits for the
// helpers, and does again on the caller's thread the pieces that failed on a helper (where
// a second failure is thrown). A helper is started when a piece finds every helper busy, up
// to most_helpers, keeping one processor for the caller.
template <typename Piece>
class StreamedRuns {
  public:
    using Work = std::function<void(Piece&)>;
    StreamedRuns(std::size_t most_helpers, Work work)
        : work_(std::move(work)), most_helpers_(std::min(most_helpers, usable_processors() - 1)) {
        helpers_.reserve(most_helpers_);
    }
    ~StreamedRuns() {
        try {
            finish();
        } catch (...) {
            // A piece that fails again on the calling thread while it unwinds is given up.
        }
    }
    StreamedRuns(const StreamedRuns&) = delete;
    StreamedRuns& operator=(const StreamedRuns&) = delete;

    // How many helper threads may be started: none where the caller has the only processor,
    // and then each piece is best done by the caller at once.
    std::size_t most_helpers() const { return most_helpers_; }

    void put(Piece& piece) {
        bool start_helper = false;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            waiting_.push_back(&piece);
            // Room for every piece to fail, so that noting a failure cannot fail.
            if (failed_.capacity() < ++put_count_) {
                failed_.reserve(2 * put_count_);
            }
            const std::size_t idle = helpers_.size() > working_ ? helpers_.size() - working_ : 0;
            start_helper = helpers_.size() < most_helpers_ && waiting_.size() > idle;
        }
        if (start_helper) {
            if (caller_processor_ < 0) {
                caller_processor_ = ::sched_getcpu();
            }
            try {
                const int keep_off = caller_processor_;
                std::thread helper([this, keep_off] {
                    keep_off_callers_processor(keep_off);
                    take_pieces();
                });
                const std::lock_guard<std::mutex> hold(lock_);
                helpers_.push_back(std::move(helper));  // reserved: cannot throw
            } catch (...) {
                most_helpers_ = helpers_.size();  // no more threads: the others take the rest
            }
        }
        ready_.notify_one();
    }

    void finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        ready_.notify_all();
        take_pieces();
        for (std::thread& helper : helpers_) {
            helper.join();
        }
        for (Piece* piece : failed_) {
            work_(*piece);
        }
    }

  private:
    void take_pieces() {
        bool working = false;
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (working) {
                    --working_;
                    working = false;
                }
                ready_.wait(hold, [this] { return closed_ || !waiting_.empty(); });
                if (waiting_.empty()) {
                    return;
                }
                piece = waiting_.front();
                waiting_.pop_front();
                ++working_;
                working = true;
            }
            try {
                work_(*piece);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock_);
                failed_.push_back(piece);
            }
        }
    }

    Work work_;
    std::size_t most_helpers_;
    int caller_processor_ = -1;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Piece*> waiting_;
    std::vector<Piece*> failed_;
    std::size_t put_count_ = 0;
    std::size_t working_ = 0;  // threads at work on a piece (the caller's included)
    bool closed_ = false;
    bool finished_ = false;
    std::vector<std::thread> helpers_;
};

// Runs work(first, last) over [0, count) in pieces of a few hundred items, shared by up to
// most_threads helpers (one per per_thread items, none with per_thread 0) and the caller,
// whose finish() (or the destructor) takes pieces until none is left and then waits for the
// helpers, as StreamedRuns does.
class BackgroundRuns {
  public:
    using Work = std::function<void(std::size_t first, std::size_t last)>;
    BackgroundRuns(std::size_t count, std::size_t per_thread, std::size_t most_threads, Work work);

    void finish() { runs_.finish(); }

  private:
    struct Range {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    std::vector<Range> ranges_;  // outlives runs_, whose helpers hold them
    StreamedRuns<Range> runs_;
};

}  // namespace ondrel::platform
