// Double-double arithmetic: a real number as the unevaluated sum hi + lo of
// two doubles, about 32 significant digits. The geometry falls back to it
// where plain doubles lose the sign of a nearly degenerate determinant.
//
// Every operation assumes round-to-nearest double precision and a build
// without floating-point contraction; callers that depend on the result
// reset the floating-point environment first (ResetFloatingPoint).
#pragma once

#include <iosfwd>

namespace grd {

// Puts the floating-point environment back to its default state (round to
// nearest, no trapping), which the error-free transformations rely on.
void ResetFloatingPoint();

class CDoubleDouble {
public:
    CDoubleDouble() = default;
    CDoubleDouble(double value) : hi(value), lo(0.0) {}
    CDoubleDouble(int value) : hi(static_cast<double>(value)), lo(0.0) {}
    CDoubleDouble(double high, double low) : hi(high), lo(low) {}
    // Parses decimal text; the exponent marker is 'd' or 'D'. Reading stops
    // at the first character that does not fit, silently.
    explicit CDoubleDouble(const char* text);

    CDoubleDouble operator-() const;

    CDoubleDouble& operator+=(const CDoubleDouble& b);
    CDoubleDouble& operator+=(double b) { return *this += CDoubleDouble(b); }
    CDoubleDouble& operator+=(int b) { return *this += CDoubleDouble(b); }
    CDoubleDouble& operator-=(const CDoubleDouble& b);
    CDoubleDouble& operator-=(double b) { return *this -= CDoubleDouble(b); }
    CDoubleDouble& operator-=(int b) { return *this -= CDoubleDouble(b); }
    CDoubleDouble& operator*=(const CDoubleDouble& b);
    CDoubleDouble& operator*=(double b) { return *this *= CDoubleDouble(b); }
    CDoubleDouble& operator*=(int b) { return *this *= CDoubleDouble(b); }
    CDoubleDouble& operator/=(const CDoubleDouble& b);
    CDoubleDouble& operator/=(double b) { return *this /= CDoubleDouble(b); }
    CDoubleDouble& operator/=(int b) { return *this /= CDoubleDouble(b); }

    // hi + lo rounded to one double.
    double ToDouble() const { return hi + lo; }

    static const CDoubleDouble kLn2;
    static const CDoubleDouble kLn10;
    static const CDoubleDouble kPi;
    static const CDoubleDouble k2Pi;
    static const CDoubleDouble kPiHalf;
    static const CDoubleDouble kPiQuarter;
    static const CDoubleDouble kInvPi;

    double hi = 0.0;
    double lo = 0.0;
};

// The exact product of two doubles.
CDoubleDouble TwoProduct(double a, double b);

#define GRD_DD_BINARY(op, assign)                                                                            \
    inline CDoubleDouble operator op(CDoubleDouble a, const CDoubleDouble& b) {                              \
        return a assign b;                                                                                   \
    }                                                                                                        \
    inline CDoubleDouble operator op(CDoubleDouble a, double b) {                                            \
        return a assign CDoubleDouble(b);                                                                    \
    }                                                                                                        \
    inline CDoubleDouble operator op(CDoubleDouble a, int b) {                                               \
        return a assign CDoubleDouble(b);                                                                    \
    }                                                                                                        \
    inline CDoubleDouble operator op(double a, const CDoubleDouble& b) {                                     \
        return CDoubleDouble(a) assign b;                                                                    \
    }                                                                                                        \
    inline CDoubleDouble operator op(int a, const CDoubleDouble& b) {                                        \
        return CDoubleDouble(a) assign b;                                                                    \
    }
GRD_DD_BINARY(+, +=)
GRD_DD_BINARY(-, -=)
GRD_DD_BINARY(*, *=)
GRD_DD_BINARY(/, /=)
#undef GRD_DD_BINARY

// Comparison: hi first, lo breaks a tie (a plain operand has lo 0).
int Compare(const CDoubleDouble& a, const CDoubleDouble& b);

#define GRD_DD_COMPARE(op)                                                                                   \
    inline bool operator op(const CDoubleDouble& a, const CDoubleDouble& b) {                                \
        return Compare(a, b) op 0;                                                                           \
    }                                                                                                        \
    inline bool operator op(const CDoubleDouble& a, double b) {                                              \
        return Compare(a, CDoubleDouble(b)) op 0;                                                            \
    }                                                                                                        \
    inline bool operator op(const CDoubleDouble& a, int b) {                                                 \
        return Compare(a, CDoubleDouble(b)) op 0;                                                            \
    }                                                                                                        \
    inline bool operator op(double a, const CDoubleDouble& b) {                                              \
        return Compare(CDoubleDouble(a), b) op 0;                                                            \
    }                                                                                                        \
    inline bool operator op(int a, const CDoubleDouble& b) {                                                 \
        return Compare(CDoubleDouble(a), b) op 0;                                                            \
    }
GRD_DD_COMPARE(==)
GRD_DD_COMPARE(!=)
GRD_DD_COMPARE(<)
GRD_DD_COMPARE(<=)
GRD_DD_COMPARE(>)
GRD_DD_COMPARE(>=)
#undef GRD_DD_COMPARE

CDoubleDouble Sqrt(const CDoubleDouble& a);
CDoubleDouble Sqr(const CDoubleDouble& a);
CDoubleDouble Hypot(const CDoubleDouble& a, const CDoubleDouble& b);
CDoubleDouble Floor(const CDoubleDouble& a);
CDoubleDouble Ceil(const CDoubleDouble& a);
CDoubleDouble Abs(const CDoubleDouble& a);
CDoubleDouble Reciprocal(const CDoubleDouble& a);
CDoubleDouble Pow(const CDoubleDouble& a, int n);

// Writes truncated (not rounded) digits up to the stream's precision, in the
// form 1.23456d+004 ('D' with the uppercase flag); no exponent part for 0.
std::ostream& operator<<(std::ostream& os, const CDoubleDouble& a);

} // namespace grd
