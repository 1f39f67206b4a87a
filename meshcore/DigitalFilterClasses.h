// The concrete digital filters behind CDigitalFilter::New: linear kernels
// (fixed, generated and user-edited), order and moment statistics, and the
// compass gradient sets.
#pragma once

#include <meshcore/DigitalFilter.h>

#include "Utility.h"

#include <array>
#include <vector>

// Every filter's internal errors name the filter unit, wherever they are raised.
#define FILTER_ASSERT(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::grd::SetReportLocation("DigitalFilter.cpp", __LINE__);                                         \
            ::grd::ThrowError(-1);                                                                           \
        }                                                                                                    \
    } while (0)

namespace grd {

// A convolution kernel: a weighted mean of the valid nodes, or their plain
// weighted sum when the weights met sum to zero.
class CLinearFilter : public CDigitalFilter {
public:
    CLinearFilter(int nRow, int nCol);
    CLinearFilter(int nRow, int nCol, const double* weights);

    using CDigitalFilter::Weight;
    double Weight(int i, int j) const override;
    bool Evaluate(FilterWindow& window, double& result) const override;

protected:
    std::vector<double> weights_;
};

// Weights made from the window size and the parameters; remade on every
// resize and parameter change.
class CGeneratedLinearFilter : public CLinearFilter {
public:
    CGeneratedLinearFilter();
    void Resize(int nRow, int nCol) override;
    virtual void GenerateWeights() = 0;

protected:
    double& At(int i, int j) { return weights_[static_cast<size_t>(i) * nCol() + j]; }
};

class CMovingAverageFilter : public CGeneratedLinearFilter {
public:
    CMovingAverageFilter();
    void GenerateWeights() override;
};

class CDistanceWeightingFilter : public CGeneratedLinearFilter {
public:
    CDistanceWeightingFilter();
    const CParamProp* Param1Prop() const override;
    void Param1(double value) override;
    double Param1() const override { return power_; }
    void GenerateWeights() override;

private:
    double power_ = 1.0;
};

class CInverseDistanceFilter : public CGeneratedLinearFilter {
public:
    CInverseDistanceFilter();
    const CParamProp* Param1Prop() const override;
    void Param1(double value) override;
    double Param1() const override { return power_; }
    const CParamProp* Param2Prop() const override;
    void Param2(double value) override;
    double Param2() const override { return centralWeight_; }
    void GenerateWeights() override;

private:
    double power_ = 1.0;
    double centralWeight_ = 2.0;
};

class CGaussianLowPassFilter : public CGeneratedLinearFilter {
public:
    CGaussianLowPassFilter();
    const CParamProp* Param1Prop() const override;
    void Param1(double value) override;
    double Param1() const override { return alpha_; }
    void GenerateWeights() override;

private:
    double alpha_ = 4.0;
};

class CUserDefinedFilter : public CGeneratedLinearFilter {
public:
    CUserDefinedFilter();
    using CLinearFilter::Weight;
    void Weight(int i, int j, double w) override;
    void GenerateWeights() override;
};

// Filters without weights.
class CNonlinearFilter : public CDigitalFilter {
public:
    using CDigitalFilter::CDigitalFilter;
};

class CResizableNonlinearFilter : public CNonlinearFilter {
public:
    CResizableNonlinearFilter();
    void Resize(int nRow, int nCol) override;
};

// The value at one position of the ascending order of the valid entries.
class COrderStatisticFilter : public CResizableNonlinearFilter {
protected:
    // Copies the valid values into the scratch array and returns their number.
    size_t GatherValid(const FilterWindow& window) const;
    // The value at position k of the n gathered values (k < n), by selection.
    double Select(size_t n, size_t k) const;
    double Least(size_t n) const;
    double Greatest(size_t n) const;

private:
    // Plain values select faster than window entries; the array grows once
    // to the window's size and is reused for every node.
    mutable std::vector<double> scratch_;
};

class CMinimumFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CLowerQuartileFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CMedianFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CUpperQuartileFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CMaximumFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CRangeFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CMedianDifferenceFilter : public COrderStatisticFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};

// Mean and sum of squared deviations of the valid entries.
class CMomentFilter : public CResizableNonlinearFilter {
protected:
    static bool Moments(const FilterWindow& window, double& mean, double& ss, int& n);
};

class CStandardDeviationFilter : public CMomentFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CVarianceFilter : public CMomentFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};
class CCoefficientOfVariationFilter : public CMomentFilter {
public:
    bool Evaluate(FilterWindow& window, double& result) const override;
};

class CThresholdAveragingFilter : public CResizableNonlinearFilter {
public:
    CThresholdAveragingFilter();
    const CParamProp* Param1Prop() const override;
    void Param1(double value) override { threshold_ = value; }
    double Param1() const override { return threshold_; }
    bool Evaluate(FilterWindow& window, double& result) const override;

private:
    double threshold_ = 0.0;
};

// Eight 3 x 3 kernels, each the one before turned by one place of the outer
// ring; the response of greatest magnitude wins.
class CCompassFilter : public CNonlinearFilter {
public:
    using Kernel = std::array<double, 9>;
    explicit CCompassFilter(const Kernel& first);
    bool Evaluate(FilterWindow& window, double& result) const override;
    const Kernel& KernelAt(int t) const { return kernels_[static_cast<size_t>(t)]; }

private:
    std::array<Kernel, 8> kernels_;
};

class CPrewittCompassFilter : public CCompassFilter {
public:
    CPrewittCompassFilter();
};
class CKirschCompassFilter : public CCompassFilter {
public:
    CKirschCompassFilter();
};
class CRobinson3CompassFilter : public CCompassFilter {
public:
    CRobinson3CompassFilter();
};
class CRobinson5CompassFilter : public CCompassFilter {
public:
    CRobinson5CompassFilter();
};

// The weights of a predefined kernel (ids 5 to 48): window size and values.
struct PredefinedKernel {
    int id;
    int size;
    const double* weights;
};
// The kernel of a predefined id, null for the other ids.
const PredefinedKernel* FindPredefinedKernel(int id);

} // namespace grd
