// Floating-point fault capture around one evaluation. Traps stay masked: the
// guard saves the caller's environment, runs the evaluation in the default one
// with the status flags clear, reports which of the four watched conditions were
// raised, and puts the caller's environment back (flags included) on the way out,
// also when a registered function throws.
//
// Reading and writing the whole environment through <cfenv> costs hundreds of
// nanoseconds on x86, more than a short formula takes to run, so there the guard
// works on the SSE control register and looks at the x87 unit only to see that
// it is in its default state; anything unusual takes the portable path.
#pragma once

#include <cfenv>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <xmmintrin.h>
#define FORMIX_FLOAT_ENV_X86 1
#endif

namespace formix {

// The watched conditions, as bits in the x86 status layout.
inline constexpr unsigned kFaultDenormal = 0x02;
inline constexpr unsigned kFaultDivideByZero = 0x04;
inline constexpr unsigned kFaultOverflow = 0x08;
inline constexpr unsigned kFaultUnderflow = 0x10;
inline constexpr unsigned kWatchedFaults =
    kFaultDenormal | kFaultDivideByZero | kFaultOverflow | kFaultUnderflow;

// The evaluation error code of the first condition a trapping unit would have
// stopped at, or 0 when none is set.
int FaultCode(unsigned raised);

class FloatGuard {
public:
    FloatGuard();
    ~FloatGuard();
    FloatGuard(const FloatGuard&) = delete;
    FloatGuard& operator=(const FloatGuard&) = delete;

    // The watched conditions raised since the guard was made or last cleared.
    unsigned Raised() const;
    void Clear();
    // Raised(), read for the last time: no floating-point work follows under this
    // guard, so the reading also serves to put the caller's environment back.
    // Reading the status waits for all pending operations, which makes each
    // reading the dearest step of a short evaluation.
    unsigned Finish();
    // Notes that code other than the evaluator's own arithmetic ran (the C
    // library's functions, registered functions): only such code can touch the
    // x87 unit, whose status Finish() then reads as well.
    void NoteForeignCode() { foreign_ = true; }

private:
#ifdef FORMIX_FLOAT_ENV_X86
    static unsigned X87Status() {
        unsigned short status;
        __asm__ volatile("fnstsw %0" : "=m"(status));
        return status;
    }
    static unsigned X87Control() {
        unsigned short control;
        __asm__ volatile("fnstcw %0" : "=m"(control));
        return control;
    }
    static void X87Clear() {
        __asm__ volatile("fnclex");
    }
    // Clears the watched x87 flags and keeps the others (the x87 unit is not
    // used by double arithmetic here, so this is the rare path).
    static void X87ClearWatched() {
        std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
        if ((X87Status() & kWatchedFaults) != 0)
            X87Clear();
    }

    unsigned savedCsr_;
    unsigned finalCsr_ = 0;
    unsigned finalX87Status_ = 0;
#endif
    bool finished_ = false;
    bool foreign_ = false;
    bool portable_ = false;
    std::fenv_t savedEnv_;
};

#ifdef FORMIX_FLOAT_ENV_X86

namespace floatenv {
inline constexpr unsigned kDefaultCsr = 0x1F80; // all masked, round to nearest, no flush to zero
inline constexpr unsigned kKeptFlags = 0x21;    // inexact and invalid: not watched
inline constexpr unsigned kDefaultX87Control = 0x037F;
} // namespace floatenv

inline FloatGuard::FloatGuard() : savedCsr_(_mm_getcsr()) {
    using namespace floatenv;
    if (X87Control() != kDefaultX87Control || (X87Status() & kWatchedFaults) != 0) {
        portable_ = true;
        std::fegetenv(&savedEnv_);
        std::fesetenv(FE_DFL_ENV);
        X87Clear();
        _mm_setcsr(kDefaultCsr);
        return;
    }
    // Keep the caller's unwatched flags so that the common case needs no write
    // on the way out.
    unsigned start = kDefaultCsr | (savedCsr_ & kKeptFlags);
    if (start != savedCsr_)
        _mm_setcsr(start);
}

inline FloatGuard::~FloatGuard() {
    if (portable_) {
        std::fesetenv(&savedEnv_);
        return;
    }
    unsigned csr = finished_ ? finalCsr_ : _mm_getcsr();
    unsigned x87 = finished_ ? finalX87Status_ : X87Status();
    if ((x87 & kWatchedFaults) != 0)
        X87ClearWatched();
    if (csr != savedCsr_)
        _mm_setcsr(savedCsr_);
}

inline unsigned FloatGuard::Raised() const {
    return (_mm_getcsr() | X87Status()) & kWatchedFaults;
}

inline unsigned FloatGuard::Finish() {
    finalCsr_ = _mm_getcsr();
    finalX87Status_ = foreign_ ? X87Status() : 0u;
    finished_ = true;
    return (finalCsr_ | finalX87Status_) & kWatchedFaults;
}

inline void FloatGuard::Clear() {
    if ((X87Status() & kWatchedFaults) != 0)
        X87ClearWatched();
    _mm_setcsr(_mm_getcsr() & ~kWatchedFaults);
}

#else // portable

inline FloatGuard::FloatGuard() {
    portable_ = true;
    std::fegetenv(&savedEnv_);
    std::fesetenv(FE_DFL_ENV);
    std::feclearexcept(FE_ALL_EXCEPT);
}

inline FloatGuard::~FloatGuard() {
    std::fesetenv(&savedEnv_);
}

inline unsigned FloatGuard::Raised() const {
    int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
    return ((raised & FE_DIVBYZERO) ? kFaultDivideByZero : 0u) |
           ((raised & FE_OVERFLOW) ? kFaultOverflow : 0u) | ((raised & FE_UNDERFLOW) ? kFaultUnderflow : 0u);
}

inline void FloatGuard::Clear() {
    std::feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
}

inline unsigned FloatGuard::Finish() {
    finished_ = true;
    return Raised();
}

#endif

} // namespace formix
