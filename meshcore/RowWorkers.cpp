#include "RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace grd {

namespace {

std::atomic<int> g_rowThreads{0};

// The threads of one run: they wait for a batch, take its rows one at a time
// with the calling thread, and wait again.
class Crew {
public:
    Crew(const std::function<void(int, int)>& compute) : compute(compute) { std::fegetenv(&environment); }
    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Starts up to count - 1 threads; as many as the system allows.
    void Start(int count) {
        for (int k = 1; k < count; ++k) {
            try {
                threads.emplace_back(&Crew::Work, this, k);
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    // Rows first .. last - 1, the calling thread working as worker 0.
    void Run(int first, int last) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            next = first;
            end = last;
            remaining = last - first;
            ++batch;
        }
        wake.notify_all();
        TakeRows(0);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return remaining == 0; });
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void Work(int worker) {
        std::fesetenv(&environment);
        long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || batch != seen; });
                if (stopping)
                    return;
                seen = batch;
            }
            TakeRows(worker);
        }
    }

    void TakeRows(int worker) {
        for (;;) {
            int row;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= end)
                    return;
                row = next++;
            }
            try {
                compute(worker, row);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (--remaining == 0)
                done.notify_one();
        }
    }

    const std::function<void(int, int)>& compute;
    std::fenv_t environment;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    bool stopping = false;
    long batch = 0;
    int next = 0, end = 0, remaining = 0;
    std::exception_ptr failure;
};

} // namespace

void SetRowThreads(int threads) {
    g_rowThreads = threads > 0 ? threads : 0;
}

int RowWorkerCount(int rowCount, double rowCost) {
    // Below this much work a thread costs more to start than it saves.
    constexpr double kThreadWorth = 1 << 24;
    int count = g_rowThreads;
    if (count == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        count = rowCount * rowCost >= kThreadWorth && processors > 0 ? static_cast<int>(processors) : 1;
    }
    return std::max(1, std::min(count, rowCount));
}

int BatchRows(int rowCount, double rowCost, int workers, double batchCost) {
    // About batchCost of work, and at least eight polls over the grid.
    const double byCost = std::floor(batchCost / (std::max(rowCost, 1.0) * workers));
    const double byPolls = std::ceil(rowCount / (8.0 * workers));
    const double rows = std::max(1.0, std::min(byCost, byPolls)) * workers;
    return rows < rowCount ? static_cast<int>(rows) : std::max(rowCount, 1);
}

bool RunRowBatches(int rowCount, int workers, int batchRows, const std::function<void(int, int)>& compute,
                   const std::function<bool(int, int)>& finish) {
    if (batchRows < 1)
        batchRows = 1;
    if (workers <= 1) {
        for (int first = 0; first < rowCount; first += batchRows) {
            const int last = first + batchRows < rowCount ? first + batchRows : rowCount;
            for (int row = first; row < last; ++row)
                compute(0, row);
            if (!finish(first, last))
                return false;
        }
        return true;
    }
    Crew crew(compute);
    crew.Start(workers);
    for (int first = 0; first < rowCount; first += batchRows) {
        const int last = first + batchRows < rowCount ? first + batchRows : rowCount;
        crew.Run(first, last);
        if (!finish(first, last))
            return false;
    }
    return true;
}

} // namespace grd
