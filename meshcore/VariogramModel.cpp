/*
 * Computes semivariances as the sum of a model's components, most of them shape functions of a
 * squared lag scaled by an anisotropy. A model owns clones of its components, and the constructor
 * taking records refuses a set that fails IsValid. Point-to-point values are the base: block
 * values are weighted means of them over Gauss-Legendre samples. The table flattens a finished
 * model into entries and runs whole rows through the same shape functions. It keeps pointers to
 * the model's components, so the model must outlive the table and stay unchanged.
 */
#include <meshcore/VariogramModel.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "Utility.h"
#include "VariogramTable.h"

namespace grd {

namespace {

// ln of the largest power of two a double holds: beyond it e^-h is below
// what the sum 1 - e^-h can still tell from 1, and the cap keeps exp quiet.
constexpr double kExpLimit = 709.08956571282;
// Keeps the logarithm of a zero lag finite: ln(LogFloor) / 2 = -177.27...
const double kLogFloor = std::exp(-kExpLimit / 2);

// The three Gauss-Legendre abscissae as fractions of a block side, and the
// weights of the 3 x 3 product rule: (5/18)^2, (5/18)(8/18), (8/18)^2, kept
// exact so that the nine sum to 1 and a block's mean of a constant is that
// constant (eight-digit weights leave a block's own variance 1e-8 short).
constexpr double kNear = 0.887298335;
// kNear and kFar sum to 1, so each sample is a weighted mean of the two sides and stays inside the
// block: a side from 0 to 10 is sampled at 1.12701665, 5 and 8.87298335.
constexpr double kFar = 0.112701665;
constexpr double kCornerWeight = 25.0 / 324.0;
constexpr double kEdgeWeight = 40.0 / 324.0;
constexpr double kCentreWeight = 64.0 / 324.0;

// Index 0 lies near the minimum side, 1 in the middle and 2 near the maximum. BlockMean relies on
// this order to tell corners, edges and centre apart.
struct BlockSamples {
    double x[3], y[3];
    explicit BlockSamples(const RRect& r)
        : x{r.xMin * kNear + r.xMax * kFar, (r.xMin + r.xMax) * 0.5, r.xMin * kFar + r.xMax * kNear},
          y{r.yMin * kNear + r.yMax * kFar, (r.yMin + r.yMax) * 0.5, r.yMin * kFar + r.yMax * kNear} {}
};

// The product rule over the block's nine samples, summed corners first, then
// edges, then the centre.
template <class F> double BlockMean(const RRect& r, F value) {
    const BlockSamples s(r);
    const double corners =
        value(s.x[0], s.y[0]) + value(s.x[2], s.y[0]) + value(s.x[0], s.y[2]) + value(s.x[2], s.y[2]);
    const double edges =
        value(s.x[1], s.y[0]) + value(s.x[0], s.y[1]) + value(s.x[2], s.y[1]) + value(s.x[1], s.y[2]);
    // The weights belong to four corners, four edges and one centre: (4 * 25 + 4 * 40 + 64) / 324
    // = 1.
    return corners * kCornerWeight + edges * kEdgeWeight + value(s.x[1], s.y[1]) * kCentreWeight;
}

// The shapes of the scaled components: C times a function of the squared
// normalised lag h2. The component classes and the flat table share them, so
// that both give the same value to the bit.
inline double ExponentialShape(double C, double h2) {
    // The exponent is the lag itself, so the root is needed here, while the Gaussian shape uses h2
    // directly.
    const double h = std::sqrt(h2);
    return h > kExpLimit ? C : C * (1 - std::exp(-h));
}
inline double GaussianShape(double C, double h2) {
    return h2 > kExpLimit ? C : C * (1 - std::exp(-h2));
}
inline double LinearShape(double C, double h2) {
    return C * std::sqrt(h2);
}
inline double LogarithmicShape(double C, double h2) {
    // Half the logarithm of h2 is ln h, which saves a root. The value is negative below h = 1,
    // zero at h = 1, and bottoms out near -177.27 C at a zero lag.
    return 0.5 * C * std::log(std::max(h2, kLogFloor));
}
inline double PowerShape(double C, double p, double h2) {
    // (h^2)^(p/2) is h^p without a root: h2 = 4 with p = 1 gives 2 C, the same as the linear
    // shape.
    return C * std::pow(h2, p / 2);
}
inline double QuadraticShape(double C, double h2) {
    // 2h - h^2 reaches 1 at h = 1, so the curve joins the plateau without a step; h2 = 0.25 gives
    // 0.75 C.
    return h2 > 1 ? C : C * (2 * std::sqrt(h2) - h2);
}
inline double RationalQuadraticShape(double C, double h2) {
    // Approaches C without a range at which it levels off; h2 = 1 gives half of C.
    return C * h2 / (1 + h2);
}
inline double SphericalShape(double C, double h2) {
    // Rises to exactly C at h = 1 and stays there. For h2 = 0.25 the value is 0.5 * (1.5 - 0.125)
    // = 0.6875 C.
    return h2 > 1 ? C : C * std::sqrt(h2) * (1.5 - 0.5 * h2);
}
inline double WaveShape(double C, double h2) {
    // Near zero, sin(h) / h is 0 / 0 or so close to 1 that the subtraction loses its digits. The
    // first term of the series, h^2 / 6, replaces it.
    if (h2 <= DBL_EPSILON)
        return C * h2 / 6;
    const double h = std::sqrt(h2);
    return C * (1 - std::sin(h) / h);
}
inline double CubicShape(double C, double h2) {
    if (h2 > 1)
        return C;
    const double h = std::sqrt(h2), h3 = h2 * h;
    // The powers are h^2, h^3, h^5 and h^7. The coefficients 7 - 8.75 + 3.5 - 0.75 add up to 1, so
    // the curve meets the plateau at h = 1; changing one alone would open a step there.
    return C * (7 * h2 - 8.75 * h3 + 3.5 * h3 * h2 - 0.75 * h3 * h2 * h2);
}
inline double PentasphericalShape(double C, double h2) {
    if (h2 > 1)
        return C;
    const double h = std::sqrt(h2), h3 = h2 * h;
    // The powers are h, h^3 and h^5, and 1.875 - 1.25 + 0.375 = 1 joins the plateau at h = 1.
    return C * (1.875 * h - 1.25 * h3 + 0.375 * h3 * h2);
}
inline double NuggetValue(double N0, double N1, double dx, double dy) {
    // Both differences must vanish for the points to count as one. The tolerance is the smallest
    // normal double, so any ordinary separation, however short, gets the full N0 + N1.
    const bool together = std::fabs(dx) <= DBL_MIN && std::fabs(dy) <= DBL_MIN;
    return together ? N0 : N0 + N1;
}

// A component of a scaled type from its record.
CScaledComponent* MakeScaled(const VarioComponent& r) {
    const CAnisotropy a(r.angle, r.range1, r.range2);
    switch (r.type) {
    case kVarioExponential:
        return new CExponentialComponent(a, r.scale);
    case kVarioGaussian:
        return new CGaussianComponent(a, r.scale);
    case kVarioLinear:
        return new CLinearComponent(a, r.scale);
    case kVarioLogarithmic:
        return new CLogarithmicComponent(a, r.scale);
    case kVarioPower:
        return new CPowerComponent(a, r.scale, r.param);
    case kVarioQuadratic:
        return new CQuadraticComponent(a, r.scale);
    case kVarioRationalQuadratic:
        return new CRationalQuadraticComponent(a, r.scale);
    case kVarioSpherical:
        return new CSphericalComponent(a, r.scale);
    case kVarioWave:
        return new CWaveComponent(a, r.scale);
    case kVarioCubic:
        return new CCubicComponent(a, r.scale);
    case kVarioPentaspherical:
        return new CPentasphericalComponent(a, r.scale);
    default:
        GRD_THROW_ERROR(-1);
    }
}

} // namespace

// ---- components ----

void CScaledComponent::Describe(VarioComponentDesc& out) const {
    // Every field is assigned rather than appended to, so one description can be reused for
    // several components. The scale must stay first: the table reads it from parameters[0].
    out.type = Type();
    out.anisotropy = anisotropy;
    out.parameters = {C};
}

int CExponentialComponent::Type() const {
    return kVarioExponential;
}
double CExponentialComponent::Shape(double h2) const {
    return ExponentialShape(C, h2);
}

int CGaussianComponent::Type() const {
    return kVarioGaussian;
}
double CGaussianComponent::Shape(double h2) const {
    return GaussianShape(C, h2);
}

int CLinearComponent::Type() const {
    return kVarioLinear;
}
double CLinearComponent::Shape(double h2) const {
    return LinearShape(C, h2);
}

int CLogarithmicComponent::Type() const {
    return kVarioLogarithmic;
}
double CLogarithmicComponent::Shape(double h2) const {
    return LogarithmicShape(C, h2);
}

int CQuadraticComponent::Type() const {
    return kVarioQuadratic;
}
double CQuadraticComponent::Shape(double h2) const {
    return QuadraticShape(C, h2);
}

int CRationalQuadraticComponent::Type() const {
    return kVarioRationalQuadratic;
}
double CRationalQuadraticComponent::Shape(double h2) const {
    return RationalQuadraticShape(C, h2);
}

int CSphericalComponent::Type() const {
    return kVarioSpherical;
}
double CSphericalComponent::Shape(double h2) const {
    return SphericalShape(C, h2);
}

int CWaveComponent::Type() const {
    return kVarioWave;
}
double CWaveComponent::Shape(double h2) const {
    return WaveShape(C, h2);
}

int CCubicComponent::Type() const {
    return kVarioCubic;
}
double CCubicComponent::Shape(double h2) const {
    return CubicShape(C, h2);
}

int CPentasphericalComponent::Type() const {
    return kVarioPentaspherical;
}
double CPentasphericalComponent::Shape(double h2) const {
    return PentasphericalShape(C, h2);
}

bool CPowerComponent::IsValid() const {
    // The exponent must lie in [DBL_MIN, 2): 1.99 passes, 0 and 2 do not, and a NaN fails both
    // comparisons.
    return CScaledComponent::IsValid() && p >= DBL_MIN && p < 2;
}
void CPowerComponent::Describe(VarioComponentDesc& out) const {
    // The base call resets the parameter list to the scale alone, so it has to come before the
    // exponent is appended. The table expects the exponent in parameters[1].
    CScaledComponent::Describe(out);
    out.parameters.push_back(p);
}
double CPowerComponent::Shape(double h2) const {
    return PowerShape(C, p, h2);
}

double CNuggetComponent::Gamma(const RPoint& a, const RPoint& b) const {
    // Only the sizes of the differences count, so the order of a and b makes no difference.
    return NuggetValue(N0, N1, b.x - a.x, b.y - a.y);
}

void CNuggetComponent::Describe(VarioComponentDesc& out) const {
    // A nugget has no direction, so a default anisotropy is reported. N0 goes first and N1 second,
    // the order in which the table's scale and param are later passed to NuggetValue.
    out.type = kVarioNugget;
    out.anisotropy = CAnisotropy();
    out.parameters = {N0, N1};
}

// ---- the model ----

CVariogramModel::CVariogramModel(const std::vector<VarioComponent>& records) {
    // Components are added in record order, which is also the order of summation. An empty list
    // gets through the loop but fails IsValid, so it throws as well.
    try {
        for (const VarioComponent& r : records) {
            if (r.type == kVarioNugget) {
                Add(CNuggetComponent(r.scale, r.param));
                continue;
            }
            // Add stores a clone, so this object is only a temporary and is deleted straight
            // after.
            const CScaledComponent* c = MakeScaled(r);
            Add(*c);
            delete c;
        }
        if (!IsValid())
            GRD_THROW_ERROR(-1);
    } catch (...) {
        Clear(); // a constructor that throws runs no destructor
        throw;
    }
}

// A deep copy in the same order: each model owns its components, and sharing the pointers would
// make two destructors delete them.
CVariogramModel::CVariogramModel(const CVariogramModel& o) {
    for (const CVariogramComponent* c : o.components)
        components.items.push_back(c->Clone());
}

CVariogramModel& CVariogramModel::operator=(const CVariogramModel& o) {
    // Without this test a self-assignment would delete the components it is about to clone.
    if (this == &o)
        return *this;
    Clear();
    for (const CVariogramComponent* c : o.components)
        components.items.push_back(c->Clone());
    return *this;
}

CVariogramModel::~CVariogramModel() {
    Clear();
}

// The model keeps a clone and the caller keeps its own object, so a stack temporary can be passed.
// Nothing is validated here; that is left to IsValid.
void CVariogramModel::Add(const CVariogramComponent& c) {
    components.items.push_back(c.Clone());
}

void CVariogramModel::Clear() {
    for (CVariogramComponent* c : components.items)
        delete c; // deleting null is a no-op
    components.items.clear();
}

double CVariogramModel::Gamma(const RPoint& a, const RPoint& b) const {
    double sum = 0.0;
    for (const CVariogramComponent* c : components)
        sum += c->Gamma(a, b);
    return sum;
}

double CVariogramModel::Gamma(const RPoint& p, const RRect& block) const {
    // Nine point-to-point values, one for each sample of the block, paired with p.
    return BlockMean(block, [&](double x, double y) { return Gamma(RPoint(x, y), p); });
}

double CVariogramModel::Gamma(const RRect& a, const RRect& b) const {
    // Each sample of a goes through the point-to-block mean over b, 81 point pairs in all. With
    // the same block passed twice, nine of those pairs coincide and get only N0 from a nugget.
    return BlockMean(a, [&](double x, double y) { return Gamma(RPoint(x, y), b); });
}

bool CVariogramModel::IsValid() const {
    if (components.empty())
        return false;
    for (const CVariogramComponent* c : components)
        if (!c->IsValid())
            return false;
    // The components are checked first, then the sum at one sample lag. A total that is zero,
    // negative or NaN there is refused; a logarithmic component alone, for example, fails if its
    // normalised lag for this pair is 1 or less.
    return Gamma(RPoint(0, 0), RPoint(1, 1)) >= DBL_MIN;
}

} // namespace grd

// ---- the flat table ----

namespace grd {

namespace {

// Whether c is exactly one of the classes whose formulas the table repeats.
bool IsBuiltIn(const CVariogramComponent& c) {
    // The comparison is on the exact class. A class derived from one of these is not matched,
    // since it may override the formula, and is then evaluated through its own Gamma.
    static const std::type_info* const classes[] = {
        &typeid(CExponentialComponent), &typeid(CGaussianComponent),
        &typeid(CLinearComponent),      &typeid(CLogarithmicComponent),
        &typeid(CNuggetComponent),      &typeid(CPowerComponent),
        &typeid(CQuadraticComponent),   &typeid(CRationalQuadraticComponent),
        &typeid(CSphericalComponent),   &typeid(CWaveComponent),
        &typeid(CCubicComponent),       &typeid(CPentasphericalComponent)};
    const std::type_info& type = typeid(c);
    for (const std::type_info* t : classes)
        if (type == *t)
            return true;
    return false;
}

} // namespace

// Entries follow the order of the model's components, because a floating-point sum depends on its
// order. The component pointers are borrowed, not cloned.
CVariogramTable::CVariogramTable(const CVariogramModel& model) {
    VarioComponentDesc desc;
    for (const CVariogramComponent* c : model.Components()) {
        // Type -1 marks a class unknown to the table; for it only the pointer is used, and the
        // numbers stay zero.
        Entry e{-1, c, 0.0, 0.0, 0.0, 0.0, 0.0};
        if (IsBuiltIn(*c)) {
            c->Describe(desc);
            const CAnisotropy& a = desc.anisotropy;
            // Only the power and nugget descriptions carry a second parameter, so param starts at
            // 0 and is filled in below when there is one.
            e = Entry{desc.type, c, a.GetA(), a.GetB(), a.GetC(), desc.parameters.at(0), 0.0};
            if (desc.parameters.size() > 1)
                e.param = desc.parameters[1];
        }
        entries.push_back(e);
    }
}

// The lag goes from a to the point, as in CScaledComponent::Gamma.
template <class Shape>
void CVariogramTable::AddScaled(const Entry& e, const RPoint& a, const CDatum* points, int n, double* out,
                                Shape shape) const {
    for (int k = 0; k < n; ++k) {
        const double dx = points[k].x - a.x, dy = points[k].y - a.y;
        // B multiplies dx * dy once, so it holds the whole cross term. With A = 0.04, B = 0, C =
        // 0.25 and a lag of (3, 1), h2 is 0.36 + 0.25 = 0.61. Regrouping the products could change
        // the last bits of the result.
        out[k] += shape(dx * e.A * dx + dx * e.B * dy + dy * e.C * dy);
    }
}

void CVariogramTable::GammaRow(const RPoint& a, const CDatum* points, int n, double* out) const {
    // The row is cleared first because each component adds to it; earlier contents of out are
    // lost.
    std::fill(out, out + n, 0.0);
    for (const Entry& e : entries) {
        const double C = e.scale;
        // The labels are plain numbers and must match the kVario constants that Describe stores in
        // the type: 4 has to be the nugget and 5 the power. Renumbering the constants means
        // changing the labels too.
        switch (e.type) {
        case 0:
            AddScaled(e, a, points, n, out, [C](double h2) { return ExponentialShape(C, h2); });
            break;
        case 1:
            AddScaled(e, a, points, n, out, [C](double h2) { return GaussianShape(C, h2); });
            break;
        case 2:
            AddScaled(e, a, points, n, out, [C](double h2) { return LinearShape(C, h2); });
            break;
        case 3:
            AddScaled(e, a, points, n, out, [C](double h2) { return LogarithmicShape(C, h2); });
            break;
        case 4:
            for (int k = 0; k < n; ++k)
                out[k] += NuggetValue(e.scale, e.param, points[k].x - a.x, points[k].y - a.y);
            break;
        case 5: {
            const double p = e.param;
            AddScaled(e, a, points, n, out, [C, p](double h2) { return PowerShape(C, p, h2); });
            break;
        }
        case 6:
            AddScaled(e, a, points, n, out, [C](double h2) { return QuadraticShape(C, h2); });
            break;
        case 7:
            AddScaled(e, a, points, n, out, [C](double h2) { return RationalQuadraticShape(C, h2); });
            break;
        case 8:
            AddScaled(e, a, points, n, out, [C](double h2) { return SphericalShape(C, h2); });
            break;
        case 9:
            AddScaled(e, a, points, n, out, [C](double h2) { return WaveShape(C, h2); });
            break;
        case 10:
            AddScaled(e, a, points, n, out, [C](double h2) { return CubicShape(C, h2); });
            break;
        case 11:
            AddScaled(e, a, points, n, out, [C](double h2) { return PentasphericalShape(C, h2); });
            break;
        default:
            // Type -1 arrives here, and the component itself is asked for each pair.
            for (int k = 0; k < n; ++k)
                out[k] += e.component->Gamma(a, RPoint(points[k].x, points[k].y));
            break;
        }
    }
}

double CVariogramTable::Gamma(const CDatum& a, const CDatum& b) const {
    double value;
    // A row of one point; GammaRow zeroes value before adding to it.
    GammaRow(RPoint(a.x, a.y), &b, 1, &value);
    return value;
}

double CVariogramTable::Sill() const {
    double sill = 0.0;
    for (const Entry& e : entries) {
        // One such component decides the answer, so the sum is abandoned at once.
        if (e.type < 0 || e.type == kVarioLinear || e.type == kVarioLogarithmic || e.type == kVarioPower)
            return HUGE_VAL;
        // A nugget of 1 and 2 with a spherical component of scale 7 gives 10. A table without
        // entries gives 0.
        sill += e.type == kVarioNugget ? e.scale + e.param : e.scale;
    }
    return sill;
}

} // namespace grd
