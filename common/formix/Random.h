// The process-wide random generator behind randu and randn. It is the library's
// own, so that drawing numbers never disturbs the C library generator the host
// may rely on, and it yields values 0 to 32767 like that generator does.
#pragma once

#include <cstdint>

namespace formix {

inline constexpr int kRandomMax = 32767;

void SeedRandom(uint64_t seed);
// Seeds from the millisecond tick count; every successful parse does this.
void SeedRandomFromClock();
int NextRandom();

// A number in [0, 1) of 45 random bits.
double UniformDraw();
// An approximately standard normal number in [-6, 6]: the sum of 12 uniform
// values, shifted and scaled.
double NormalDraw();

} // namespace formix
