/*
 * Supplies rounded 32-bit arithmetic, a millisecond tick count, sleeping, local time and a fixed
 * system version. Ticks and local time each have a manual mode; while ticks are manual, Sleep
 * advances the counter and calls the observer instead of waiting. Tick state lives in atomics,
 * while the pinned time needs a mutex because a whole structure is copied.
 */
#include <platform/base/Kernel.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace plat {

namespace {

constexpr uint32_t kMajor = 6, kMinor = 1, kBuild = 7601;

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualTicks{0};
std::atomic<SleepObserver> g_sleepObserver{nullptr};
std::atomic<void*> g_sleepContext{nullptr};
std::mutex g_localTimeLock;
bool g_localTimePinned = false;
SYSTEMTIME g_pinnedLocalTime{};

} // namespace

// Rounds to nearest, halves away from zero, working on magnitudes. For -7 * 1 / 2, num is 7 and
// den is 2, so q is 3 with remainder 1; 1 * 2 >= 2 raises q to 4 and the result is -4.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0)
        return -1;
    int64_t product = int64_t(a) * int64_t(b);
    bool negative = (product < 0) != (c < 0);
    uint64_t num = product < 0 ? uint64_t(-product) : uint64_t(product);
    uint64_t den = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
    uint64_t q = num / den;
    if ((num % den) * 2 >= den)
        ++q;
    // A negative result may reach 2^31, one more than a positive one.
    if (q > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
        return -1;
    return negative ? int32_t(-int64_t(q)) : int32_t(q);
}

uint32_t GetTickCount() {
    if (g_manual.load())
        return g_manualTicks.load();
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    // The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void UseManualTickCount(uint32_t start) {
    g_manualTicks.store(start);
    g_manual.store(true);
}

void AdvanceTickCount(uint32_t milliseconds) {
    g_manualTicks.fetch_add(milliseconds);
}

void UseRealTickCount() {
    g_manual.store(false);
}

void Sleep(uint32_t milliseconds) {
    if (!g_manual.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // fetch_add returns the value before the addition, so the amount is added again to get this
    // call's own wake time.
    const uint32_t now = g_manualTicks.fetch_add(milliseconds) + milliseconds;
    if (SleepObserver observer = g_sleepObserver.load())
        observer(now, g_sleepContext.load());
}

void SetSleepObserver(SleepObserver observer, void* context) {
    g_sleepContext.store(context);
    g_sleepObserver.store(observer);
}

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr)
        return;
    {
        std::lock_guard guard(g_localTimeLock);
        if (g_localTimePinned) {
            *time = g_pinnedLocalTime;
            return;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    // Second 60, a leap second, is reported as 59 below.
    localtime_r(&now.tv_sec, &parts);
    *time = SYSTEMTIME{WORD(parts.tm_year + 1900),
                       WORD(parts.tm_mon + 1),
                       WORD(parts.tm_wday),
                       WORD(parts.tm_mday),
                       WORD(parts.tm_hour),
                       WORD(parts.tm_min),
                       WORD(parts.tm_sec > 59 ? 59 : parts.tm_sec),
                       WORD(now.tv_nsec / 1000000)};
}

void UseManualLocalTime(const SYSTEMTIME& time) {
    std::lock_guard guard(g_localTimeLock);
    g_pinnedLocalTime = time;
    g_localTimePinned = true;
}

void UseRealLocalTime() {
    std::lock_guard guard(g_localTimeLock);
    g_localTimePinned = false;
}

bool GetVersionEx(OSVersionInfo& info) {
    info = OSVersionInfo{kMajor, kMinor, kBuild, VER_PLATFORM_WIN32_NT, {}};
    std::strcpy(info.servicePack, "Service Pack 1");
    return true;
}

uint32_t GetVersion() {
    return kMajor | (kMinor << 8) | (kBuild << 16);
}

} // namespace plat
