// Work shared by helper threads and the caller, counted out in advance or handed over as it
// is made: every item is done exactly once, a piece that failed on a helper is done again by
// the caller, and nothing is left running.
#include "platform/host/files/parallel_runs.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ondrel::platform {
namespace {

// Each item has a counter that the callback raises, so a final value of 1 rules out both a skipped
// item and one handed out twice. The cases include no items at all, a share of 0 per thread and a
// limit of 0 threads; the last two must still get all their items done.
TEST(BackgroundRuns, EveryItemIsDoneOnceWhateverTheShareOfThreads) {
    struct Case {
        std::size_t count;
        std::size_t per_thread;
        std::size_t most_threads;
    };
    for (const Case& test : {Case{0, 1, 4}, Case{1, 1, 4}, Case{255, 1, 4}, Case{257, 1, 8},
                             Case{10000, 1024, 8}, Case{10000, 0, 8}, Case{5000, 1, 0}}) {
        SCOPED_TRACE(test.count);
        // make_unique value-initialises the array, so the counters start at zero.
        auto done = std::make_unique<std::atomic<int>[]>(test.count + 1);
        BackgroundRuns runs(test.count, test.per_thread, test.most_threads,
                            [&](std::size_t first, std::size_t last) {
                                // The range is half open, so last may equal count. A failed
                                // assertion here returns from the callback alone, before it can
                                // write past the counters.
                                ASSERT_LE(last, test.count);
                                for (std::size_t i = first; i < last; ++i) {
                                    done[i].fetch_add(1);
                                }
                            });
        runs.finish();
        for (std::size_t i = 0; i < test.count; ++i) {
            ASSERT_EQ(done[i].load(), 1) << "item " << i;
        }
    }
}

TEST(BackgroundRuns, APieceThatFailedOnAHelperIsDoneAgainByTheCaller) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> failures{0};
    std::vector<std::atomic<int>> done(4096);
    BackgroundRuns runs(done.size(), 1, 4, [&](std::size_t first, std::size_t last) {
        // The thread is tested first, so pieces run by the caller do not use up failures.
        // fetch_add gives the old value: the helper calls that see 0, 1 and 2 throw, later ones
        // work. The throw comes before any item is counted, so a piece done again still ends at 1.
        if (std::this_thread::get_id() != caller && failures.fetch_add(1) < 3) {
            throw std::runtime_error("helper fails");
        }
        for (std::size_t i = first; i < last; ++i) {
            done[i].fetch_add(1);
        }
    });
    runs.finish();
    for (std::size_t i = 0; i < done.size(); ++i) {
        ASSERT_EQ(done[i].load(), 1) << "item " << i;
    }
}

TEST(BackgroundRuns, AFailureOnTheCallerReachesItAfterTheHelpersAreDone) {
    std::atomic<int> running{0};
    BackgroundRuns runs(4096, 1, 4, [&](std::size_t, std::size_t) {
        running.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running.fetch_sub(1);
        // Pieces throw on the caller too, so doing one again there cannot succeed and the
        // exception has to leave through finish(). The count is lowered before the throw; anything
        // above zero afterwards means a callback was still running.
        throw std::runtime_error("every piece fails");
    });
    EXPECT_THROW(runs.finish(), std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

TEST(BackgroundRuns, HelpersKeepOffOneProcessorForTheCaller) {
    const std::size_t usable = usable_processors();
    if (usable < 2) {
        GTEST_SKIP() << "one processor to run on";
    }
    const std::thread::id caller = std::this_thread::get_id();
    // Helpers only count what they see; the checks are made on the test's own thread after
    // finish().
    std::atomic<int> wrong{0};
    std::atomic<int> helped{0};
    BackgroundRuns runs(4096, 1, 8, [&](std::size_t, std::size_t) {
        cpu_set_t set;
        CPU_ZERO(&set);
        const bool known = ::sched_getaffinity(0, sizeof set, &set) == 0;
        if (std::this_thread::get_id() != caller) {
            helped.fetch_add(1);
            // With 8 usable processors a helper must be allowed exactly 7.
            if (!known || static_cast<std::size_t>(CPU_COUNT(&set)) != usable - 1) {
                wrong.fetch_add(1);
            }
        }
        // The caller waits for a helper to have taken a piece (one starts at once).
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Without this wait the caller could do all the pieces before a helper got one. The time
        // limit turns missing helpers into a failed check below instead of a hang.
        while (helped.load() == 0 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    runs.finish();
    EXPECT_GT(helped.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

// The atomic member makes a piece impossible to copy or move, so containers must hold it by
// pointer or be built at their final size.
struct NumberedPiece {
    int number = 0;
    std::atomic<int> done{0};
};

TEST(StreamedRuns, PiecesPutWhileHelpersWorkAreEachDoneOnce) {
    for (std::size_t helpers : {0U, 1U, 4U}) {
        SCOPED_TRACE(helpers);
        // Growing the vector moves only the pointers, so a piece a helper is working on keeps its
        // address. Declared before the runs, the pieces also outlive them.
        std::vector<std::unique_ptr<NumberedPiece>> pieces;
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> failures{0};
        StreamedRuns<NumberedPiece> runs(helpers, [&](NumberedPiece& piece) {
            // A few pieces fail once on a helper; the caller does them again.
            if (std::this_thread::get_id() != caller && piece.number % 50 == 0 &&
                failures.fetch_add(1) < 5) {
                // Multiples of 50 below 400 are 0 to 350, eight candidates, of which at most five
                // throw.
                throw std::runtime_error("helper fails");
            }
            piece.done.fetch_add(1);
        });
        for (int i = 0; i < 400; ++i) {
            pieces.push_back(std::make_unique<NumberedPiece>());
            pieces.back()->number = i;
            runs.put(*pieces.back());
            if (i % 100 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the caller at work
            }
        }
        runs.finish();
        for (const auto& piece : pieces) {
            ASSERT_EQ(piece->done.load(), 1) << "piece " << piece->number;
        }
    }
}

TEST(StreamedRuns, AFailureOnTheCallerReachesItAfterTheHelpersAreDone) {
    std::vector<NumberedPiece> pieces(64);
    std::atomic<int> running{0};
    StreamedRuns<NumberedPiece> runs(4, [&](NumberedPiece&) {
        running.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running.fetch_sub(1);
        throw std::runtime_error("every piece fails");
    });
    // These calls stand outside the EXPECT_THROW: a helper's failure must not come out of put(),
    // only out of finish().
    for (NumberedPiece& piece : pieces) {
        runs.put(piece);
    }
    EXPECT_THROW(runs.finish(), std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

}  // namespace
}  // namespace ondrel::platform
