// Floating-point fault capture around one evaluation. Traps stay masked: the
// guard saves the caller's environment, runs the evaluation in the default one
// with the status flags clear, reports which of the four watched conditions were
// raised, and puts the caller's environment back (flags included) on the way out,
// also when a registered function throws.
//
// Reading and writing the whole environment through <cfenv> costs hundreds of
// nanoseconds on x86, more than a short formula takes to run, so there the guard
// works on the SSE control register, checks that the x87 control word is in its
// default state and reads the x87 status only once code other than the
// evaluator's own arithmetic has run; anything unusual takes the portable path.
#pragma once

#include <cfenv>
#include <cstdint>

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
    // Called before code other than the evaluator's own arithmetic runs (the C
    // library's functions, registered functions). Only such code can touch the
    // x87 unit, so its status is looked at only once this has been called.
    void NoteForeignCode();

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
    // Clears and sets x87 status flags, keeping the others.
    static void X87ChangeFlags(unsigned clear, unsigned set) {
        struct {
            uint16_t control, reserved0, status, reserved1;
            uint32_t rest[5];
        } env;
        static_assert(sizeof env == 28);
        __asm__ volatile("fnstenv %0" : "=m"(env));
        env.status = static_cast<uint16_t>((env.status & ~clear) | set);
        __asm__ volatile("fldenv %0" : : "m"(env));
    }
    unsigned X87Watched() const {
        return foreign_ ? X87Status() & kWatchedFaults : 0u;
    }

    unsigned savedCsr_;
    unsigned finalCsr_ = 0;
    unsigned finalX87_ = 0;
    unsigned callerX87_ = 0; // watched x87 flags the caller had raised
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
    if (X87Control() != kDefaultX87Control) {
        portable_ = true;
        std::fegetenv(&savedEnv_);
        std::fesetenv(FE_DFL_ENV);
        __asm__ volatile("fnclex");
        _mm_setcsr(kDefaultCsr);
        return;
    }
    // Keep the caller's unwatched flags so that the common case needs no write
    // on the way out.
    unsigned start = kDefaultCsr | (savedCsr_ & kKeptFlags);
    if (start != savedCsr_)
        _mm_setcsr(start);
}

inline void FloatGuard::NoteForeignCode() {
    if (foreign_)
        return;
    foreign_ = true;
    if (!portable_) {
        // Flags the caller left raised would hide those of the evaluation.
        callerX87_ = X87Status() & kWatchedFaults;
        if (callerX87_ != 0)
            X87ChangeFlags(callerX87_, 0);
    }
}

inline FloatGuard::~FloatGuard() {
    if (portable_) {
        std::fesetenv(&savedEnv_);
        return;
    }
    unsigned csr = finished_ ? finalCsr_ : _mm_getcsr();
    unsigned x87 = finished_ ? finalX87_ : X87Watched();
    if (x87 != 0 || callerX87_ != 0)
        X87ChangeFlags(x87, callerX87_);
    if (csr != savedCsr_)
        _mm_setcsr(savedCsr_);
}

inline unsigned FloatGuard::Raised() const {
    return (_mm_getcsr() & kWatchedFaults) | X87Watched();
}

inline unsigned FloatGuard::Finish() {
    finalCsr_ = _mm_getcsr();
    finalX87_ = X87Watched();
    finished_ = true;
    return (finalCsr_ & kWatchedFaults) | finalX87_;
}

inline void FloatGuard::Clear() {
    if (unsigned x87 = X87Watched(); x87 != 0)
        X87ChangeFlags(x87, 0);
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
