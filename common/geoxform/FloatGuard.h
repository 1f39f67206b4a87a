// Runs a formula with the caller's floating-point environment saved and its
// exception flags cleared, and tells whether the formula divided by zero, hit
// an invalid operation or overflowed. Traps stay masked throughout and the
// caller's environment is restored afterwards.
#pragma once

namespace Geoxform {

template <class Call> bool RunGuarded(Call&& call, bool* faulted);

} // namespace Geoxform

#include <cfenv>

namespace Geoxform {

template <class Call> bool RunGuarded(Call&& call, bool* faulted) {
    std::fenv_t saved;
    std::feholdexcept(&saved);
    const bool result = call();
    *faulted = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW) != 0;
    std::fesetenv(&saved);
    return result;
}

} // namespace Geoxform
