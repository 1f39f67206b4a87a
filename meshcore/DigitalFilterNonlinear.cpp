// The nonlinear filters: order statistics by selection, moment statistics,
// threshold averaging and the compass gradient sets.
#include "DigitalFilterClasses.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace grd {

namespace {

const CParamProp kThreshold{"Threshold", 0, DBL_MAX, 0};

} // namespace

CResizableNonlinearFilter::CResizableNonlinearFilter() : CNonlinearFilter(5, 5) {
    AddFlags(kResizable);
}

// There is no kernel to rebuild: the statistics work on whatever window Evaluate is given.
void CResizableNonlinearFilter::Resize(int nRow, int nCol) {
    SetWindowSize(nRow, nCol);
}

// Packs the valid values at the front of scratch_ and returns their count. The buffer grows but
// never shrinks, so entries from n onward are leftovers of earlier windows and must not be read.
// As this const method writes shared storage, one filter object must not evaluate two windows at
// the same time.
size_t COrderStatisticFilter::GatherValid(const FilterWindow& window) const {
    if (scratch_.size() < window.size())
        scratch_.resize(window.size());
    size_t n = 0;
    for (const auto& e : window)
        if (e.second)
            scratch_[n++] = e.first;
    return n;
}

// Finds the value that would stand at index k if the first n were sorted, without sorting them
// fully. Needs k < n. The values are reordered but none is lost, so further calls on the same
// gathered set remain valid.
double COrderStatisticFilter::Select(size_t n, size_t k) const {
    auto first = scratch_.begin();
    std::nth_element(first, first + static_cast<std::ptrdiff_t>(k), first + static_cast<std::ptrdiff_t>(n));
    return scratch_[k];
}

// n must be at least 1, since the end of an empty range would be dereferenced.
double COrderStatisticFilter::Least(size_t n) const {
    return *std::min_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
}

double COrderStatisticFilter::Greatest(size_t n) const {
    return *std::max_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool CMinimumFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    result = Least(n);
    return true;
}

bool CLowerQuartileFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    // Integer division picks an actual node value and never interpolates: nine values give index
    // 2, the third smallest, and fewer than four give the minimum.
    result = Select(n, n / 4);
    return true;
}

bool CMedianFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    // An even count takes the upper of the two middle values: four values give index 2, the third
    // smallest.
    result = Select(n, n / 2);
    return true;
}

bool CUpperQuartileFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    // Multiplying before dividing keeps the precision: nine values give 27 / 4 = 6, the seventh
    // smallest. The index stays below n for any n of 1 or more.
    result = Select(n, 3 * n / 4);
    return true;
}

bool CMaximumFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    result = Greatest(n);
    return true;
}

bool CRangeFilter::Evaluate(FilterWindow& window, double& result) const {
    size_t n = GatherValid(window);
    if (n == 0)
        return false;
    result = Greatest(n) - Least(n);
    return true;
}

bool CMedianDifferenceFilter::Evaluate(FilterWindow& window, double& result) const {
    // Windows are stored by rows, so in a 5 x 5 window the centre is entry 2 * 5 + 2 = 12.
    const auto& centre = window[static_cast<size_t>(nRow() / 2) * nCol() + nCol() / 2];
    if (!centre.second) {
        result = 0.0;
        return true;
    }
    size_t n = GatherValid(window);
    // The centre is valid at this point, so at least one value was gathered and Select needs no
    // check for an empty set.
    result = centre.first - Select(n, n / 2);
    return true;
}

// The first pass finds the mean and the second sums the squared deviations from it, which loses
// less precision than subtracting large sums of squares. The values 2, 4 and 6 give mean 4, ss 8
// and n 3. On false, mean and ss are left as the caller set them.
bool CMomentFilter::Moments(const FilterWindow& window, double& mean, double& ss, int& n) {
    double sum = 0;
    n = 0;
    for (const auto& e : window)
        if (e.second) {
            sum += e.first;
            ++n;
        }
    if (n == 0)
        return false;
    mean = sum / n;
    ss = 0;
    for (const auto& e : window)
        if (e.second)
            ss += (e.first - mean) * (e.first - mean);
    return true;
}

bool CStandardDeviationFilter::Evaluate(FilterWindow& window, double& result) const {
    double m = 0, ss = 0;
    int n = 0;
    if (!Moments(window, m, ss, n))
        return false;
    // The divisor is n, not n - 1, so a single value gives 0 instead of a division by zero. The
    // values 2, 4 and 6 give sqrt(8 / 3), about 1.63.
    result = ss < FLT_MIN ? 0.0 : std::sqrt(ss / n);
    return true;
}

bool CVarianceFilter::Evaluate(FilterWindow& window, double& result) const {
    double m = 0, ss = 0;
    int n = 0;
    if (!Moments(window, m, ss, n))
        return false;
    result = ss < FLT_MIN ? 0.0 : ss / n;
    return true;
}

bool CCoefficientOfVariationFilter::Evaluate(FilterWindow& window, double& result) const {
    double m = 0, ss = 0;
    int n = 0;
    if (!Moments(window, m, ss, n))
        return false;
    // A mean next to zero would blow the quotient up, so it yields 0. The sign of the mean carries
    // over to the result.
    result = (ss < FLT_MIN || std::fabs(m) < FLT_MIN) ? 0.0 : std::sqrt(ss / n) / m;
    return true;
}

CThresholdAveragingFilter::CThresholdAveragingFilter() {
    AddFlags(kHasParam1);
}

const CParamProp* CThresholdAveragingFilter::Param1Prop() const {
    return &kThreshold;
}

// The centre is left out of the mean, so that an outlier cannot pull the value it is judged
// against towards itself.
bool CThresholdAveragingFilter::Evaluate(FilterWindow& window, double& result) const {
    const size_t centreAt = static_cast<size_t>(nRow() / 2) * nCol() + nCol() / 2;
    double sum = 0;
    int q = 0;
    for (size_t e = 0; e < window.size(); ++e)
        if (e != centreAt && window[e].second) {
            sum += window[e].first;
            ++q;
        }
    const auto& centre = window[centreAt];
    // With no valid neighbour there is nothing to compare with: the centre is kept as it is, and a
    // blank centre stays blank.
    if (q == 0) {
        result = centre.first;
        return centre.second;
    }
    const double m = sum / q;
    // With a neighbour mean of 10 and a threshold of 3, a centre of 12 stays and one of 14 becomes
    // 10. A blank centre is filled with the mean.
    result = (centre.second && std::fabs(m - centre.first) <= threshold_) ? centre.first : m;
    return true;
}

namespace {

// The outer ring of a 3 x 3 kernel, as entry indices, in turning order.
constexpr int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};

} // namespace

// Each kernel is the previous one with its outer ring moved on one place, an eighth of a turn,
// while the centre stays. Adding 7 modulo 8 steps back one place without going negative: the
// weight at entry 0 moves to entry 1, and the one at entry 3 wraps round to entry 0.
CCompassFilter::CCompassFilter(const Kernel& first) : CNonlinearFilter(3, 3) {
    kernels_[0] = first;
    for (size_t t = 1; t < 8; ++t) {
        kernels_[t] = kernels_[t - 1];
        for (int q = 0; q < 8; ++q)
            kernels_[t][kRing[q]] = kernels_[t - 1][kRing[(q + 7) % 8]];
    }
}

// Keeps the signed response of largest magnitude among the eight directions, so the result can be
// negative. Each response uses the summing rule of CLinearFilter.
bool CCompassFilter::Evaluate(FilterWindow& window, double& result) const {
    double best = 0;
    bool replaced = false;
    for (const Kernel& kernel : kernels_) {
        double s = 0, w = 0;
        int counted = 0;
        for (size_t e = 0; e < 9; ++e) {
            if (!window[e].second || kernel[e] == 0.0)
                continue;
            ++counted;
            s += kernel[e] * window[e].first;
            w += kernel[e];
        }
        if (counted == 0)
            continue;
        const double response = std::fabs(w) <= DBL_EPSILON ? s : s / w;
        // Ties keep the earlier kernel.
        if (std::fabs(response) > std::fabs(best)) {
            best = response;
            replaced = true;
        }
    }
    result = best;
    return replaced;
}

// Just the first direction is given; the base class turns it into the other seven. The weights of
// each of these four kernels sum to zero, so on a window without blanks the response is the plain
// weighted sum.
CPrewittCompassFilter::CPrewittCompassFilter() : CCompassFilter({1, 1, -1, 1, -2, -1, 1, 1, -1}) {}
CKirschCompassFilter::CKirschCompassFilter() : CCompassFilter({5, -3, -3, 5, 0, -3, 5, -3, -3}) {}
CRobinson3CompassFilter::CRobinson3CompassFilter() : CCompassFilter({1, 0, -1, 1, 0, -1, 1, 0, -1}) {}
CRobinson5CompassFilter::CRobinson5CompassFilter() : CCompassFilter({1, 0, -1, 2, 0, -2, 1, 0, -1}) {}

} // namespace grd
