#include "Random.h"

#include <ctime>

namespace grd {

void CRandom::SeedFromTime() {
    Seed(static_cast<uint32_t>(std::time(nullptr)));
}

int CRandom::Next() {
    // The linear congruence of the portable C reference generator; the high
    // bits are the better ones, so the result takes bits 16 to 30.
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}

CRandom& CRandom::Shared() {
    static CRandom generator;
    return generator;
}

} // namespace grd
