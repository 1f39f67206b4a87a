// The point transforms of image registration, one class per warping method.
#pragma once

#include <geoxform/ImageRegistration.h>

#include "Util.h"

class CWarper {
public:
    virtual ~CWarper() = default;
    virtual CWarper* Clone() const = 0;
    virtual bool Fit(const RPoints& source, const RPoints& target) = 0;
    virtual RPoint Evaluate(const RPoint& point) const = 0;

    void Normalize(const RPoints& source);

protected:
    double NormU(double x) const { return (x - centreX_) / scale_; }
    double NormV(double y) const { return (y - centreY_) / scale_; }

    // The start of every fit over normalised control points: false when there
    // are fewer than `minimum`, else the points are normalised.
    bool Begin(const RPoints& source, const RPoints& target, int minimum);
    // Forgets the normalised control points of a model that no longer needs them.
    void DropNodes();

    // The least-squares fit of the models here. design(A, i, u, v) fills the
    // rows of control point i at the normalised (u, v).
    //  - Two columns: one row per point, solved for x and y at once; X gets
    //    `unknowns` rows.
    //  - One column: `rowsPerPoint` rows per point whose right-hand sides
    //    value(i, r) gives.
    // A failed solve leaves the solution empty.
    template <class Design> bool FitColumns(const RPoints& target, int unknowns, Design design, RMatrix& X);
    template <class Design, class Value>
    bool FitVector(int rowsPerPoint, int unknowns, Design design, Value value, RVector& x);

    double centreX_ = 0;
    double centreY_ = 0;
    double scale_ = 1;
    RVector u_;
    RVector v_;
};

class CRadialBasisWarper : public CWarper {
public:
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;
    virtual double Kernel(double dx, double dy) const = 0;

protected:
    RMatrix weights_;
    RMatrix affine_;
};

#define GEOXFORM_KERNEL_WARPER(Name)                                                                         \
    class Name : public CRadialBasisWarper {                                                                 \
    public:                                                                                                  \
        CWarper* Clone() const override { return new Name(*this); }                                          \
        double Kernel(double dx, double dy) const override;                                                  \
    };
GEOXFORM_KERNEL_WARPER(CThinPlateSplineWarper)
GEOXFORM_KERNEL_WARPER(CNaturalCubicSplineWarper)
GEOXFORM_KERNEL_WARPER(CMarcovSplineWarper)
GEOXFORM_KERNEL_WARPER(CExponentialSplineWarper)
GEOXFORM_KERNEL_WARPER(CRationalQuadraticSplineWarper)
#undef GEOXFORM_KERNEL_WARPER

class CInverseDistanceWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CInverseDistanceWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RMatrix trend_;
    RVector residualX_;
    RVector residualY_;
};

class CQuadraticWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CQuadraticWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RMatrix coeff_;
};

class CAffineWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CAffineWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RMatrix coeff_;
};

class CSimilarityWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CSimilarityWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RVector coeff_;
};

class CAxisScaleWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CAxisScaleWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RMatrix coeff_;
};

class CUniformScaleWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CUniformScaleWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override;

private:
    RVector coeff_;
};

class CTranslationWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CTranslationWarper(*this); }
    bool Fit(const RPoints& source, const RPoints& target) override;
    RPoint Evaluate(const RPoint& point) const override { return {point.x + shiftX_, point.y + shiftY_}; }

private:
    double shiftX_ = 0;
    double shiftY_ = 0;
};

class CIdentityWarper : public CWarper {
public:
    CWarper* Clone() const override { return new CIdentityWarper(*this); }
    bool Fit(const RPoints&, const RPoints&) override { return true; }
    RPoint Evaluate(const RPoint& point) const override { return point; }
};

// A new warper of the method (0..12); null for any other value.
CWarper* MakeWarper(int method);
