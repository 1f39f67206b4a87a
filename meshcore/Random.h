// The library's pseudo-random generator. It keeps the C runtime's contract
// (values 0 to 32767, one seed) but is our own, so a seeded sequence is the
// same whatever C library the host runs on.
#pragma once

#include <cstdint>

namespace grd {

class CRandom {
public:
    static constexpr int kMax = 32767;

    explicit CRandom(uint32_t seed = 1) : state(seed) {}

    void Seed(uint32_t seed) { state = seed; }
    // Seeds from the current time, as the data-set filters do before a random choice.
    void SeedFromTime();
    // The next value, 0 to kMax.
    int Next();

    // The one generator the whole library draws from unless a caller keeps its own.
    static CRandom& Shared();

private:
    uint32_t state;
};

} // namespace grd
