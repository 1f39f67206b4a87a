// The linear filters: fixed kernels, kernels generated from the window size
// and parameters, and the user's own kernel.
#include "DigitalFilterClasses.h"

#include <cfloat>
#include <cmath>

namespace grd {

namespace {

const CParamProp kDistancePower{"Power", 0, 100, 0};
const CParamProp kInversePower{"Power", 0, 100, 0};
const CParamProp kCentralWeight{"Central Weight", -DBL_MAX, DBL_MAX, 0};
const CParamProp kAlpha{"Alpha", 0, 100, 0};

} // namespace

CLinearFilter::CLinearFilter(int nRow, int nCol)
    : CDigitalFilter(nRow, nCol), weights_(static_cast<size_t>(nRow) * nCol, 0.0) {
    AddFlags(kLinear);
}

// The kernel is copied row by row, so weights must point to at least nRow * nCol doubles.
CLinearFilter::CLinearFilter(int nRow, int nCol, const double* weights)
    : CDigitalFilter(nRow, nCol), weights_(weights, weights + static_cast<size_t>(nRow) * nCol) {
    AddFlags(kLinear);
}

double CLinearFilter::Weight(int i, int j) const {
    return weights_[static_cast<size_t>(i) * nCol() + j];
}

// Blank nodes drop out of both sums, so the divisor is the weight actually used. With nine weights
// of 1 and seven valid nodes the result is their sum over 7, and kernels need no scaling
// beforehand. The window must hold an entry for each weight, in the same row order.
bool CLinearFilter::Evaluate(FilterWindow& window, double& result) const {
    double s = 0, w = 0;
    int counted = 0;
    const size_t n = weights_.size();
    for (size_t e = 0; e < n; ++e) {
        const double weight = weights_[e];
        // A weight that is not a number counts as zero, like a zero weight.
        const bool used = window[e].second && weight != 0.0 && !std::isnan(weight);
        const double uw = used ? weight : 0.0;
        // An unused value is kept out of the product, because an infinity or not-a-number times
        // zero would still spoil the sum.
        s += uw * (used ? window[e].first : 0.0);
        w += uw;
        counted += used;
    }
    // The count decides here and not w, which may be zero for a derivative kernel with valid
    // nodes.
    if (counted == 0)
        return false;
    // Kernels whose weights sum to zero (derivatives) give the plain sum.
    result = std::fabs(w) <= DBL_EPSILON ? s : s / w;
    return true;
}

// The weights are still zero after this; each concrete constructor calls GenerateWeights itself,
// since a virtual call from here would not reach its version.
CGeneratedLinearFilter::CGeneratedLinearFilter() : CLinearFilter(5, 5) {
    AddFlags(kResizable);
}

void CGeneratedLinearFilter::Resize(int nRow, int nCol) {
    // The size comes first because the generators read nRow() and nCol(). Weights set by hand in a
    // user kernel are lost, as regeneration overwrites them.
    SetWindowSize(nRow, nCol);
    weights_.assign(static_cast<size_t>(nRow) * nCol, 0.0);
    GenerateWeights();
}

CMovingAverageFilter::CMovingAverageFilter() {
    GenerateWeights();
}

void CMovingAverageFilter::GenerateWeights() {
    weights_.assign(weights_.size(), 1.0);
}

CDistanceWeightingFilter::CDistanceWeightingFilter() {
    AddFlags(kHasParam1);
    GenerateWeights();
}

const CParamProp* CDistanceWeightingFilter::Param1Prop() const {
    return &kDistancePower;
}

void CDistanceWeightingFilter::Param1(double value) {
    power_ = value;
    GenerateWeights();
}

void CDistanceWeightingFilter::GenerateWeights() {
    const int h = nRow() / 2, k = nCol() / 2;
    for (int i = 0; i < nRow(); ++i)
        for (int j = 0; j < nCol(); ++j) {
            // Equal weights lie on concentric rectangles.
            double d = std::fmax(std::abs(i - h) / (h + 1.0), std::abs(j - k) / (k + 1.0));
            // Dividing by half size plus one keeps d below 1, so the rim still counts. In a 5 x 5
            // window with power 1 the centre weighs 1, the inner ring 2/3 and the outer ring 1/3;
            // power 0 makes them equal.
            At(i, j) = std::pow(1.0 - d, power_);
        }
}

CInverseDistanceFilter::CInverseDistanceFilter() {
    AddFlags(kHasParam1 | kHasParam2);
    GenerateWeights();
}

const CParamProp* CInverseDistanceFilter::Param1Prop() const {
    return &kInversePower;
}

void CInverseDistanceFilter::Param1(double value) {
    power_ = value;
    GenerateWeights();
}

const CParamProp* CInverseDistanceFilter::Param2Prop() const {
    return &kCentralWeight;
}

void CInverseDistanceFilter::Param2(double value) {
    centralWeight_ = value;
    GenerateWeights();
}

void CInverseDistanceFilter::GenerateWeights() {
    const int h = nRow() / 2, k = nCol() / 2;
    for (int i = 0; i < nRow(); ++i)
        for (int j = 0; j < nCol(); ++j) {
            const double d2 = static_cast<double>((i - h) * (i - h) + (j - k) * (j - k));
            // Halving the exponent turns the squared distance into distance^-power without a root.
            // With power 2 a side neighbour weighs 1 and a diagonal one 0.5. The centre needs its
            // own weight, as its distance of zero would give infinity for a positive power.
            At(i, j) = (i == h && j == k) ? centralWeight_ : std::pow(d2, -power_ / 2.0);
        }
}

CGaussianLowPassFilter::CGaussianLowPassFilter() {
    AddFlags(kHasParam1);
    GenerateWeights();
}

const CParamProp* CGaussianLowPassFilter::Param1Prop() const {
    return &kAlpha;
}

void CGaussianLowPassFilter::Param1(double value) {
    alpha_ = value;
    GenerateWeights();
}

void CGaussianLowPassFilter::GenerateWeights() {
    const int h = nRow() / 2, k = nCol() / 2;
    // The bell is scaled by the half sizes; a window of one row or column has
    // none, and its zero weights make every node blank.
    if (h == 0 || k == 0) {
        weights_.assign(weights_.size(), 0.0);
        return;
    }
    for (int i = 0; i < nRow(); ++i)
        for (int j = 0; j < nCol(); ++j) {
            const double u = static_cast<double>(i - h) / h;
            const double v = static_cast<double>(j - k) / k;
            // With alpha 1 in a 5 x 5 window the centre weighs 1, the middle of an edge exp(-1),
            // about 0.37, and a corner exp(-2), about 0.14. Alpha 0 gives a plain average.
            At(i, j) = std::exp(-alpha_ * (u * u + v * v));
        }
}

CUserDefinedFilter::CUserDefinedFilter() {
    AddFlags(kEditable);
    GenerateWeights();
}

void CUserDefinedFilter::Weight(int i, int j, double w) {
    At(i, j) = w;
}

// A single 1 at the centre returns the grid unchanged until weights are edited; a blank centre
// stays blank, as no other entry counts.
void CUserDefinedFilter::GenerateWeights() {
    weights_.assign(weights_.size(), 0.0);
    At(nRow() / 2, nCol() / 2) = 1.0;
}

} // namespace grd
