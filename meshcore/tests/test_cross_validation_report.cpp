// Cross-validation statistics and report: a committed transcript of a small
// run with a failed point, an artificial id and a tie at the worst residual;
// the degenerate runs (one result, residuals without spread, none active).
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/ReportRecorder.h>

#include <string>
#include <vector>

using namespace grd;

namespace {

struct Validated {
    double x, y, z, estimate;
    int count; // 0 or below: a failure status
};

// Draws every point of the rows, then gives each its estimate as a method would.
CResults Validate(const std::vector<Validated>& rows, int artificial = -1) {
    CData data;
    for (size_t k = 0; k < rows.size(); ++k)
        data.AddDatum(rows[k].x, rows[k].y, rows[k].z, static_cast<int>(k) + 1);
    CCrossValidationRules rules;
    rules.maxCount = static_cast<int>(rows.size());
    CResults results;
    EXPECT_TRUE(results.LoadRandomSubset(data, rules));
    for (CResult& r : results.Results()) {
        const Validated& v = rows[static_cast<size_t>(r.ID() - 1)];
        if (v.count <= 0) {
            r.Deactivate(v.count);
            continue;
        }
        r.E(v.estimate);
        r.R(v.estimate - v.z);
        r.N(v.count);
        if (r.ID() == artificial)
            r.ID(-5);
    }
    return results;
}

std::string Report(CResults& results) {
    testkit::ReportRecorder report;
    results.GenerateReport(report);
    return report.Text();
}

// Residuals 1, -2, 0.5, -2, 3, 0 (ids 1, 2, 3, 4, 5, 7); id 4 turns artificial,
// id 6 fails the search. Two results share the most negative residual, and
// ids 2 and 3 the same observed z.
const std::vector<Validated> kRun = {
    {0, 0, 10, 11, 8},   {10, 0, 12, 10, 8}, {0, 10, 12, 12.5, 7},
    {10, 10, 15, 13, 8}, {5, 5, 11, 14, 6},  {2, 8, 9, 0, CResult::kSearchFailure},
    {8, 2, 14, 14, 8},
};

TEST(CrossValidationReport, MatchesTheTranscript) {
    CResults results = Validate(kRun, 4);
    EXPECT_EQ(Report(results), testkit::ReadFile(testkit::DataPath("xval_report.txt")));
    const CResults::Statistics& s = results.GetStatistics();
    EXPECT_EQ(s.nActive, 6);
    EXPECT_EQ(s.nFailed, 1);
    EXPECT_EQ(s.nRequested, 7);
}

TEST(CrossValidationReport, OneResultHasNoCorrelationsAndNoPlane) {
    CResults results = Validate({{3, 4, 5, 6, 2}});
    const std::string text = Report(results);
    const CResults::Statistics& s = results.GetStatistics();
    for (double c : s.correlation)
        EXPECT_EQ(c, 0);
    for (double c : s.rankCorrelation)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(s.planeA, 0);
    EXPECT_EQ(s.rSquared, 0);
    // The one result is both the most under- and the most over-estimated.
    const std::string entry = "\tX = 3\tY = 4\tZ = 5\t\n\tE = 6\tID = 1\n";
    const size_t under = text.find("Most under-estimated data: \n" + entry);
    const size_t over = text.find("Most over-estimated data: \n" + entry);
    EXPECT_NE(under, std::string::npos);
    EXPECT_NE(over, std::string::npos);
}

TEST(CrossValidationReport, ResidualsWithoutSpreadGiveMinusOne) {
    // Every residual 1: the plane fits exactly and SST is 0.
    CResults results =
        Validate({{0, 0, 1, 2, 3}, {4, 0, 2, 3, 3}, {0, 4, 3, 4, 3}, {4, 4, 5, 6, 3}, {2, 1, 0, 1, 3}});
    const std::string text = Report(results);
    const CResults::Statistics& s = results.GetStatistics();
    EXPECT_EQ(s.sumSquaresTotal, 0);
    EXPECT_EQ(s.rSquared, -1);
    EXPECT_NEAR(s.planeC, 1, 1e-12);
    EXPECT_NE(text.find("多重检测系数 (R^2) :\t -1 "), std::string::npos);
}

TEST(CrossValidationReport, NoActiveResultReportsOnlyTheCounts) {
    CResults results =
        Validate({{0, 0, 1, 0, CResult::kDataFailure}, {1, 1, 2, 0, CResult::kInterpolationFailure}});
    const std::string text = Report(results);
    EXPECT_EQ(results.GetStatistics().nFailed, 2);
    EXPECT_NE(text.find("Blanked Results:\t2\n"), std::string::npos);
    EXPECT_NE(text.find("No available statistics."), std::string::npos);
    EXPECT_EQ(text.find("Univariate"), std::string::npos);
}

} // namespace
