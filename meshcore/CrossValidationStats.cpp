// The summary of a cross-validation run and its report.
#include <meshcore/CrossValidation.h>
#include <meshcore/GrdReport.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <vector>

#include "Constants.h"

namespace grd {

namespace {

// The five variables of an active result, in the order of the correlations.
enum Variable { kX, kY, kZ, kE, kR, kVariables };

// Any v other than the first four returns the residual, so callers must stay within kX to kR.
double Value(const CResult& r, int v) {
    switch (v) {
    case kX:
        return r.X();
    case kY:
        return r.Y();
    case kZ:
        return r.Z();
    case kE:
        return r.E();
    default:
        return r.R();
    }
}

// The pairs of the correlation record, in its order.
constexpr int kPairs[10][2] = {{kX, kY}, {kX, kZ}, {kX, kE}, {kX, kR}, {kY, kZ},
                               {kY, kE}, {kY, kR}, {kZ, kE}, {kZ, kR}, {kE, kR}};

// Takes the values by copy, so nothing Compute does to its argument reaches the caller's vector.
CUnivariateStats StatsOf(std::vector<double> values) {
    CUnivariateStats s;
    s.Compute(values);
    s.n = 0; // the record keeps the values, not the count
    return s;
}

// The mean product of the deviations divided by both standard deviations. The two statistics
// blocks must come from the same results and variables as rs, a and b, since the means and
// deviations are taken from them and not computed again.
double Pearson(const std::vector<CResult>& rs, int a, int b, const CUnivariateStats& sa,
               const CUnivariateStats& sb) {
    // A variable that is practically constant would make the division below meaningless, so its
    // correlation is reported as 0.
    if (sa.StandardDeviation <= kNearZero || sb.StandardDeviation <= kNearZero)
        return 0;
    double s = 0;
    for (const CResult& r : rs)
        s += (Value(r, a) - sa.Mean) * (Value(r, b) - sb.Mean);
    return s / (static_cast<double>(rs.size()) * sa.StandardDeviation * sb.StandardDeviation);
}

// Ranks 0..n-1 of one variable; ties go by position.
std::vector<double> Ranks(const std::vector<CResult>& rs, int v) {
    // The sort yields, for each rank, the position that holds it, and the last loop inverts that
    // into a rank for each position. Values 5, 2, 5 give the order 1, 0, 2 and so the ranks 1, 0,
    // 2: the first 5 gets the lower rank.
    const size_t n = rs.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t i, size_t j) { return Value(rs[i], v) < Value(rs[j], v); });
    std::vector<double> rank(n);
    for (size_t k = 0; k < n; ++k)
        rank[order[k]] = static_cast<double>(k);
    return rank;
}

// Fits R = A X + B Y + C by least squares. One pass gathers the sums, then the 3 by 3 normal
// equations are solved by Cramer's rule, and the error terms follow from the same sums without a
// second pass over the results.
void FitResidualPlane(const std::vector<CResult>& rs, CResults::Statistics& st) {
    double Sx = 0, Sy = 0, Sr = 0, Sxx = 0, Sxy = 0, Sxr = 0, Syy = 0, Syr = 0, Srr = 0;
    for (const CResult& r : rs) {
        const double X = r.X(), Y = r.Y(), R = r.R();
        Sx += X, Sy += Y, Sr += R;
        Sxx += X * X, Sxy += X * Y, Sxr += X * R, Syy += Y * Y, Syr += Y * R, Srr += R * R;
    }
    const double n = static_cast<double>(rs.size());
    // The determinant of the normal matrix with rows (Sxx, Sxy, Sx), (Sxy, Syy, Sy) and (Sx, Sy,
    // n). It is zero when the points lie on one line in X and Y, where no unique plane exists.
    const double D = Sxx * (n * Syy - Sy * Sy) - Sxy * (n * Sxy - Sy * Sx) + Sx * (Sxy * Sy - Syy * Sx);
    // Ten to the power -153.5, about 3.2e-154.
    const double singular = std::exp(std::log(10.0) * -153.5);
    // Three coefficients leave n - 3 degrees of freedom, so at least four results are needed for
    // the division in MSE.
    if (rs.size() < 4 || std::fabs(D) < singular)
        return; // every plane value stays 0
    // Each numerator is the determinant with the column of that coefficient replaced by (Sxr, Syr,
    // Sr).
    const double A = (Sxr * (n * Syy - Sy * Sy) - Sxy * (n * Syr - Sy * Sr) + Sx * (Syr * Sy - Syy * Sr)) / D;
    const double B = (Sxx * (n * Syr - Sy * Sr) - Sxr * (n * Sxy - Sy * Sx) + Sx * (Sxy * Sr - Syr * Sx)) / D;
    const double C =
        (Sxx * (Syy * Sr - Sy * Syr) - Sxy * (Sxy * Sr - Sy * Sxr) + Sx * (Sxy * Syr - Syy * Sxr)) / D;
    // This short form of the squared error holds only for the least-squares coefficients. It would
    // be wrong for any other A, B and C.
    const double SSE = Srr - (A * Sxr + B * Syr + C * Sr);
    // The squared deviations of R about its own mean, the baseline that the plane is compared
    // with.
    const double SST = Srr - Sr * Sr / n;
    const double MSE = SSE / (n - 3);
    // Rounding can push a variance that should be zero slightly below it, so such values give an
    // error of 0 instead of the root of a negative number.
    auto error = [&](double q) { return q <= DBL_MIN ? 0 : std::sqrt(q); };
    st.planeA = A, st.planeB = B, st.planeC = C;
    // Each variance is MSE times a diagonal element of the inverse normal matrix, which is the
    // matching cofactor divided by D.
    st.planeAError = error(MSE * (n * Syy - Sy * Sy) / D);
    st.planeBError = error(MSE * (n * Sxx - Sx * Sx) / D);
    st.planeCError = error(MSE * (Sxx * Syy - Sxy * Sxy) / D);
    st.sumSquaresError = SSE;
    st.sumSquaresTotal = SST;
    st.sumSquaresRegression = SST - SSE;
    st.meanSquareError = MSE;
    // Residuals without spread leave nothing to explain, and -1 marks that case. Otherwise SST =
    // 20 and SSE = 5 give 1 - 5 / 20 = 0.75.
    st.rSquared = SST <= DBL_MIN ? -1 : 1 - SSE / SST;
}

// Correlates ranks instead of values, in the order E with Z, R with Z and R with E. Correlations
// prints them by these indices.
void RankCorrelations(const std::vector<CResult>& rs, CResults::Statistics& st) {
    const std::vector<double> z = Ranks(rs, kZ), e = Ranks(rs, kE), r = Ranks(rs, kR);
    // The mean of the ranks 0..n-1, which is the same for the three variables.
    const double m = (static_cast<double>(rs.size()) - 1) / 2;
    double zz = 0, ez = 0, rz = 0, re = 0;
    for (size_t i = 0; i < rs.size(); ++i) {
        const double dz = z[i] - m, de = e[i] - m, dr = r[i] - m;
        zz += dz * dz, ez += de * dz, rz += dr * dz, re += dr * de;
    }
    // Each rank list is a permutation of 0..n-1, so zz is the sum of squares for E and R too, and
    // one divisor serves the three ratios. For n = 3 it is 1 + 0 + 1 = 2. A single result gives 0,
    // and the correlations then keep their initial values.
    if (zz > DBL_MIN) {
        st.rankCorrelation[0] = ez / zz;
        st.rankCorrelation[1] = rz / zz;
        st.rankCorrelation[2] = re / zz;
    }
}

// ---- the report ----

using Field = double CUnivariateStats::*;

// Ties one line of a report table to the statistic it prints, so a table gains a line by gaining
// an entry. The same field is read from each of the three blocks handed to Rows.
struct Row {
    const char* format;
    Field field;
};

// These texts go through Printf as formats, so a literal percent sign has to be doubled. Each
// needs exactly three %.14G, one for each column.
const Row kOrderRows[] = {
    {"最小值 :                  \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Minimum},
    {"25%%-平铺:                \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::LowerQuartile},
    {"中值 :                    \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Median},
    {"75%%-平铺:                \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::UpperQuartile},
    {"最大值 :                  \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Maximum},
};
const Row kSpreadRows[] = {
    {"中列数 :                  \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Midrange},
    {"范围 :                    \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Range},
    {"中间四分位数范围 :        \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::InterQuartileRange},
    {"中值绝对偏差 :            \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::MedianAbsDev},
};
const Row kMomentRows[] = {
    {"均值:                     \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Mean},
    {"已修改均值(10%%):         \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::TrimMean},
    {"标准偏差(离差) :          \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::StandardDeviation},
    {"变异 :                    \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::Variance},
};
// Printed as a table only for the cross-validation variables. UnivariateData writes these two
// lines itself, for Z alone.
const Row kShapeRows[] = {
    {"变异系数 :                \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::CoefVariation},
    {"偏斜系数 :                \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::CoefSkewness},
};
const Row kSquareRows[] = {
    {"均值平方根 :              \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::RootMeanSquare},
    {"均值平方 :                \t%.14G\t%.14G\t%.14G\n", &CUnivariateStats::MeanSquare},
};

// The formats are the tables' own, all with three %.14G.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <size_t N>
void Rows(CGrdReport& report, const Row (&rows)[N], const CUnivariateStats& a, const CUnivariateStats& b,
          const CUnivariateStats& c) {
    // row.field is a pointer to a member, so a.*row.field picks the same statistic out of each
    // block in turn.
    for (const Row& row : rows)
        report.Printf(row.format, a.*row.field, b.*row.field, c.*row.field);
}
#pragma GCC diagnostic pop

// Prints the results whose residual reaches the limit. Given the smallest or largest residual as
// the limit, it lists the results that tie for it, not just the first.
void ExtremeData(CGrdReport& report, const std::vector<CResult>& rs, bool under, double limit) {
    for (const CResult& r : rs) {
        // The negated comparisons also skip a residual that is NaN.
        if (under ? !(r.R() <= limit) : !(r.R() >= limit))
            continue;
        report.Printf("\tX = %.14G\tY = %.14G\tZ = %.14G\t\n", r.X(), r.Y(), r.Z());
        // Artificial points are numbered from -1 downwards, so the sign of the ID tells them apart
        // and the number itself is not shown.
        if (r.ID() < 0)
            report.Printf("\tE = %.14G\tID = Artificial\n", r.E());
        else
            report.Printf("\tE = %.14G\tID = %d\n", r.E(), r.ID());
    }
}

// Describes the validation points themselves. X, Y and Z come from the active results, not from
// the whole data set.
void UnivariateData(CGrdReport& report, const CResults::Statistics& st) {
    report.Write("\n\n");
    report.Heading(2, "Univariate Data Statistics");
    report.Write("\n");
    report.SetTabSpacing(23, 18, 10);
    report.ReportLine(44, true);
    report.Printf("                          \tX\tY\tZ\n");
    report.ReportLine(44, true);
    Rows(report, kOrderRows, st.xStats, st.yStats, st.zStats);
    report.Write("\n");
    Rows(report, kSpreadRows, st.xStats, st.yStats, st.zStats);
    report.Write("\n");
    Rows(report, kMomentRows, st.xStats, st.yStats, st.zStats);
    report.Write("\n");
    // The three tabs skip the X and Y columns, so the value lands under Z.
    report.Printf("变异系数 :                \t\t\t%.14G\n", st.zStats.CoefVariation);
    report.Printf("偏斜系数 :                \t\t\t%.14G\n", st.zStats.CoefSkewness);
    report.ReportLine(44, true);
}

// The same layout as UnivariateData, but for what the run produced: the estimates, the residuals
// and the number of data used for each estimate.
void UnivariateCrossValidation(CGrdReport& report, const CResults::Statistics& st) {
    report.Write("\n\n");
    report.Heading(2, "Univariate Cross-Validation Statistics");
    report.Write("\n");
    report.SetTabSpacing(23, 18, 10);
    report.ReportLine(40, true);
    report.Printf("                          \tEstimated Z\tResidual Z\tData Used\n");
    report.ReportLine(40, true);
    const CUnivariateStats &e = st.estimateStats, &r = st.residualStats, &c = st.countStats;
    Rows(report, kOrderRows, e, r, c);
    report.Write("\n");
    Rows(report, kSpreadRows, e, r, c);
    report.Write("\n");
    Rows(report, kMomentRows, e, r, c);
    report.Write("\n");
    Rows(report, kShapeRows, e, r, c);
    report.Write("\n");
    Rows(report, kSquareRows, e, r, c);
    report.ReportLine(40, true);
}

// Prints the plane found by FitResidualPlane and its analysis of variance. The residual line
// divides by n - 3, as the fit does.
void Regression(CGrdReport& report, const CResults::Statistics& st) {
    const int n = st.nActive;
    report.Write("\n\n");
    report.Heading(2, "Residual Regression at Validation Points: R = AX+BY+C");
    report.Write("\n");
    report.SetTabSpacing(23, 18, 10);
    report.Heading(3, "--==拟合参数==-- ");
    report.ReportLine(44, true);
    report.Printf("                    \tA\tB\tC\n");
    report.ReportLine(44, true);
    report.Printf("参数值 :\t    %.14G\t%.14G\t%.14G        \n", st.planeA, st.planeB, st.planeC);
    report.Printf("标准误差 :      \t%.14G\t%.14G\t%.14G    \n", st.planeAError, st.planeBError,
                  st.planeCError);
    report.ReportLine(44, true);

    // The analysis table has a short first column, so the tab stops change here and are set back
    // before the R^2 line.
    report.SetTabSpacing(15, 18, 10);
    report.Write("\n");
    report.Heading(3, "方差分析表 ");
    report.ReportLine(44, true);
    report.Printf("来源   \tdf \t平方和         \t均值平方   \tF \n");
    report.ReportLine(44, true);
    // The mean square of the regression over that of the residuals, (SSR / 2) / (SSE / (n - 3)).
    // With n = 10, SSR = 8 and SSE = 14 this is 7 * 8 / 14 * 0.5 = 2.
    const double F = ((n - 3) * st.sumSquaresRegression / st.sumSquaresError) * 0.5;
    // The regression has two degrees of freedom, one each for A and B. With the n - 3 of the
    // residuals they add up to the n - 1 of the total: 2 + 7 = 9 for ten results.
    report.Printf("回归 :\t %d \t%.14G\t%.14G\t%.5G\n", 2, st.sumSquaresRegression,
                  st.sumSquaresRegression / 2, F);
    report.Printf("残差 :     \t%d\t%.14G\t%.14G       \n", n - 3, st.sumSquaresError,
                  st.sumSquaresError / (n - 3));
    report.Printf("总共 :     \t%d\t%.14G              \n", n - 1, st.sumSquaresTotal);
    report.ReportLine(44, true);
    report.Write("\n");
    report.SetTabSpacing(23, 18, 10);
    report.Printf("多重检测系数 (R^2) :\t %.14G                        \n", st.rSquared);
    report.Write("\n\n");
}

// Prints two upper triangles. The matrices are symmetric, so the lower halves stay empty, and the
// diagonal is written as a constant 1.
void Correlations(CGrdReport& report, const CResults::Statistics& st) {
    const double* c = st.correlation;
    report.SetTabSpacing(5, 15, 20);
    report.Heading(2, "Inter-Variable Correlation at Validation Points");
    report.Write("\n");
    report.ReportLine(44, true);
    report.Printf("\tX\tY\tZ\tEstimated Z\tResidual Z\n");
    report.ReportLine(44, true);
    // The indices walk through kPairs row by row: 0 to 3 pair X with the rest, 4 to 6 do so for Y,
    // 7 and 8 for Z, and 9 is E with R. Reordering kPairs means changing these lines as well.
    report.Printf("X:\t%-6.3lf\t%-6.3lf\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, c[0], c[1], c[2], c[3]);
    report.Printf("Y:\t\t%-6.3lf\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, c[4], c[5], c[6]);
    report.Printf("Z:\t\t\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, c[7], c[8]);
    report.Printf("E:\t\t\t\t%-6.3lf\t%-6.3lf\n", 1.0, c[9]);
    report.Printf("R:\t\t\t\t\t%-6.3lf\n", 1.0);
    report.ReportLine(44, true);
    report.Write("\n\n");

    // Indices 0 and 1 are Z with the estimate and with the residual, and index 2 is the estimate
    // with the residual, as RankCorrelations stores them.
    const double* k = st.rankCorrelation;
    report.SetTabSpacing(5, 15, 20);
    report.Heading(2, "Rank Correlation at Validation Points");
    report.Write("\n");
    report.ReportLine(27, true);
    report.Printf("\tZ\tEstimated Z\tResidual Z\n");
    report.ReportLine(27, true);
    report.Printf("Z:\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, k[0], k[1]);
    report.Printf("E:\t\t%-6.3lf\t%-6.3lf\n", 1.0, k[2]);
    report.Printf("R:\t\t\t%-6.3lf\n", 1.0);
    report.ReportLine(27, true);
}

} // namespace

// Rebuilds the whole record from the current results, so it can be called again after they change.
// Partitioning comes first because the sums below must see active results only.
void CResults::ComputeStatistics() {
    PartitionResults();
    // Starting from a fresh record keeps values of an earlier run from surviving where a step
    // below returns early.
    stats = Statistics();
    // The limit from the rules, which can exceed the number of points actually found in the box.
    stats.nRequested = rules.maxCount;
    stats.nActive = static_cast<int>(results.size());
    stats.nFailed = static_cast<int>(failed.size());
    // With no active result the counts are filled in and the remaining statistics keep their
    // initial values.
    if (results.empty())
        return;

    std::vector<double> v[kVariables], counts;
    for (const CResult& r : results) {
        for (int k = 0; k < kVariables; ++k)
            v[k].push_back(Value(r, k));
        counts.push_back(r.N());
    }
    // The order must match the Variable enumeration, because the same index selects the values and
    // the block that receives their statistics.
    CUnivariateStats* blocks[kVariables] = {&stats.xStats, &stats.yStats, &stats.zStats, &stats.estimateStats,
                                            &stats.residualStats};
    for (int k = 0; k < kVariables; ++k)
        *blocks[k] = StatsOf(v[k]);
    stats.countStats = StatsOf(counts);

    // Runs after the blocks are filled, since Pearson reads the means and standard deviations from
    // them.
    for (int p = 0; p < 10; ++p) {
        const int a = kPairs[p][0], b = kPairs[p][1];
        stats.correlation[p] = Pearson(results, a, b, *blocks[a], *blocks[b]);
    }
    FitResidualPlane(results, stats);
    RankCorrelations(results, stats);
}

// Computes the statistics itself, so no earlier call to ComputeStatistics is needed. As a side
// effect, inactive results move to the failed list.
void CResults::GenerateReport(CGrdReport& report) {
    ComputeStatistics();
    report.SetColor(0);
    report.SetTabSpacing(23, 18, 10);
    report.Heading(2, "Data Counts at Validation Points");
    report.Write("\n");
    report.Printf("Active Results:\t%d\n", stats.nActive);
    report.Printf("Blanked Results:\t%d\n", stats.nFailed);
    report.Printf("Attempted Results:\t%d\n", stats.nActive + stats.nFailed);
    report.Printf("Requested Results:\t%d\n", stats.nRequested);
    // The counts above are still useful when nothing succeeded, but the tables below need at least
    // one active result.
    if (stats.nActive <= 0) {
        report.Write("\n\n");
        report.ReportError(1, "No available statistics.\n\n");
        return;
    }
    UnivariateData(report, stats);
    UnivariateCrossValidation(report, stats);

    report.SetTabSpacing(5, 20, 10);
    report.Write("\n");
    report.Printf("Most under-estimated data: \n");
    // The lowest residual marks the strongest under-estimate, and the highest one, further down,
    // the strongest over-estimate.
    ExtremeData(report, results, true, stats.residualStats.Minimum);
    report.Write("\n");
    report.Printf("Most over-estimated data: \n");
    ExtremeData(report, results, false, stats.residualStats.Maximum);

    Regression(report, stats);
    Correlations(report, stats);
}

} // namespace grd
