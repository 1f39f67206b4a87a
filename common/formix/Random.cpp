/*
 * Keeps one 64-bit state that seeding overwrites and each draw advances, so equal seeds give equal
 * sequences. The uniform and normal draws are both built from the 15-bit values of NextRandom.
 */
#include "Random.h"

#include <chrono>

namespace formix {

namespace {

uint64_t g_state = 0x853C49E6748FEA9BULL;

// splitmix64: a full-period 64-bit sequence with well-mixed output bits.
uint64_t NextState() {
    uint64_t z = (g_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

void SeedRandom(uint64_t seed) {
    g_state = seed;
}

void SeedRandomFromClock() {
    auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    SeedRandom(static_cast<uint64_t>(ticks.count()));
}

int NextRandom() {
    // Only the top 15 of the 64 bits remain, so the result cannot be negative.
    return static_cast<int>(NextState() >> 49);
}

double UniformDraw() {
    double a = 0.0;
    // Each pass moves the earlier bits down 15 places, so the last draw leads. The result stays
    // below 1 because (32767 + a) / 32768 does for any a below 1.
    for (int i = 0; i < 3; ++i)
        a = (NextRandom() + a) * 0.000030517578125; // 2^-15
    return a;
}

double NormalDraw() {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += NextRandom();
    return sum * 0.00003051850947599719 - 6.0; // 1/32767
}

} // namespace formix
