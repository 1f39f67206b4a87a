// Rows on several threads: every row computed once, the batches finished in
// order on the calling thread, a stop between batches, a failure in a worker
// handed to the caller, and the caller's floating-point environment in every
// worker.
#include "RowWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace grd;

namespace {

TEST(RowWorkers, EveryRowOnceAndBatchesInOrderOnTheCaller) {
    for (int workers : {1, 3, 8}) {
        const int rows = 23;
        std::vector<std::atomic<int>> computed(rows);
        std::vector<int> finishedUpTo;
        bool finishOnCaller = true;
        const std::thread::id caller = std::this_thread::get_id();
        const bool done = RunRowBatches(
            rows, workers, 4, [&](int, int row) { ++computed[row]; },
            [&](int first, int last) {
                finishOnCaller = finishOnCaller && std::this_thread::get_id() == caller;
                for (int row = first; row < last; ++row)
                    EXPECT_EQ(computed[row], 1) << workers << " row " << row;
                EXPECT_EQ(first, finishedUpTo.empty() ? 0 : finishedUpTo.back()) << workers;
                finishedUpTo.push_back(last);
                return true;
            });
        EXPECT_TRUE(done);
        EXPECT_TRUE(finishOnCaller) << workers;
        EXPECT_EQ(finishedUpTo, (std::vector<int>{4, 8, 12, 16, 20, 23})) << workers;
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(computed[row], 1) << workers << " row " << row;
    }
}

TEST(RowWorkers, FinishStopsBeforeTheNextBatch) {
    std::atomic<int> computed{0};
    int batches = 0;
    EXPECT_FALSE(RunRowBatches(
        40, 4, 8, [&](int, int) { ++computed; }, [&](int, int) { return ++batches < 2; }));
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(computed, 16);
}

TEST(RowWorkers, AWorkersFailureReachesTheCaller) {
    EXPECT_THROW(RunRowBatches(
                     12, 4, 12,
                     [](int, int row) {
                         if (row == 7)
                             throw std::runtime_error("row 7");
                     },
                     [](int, int) { return true; }),
                 std::runtime_error);
}

TEST(RowWorkers, WorkersRoundLikeTheCaller) {
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    std::vector<int> modes(16, -1);
    RunRowBatches(
        16, 4, 16, [&](int, int row) { modes[row] = std::fegetround(); }, [](int, int) { return true; });
    std::fesetround(saved);
    for (int mode : modes)
        EXPECT_EQ(mode, FE_UPWARD);
}

TEST(RowWorkers, CountsAndBatches) {
    SetRowThreads(3);
    EXPECT_EQ(RowWorkerCount(100, 1), 3); // set: used whatever the work
    EXPECT_EQ(RowWorkerCount(2, 1), 2);   // never more than the rows
    SetRowThreads(0);
    EXPECT_EQ(RowWorkerCount(100, 1), 1); // too little work for a thread
    // Batches: whole rows per worker, at most about an eighth of the grid, at least one row each.
    EXPECT_EQ(BatchRows(1000, 1, 4, 1e9), 128);
    EXPECT_EQ(BatchRows(1000, 1e9, 4, 1e9), 4);
    EXPECT_EQ(BatchRows(3, 1, 4, 1e9), 3);
}

} // namespace
