// Univariate statistics by selection: quantiles, spread, moments, the
// trimmed mean and a histogram.
#include <meshcore/UnivariateStats.h>

#include "Constants.h"
#include "DataOrder.h"
#include "Utility.h"

#include <algorithm>
#include <cmath>

namespace grd {

namespace {

const char kStatsCaption[] = "正在计算统计， 请等待 .....";

// One cell for 25 values, held between 20 and 60: 300 values get 20 cells, 1000 get 40 and 5000
// get 60.
constexpr int kMinCells = 20;
constexpr int kMaxCells = 60;
constexpr int kValuesPerCell = 25;

using Iter = std::vector<double>::iterator;

// Puts the value of rank `k` (of [first, last)) at first + k and returns it.
double Select(Iter first, Iter last, size_t k) {
    Iter nth = first + static_cast<std::ptrdiff_t>(k);
    // k must lie inside the range. The selections that follow on narrower ranges depend on the
    // partition this leaves around nth.
    std::nth_element(first, nth, last, kKeyLess);
    return *nth;
}

double Sum(Iter first, Iter last) {
    double sum = 0;
    for (Iter it = first; it != last; ++it)
        sum += *it;
    return sum;
}

// The quantiles and extremes; leaves `v` partitioned around n/4, n/2 and 3n/4.
void ComputeQuantiles(CUnivariateStats& s, std::vector<double>& v) {
    // Each selection works on a part that the median's selection split off. With n = 10 the median
    // has rank 5, the lower quartile is rank 2 of the front five, and the upper one, rank 7, is
    // rank 7 - 5 = 2 of the back five.
    const size_t n = v.size();
    const size_t mid = n / 2, low = n / 4, high = 3 * n / 4;
    s.Median = Select(v.begin(), v.end(), mid);
    s.LowerQuartile =
        low < mid ? Select(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), low) : v[low];
    s.UpperQuartile = Select(v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), high - mid);
    s.Minimum = low > 0 ? *std::min_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(low), kKeyLess)
                        : v[low];
    s.Maximum = *std::max_element(v.begin() + static_cast<std::ptrdiff_t>(high), v.end(), kKeyLess);
}

double MedianAbsDeviation(const std::vector<double>& v, double median) {
    std::vector<double> deviations(v.size());
    std::transform(v.begin(), v.end(), deviations.begin(),
                   [median](double x) { return std::fabs(x - median); });
    return Select(deviations.begin(), deviations.end(), deviations.size() / 2);
}

void ComputeMoments(CUnivariateStats& s, const std::vector<double>& v) {
    const double n = static_cast<double>(v.size());
    double sum = 0, sumSquares = 0;
    for (double x : v) {
        sum += x;
        sumSquares += x * x;
    }
    // One correction pass takes the rounding of the sum out of the mean;
    // the higher moments of values far from zero need it.
    s.Mean = sum / n;
    double residual = 0;
    for (double x : v)
        residual += x - s.Mean;
    s.Mean += residual / n;
    double m2 = 0, m3 = 0;
    for (double x : v) {
        const double d = x - s.Mean;
        m2 += d * d;
        m3 += d * d * d;
    }
    s.Variance = m2 / n;
    // Written so that a NaN variance fails the test too and ends as 0.
    if (s.Variance > 0) {
        s.StandardDeviation = std::sqrt(s.Variance);
    } else {
        s.Variance = 0;
        s.StandardDeviation = 0;
    }

    // -1 stands for no usable ratio: a mean not above kNearZero, negative ones included, or a
    // ratio beyond 1000.
    s.CoefVariation = -1;
    if (s.Mean > kNearZero) {
        const double cv = s.StandardDeviation / s.Mean;
        if (cv >= 0 && cv <= 1000)
            s.CoefVariation = cv;
    }
    // The cube of the standard deviation. Values 0, 0, 3 have mean 1, variance 2 and m3 = 6,
    // giving 6 / (3 * 2.83) = 0.71; nearly equal values give 0, which avoids dividing by almost
    // nothing.
    const double spread = s.Variance * s.StandardDeviation;
    s.CoefSkewness = spread > kNearZero ? m3 / (n * spread) : 0;

    s.MeanSquare = sumSquares / n;
    if (s.MeanSquare > 0) {
        s.RootMeanSquare = std::sqrt(s.MeanSquare);
    } else {
        s.MeanSquare = 0;
        s.RootMeanSquare = 0;
    }
}

// The mean without the smallest and largest twentieth (one value each way for
// 4 to 20 values, none below 4).
double TrimmedMean(const CUnivariateStats& s, std::vector<double>& v) {
    const size_t n = v.size();
    if (n < 4)
        return s.Median;
    if (n <= 20)
        return (Sum(v.begin(), v.end()) - s.Minimum - s.Maximum) / static_cast<double>(n - 2);
    const size_t k = n / 20;
    // With n = 100, k is 5: the first selection gathers the five smallest in positions 0 to 4, the
    // second, at rank 90 of the other 95, the five largest in 95 to 99. The 90 values between are
    // summed.
    Select(v.begin(), v.end(), k);
    Select(v.begin() + static_cast<std::ptrdiff_t>(k), v.end(), n - 2 * k);
    const Iter first = v.begin() + static_cast<std::ptrdiff_t>(k);
    return Sum(first, first + static_cast<std::ptrdiff_t>(n - 2 * k)) / static_cast<double>(n - 2 * k);
}

void ComputeHistogram(CUnivariateStats& s, const std::vector<double>& v) {
    s.nCells = std::clamp(static_cast<int>(std::min<size_t>(v.size() / kValuesPerCell, kMaxCells)), kMinCells,
                          kMaxCells);
    s.cells.assign(static_cast<size_t>(s.nCells), 0);
    const bool flat = s.Range <= kNearZero;
    for (double x : v) {
        double cell = flat ? 0 : std::trunc((x - s.Minimum) * s.nCells / s.Range);
        int index = 0;
        // The maximum lands on nCells itself and belongs to the last cell: with 20 cells over 0 to
        // 10, the value 10 gives 20 and goes to cell 19. Comparing as double keeps huge values out
        // of the cast.
        if (cell >= s.nCells)
            index = s.nCells - 1;
        else if (cell > 0) // NaN and negatives stay in the first cell
            index = static_cast<int>(cell);
        ++s.cells[static_cast<size_t>(index)];
    }
}

} // namespace

// Leaves values reordered. The order of the steps matters: the quantiles supply the extremes for
// Range and the median for MedianAbsDev, the trimmed mean subtracts those extremes for small
// counts, and the histogram scales by Minimum and Range.
void CUnivariateStats::Compute(std::vector<double>& values) {
    CProgress progress(kStatsCaption, 0);
    Clear();
    if (values.empty())
        return;

    n = static_cast<int>(values.size());
    ComputeMoments(*this, values);
    ComputeQuantiles(*this, values);
    Midrange = (Maximum + Minimum) / 2;
    Range = Maximum - Minimum;
    InterQuartileRange = UpperQuartile - LowerQuartile;
    MedianAbsDev = MedianAbsDeviation(values, Median);
    TrimMean = TrimmedMean(*this, values);
    ComputeHistogram(*this, values);
}

} // namespace grd
