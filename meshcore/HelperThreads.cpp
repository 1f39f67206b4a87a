/*
 * Decides how many helper threads a node loop may add to the calling one: a fixed count set
 * beforehand wins, else the environment or the processor count is consulted afresh on each call.
 */
#include "HelperThreads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace grd {

namespace {

constexpr int kDefaultMost = 8; // threads in all when the environment says nothing
constexpr long kMostThreads = 64;

std::atomic<int> g_fixed{-1};

int FromEnvironment() {
    const char* text = std::getenv("HV_THREADS");
    if (text && *text) {
        char* end = nullptr;
        const long total = std::strtol(text, &end, 10);
        if (*end == '\0' && total >= 1)
            return static_cast<int>(std::min(total, kMostThreads)) - 1;
    }
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, which clamps to 1 and gives no helpers; 16 processors
    // give 7.
    return std::clamp(processors, 1, kDefaultMost) - 1;
}

} // namespace

int HelperThreadCount() {
    const int fixed = g_fixed.load();
    return fixed >= 0 ? fixed : FromEnvironment();
}

void SetHelperThreadCount(int count) {
    g_fixed.store(count < 0 ? -1 : count);
}

} // namespace grd
