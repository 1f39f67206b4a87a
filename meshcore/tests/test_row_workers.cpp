// Rows on several threads: every row computed once, the finished rows handed
// on in order on the calling thread, a stop, a failure in a worker handed to
// the caller, and the caller's floating-point environment in every worker;
// the same for the pipeline that the calling thread feeds.
#include "RowWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace grd;

namespace {

TEST(RowWorkers, EveryRowOnceAndHandedOnInOrderOnTheCaller) {
    // 23 rows divide evenly among neither 3 nor 8 workers, so uneven shares are covered as well as
    // the single worker.
    for (int workers : {1, 3, 8}) {
        const int rows = 23;
        // The counters are atomic because the compute step may run on several threads; handed and
        // finishOnCaller are plain, as they belong to the finish step on the caller.
        std::vector<std::atomic<int>> computed(rows);
        int handed = 0;
        bool finishOnCaller = true;
        const std::thread::id caller = std::this_thread::get_id();
        const bool done = RunRows(
            rows, workers, [&](int, int row) { ++computed[row]; },
            [&](int first, int last) {
                finishOnCaller = finishOnCaller && std::this_thread::get_id() == caller;
                // Ranges are half open, and each must start where the last one ended: after rows 0
                // to 4 arrive as (0, 5), the next first is 5. A gap, a repeat or a swap fails
                // here.
                EXPECT_EQ(first, handed) << workers;
                EXPECT_LT(first, last) << workers;
                for (int row = first; row < last; ++row)
                    EXPECT_EQ(computed[row], 1) << workers << " row " << row;
                handed = last;
                return true;
            });
        EXPECT_TRUE(done);
        EXPECT_TRUE(finishOnCaller) << workers;
        EXPECT_EQ(handed, rows) << workers;
        // Counted again after the run, since a row computed a second time after it was handed on
        // would escape the check inside the finish step.
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(computed[row], 1) << workers << " row " << row;
    }
}

TEST(RowWorkers, FinishStops) {
    for (int workers : {1, 4}) {
        std::atomic<int> computed{0};
        int calls = 0;
        EXPECT_FALSE(RunRows(
            400, workers, [&](int, int) { ++computed; },
            [&](int, int) {
                ++calls;
                return false;
            }));
        EXPECT_EQ(calls, 1) << workers;
        // One worker hands each row on before computing the next, so the stop leaves exactly one
        // computed. With four, others may already be under way and the number is not fixed.
        if (workers == 1) {
            EXPECT_EQ(computed, 1);
        }
    }
}

TEST(RowWorkers, AWorkersFailureReachesTheCaller) {
    // The exception must come out of RunRows with its type intact, whether one worker runs or
    // several.
    for (int workers : {1, 4})
        EXPECT_THROW(RunRows(
                         12, workers,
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
    // -1 marks a row that was never computed. Each row writes only its own element, so the plain
    // vector needs no lock.
    std::vector<int> modes(16, -1);
    RunRows(
        16, 4, [&](int, int row) { modes[row] = std::fegetround(); }, [](int, int) { return true; });
    // The caller's mode is put back before the checks, so that later tests in this process do not
    // run with upward rounding.
    std::fesetround(saved);
    for (int mode : modes)
        EXPECT_EQ(mode, FE_UPWARD);
}

// A pipeline run that records, per item, the slot it had and what ran where.
struct PipelineLog {
    std::vector<long> prepared, finished;
    std::vector<int> slotOf;
    // Atomic because helpers count here concurrently. Atomics cannot be moved, so the vector gets
    // its full size at construction and must not grow.
    std::vector<std::atomic<int>> processed;
    bool callerOnly = true; // prepare and finish on the calling thread
    std::atomic<bool> workersInRange{true};
    explicit PipelineLog(long count) : slotOf(count, -1), processed(count) {}
};

TEST(RowWorkers, PipelinePreparesAndFinishesInOrderOnTheCaller) {
    for (int helpers : {0, 1, 3}) {
        const long count = 40;
        PipelineLog log(count);
        // Sized by PipelineSlots and indexed with at(), so a slot number out of range throws
        // instead of writing past the end.
        std::vector<long> itemIn(PipelineSlots(helpers), -1); // the item each slot holds
        const std::thread::id caller = std::this_thread::get_id();
        // The three steps are prepare (item, slot), process (worker, slot) and finish (item,
        // slot). The processing step is not told its item and looks it up through the slot.
        const bool done = RunPipeline(
            count, helpers,
            [&](long item, int slot) {
                log.callerOnly = log.callerOnly && std::this_thread::get_id() == caller;
                log.prepared.push_back(item);
                itemIn.at(slot) = item;
                log.slotOf[item] = slot;
            },
            [&](int worker, int slot) {
                // With no helpers the work must run as worker 0; otherwise the numbers go from 1
                // to helpers. For 3 helpers, 0 and 4 are both wrong.
                if (worker < 0 || worker > helpers || (helpers == 0) != (worker == 0))
                    log.workersInRange = false;
                ++log.processed[itemIn.at(slot)];
            },
            [&](long item, int slot) {
                log.callerOnly = log.callerOnly && std::this_thread::get_id() == caller;
                // A slot may not be refilled until its item is finished; if it were, a later item
                // number would stand here.
                EXPECT_EQ(itemIn.at(slot), item) << helpers;
                EXPECT_EQ(log.processed[item], 1) << helpers << " item " << item;
                log.finished.push_back(item);
                return true;
            });
        EXPECT_TRUE(done);
        EXPECT_TRUE(log.callerOnly) << helpers;
        EXPECT_TRUE(log.workersInRange) << helpers;
        std::vector<long> inOrder(count);
        for (long k = 0; k < count; ++k)
            inOrder[k] = k;
        EXPECT_EQ(log.prepared, inOrder) << helpers;
        EXPECT_EQ(log.finished, inOrder) << helpers;
    }
}

TEST(RowWorkers, PipelineFinishStopsAndAFailureReachesTheCaller) {
    for (int helpers : {0, 2}) {
        int finished = 0;
        EXPECT_FALSE(RunPipeline(
            100, helpers, [](long, int) {}, [](int, int) {},
            [&](long item, int) {
                ++finished;
                // Items 0 to 3 let the run go on and item 4 stops it, which makes five calls.
                return item < 4;
            }));
        EXPECT_EQ(finished, 5) << helpers;

        std::vector<long> itemIn(PipelineSlots(helpers), -1);
        EXPECT_THROW(RunPipeline(
                         30, helpers, [&](long item, int slot) { itemIn.at(slot) = item; },
                         [&](int, int slot) {
                             if (itemIn.at(slot) == 9)
                                 throw std::runtime_error("item 9");
                         },
                         [](long item, int) {
                             // Finishing goes in order, so the failure of item 9 holds back later
                             // items too, even if a helper has already processed them.
                             EXPECT_LT(item, 9);
                             return true;
                         }),
                     std::runtime_error)
            << helpers;
    }
}

TEST(RowWorkers, PipelineHelpersRoundLikeTheCaller) {
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    // There is one entry per slot, not per item, so later items overwrite it. The mode is
    // therefore checked in the finish step, while the slot still belongs to its item.
    std::vector<int> modes(PipelineSlots(3), -1);
    bool upward = true;
    RunPipeline(
        20, 3, [](long, int) {}, [&](int, int slot) { modes[slot] = std::fegetround(); },
        [&](long, int slot) {
            upward = upward && modes[slot] == FE_UPWARD;
            return true;
        });
    std::fesetround(saved);
    EXPECT_TRUE(upward);
}

TEST(RowWorkers, Counts) {
    // The setting outlives the call, so the test goes back to 0, the automatic choice, before it
    // ends.
    SetRowThreads(3);
    EXPECT_EQ(RowWorkerCount(100, 1), 3); // set: used whatever the work
    EXPECT_EQ(RowWorkerCount(2, 1), 2);   // never more than the rows
    SetRowThreads(0);
    EXPECT_EQ(RowWorkerCount(100, 1), 1); // too little work for a thread
}

TEST(RowWorkers, CountFromTheEnvironment) {
    struct Case {
        const char* value;
        int expected; // for 100 rows of little work; 0: the automatic choice (1)
    };
    // Only a plain whole number from 1 to 256 is accepted; a sign, a space, trailing letters or a
    // value too large falls back to the automatic choice. 256 is accepted but then limited by the
    // 100 rows. The variable is read afresh, since each case changes it within one process.
    const Case cases[] = {{"4", 4},  {"1", 1}, {"256", 100}, {"0", 1},  {"-2", 1},
                          {"3x", 1}, {"", 1},  {"257", 1},   {" 2", 1}, {"99999999999", 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(setenv("HV_THREADS", c.value, 1), 0);
        EXPECT_EQ(RowWorkerCount(100, 1), c.expected) << "HV_THREADS=" << c.value;
    }
    SetRowThreads(2); // the program's own setting wins
    EXPECT_EQ(RowWorkerCount(100, 1), 2);
    // Both the setting and the variable are process-wide and would change the worker count in
    // later tests.
    SetRowThreads(0);
    unsetenv("HV_THREADS");
}

} // namespace
