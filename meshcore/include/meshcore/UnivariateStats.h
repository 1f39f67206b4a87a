// Univariate statistics of a list of values, with a histogram. The data set,
// the grid and the cross-validation statistics hold one per variable.
#pragma once

#include <vector>

namespace grd {

class CUnivariateStats {
public:
    CUnivariateStats() = default;
    explicit CUnivariateStats(std::vector<double> values) { Compute(values); }

    void Clear() { *this = CUnivariateStats(); }
    // Computes every field; reorders `values`.
    void Compute(std::vector<double>& values);

    int n = 0;
    double Minimum = 0;
    double LowerQuartile = 0;
    double Median = 0;
    double UpperQuartile = 0;
    double Maximum = 0;
    double Midrange = 0;
    double Range = 0;
    double InterQuartileRange = 0;
    double MedianAbsDev = 0;
    double Mean = 0;
    double TrimMean = 0;
    double StandardDeviation = 0;
    double Variance = 0;
    double CoefVariation = 0;
    double CoefSkewness = 0;
    double MeanSquare = 0;
    double RootMeanSquare = 0;
    int nCells = 0;
    std::vector<int> cells;
};

} // namespace grd
