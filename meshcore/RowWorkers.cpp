#include "RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace grd {

namespace {

std::atomic<int> g_rowThreads{0};

// One run's rows: the threads take the next row until none is left or the
// caller stops them; the caller takes rows too and hands on the finished ones.
class Crew {
public:
    Crew(int rowCount, const std::function<void(int, int)>& compute)
        : compute(compute), rowCount(rowCount), finished(rowCount, 0) {
        std::fegetenv(&environment);
    }
    ~Crew() {
        stopping = true;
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

    bool Run(const std::function<bool(int, int)>& finish) {
        int handed = 0;
        for (;;) {
            const bool took = TakeRow(0);
            int ready;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!took) // nothing left to take: wait for a row after the ones handed on
                    rowDone.wait(lock, [&] { return failure || finished[handed]; });
                if (failure)
                    std::rethrow_exception(failure);
                ready = handed;
                while (ready < rowCount && finished[ready])
                    ++ready;
            }
            if (ready > handed) {
                if (!finish(handed, ready))
                    return false;
                handed = ready;
            }
            if (handed == rowCount)
                return true;
        }
    }

private:
    void Work(int worker) {
        std::fesetenv(&environment);
        while (!stopping && TakeRow(worker)) {
        }
    }

    // Computes the next row; false when none was left.
    bool TakeRow(int worker) {
        const int row = next++;
        if (row >= rowCount)
            return false;
        try {
            compute(worker, row);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stopping = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished[row] = 1;
        }
        rowDone.notify_one();
        return true;
    }

    const std::function<void(int, int)>& compute;
    const int rowCount;
    std::fenv_t environment;
    std::vector<std::thread> threads;
    std::atomic<int> next{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable rowDone;
    std::vector<char> finished; // under mutex
    std::exception_ptr failure; // under mutex
};

} // namespace

void SetRowThreads(int threads) {
    g_rowThreads = threads > 0 ? threads : 0;
}

namespace {

// The processors this process may run on (a container or taskset can allow
// fewer than the machine has).
int Processors() {
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// HV_THREADS in the environment: a whole number 1..kMaxThreads, else 0 (not set).
int ThreadsFromEnvironment() {
    constexpr int kMaxThreads = 256;
    const char* text = std::getenv("HV_THREADS");
    if (text == nullptr)
        return 0;
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc() || last != end || value < 1 || value > kMaxThreads)
        return 0;
    return value;
}

} // namespace

int RowWorkerCount(int rowCount, double rowCost) {
    // Below this much work a thread costs more to start than it saves.
    constexpr double kThreadWorth = 1 << 24;
    int count = g_rowThreads;
    if (count == 0)
        count = ThreadsFromEnvironment();
    if (count == 0)
        count = rowCount * rowCost >= kThreadWorth ? Processors() : 1;
    return std::max(1, std::min(count, rowCount));
}

bool RunRows(int rowCount, int workers, const std::function<void(int, int)>& compute,
             const std::function<bool(int, int)>& finish) {
    if (workers <= 1) {
        for (int row = 0; row < rowCount; ++row) {
            compute(0, row);
            if (!finish(row, row + 1))
                return false;
        }
        return true;
    }
    Crew crew(rowCount, compute);
    crew.Start(workers);
    return crew.Run(finish);
}

namespace {

// The helpers of one pipeline run and the slots they work on.
class Pipeline {
public:
    Pipeline(int helpers, const std::function<void(int, int)>& process)
        : process(process), slots(PipelineSlots(helpers)) {
        std::fegetenv(&environment);
        // A thread the system refuses is one helper fewer: the results do
        // not depend on the count.
        try {
            for (int k = 1; k <= helpers; ++k)
                threads.emplace_back([this, k] { Help(k); });
        } catch (const std::system_error&) {
        }
    }
    ~Pipeline() { Stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool Run(long count, const std::function<void(long, int)>& prepare,
             const std::function<bool(long, int)>& finish) {
        const long inFlight = static_cast<long>(slots.size());
        long prepared = 0;
        for (long finished = 0; finished < count; ++finished) {
            for (; prepared < count && prepared < finished + inFlight; ++prepared) {
                const int slot = static_cast<int>(prepared % inFlight);
                prepare(prepared, slot);
                Hand(slot);
            }
            const int slot = static_cast<int>(finished % inFlight);
            if (const std::exception_ptr failure = WaitFor(slot)) {
                Stop();
                std::rethrow_exception(failure);
            }
            if (!finish(finished, slot))
                return false;
        }
        return true;
    }

private:
    struct Slot {
        bool processed = false;
        std::exception_ptr failure;
    };

    // Processes the slot at once without helpers, else queues it.
    void Hand(int slot) {
        if (threads.empty()) {
            process(0, slot);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        slots[slot] = Slot();
        queue.push_back(slot);
        wake.notify_one();
    }

    void Help(int worker) {
        std::fesetenv(&environment);
        for (;;) {
            int slot;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping)
                    return;
                slot = queue.front();
                queue.pop_front();
            }
            std::exception_ptr failure;
            try {
                process(worker, slot);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            slots[slot].failure = failure;
            slots[slot].processed = true;
            done.notify_all();
        }
    }

    std::exception_ptr WaitFor(int slot) {
        if (threads.empty())
            return nullptr;
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return slots[slot].processed; });
        return slots[slot].failure;
    }

    // Helpers finish the slot in hand; slots still queued are dropped.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            queue.clear();
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }

    const std::function<void(int, int)>& process;
    std::vector<Slot> slots; // under mutex
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<int> queue; // under mutex
    bool stopping = false; // under mutex
    std::fenv_t environment;
};

} // namespace

int PipelineSlots(int helpers) {
    return helpers > 0 ? 2 * helpers + 2 : 1;
}

bool RunPipeline(long count, int helpers, const std::function<void(long, int)>& prepare,
                 const std::function<void(int, int)>& process, const std::function<bool(long, int)>& finish) {
    Pipeline pipeline(helpers, process);
    return pipeline.Run(count, prepare, finish);
}

} // namespace grd
