// x^e for the weights of inverse distance, as exp(e log x), from additions,
// multiplications, one division and bit operations only: no library call
// and no fused multiply-add (the build contracts none). One template serves
// a double and a vector of doubles, so that every lane of a vector computes
// the very number the scalar code computes, whatever the vector's width.
//
// For x a normal positive double and |e log x| below 700 (the weights'
// limits keep both so); the result is within a few units in the last place
// of the exact power, about as near as the weights need (the rounding of
// e log x, a few units of 1e-16 of it, dominates).
#pragma once

#include <cmath>
#include <cstdint>


namespace grd {

// These are always inlined, so the note that passing vectors by value would
// change the calling convention concerns no call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace power_kernel {

// A double and its bits, or a vector of each.
template <class V> struct Lanes { typedef long long I __attribute__((vector_size(sizeof(V)))); };
template <> struct Lanes<double> { typedef int64_t I; };

// A constant in every lane, as a literal (not as 0 + c, which the compiler
// must compute in case c is -0).
template <class V, class T> __attribute__((always_inline)) inline V Fill(T c) {
    if constexpr (sizeof(V) == sizeof(T))
        return c;
    else if constexpr (sizeof(V) == 2 * sizeof(T))
        return V{c, c};
    else
        return V{c, c, c, c};
}

template <class V> __attribute__((always_inline)) inline V Broadcast(double c) {
    return Fill<V>(c);
}

template <class V> __attribute__((always_inline)) inline typename Lanes<V>::I BroadcastBits(int64_t c) {
    return Fill<typename Lanes<V>::I>(static_cast<long long>(c));
}

template <class V> __attribute__((always_inline)) inline typename Lanes<V>::I Bits(V v) {
    return __builtin_bit_cast(typename Lanes<V>::I, v);
}
template <class V> __attribute__((always_inline)) inline V FromBits(typename Lanes<V>::I i) {
    return __builtin_bit_cast(V, i);
}

// 1.5 * 2^52: a double at or near it has unit spacing, so that adding a
// whole number of magnitude below 2^51 to its bits adds it to its value.
constexpr double kShifter = 6755399441055744.0;
constexpr int64_t kShifterBits = 0x4338000000000000;
constexpr double kSqrt2 = 1.41421356237309504880;
// ln 2 in two parts, the first with 32 trailing zero bits so that its
// products with exponents are exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

// 1 / k! for k = 0 to 13, each one rounding of the exact quotient.
constexpr double InverseFactorial(int k) {
    double f = 1;
    for (int i = 2; i <= k; ++i)
        f *= i; // exact: 13! < 2^53
    return 1 / f;
}
constexpr double kInverseFactorials[] = {InverseFactorial(0),  InverseFactorial(1),  InverseFactorial(2),
                                         InverseFactorial(3),  InverseFactorial(4),  InverseFactorial(5),
                                         InverseFactorial(6),  InverseFactorial(7),  InverseFactorial(8),
                                         InverseFactorial(9),  InverseFactorial(10), InverseFactorial(11),
                                         InverseFactorial(12), InverseFactorial(13)};

// ln x = k ln 2 + ln m, m in [sqrt(1/2), sqrt(2)); ln m = ln(1 + f) from
// s = f / (2 + f) as f - (f^2/2 - s (f^2/2 + R(s^2))), R the series of
// 2 s^2 / 3 + 2 s^4 / 5 + ... to s^22 (|s| < 0.172, the rest below 1e-18).
template <class V> __attribute__((always_inline)) inline V Log(V x) {
    typedef typename Lanes<V>::I I;
    const I bits = Bits(x);
    const I k = (bits >> 52) - BroadcastBits<V>(1023);
    V m = FromBits<V>((bits & BroadcastBits<V>(0x000FFFFFFFFFFFFF)) | BroadcastBits<V>(0x3FF0000000000000));
    const auto above = m > Broadcast<V>(kSqrt2);
    m = above ? m * Broadcast<V>(0.5) : m;
    const V kd = (FromBits<V>(k + BroadcastBits<V>(kShifterBits)) - Broadcast<V>(kShifter)) +
                 (above ? Broadcast<V>(1) : Broadcast<V>(0));
    const V f = m - Broadcast<V>(1);
    const V s = f / (Broadcast<V>(2) + f);
    const V s2 = s * s;
    V r = Broadcast<V>(2.0 / 23);
    r = r * s2 + Broadcast<V>(2.0 / 21);
    r = r * s2 + Broadcast<V>(2.0 / 19);
    r = r * s2 + Broadcast<V>(2.0 / 17);
    r = r * s2 + Broadcast<V>(2.0 / 15);
    r = r * s2 + Broadcast<V>(2.0 / 13);
    r = r * s2 + Broadcast<V>(2.0 / 11);
    r = r * s2 + Broadcast<V>(2.0 / 9);
    r = r * s2 + Broadcast<V>(2.0 / 7);
    r = r * s2 + Broadcast<V>(2.0 / 5);
    r = r * s2 + Broadcast<V>(2.0 / 3);
    r = r * s2;
    const V half = Broadcast<V>(0.5) * f * f;
    const V lnm = f - (half - s * (half + r));
    return kd * Broadcast<V>(kLn2Hi) + (kd * Broadcast<V>(kLn2Lo) + lnm);
}

// e^y = 2^n e^r, n the nearest whole number to y / ln 2, |r| <= ln 2 / 2,
// e^r by its series to r^13 / 13! (the rest below 1e-17).
template <class V> __attribute__((always_inline)) inline V Exp(V y) {
    typedef typename Lanes<V>::I I;
    const V t = y * Broadcast<V>(kInvLn2) + Broadcast<V>(kShifter);
    const V n = t - Broadcast<V>(kShifter);
    const I ni = Bits(t) - BroadcastBits<V>(kShifterBits);
    const V r = (y - n * Broadcast<V>(kLn2Hi)) - n * Broadcast<V>(kLn2Lo);
    V p = Broadcast<V>(kInverseFactorials[13]);
#pragma GCC unroll 13
    for (int k = 12; k >= 0; --k)
        p = p * r + Broadcast<V>(kInverseFactorials[k]);
    return FromBits<V>(Bits(p) + (ni << 52));
}

} // namespace power_kernel

// x^e, x normal and positive, |e ln x| below 700.
template <class V> __attribute__((always_inline)) inline V PowerOf(V x, V e) {
    return power_kernel::Exp(e * power_kernel::Log(x));
}

// Square roots lane by lane, each correctly rounded as the scalar one is.
template <class V> __attribute__((always_inline)) inline V SqrtOf(V x) {
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        x[l] = std::sqrt(x[l]);
    return x;
}
__attribute__((always_inline)) inline double SqrtOf(double x) {
    return std::sqrt(x);
}

// x^-(whole + quarters / 4), whole >= 0 and quarters 0 to 3, from products
// and square roots, each correctly rounded: a few units in the last place,
// at the cost of a division and at most two roots, where the general power
// takes two series.
template <class V>
__attribute__((always_inline)) inline V InverseRootPower(V x, int whole, int quarters, V one) {
    V m = one;
    for (int i = 0; i < whole; ++i)
        m = m * x;
    if (quarters != 0) {
        const V root = SqrtOf(x);
        if (quarters & 2)
            m = m * root;
        if (quarters & 1)
            m = m * SqrtOf(root);
    }
    return one / m;
}

#pragma GCC diagnostic pop

} // namespace grd
