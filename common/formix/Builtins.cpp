/*
 * Implements the built-in functions as small adapters that share one signature: an argument array
 * and an evaluation context. The context supplies the angular unit, hands out random draws that
 * can be replayed, and carries back an error code when an argument is refused. A table in opcode
 * order ties each adapter to its name and argument count, so evaluation can reach it by index
 * while lookup by name scans the table.
 */
#include "Builtins.h"

#include "CharClass.h"
#include "Random.h"

#include <cmath>

namespace formix {

namespace {

constexpr double kPi = 3.141592653589793;

// The factors are 1/180 and 1/200 of a half turn, so 180 degrees and 200 grads both give pi. A
// unit value other than these two is taken as radians.
double ToRadians(double x, EXP_ANGULAR_UNITS units) {
    switch (units) {
    case EXP_DEGREES:
        return x * kPi * 0.005555555555555556;
    case EXP_GRADS:
        return x * kPi * 0.005;
    default:
        return x;
    }
}

// Applied to the results of the inverse functions: acos(-1) is pi, returned as 180 in degrees or
// 200 in grads.
double FromRadians(double r, EXP_ANGULAR_UNITS units) {
    switch (units) {
    case EXP_DEGREES:
        return r * 180.0 / kPi;
    case EXP_GRADS:
        return r * 200.0 / kPi;
    default:
        return r;
    }
}

// The integer order of jn and yn, truncated toward zero; false when it is out of reach.
bool BesselOrder(double x, EvalContext& context, int& order) {
    double truncated = std::trunc(x);
    // The negated comparison also refuses NaN, for which every ordering test is false. The limit
    // is checked before the cast because converting an out-of-range double to int is undefined. An
    // order of -2.9 becomes -2, and 100000.7 still passes as 100000.
    if (!(std::fabs(truncated) <= kMaxBesselOrder)) {
        context.error = FORMIX_ERR_DOMAIN;
        return false;
    }
    order = static_cast<int>(truncated);
    return true;
}

double Acos(const double* a, EvalContext& c) {
    return FromRadians(std::acos(a[0]), c.units);
}
double Asin(const double* a, EvalContext& c) {
    return FromRadians(std::asin(a[0]), c.units);
}
double Atan(const double* a, EvalContext& c) {
    return FromRadians(std::atan(a[0]), c.units);
}
double Ceil(const double* a, EvalContext&) {
    return std::ceil(a[0]);
}
double Cos(const double* a, EvalContext& c) {
    return std::cos(ToRadians(a[0], c.units));
}
// The hyperbolic functions scale their argument by the angular unit as the circular ones do, so in
// degrees an argument of 180 gives cosh(pi).
double Cosh(const double* a, EvalContext& c) {
    return std::cosh(ToRadians(a[0], c.units));
}
double Exp(const double* a, EvalContext&) {
    return std::exp(a[0]);
}
double Fabs(const double* a, EvalContext&) {
    return std::fabs(a[0]);
}
double Floor(const double* a, EvalContext&) {
    return std::floor(a[0]);
}
double Ln(const double* a, EvalContext&) {
    return std::log(a[0]);
}
double Log10(const double* a, EvalContext&) {
    return std::log10(a[0]);
}
double Sin(const double* a, EvalContext& c) {
    return std::sin(ToRadians(a[0], c.units));
}
double Sinh(const double* a, EvalContext& c) {
    return std::sinh(ToRadians(a[0], c.units));
}
double Sqrt(const double* a, EvalContext&) {
    return std::sqrt(a[0]);
}
double Tan(const double* a, EvalContext& c) {
    return std::tan(ToRadians(a[0], c.units));
}
double Tanh(const double* a, EvalContext& c) {
    return std::tanh(ToRadians(a[0], c.units));
}
double J0(const double* a, EvalContext&) {
    return ::j0(a[0]);
}
double J1(const double* a, EvalContext&) {
    return ::j1(a[0]);
}
double Y0(const double* a, EvalContext&) {
    return ::y0(a[0]);
}
double Y1(const double* a, EvalContext&) {
    return ::y1(a[0]);
}
// The log holds the draw before scaling; a replay multiplies the recorded value by the same
// argument and so reproduces the result.
double Randu(const double* a, EvalContext& c) {
    return a[0] * c.Draw(UniformDraw);
}
// Independent of the handle's angular unit, as is R2d: the direction of the conversion is fixed by
// the function.
double D2r(const double* a, EvalContext&) {
    return a[0] * (kPi / 180.0);
}
double R2d(const double* a, EvalContext&) {
    return a[0] * (180.0 / kPi);
}
// Both signs count, so the result covers all four quadrants: arguments 1 and -1 give 135 in
// degrees.
double Atan2(const double* a, EvalContext& c) {
    return FromRadians(std::atan2(a[0], a[1]), c.units);
}
double Fmod(const double* a, EvalContext&) {
    return std::fmod(a[0], a[1]);
}
double Pow(const double* a, EvalContext&) {
    return std::pow(a[0], a[1]);
}
// A comparison with NaN is false, so the second argument is returned whenever either is NaN: (NaN,
// 3) gives 3, (3, NaN) gives NaN. Min behaves the same way.
double Max(const double* a, EvalContext&) {
    return a[0] > a[1] ? a[0] : a[1];
}
double Min(const double* a, EvalContext&) {
    return a[0] < a[1] ? a[0] : a[1];
}
double Randn(const double* a, EvalContext& c) {
    return a[0] + a[1] * c.Draw(NormalDraw);
}
// Both alternatives arrive as computed values, so this only selects between them. A NaN condition
// selects the third argument, as zero does.
double If(const double* a, EvalContext&) {
    return (a[0] != 0.0 && !std::isnan(a[0])) ? a[1] : a[2];
}

double Jn(const double* a, EvalContext& c) {
    int order = 0;
    // The 0.0 only fills the return value when the order is refused; the refusal itself is
    // reported through c.error.
    return BesselOrder(a[0], c, order) ? ::jn(order, a[1]) : 0.0;
}

double Yn(const double* a, EvalContext& c) {
    int order = 0;
    return BesselOrder(a[0], c, order) ? ::yn(order, a[1]) : 0.0;
}

// Builtin() finds an entry by subtracting kFirstBuiltin from the opcode, so each row must stand at
// its opcode's place: cos, opcode 119, is at index 4. Names, argument counts and descriptions are
// also what FormixEnumFunctions hands to its callback.
const BuiltinFunction kBuiltins[] = {
    {115, "acos", 1, "Angle (in radians) whose cosine is X", Acos},
    {116, "asin", 1, "Angle (in radians) whose sine is X", Asin},
    {117, "atan", 1, "Angle (in radians) whose tangent is X", Atan},
    {118, "ceil", 1, "Next integer greater than or equal to X", Ceil},
    {119, "cos", 1, "Cosine of angle X (in radians)", Cos},
    {120, "cosh", 1, "Hyperbolic cosine of angle X (in radians)", Cosh},
    {121, "exp", 1, "Exponential of X (e to the X)", Exp},
    {122, "fabs", 1, "Absolute value of X", Fabs},
    {123, "floor", 1, "Next integer less than or equal to X", Floor},
    {124, "ln", 1, "Natural (base e) logarithm of X", Ln},
    {125, "log10", 1, "Common (base 10) logarithm of X", Log10},
    {126, "sin", 1, "Sine of angle X (in radians)", Sin},
    {127, "sinh", 1, "Hyperbolic sine of angle X (in radians)", Sinh},
    {128, "sqrt", 1, "Square root of X", Sqrt},
    {129, "tan", 1, "Tangent of angle X (in radians)", Tan},
    {130, "tanh", 1, "Hyperbolic tangent of angle X (in radians)", Tanh},
    {131, "j0", 1, "Bessel function of first kind (order 0) at X", J0},
    {132, "j1", 1, "Bessel function of first kind (order 1) at X", J1},
    {133, "y0", 1, "Bessel function of second kind (order 0) at X", Y0},
    {134, "y1", 1, "Bessel function of second kind (order 1) at X", Y1},
    {135, "randu", 1, "Uniformly distributed random number in the range [0,X)", Randu},
    {136, "d2r", 1, "Convert X degrees to radians", D2r},
    {137, "r2d", 1, "Convert X radians to degrees", R2d},
    {138, "atan2", 2, "Angle (in radians) whose tangent is X divided by Y", Atan2},
    {139, "fmod", 2, "Remainder of X divided by Y", Fmod},
    {140, "pow", 2, "X raised to the Y-th power", Pow},
    {141, "max", 2, "Larger of X and Y", Max},
    {142, "min", 2, "Smaller of X and Y", Min},
    {143, "jn", 2, "Bessel function of first kind (order X) at Y", Jn},
    {144, "yn", 2, "Bessel function of second kind (order X) at Y", Yn},
    {145, "randn", 2, "Normally distributed random number with mean X and standard deviation Y", Randn},
    {146, "if", 3, "If X is non-zero, returns Y.  If X is zero, returns Z", If},
};
// Catches a row added or removed without moving the opcode range (115 to 146 makes 32). It does
// not check the order of the rows.
static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == kBuiltinCount);

} // namespace

const BuiltinFunction* Builtins() {
    return kBuiltins;
}

// Compares whole names, so "COS" finds cos but never cosh. The name must not be null; the result
// points into the static table and is not to be freed.
const BuiltinFunction* FindBuiltin(const char* name) {
    for (const BuiltinFunction& function : kBuiltins)
        if (SameName(function.name, name))
            return &function;
    return nullptr;
}

} // namespace formix
