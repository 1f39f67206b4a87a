/*
 * Arithmetic on numbers held as the unevaluated sum of two doubles, a leading part hi and a small
 * correction lo, which roughly doubles the precision. The operators take exact sums and products
 * from the Pair helpers, fold the low-order terms in, and renormalise so that lo stays tiny beside
 * hi; comparison and rounding depend on that. Roots, powers and text conversion are built on these
 * operators. The error terms hold only under round-to-nearest double arithmetic, so the compiler
 * must not reorder or simplify these expressions.
 */
#include "DoubleDouble.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace grd {

namespace {

// The splitter of Dekker's exact product: 2^27 + 1.
constexpr double kSplitter = 134217729.0;

// The rounded result s and its rounding error e, in plain doubles.
struct Pair {
    double s;
    double e;
};

// Knuth's error-free sum: s + e == a + b exactly.
inline Pair TwoSum(double a, double b) {
    double s = a + b;
    double t = s - a;
    double e = (a - (s - t)) + (b - t);
    return {s, e};
}

// The same for |a| >= |b|, one subtraction cheaper.
inline Pair QuickTwoSum(double a, double b) {
    double s = a + b;
    double e = b - (s - a);
    return {s, e};
}

// Cuts a into two halves short enough that products of halves are exact. The multiplication
// overflows for magnitudes near the top of the double range, which callers have to avoid.
inline Pair Split(double a) {
    double t = kSplitter * a;
    double hi = t - (t - a);
    return {hi, a - hi};
}

// p is the rounded product and e what rounding lost, gathered from the four half products. The
// largest is taken off p first, so that each step stays exact.
inline Pair ExactProduct(double a, double b) {
    double p = a * b;
    Pair sa = Split(a);
    Pair sb = Split(b);
    double e = ((sa.s * sb.s - p) + sa.e * sb.s + sa.s * sb.e) + sa.e * sb.e;
    return {p, e};
}

} // namespace

// Restores the default environment, and with it the rounding to nearest that the error terms rely
// on.
void ResetFloatingPoint() {
    std::fesetenv(FE_DFL_ENV);
}

CDoubleDouble TwoProduct(double a, double b) {
    Pair p = ExactProduct(a, b);
    return {p.s, p.e};
}

// Digits are gathered as an integer and the power of ten is applied at the end: "1.25d2" collects
// 125 with exponent -2 + 2 = 0. The exponent letter is d or D, so "1e5" reads as 1. Null or text
// without digits gives zero, and trailing text is ignored.
CDoubleDouble::CDoubleDouble(const char* text) {
    const char* s = text ? text : "";
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';

    CDoubleDouble acc;
    int exponent = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        acc = acc * 10 + (*s - '0');
    if (*s == '.') {
        for (++s; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
            acc = acc * 10 + (*s - '0');
            --exponent;
        }
    }
    if (*s == 'd' || *s == 'D')
        exponent += std::atoi(s + 1);

    // Once the value has overflowed or vanished further scaling changes
    // nothing, so a huge exponent costs no time.
    for (; exponent > 0 && std::isfinite(acc.hi) && acc.hi != 0.0; --exponent)
        acc *= 10;
    for (; exponent < 0 && acc.hi != 0.0; ++exponent)
        acc /= 10;
    *this = negative ? -acc : acc;
}

CDoubleDouble CDoubleDouble::operator-() const {
    Pair r = QuickTwoSum(-hi, -lo);
    return {r.s, r.e};
}

// High and low parts are summed separately, and their errors are folded in with two
// renormalisations. The members are written last, so a value may be added to itself.
CDoubleDouble& CDoubleDouble::operator+=(const CDoubleDouble& b) {
    Pair s = TwoSum(hi, b.hi);
    Pair t = TwoSum(lo, b.lo);
    s.e += t.s;
    s = QuickTwoSum(s.s, s.e);
    s.e += t.e;
    Pair r = QuickTwoSum(s.s, s.e);
    hi = r.s;
    lo = r.e;
    return *this;
}

CDoubleDouble& CDoubleDouble::operator-=(const CDoubleDouble& b) {
    return *this += CDoubleDouble(-b.hi, -b.lo);
}

CDoubleDouble& CDoubleDouble::operator*=(const CDoubleDouble& b) {
    Pair p = ExactProduct(hi, b.hi);
    // The product of the two low parts is left out, as it falls below the precision of the result.
    p.e += hi * b.lo + lo * b.hi;
    Pair r = QuickTwoSum(p.s, p.e);
    hi = r.s;
    lo = r.e;
    return *this;
}

// The quotient of the high parts is a first guess; the exact remainder it leaves, divided again,
// gives the correction. A zero divisor ends as not-a-number and not infinity, because the
// remainder is already undefined.
CDoubleDouble& CDoubleDouble::operator/=(const CDoubleDouble& b) {
    double q = hi / b.hi;
    Pair p = ExactProduct(q, b.hi);
    double r = ((hi - p.s) - p.e) + lo;
    double c = (r - q * b.lo) / b.hi;
    Pair s = QuickTwoSum(q, c);
    hi = s.s;
    lo = s.e;
    return *this;
}

// Comparing hi before lo is right only for normalised values. If a high part is not a number, the
// result is 1.
int Compare(const CDoubleDouble& a, const CDoubleDouble& b) {
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
        return a.lo < b.lo ? -1 : 1;
    return 0;
}

CDoubleDouble Sqrt(const CDoubleDouble& a) {
    // Zero is handled apart, because the correction below divides by the root.
    if (a.hi == 0.0)
        return {0.0, 0.0};
    double s = std::sqrt(a.hi);
    Pair sp = Split(s);
    double p = sp.s * sp.s;
    double m = 2.0 * sp.s * sp.e;
    double q = m + p;
    // The exact square of s is taken from a, and the remainder over 2s corrects the root, which is
    // one Newton step.
    double r = ((a.hi - q) - (((p - q) + m) + sp.e * sp.e)) + a.lo;
    double c = r / (2.0 * s);
    double v = c + s;
    double w = (s - v) + c;
    Pair res = QuickTwoSum(v, w);
    return {res.s, res.e};
}

CDoubleDouble Sqr(const CDoubleDouble& a) {
    Pair p = ExactProduct(a.hi, a.hi);
    p.e += 2.0 * a.hi * a.lo;
    Pair r = QuickTwoSum(p.s, p.e);
    return {r.s, r.e};
}

// Each pass keeps p * p + q * q constant while q shrinks towards zero and p grows to the result.
// For 3 and 4, p goes from 4 to about 4.986 in the first pass and q from 3 to about 0.370. The
// loop ends once r is too small to change 4.
CDoubleDouble Hypot(const CDoubleDouble& a, const CDoubleDouble& b) {
    CDoubleDouble p = Abs(a);
    CDoubleDouble q = Abs(b);
    if (q > p)
        std::swap(p, q);
    if (p.hi == 0.0)
        return q;
    // Moler and Morrison: cubically convergent, no square root.
    for (;;) {
        CDoubleDouble r = Sqr(q / p);
        CDoubleDouble t = r + 4;
        if (t.hi == 4.0 && t.lo == 0.0)
            break;
        CDoubleDouble s = r / t;
        p = p + (2 * s) * p;
        q = q * s;
    }
    return p;
}

// If hi has a fraction, lo is too small to reach another integer. If hi is whole, lo decides: 3
// with a lo of -1e-20 gives 3 - 1 = 2.
CDoubleDouble Floor(const CDoubleDouble& a) {
    double fh = std::floor(a.hi);
    if (fh != a.hi)
        return {fh, 0.0};
    Pair r = QuickTwoSum(fh, std::floor(a.lo));
    return {r.s, r.e};
}

CDoubleDouble Ceil(const CDoubleDouble& a) {
    return -Floor(-a);
}

CDoubleDouble Abs(const CDoubleDouble& a) {
    return a.hi < 0.0 ? -a : a;
}

CDoubleDouble Reciprocal(const CDoubleDouble& a) {
    return CDoubleDouble(1.0) / a;
}

// Squares the base once per binary digit of the exponent and multiplies in those whose digit is
// set: n = 5 takes a and a^4. Exponent 0 gives 1 for any base.
CDoubleDouble Pow(const CDoubleDouble& a, int n) {
    CDoubleDouble result(1.0);
    CDoubleDouble base = a;
    // The magnitude as unsigned, so that INT_MIN has one too.
    unsigned int bits = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    while (bits != 0) {
        if (bits & 1u)
            result *= base;
        bits >>= 1;
        if (bits != 0)
            base = Sqr(base);
    }
    return n < 0 ? Reciprocal(result) : result;
}

namespace {

// Powers of ten up to this exponent stay clear of overflow in the exact product.
constexpr int kLargestDirectExponent = 250;

// floor(log10 |x|) in extended precision.
int DecimalExponent(double x) {
    constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;
    return static_cast<int>(std::floor(std::log2(std::fabs(static_cast<long double>(x))) * kLog10Of2));
}

} // namespace

std::ostream& operator<<(std::ostream& os, const CDoubleDouble& a) {
    // The parts may come unnormalised, and the sign and exponent below are read from hi alone.
    Pair n = TwoSum(a.hi, a.lo);
    CDoubleDouble value(n.s, n.e);
    // Zero, infinity and not-a-number are written as the plain double.
    if (value.hi == 0.0 || !std::isfinite(value.hi))
        return os << value.hi;
    if (value.hi < 0.0)
        os << '-';

    int e = DecimalExponent(value.hi);
    CDoubleDouble m;
    if (std::abs(e) <= kLargestDirectExponent) {
        m = Abs(value) / Pow(CDoubleDouble(10.0), e);
    } else {
        // Dekker's split overflows above about 1e300, so 10^e is applied in
        // two halves at the ends of the double range.
        int half = e / 2;
        m = Abs(value) / Pow(CDoubleDouble(10.0), half) / Pow(CDoubleDouble(10.0), e - half);
    }
    // The logarithm can be one off next to a power of ten; keep the leading
    // digit in 1..9 so that no digit reads "10".
    if (m >= 10) {
        m /= 10;
        ++e;
    } else if (m < 1) {
        m *= 10;
        --e;
    }

    // The precision counts significant digits, with a minimum of one. Further digits are cut off
    // and not rounded: 1234.5 with precision 3 prints as 1.23d+003.
    std::streamsize precision = os.precision() < 1 ? 1 : os.precision();
    for (std::streamsize k = 1;; ++k) {
        if (k == 2)
            os << '.';
        CDoubleDouble f = Floor(m);
        // Rounding left in m could push a digit just outside 0 to 9; the clamp keeps each one a
        // single character.
        int d = std::clamp(static_cast<int>(f.hi + f.lo), 0, 9);
        os << d;
        m = (m - d) * 10;
        // Stops early when nothing remains, so 1.5 is written without trailing zeros.
        if (m.hi <= 0.0 || k >= precision)
            break;
    }
    if (e != 0) {
        os << ((os.flags() & std::ios_base::uppercase) ? 'D' : 'd') << (e < 0 ? '-' : '+');
        // The exponent is padded to three digits; the stream's fill and width are put back so that
        // the caller's formatting survives.
        char fill = os.fill('0');
        std::streamsize width = os.width(3);
        os << std::abs(e);
        os.width(width);
        os.fill(fill);
    }
    return os;
}

// These constants are parsed from text during static initialisation, since a double literal would
// lose the low part. Static initialisers in other source files must not count on them being set
// already.
const CDoubleDouble CDoubleDouble::kLn2("0.6931471805599453094172321214581765680755");
const CDoubleDouble CDoubleDouble::kLn10("2.302585092994045684017991454684364207601");
const CDoubleDouble CDoubleDouble::kPi("3.1415926535897932384626433832795028841972");
const CDoubleDouble CDoubleDouble::k2Pi("6.2831853071795864769252867665590057683943");
const CDoubleDouble CDoubleDouble::kPiHalf("1.5707963267948966192313216916397514420985");
const CDoubleDouble CDoubleDouble::kPiQuarter("0.7853981633974483096156608458198757210493");
const CDoubleDouble CDoubleDouble::kInvPi("0.3183098861837906715377675267450287240689");

} // namespace grd
