#include <meshcore/VariogramModel.h>

#include <cfloat>
#include <cmath>

#include "Utility.h"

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
constexpr double kFar = 0.112701665;
constexpr double kCornerWeight = 25.0 / 324.0;
constexpr double kEdgeWeight = 40.0 / 324.0;
constexpr double kCentreWeight = 64.0 / 324.0;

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
    return corners * kCornerWeight + edges * kEdgeWeight + value(s.x[1], s.y[1]) * kCentreWeight;
}

// A component of a scaled type from its record.
CScaledComponent* MakeScaled(const VarioComponent& r) {
    const CAnisotropy a(r.angle, r.range1, r.range2);
    switch (r.type) {
    case 0:
        return new CExponentialComponent(a, r.scale);
    case 1:
        return new CGaussianComponent(a, r.scale);
    case 2:
        return new CLinearComponent(a, r.scale);
    case 3:
        return new CLogarithmicComponent(a, r.scale);
    case 5:
        return new CPowerComponent(a, r.scale, r.param);
    case 6:
        return new CQuadraticComponent(a, r.scale);
    case 7:
        return new CRationalQuadraticComponent(a, r.scale);
    case 8:
        return new CSphericalComponent(a, r.scale);
    case 9:
        return new CWaveComponent(a, r.scale);
    case 10:
        return new CCubicComponent(a, r.scale);
    case 11:
        return new CPentasphericalComponent(a, r.scale);
    default:
        GRD_THROW_ERROR(-1);
    }
}

} // namespace

// ---- components ----

void CScaledComponent::Describe(VarioComponentDesc& out) const {
    out.type = Type();
    out.anisotropy = anisotropy;
    out.parameters = {C};
}

int CExponentialComponent::Type() const {
    return 0;
}
double CExponentialComponent::Shape(double h2) const {
    const double h = std::sqrt(h2);
    return h > kExpLimit ? C : C * (1 - std::exp(-h));
}

int CGaussianComponent::Type() const {
    return 1;
}
double CGaussianComponent::Shape(double h2) const {
    return h2 > kExpLimit ? C : C * (1 - std::exp(-h2));
}

int CLinearComponent::Type() const {
    return 2;
}
double CLinearComponent::Shape(double h2) const {
    return C * std::sqrt(h2);
}

int CLogarithmicComponent::Type() const {
    return 3;
}
double CLogarithmicComponent::Shape(double h2) const {
    return 0.5 * C * std::log(std::max(h2, kLogFloor));
}

int CQuadraticComponent::Type() const {
    return 6;
}
double CQuadraticComponent::Shape(double h2) const {
    return h2 > 1 ? C : C * (2 * std::sqrt(h2) - h2);
}

int CRationalQuadraticComponent::Type() const {
    return 7;
}
double CRationalQuadraticComponent::Shape(double h2) const {
    return C * h2 / (1 + h2);
}

int CSphericalComponent::Type() const {
    return 8;
}
double CSphericalComponent::Shape(double h2) const {
    return h2 > 1 ? C : C * std::sqrt(h2) * (1.5 - 0.5 * h2);
}

int CWaveComponent::Type() const {
    return 9;
}
double CWaveComponent::Shape(double h2) const {
    if (h2 <= DBL_EPSILON)
        return C * h2 / 6;
    const double h = std::sqrt(h2);
    return C * (1 - std::sin(h) / h);
}

int CCubicComponent::Type() const {
    return 10;
}
double CCubicComponent::Shape(double h2) const {
    if (h2 > 1)
        return C;
    const double h = std::sqrt(h2), h3 = h2 * h;
    return C * (7 * h2 - 8.75 * h3 + 3.5 * h3 * h2 - 0.75 * h3 * h2 * h2);
}

int CPentasphericalComponent::Type() const {
    return 11;
}
double CPentasphericalComponent::Shape(double h2) const {
    if (h2 > 1)
        return C;
    const double h = std::sqrt(h2), h3 = h2 * h;
    return C * (1.875 * h - 1.25 * h3 + 0.375 * h3 * h2);
}

bool CPowerComponent::IsValid() const {
    return CScaledComponent::IsValid() && p >= DBL_MIN && p < 2;
}
void CPowerComponent::Describe(VarioComponentDesc& out) const {
    CScaledComponent::Describe(out);
    out.parameters.push_back(p);
}
double CPowerComponent::Shape(double h2) const {
    return C * std::pow(h2, p / 2);
}

double CNuggetComponent::Gamma(const RPoint& a, const RPoint& b) const {
    const bool together = std::fabs(b.x - a.x) <= DBL_MIN && std::fabs(b.y - a.y) <= DBL_MIN;
    return together ? N0 : N0 + N1;
}

void CNuggetComponent::Describe(VarioComponentDesc& out) const {
    out.type = 4;
    out.anisotropy = CAnisotropy();
    out.parameters = {N0, N1};
}

// ---- the model ----

CVariogramModel::CVariogramModel(const std::vector<VarioComponent>& records) {
    try {
        for (const VarioComponent& r : records) {
            if (r.type == 4) {
                Add(CNuggetComponent(r.scale, r.param));
                continue;
            }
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

CVariogramModel::CVariogramModel(const CVariogramModel& o) {
    for (const CVariogramComponent* c : o.components)
        components.items.push_back(c->Clone());
}

CVariogramModel& CVariogramModel::operator=(const CVariogramModel& o) {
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
    return BlockMean(block, [&](double x, double y) { return Gamma(RPoint(x, y), p); });
}

double CVariogramModel::Gamma(const RRect& a, const RRect& b) const {
    return BlockMean(a, [&](double x, double y) { return Gamma(RPoint(x, y), b); });
}

bool CVariogramModel::IsValid() const {
    if (components.empty())
        return false;
    for (const CVariogramComponent* c : components)
        if (!c->IsValid())
            return false;
    return Gamma(RPoint(0, 0), RPoint(1, 1)) >= DBL_MIN;
}

} // namespace grd
