// The variogram model of kriging: the semivariance between two places as the
// sum of elementary components, each a closed-form function of a normalised,
// possibly anisotropic lag h (1 at the component's range ellipse).
#pragma once

#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// The type codes of the variogram components (VarioComponent::type and
// VarioComponentDesc::type), and their names as the command line spells
// them, by code.
enum VariogramType : int {
    kVarioExponential = 0,
    kVarioGaussian = 1,
    kVarioLinear = 2,
    kVarioLogarithmic = 3,
    kVarioNugget = 4,
    kVarioPower = 5,
    kVarioQuadratic = 6,
    kVarioRationalQuadratic = 7,
    kVarioSpherical = 8,
    kVarioWave = 9,
    kVarioCubic = 10,
    kVarioPentaspherical = 11,
};
inline constexpr int kVariogramTypeCount = 12;
inline constexpr const char* kVariogramTypeNames[kVariogramTypeCount] = {
    "exponential", "gaussian",           "linear",    "logarithmic", "nugget", "power",
    "quadratic",   "rational-quadratic", "spherical", "wave",        "cubic",  "pentaspherical",
};

// What a component says about itself: its type code, its anisotropy (the
// identity for the nugget) and its parameters ({C}; {C, p} for the power
// model; {zero-lag part, distance part} for the nugget).
struct MESHCORE_API VarioComponentDesc {
    int type = 0;
    CAnisotropy anisotropy;
    std::vector<double> parameters;
};

class MESHCORE_API CVariogramComponent {
public:
    virtual ~CVariogramComponent() = default;
    // A new heap copy; the caller owns it.
    virtual CVariogramComponent* Clone() const = 0;
    virtual double Gamma(const RPoint& a, const RPoint& b) const = 0;
    virtual bool IsValid() const = 0;
    virtual void Describe(VarioComponentDesc& out) const = 0;
};

// The common part of the ten components that scale a function of the
// squared normalised lag h2 by C.
class MESHCORE_API CScaledComponent : public CVariogramComponent {
public:
    CScaledComponent() = default;
    CScaledComponent(const CAnisotropy& anisotropy, double C) : anisotropy(anisotropy), C(C) {}

    double Gamma(const RPoint& a, const RPoint& b) const override {
        return Shape(anisotropy.Distance2(a, b));
    }
    bool IsValid() const override { return anisotropy.IsValid() && C >= 0; }
    void Describe(VarioComponentDesc& out) const override;

    const CAnisotropy& Anisotropy() const { return anisotropy; }
    double Scale() const { return C; }

protected:
    virtual int Type() const = 0;
    // The component's value at the squared lag h2, C included.
    virtual double Shape(double h2) const = 0;

    CAnisotropy anisotropy;
    double C = 0;
};

#define GRD_SCALED_COMPONENT(NAME)                                                                           \
    class MESHCORE_API NAME : public CScaledComponent {                                                      \
    public:                                                                                                  \
        NAME() = default;                                                                                    \
        NAME(const CAnisotropy& anisotropy, double C) : CScaledComponent(anisotropy, C) {}                   \
        CVariogramComponent* Clone() const override { return new NAME(*this); }                              \
                                                                                                             \
    protected:                                                                                               \
        int Type() const override;                                                                           \
        double Shape(double h2) const override;                                                              \
    };

GRD_SCALED_COMPONENT(CExponentialComponent)       // 0
GRD_SCALED_COMPONENT(CGaussianComponent)          // 1
GRD_SCALED_COMPONENT(CLinearComponent)            // 2
GRD_SCALED_COMPONENT(CLogarithmicComponent)       // 3
GRD_SCALED_COMPONENT(CQuadraticComponent)         // 6
GRD_SCALED_COMPONENT(CRationalQuadraticComponent) // 7
GRD_SCALED_COMPONENT(CSphericalComponent)         // 8
GRD_SCALED_COMPONENT(CWaveComponent)              // 9
GRD_SCALED_COMPONENT(CCubicComponent)             // 10
GRD_SCALED_COMPONENT(CPentasphericalComponent)    // 11

#undef GRD_SCALED_COMPONENT

// 5: C h^p, valid for DBL_MIN <= p < 2.
class MESHCORE_API CPowerComponent : public CScaledComponent {
public:
    CPowerComponent() = default;
    CPowerComponent(const CAnisotropy& anisotropy, double C, double p)
        : CScaledComponent(anisotropy, C), p(p) {}
    CVariogramComponent* Clone() const override { return new CPowerComponent(*this); }
    bool IsValid() const override;
    void Describe(VarioComponentDesc& out) const override;
    double Exponent() const { return p; }

protected:
    int Type() const override { return 5; }
    double Shape(double h2) const override;

private:
    double p = 1;
};

// 4: N0 between coincident points, N0 + N1 elsewhere; no anisotropy.
class MESHCORE_API CNuggetComponent : public CVariogramComponent {
public:
    CNuggetComponent() = default;
    CNuggetComponent(double N0, double N1) : N0(N0), N1(N1) {}
    CVariogramComponent* Clone() const override { return new CNuggetComponent(*this); }
    double Gamma(const RPoint& a, const RPoint& b) const override;
    bool IsValid() const override { return N0 >= 0 && N1 >= 0; }
    void Describe(VarioComponentDesc& out) const override;

private:
    double N0 = 0;
    double N1 = 0;
};

class MESHCORE_API CVariogramComponents {
public:
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const CVariogramComponent* operator[](size_t i) const { return items[i]; }
    std::vector<CVariogramComponent*>::const_iterator begin() const { return items.begin(); }
    std::vector<CVariogramComponent*>::const_iterator end() const { return items.end(); }

private:
    friend class CVariogramModel;
    std::vector<CVariogramComponent*> items;
};

// Owns its components; copies are deep.
class MESHCORE_API CVariogramModel {
public:
    CVariogramModel() = default;
    // One component per record, in order; an unknown type, an invalid
    // anisotropy or an invalid model raise the internal error.
    explicit CVariogramModel(const std::vector<VarioComponent>& components);
    CVariogramModel(const CVariogramModel& o);
    CVariogramModel& operator=(const CVariogramModel& o);
    ~CVariogramModel();

    // Appends a clone of c; the caller keeps c.
    void Add(const CVariogramComponent& c);
    void Clear();

    double Gamma(const RPoint& a, const RPoint& b) const;
    double Gamma(const CDatum& a, const CDatum& b) const { return Gamma(RPoint(a.x, a.y), RPoint(b.x, b.y)); }
    double Gamma(const CDatum& a, const RPoint& b) const { return Gamma(RPoint(a.x, a.y), b); }
    // Means over the block by the 3 x 3 Gauss-Legendre product rule.
    double Gamma(const RPoint& p, const RRect& block) const;
    double Gamma(const CDatum& d, const RRect& block) const { return Gamma(RPoint(d.x, d.y), block); }
    double Gamma(const RRect& a, const RRect& b) const;

    const CVariogramComponents& Components() const { return components; }
    // Not empty, every component valid, and not zero between (0, 0) and (1, 1).
    bool IsValid() const;

private:
    CVariogramComponents components;
};

} // namespace grd
