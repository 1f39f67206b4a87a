// The data set's statistics: univariate blocks, counts, the plane fit and
// the nearest-neighbour separations.
#include <meshcore/Data.h>
#include <meshcore/UnivariateStats.h>

#include "DataOrder.h"
#include "NearestNeighbor.h"

#include <gtest/gtest.h>
#include <testkit/ExclusionFilters.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using grd::CData;
using grd::CDatum;
using grd::CUnivariateStats;
using testkit::GrdRecorder;

namespace {

// The tolerance scales with the expected value but has a floor at magnitude 1: with relative
// 1e-12, an expected 500 allows 5e-10, while an expected 0.001 still allows 1e-12. Values near
// zero are therefore compared absolutely.
void ExpectNear(double actual, double expected, double relative, const std::string& what) {
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << what;
}

// The quartiles are values picked from the sorted set, not interpolated. For 1 2 3 4 they sit at
// indices n/4 = 1, n/2 = 2 and 3n/4 = 3, giving 2, 3 and 4. The variance divides by n: (2.25 +
// 0.25 + 0.25 + 2.25) / 4 = 1.25.
TEST(UnivariateStatsTest, SmallSets) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double minimum, lower, median, upper, maximum, trimMean, variance, coefVariation;
        // Maps a cell index to its count. For 1 2 3 4 a cell is 3 / 20 = 0.15 wide, so 2 falls at
        // 1 / 0.15 = 6.67, cell 6, and 3 at 13.3, cell 13. The maximum would compute to cell 20
        // and is kept in 19.
        std::map<int, int> cells; // the non-empty cells
    };
    // CoefVariation is the standard deviation over the mean when the mean is positive; a zero or
    // negative mean gives the marker -1. Equal values give 0 because their deviation is 0.
    const Case cases[] = {
        // The upper middle value is the median; 4 lands in the last cell.
        {"1 2 3 4",
         {4, 2, 3, 1},
         1,
         2,
         3,
         4,
         4,
         2.5,
         1.25,
         std::sqrt(1.25) / 2.5,
         {{0, 1}, {6, 1}, {13, 1}, {19, 1}}},
        {"one value", {7}, 7, 7, 7, 7, 7, 7, 0, 0, {{0, 1}}},
        {"mean zero", {-1, 1}, -1, -1, 1, 1, 1, 1, 1, -1, {{0, 1}, {19, 1}}},
        {"all equal", {5, 5, 5, 5, 5}, 5, 5, 5, 5, 5, 5, 0, 0, {{0, 5}}},
        {"negative mean", {-4, -2, -3}, -4, -4, -3, -2, -2, -3, 2 / 3.0, -1, {{0, 1}, {10, 1}, {19, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const, so Compute works on a copy and the expected count below still comes
        // from the untouched input.
        std::vector<double> values = c.values;
        CUnivariateStats s;
        s.Compute(values);
        EXPECT_EQ(s.n, static_cast<int>(c.values.size()));
        // The order statistics are members of the input and must match exactly. The three values
        // after them come out of arithmetic and may differ by a few units in the last place.
        EXPECT_EQ(s.Minimum, c.minimum);
        EXPECT_EQ(s.LowerQuartile, c.lower);
        EXPECT_EQ(s.Median, c.median);
        EXPECT_EQ(s.UpperQuartile, c.upper);
        EXPECT_EQ(s.Maximum, c.maximum);
        EXPECT_DOUBLE_EQ(s.TrimMean, c.trimMean);
        EXPECT_DOUBLE_EQ(s.Variance, c.variance);
        EXPECT_DOUBLE_EQ(s.CoefVariation, c.coefVariation);
        // The largest case has five values, so the lower limit of 20 cells applies throughout this
        // table.
        EXPECT_EQ(s.nCells, 20);
        std::map<int, int> cells;
        for (int i = 0; i < s.nCells; ++i)
            if (s.cells[static_cast<size_t>(i)] != 0)
                cells[i] = s.cells[static_cast<size_t>(i)];
        // Comparing whole maps also catches a count that landed in a cell the case does not list.
        EXPECT_EQ(cells, c.cells);
    }
}

// An empty set yields no cells at all, not the minimum of 20, and its CoefVariation is 0 rather
// than the -1 used for a mean that is not positive.
TEST(UnivariateStatsTest, EmptyAndCellCounts) {
    std::vector<double> none;
    CUnivariateStats empty;
    empty.Compute(none);
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.nCells, 0);
    EXPECT_TRUE(empty.cells.empty());
    EXPECT_EQ(empty.CoefVariation, 0);

    // One cell per 25 values, between 20 and 60 cells.
    for (auto [count, cells] : {std::pair{100, 20}, {1000, 40}, {5000, 60}}) {
        // 100 / 25 = 4 is raised to 20 cells, 1000 / 25 = 40 is used as it is, and 5000 / 25 = 200
        // is cut to 60.
        std::vector<double> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            values[static_cast<size_t>(i)] = i;
        // The constructor that takes the values computes at once; no call to Compute is needed.
        CUnivariateStats s(values);
        EXPECT_EQ(s.nCells, cells) << count;
        int total = 0;
        for (int v : s.cells)
            total += v;
        // The counts must add up to the number of values, so a value dropped at either end of the
        // range, such as the maximum, shows here.
        EXPECT_EQ(total, count);
    }
}

TEST(UnivariateStatsTest, ReportsWithFlagsZeroAndSurvivesNaN) {
    // The recorder has to exist before Compute runs, or the begin message would be missed.
    GrdRecorder recorder;
    std::vector<double> values{3, NAN, 1, 2, NAN};
    CUnivariateStats s;
    s.Compute(values);
    // The exact sequence matters: a begin and an end with no progress fraction between them.
    EXPECT_EQ(recorder.Sequence(), (std::vector<unsigned>{grd::kGrdBegin, grd::kGrdEnd}));
    EXPECT_EQ(recorder.Messages()[0].text, "正在计算统计， 请等待 .....");
    EXPECT_EQ(recorder.Messages()[0].flags, 0);
    // NaN ranks above every number.
    EXPECT_EQ(s.Minimum, 1);
    // Sorted, the five values are 1, 2, 3, NaN, NaN. The lower quartile is at index 5 / 4 = 1,
    // which is 2, and the last place holds a NaN, so that is the maximum.
    EXPECT_EQ(s.LowerQuartile, 2);
    EXPECT_TRUE(std::isnan(s.Maximum));
    int total = 0;
    for (int v : s.cells)
        total += v;
    // The NaN values are counted in the cells too, so the total is 5 and not 3.
    EXPECT_EQ(total, 5);
}

// The fixture of points and the statistics R computed for them (see data_stats.R).
class ReferenceStatsTest : public ::testing::Test {
protected:
    // Loads the points as rows of x,y,z,id and the reference as rows of a name followed by one or
    // more numbers. A scalar statistic becomes a list of one and a cell row a list with one entry
    // per cell.
    void SetUp() override {
        std::istringstream points(testkit::ReadFile(testkit::DataPath("data_stats_points.csv")));
        std::string line;
        while (std::getline(points, line)) {
            double x, y, z;
            int id;
            char comma;
            std::istringstream fields(line);
            // The char variable swallows the separators, which the numeric extractions would
            // otherwise stop at.
            fields >> x >> comma >> y >> comma >> z >> comma >> id;
            data.AddDatum(x, y, z, id);
        }
        std::istringstream reference(testkit::ReadFile(testkit::DataPath("data_stats_reference.csv")));
        while (std::getline(reference, line)) {
            std::istringstream fields(line);
            std::string name, value;
            std::getline(fields, name, ',');
            while (std::getline(fields, value, ','))
                expected[name].push_back(std::stod(value));
        }
        // A fatal failure in SetUp keeps the test body from running, so a short or unreadable
        // points file shows up here and not as a flood of mismatches.
        ASSERT_EQ(data.Size(), 200u);
    }

    // Looks up a scalar reference value. A name that is absent is reported and answered with NaN,
    // which no comparison accepts, so a misspelt name cannot pass unnoticed.
    double Expected(const std::string& name) {
        EXPECT_EQ(expected.count(name), 1u) << name;
        return expected[name].empty() ? NAN : expected[name][0];
    }

    // Checks one block of seventeen statistics and its cell counts against the reference rows that
    // share the prefix, such as XMean or XCells. The accessors arrive as a bare pointer without a
    // length, so the caller's array must have as many entries as kNames, in the same order.
    void ExpectBlock(const std::string& prefix, double (CData::*const* accessors)(), int (CData::*nCells)(),
                     const std::vector<int>& (CData::*cells)(), double relative) {
        // The order is tied to GRD_BLOCK: entry k here names the accessor at position k there. A
        // new statistic has to go into both at the same place.
        static const char* const kNames[] = {
            "Minimum",       "LowerQuartile", "Median",       "UpperQuartile",
            "Maximum",       "Midrange",      "Range",        "InterQuartileRange",
            "MedianAbsDev",  "Mean",          "TrimMean",     "StandardDeviation",
            "Variance",      "CoefVariation", "CoefSkewness", "MeanSquare",
            "RootMeanSquare"};
        // The third moment of values far from zero is a small difference of
        // large cubes: one rounding of the mean (here or in R) moves it by
        // about 1e-11.
        for (size_t k = 0; k < std::size(kNames); ++k) {
            // The wider bound for the skewness replaces the caller's, including the 1e-11 used for
            // the neighbour blocks.
            const double tolerance = std::string(kNames[k]) == "CoefSkewness" ? 1e-10 : relative;
            ExpectNear((data.*accessors[k])(), Expected(prefix + kNames[k]), tolerance, prefix + kNames[k]);
        }
        EXPECT_EQ((data.*nCells)(), Expected(prefix + "nCells"));
        // The reference counts were parsed as doubles like the other numbers and are turned back
        // into ints for an exact comparison.
        const std::vector<double>& counts = expected[prefix + "Cells"];
        EXPECT_EQ((data.*cells)(), std::vector<int>(counts.begin(), counts.end())) << prefix << "Cells";
    }

    // GoogleTest builds a new fixture for each test, so a test may add points here without
    // affecting the others.
    CData data;
    std::map<std::string, std::vector<double>> expected;
};

// Pastes the prefix onto each accessor name, so GRD_BLOCK(X) starts with &CData::XMinimum. The
// order must stay that of kNames in ExpectBlock.
#define GRD_BLOCK(P)                                                                                         \
    {                                                                                                        \
        &CData::P##Minimum, &CData::P##LowerQuartile, &CData::P##Median, &CData::P##UpperQuartile,           \
            &CData::P##Maximum, &CData::P##Midrange, &CData::P##Range, &CData::P##InterQuartileRange,        \
            &CData::P##MedianAbsDev, &CData::P##Mean, &CData::P##TrimMean, &CData::P##StandardDeviation,     \
            &CData::P##Variance, &CData::P##CoefVariation, &CData::P##CoefSkewness, &CData::P##MeanSquare,   \
            &CData::P##RootMeanSquare                                                                        \
    }

// Runs the same block check on the three coordinates, each with its own accessors and reference
// rows.
TEST_F(ReferenceStatsTest, UnivariateBlocksMatchR) {
    double (CData::*x[])() = GRD_BLOCK(X);
    double (CData::*y[])() = GRD_BLOCK(Y);
    double (CData::*z[])() = GRD_BLOCK(Z);
    ExpectBlock("X", x, &CData::XnCells, &CData::XCells, 1e-12);
    ExpectBlock("Y", y, &CData::YnCells, &CData::YCells, 1e-12);
    ExpectBlock("Z", z, &CData::ZnCells, &CData::ZCells, 1e-12);
}

// Compares the coefficients of the fitted plane, their errors and correlations, the sums of
// squares and the covariances by name, one table row for each reference entry.
TEST_F(ReferenceStatsTest, PlaneFitMatchesR) {
    struct Value {
        const char* name;
        double (CData::*get)();
    };
    const Value values[] = {
        {"A", &CData::A},
        {"AStdDev", &CData::AStdDev},
        {"B", &CData::B},
        {"BStdDev", &CData::BStdDev},
        {"C", &CData::C},
        {"CStdDev", &CData::CStdDev},
        {"ABCorrelation", &CData::ABCorrelation},
        {"ACCorrelation", &CData::ACCorrelation},
        {"BCCorrelation", &CData::BCCorrelation},
        {"SSR", &CData::SSR},
        {"SSE", &CData::SSE},
        {"SST", &CData::SST},
        {"MSR", &CData::MSR},
        {"MSE", &CData::MSE},
        {"F", &CData::F},
        {"R2", &CData::R2},
        {"XYCovariance", &CData::XYCovariance},
        {"XZCovariance", &CData::XZCovariance},
        {"YZCovariance", &CData::YZCovariance},
        {"XYCorrelation", &CData::XYCorrelation},
        {"XZCorrelation", &CData::XZCorrelation},
        {"YZCorrelation", &CData::YZCorrelation},
    };
    for (const Value& v : values) {
        const double expectedValue = Expected(v.name);
        // This bound is purely proportional, without the floor ExpectNear has: a standard error of
        // 0.002 is held to 2e-12. An expected value of exactly 0 would demand an exact match.
        EXPECT_NEAR((data.*v.get)(), expectedValue, 1e-9 * std::fabs(expectedValue)) << v.name;
    }
}

// The S block describes the distances to the nearest neighbour and the D block the absolute z
// differences to that same neighbour.
TEST_F(ReferenceStatsTest, NeighborStatisticsMatchR) {
    double (CData::*s[])() = GRD_BLOCK(S);
    double (CData::*d[])() = GRD_BLOCK(D);
    ExpectBlock("S", s, &CData::SnCells, &CData::SCells, 1e-11);
    ExpectBlock("D", d, &CData::DnCells, &CData::DCells, 1e-11);
    ExpectNear(data.Lambda(), Expected("Lambda"), 1e-12, "Lambda");
    ExpectNear(data.ClarkEvans(), Expected("ClarkEvans"), 1e-12, "ClarkEvans");
    ExpectNear(data.Skellam(), Expected("Skellam"), 1e-12, "Skellam");
}

// Both values are read before the list changes so that cached results exist. If AddDatum left them
// marked valid, the later reads would return the old numbers.
TEST_F(ReferenceStatsTest, CachedValuesFollowChangesOfTheList) {
    const double maximum = data.XMaximum();
    const double a = data.A();
    EXPECT_TRUE(data.Validity() & CData::kUnivariateValid);
    // The new x lies 10 beyond the old maximum, so the new maximum is known without computing it,
    // and id 201 follows the 200 points of the fixture.
    data.AddDatum(maximum + 10, 4001000, 50, 201);
    EXPECT_EQ(data.XMaximum(), maximum + 10);
    EXPECT_NE(data.A(), a);
    EXPECT_EQ(data.nActive(), 201);
}

// Where no plane can be fitted, the coefficients and their correlations read 0 and the errors,
// sums of squares, F and R2 read -1. The covariance does not depend on the plane and is still
// given for three or more points.
TEST(PlaneFitTest, DegenerateSets) {
    struct Case {
        const char* name;
        std::vector<CDatum> points;
        bool planeDefined;
        // For the collinear points the x and y deviations are -1, 0 and 1, so the covariance is (1
        // + 0 + 1) / 3 = 2/3. Two points yield 0, although the same formula would give 0.5 for
        // them.
        double xyCovariance;
    };
    const Case cases[] = {
        {"two points", {{0, 0, 1, 1}, {1, 2, 3, 2}}, false, 0},
        {"three collinear points", {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 4, 3}}, false, 2 / 3.0},
        {"four points on one vertical line",
         {{3, 0, 1, 1}, {3, 1, 2, 2}, {3, 2, 4, 3}, {3, 5, 4, 4}},
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CData data;
        for (const CDatum& p : c.points)
            data.AddDatum(p.X(), p.Y(), p.Z(), p.ID());
        for (double v :
             {data.A(), data.B(), data.C(), data.ABCorrelation(), data.ACCorrelation(), data.BCCorrelation()})
            EXPECT_EQ(v, 0);
        for (double v : {data.AStdDev(), data.BStdDev(), data.CStdDev(), data.SSR(), data.SSE(), data.SST(),
                         data.MSR(), data.MSE(), data.F(), data.R2()})
            EXPECT_EQ(v, -1);
        EXPECT_DOUBLE_EQ(data.XYCovariance(), c.xyCovariance);
    }
}

// Three coefficients use up three points, leaving 3 - 3 = 0 degrees of freedom. The mean square
// error is then the marker -1, while the deviation and the correlation read 0, unlike in the
// degenerate sets, where the deviation is -1.
TEST(PlaneFitTest, ThreePointsFitExactly) {
    CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(1, 0, 3, 2);
    data.AddDatum(0, 1, 4, 3); // z = 2x + 3y + 1
    EXPECT_NEAR(data.A(), 2, 1e-12);
    EXPECT_NEAR(data.B(), 3, 1e-12);
    EXPECT_NEAR(data.C(), 1, 1e-12);
    EXPECT_EQ(data.MSE(), -1) << "no degrees of freedom left";
    EXPECT_EQ(data.AStdDev(), 0);
    EXPECT_EQ(data.ABCorrelation(), 0);
    EXPECT_NEAR(data.R2(), 1, 1e-12);
}

// Builds eleven points and moves them through exclusion, superseding and duplicate removal, so
// that each count has a known value at the end.
TEST(CountStatsTest, CountsEveryKindOfPoint) {
    CData data;
    for (int i = 1; i <= 8; ++i)
        data.AddDatum(i, 0, 0, i);
    data.AddDatum(1, 0, 5, 9);  // with 1: a duplicate group
    data.AddDatum(2, 0, 5, 10); // with 2: another
    data.AddDatum(3, 0, 5, 11); // with 3, and combined below
    // The predicate picks the points to exclude, here only the one with id 8, which has no
    // duplicate and so leaves the groups as they are.
    testkit::PredicateFilter filter([](const CDatum& p) { return p.ID() == 8; });
    ASSERT_TRUE(data.FilterExclusions(&filter, "id 8", true));
    data[0].Supersede(); // as the breakline filter marks a point
    // This filter matches no point, so the excluded count stays at 1 across the second run.
    testkit::PredicateFilter none([](const CDatum&) { return false; });
    ASSERT_TRUE(data.FilterExclusions(&none, "none", true));
    EXPECT_EQ(data.nSuperseded(), 1);
    EXPECT_EQ(data.nDupGroup(), 0) << "superseded points form no duplicate group";

    // The group at x = 1 has lost a member to superseding and no longer counts. The two groups
    // left lose both of their points, 4 deleted, and each gets one artificial point that is also
    // counted as retained.
    ASSERT_TRUE(data.FilterDuplicates(14, 0, 0, true)); // groups at x = 2 and 3
    EXPECT_EQ(data.nOriginal(), 11);
    EXPECT_EQ(data.nExcluded(), 1);
    EXPECT_EQ(data.nSuperseded(), 1);
    EXPECT_EQ(data.nDupGroup(), 2);
    EXPECT_EQ(data.nDeleted(), 4);
    EXPECT_EQ(data.nRetained(), 2);
    EXPECT_EQ(data.nArtificial(), 2);
    // Artificial points are active but not original, so they are added back: 11 - 1 - 1 - 4 + 2 =
    // 7.
    EXPECT_EQ(data.nActive(), 11 - 1 - 1 - 4 + 2);
}

// The neighbour scan as a reference: forward while the x distance alone is
// not beyond the best distance, then backward.
void ScanNeighbors(const std::vector<CDatum>& p, std::vector<double>& s, std::vector<double>& d) {
    // The list must already be in x order. Only then does a too large x distance at one point rule
    // out the points beyond it in that direction.
    const size_t n = p.size();
    s.assign(n, 0);
    d.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // The start value lies just under DBL_MAX, so a squared distance that overflows to
        // infinity is beyond it. A point nobody can reach keeps the root of this value as its
        // distance and 0 as its z difference.
        double best = std::nextafter(DBL_MAX, 0.0), dz = 0;
        auto consider = [&](size_t j) {
            const double dx2 = (p[i].X() - p[j].X()) * (p[i].X() - p[j].X());
            // An equal distance does not stop the scan. A NaN fails this comparison and the next
            // one, so such a neighbour is passed over and the scan goes on behind it.
            if (dx2 > best)
                return false;
            const double d2 = dx2 + (p[i].Y() - p[j].Y()) * (p[i].Y() - p[j].Y());
            // The strict comparison lets the first point met win a tie. With neighbours at i + 1
            // and i - 1 equally far, the forward one is met first and supplies the z difference.
            if (d2 < best) {
                best = d2;
                dz = p[i].Z() - p[j].Z();
            }
            return true;
        };
        // The loop body is empty because consider does the work in the condition and ends the loop
        // by answering false.
        for (size_t j = i + 1; j < n && consider(j); ++j) {
        }
        // The index is tested before it is decremented, so the first point considered is i - 1 and
        // i = 0 ends at once instead of wrapping around.
        for (size_t j = i; j-- > 0 && consider(j);) {
        }
        s[i] = std::sqrt(best);
        d[i] = std::fabs(dz);
    }
}

// Takes the points by value and leaves the caller's list alone. The fixed seed repeats the same
// order from run to run.
std::vector<CDatum> Shuffled(std::vector<CDatum> points, unsigned seed) {
    std::mt19937 random(seed);
    std::shuffle(points.begin(), points.end(), random);
    return points;
}

// Compares the tree search with the plain scan bit for bit. The z values are random, so choosing
// another of several equally near neighbours shows in d even when s agrees.
TEST(NearestNeighborTest, TreeAgreesWithTheScanIncludingTies) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> small(0, 9);
    std::vector<std::pair<const char*, std::vector<CDatum>>> sets;

    // The order in which the arguments draw from the generator is unspecified in C++, so another
    // compiler may build other points. The test does not mind, since its expected values come from
    // the scan.
    std::vector<CDatum> uniform;
    for (int i = 0; i < 3000; ++i)
        uniform.emplace_back(unit(random) * 1000, unit(random) * 1000, unit(random), i + 1);
    sets.emplace_back("uniform", uniform);

    // A unit lattice: four neighbours at distance 1, each with another z.
    std::vector<CDatum> lattice;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            lattice.emplace_back(i, j, unit(random), i * 40 + j + 1);
    sets.emplace_back("unit lattice", lattice);

    // A lattice of inexact spacing and one rotated by 45 degrees (diagonal ties).
    std::vector<CDatum> tenths, diamond;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            // Spacings that look equal differ in the last bits here: 3 * 0.1 - 2 * 0.1 is slightly
            // more than 0.1. The two searches agree only if they form and compare the squared
            // distances alike.
            tenths.emplace_back(i * 0.1, j * 0.1, unit(random), i * 30 + j + 1);
            // Inner points have four neighbours at (±1, ±1), each at squared distance 2, and many
            // points share an x because i + j repeats.
            diamond.emplace_back(i + j, i - j, unit(random), i * 30 + j + 1);
        }
    sets.emplace_back("tenth lattice", tenths);
    sets.emplace_back("diamond lattice", diamond);

    // Many coincident points and survey lines sharing one x.
    std::vector<CDatum> piles;
    // The 2000 points fall on 10 x 10 places, about twenty to a place, so the nearest distance is
    // mostly 0 and ties are common.
    for (int i = 0; i < 2000; ++i)
        piles.emplace_back(small(random), small(random) * 0.5, unit(random), i + 1);
    // The lines stand at x = 20, 21 and 22, where the x distance alone cannot separate points.
    // Their ids start at 3000, clear of the piles.
    for (int i = 0; i < 500; ++i)
        piles.emplace_back(20 + small(random) % 3, unit(random) * 50, unit(random), 3000 + i);
    sets.emplace_back("piles and lines", piles);

    // Every point at one place: the tie-break alone chooses each neighbour.
    std::vector<CDatum> onePlace;
    for (int i = 0; i < 1000; ++i)
        onePlace.emplace_back(5, 5, unit(random), i + 1);
    sets.emplace_back("one place", onePlace);

    // Points no neighbour can reach, and coordinates that are not finite.
    std::vector<CDatum> odd{{0, 0, 1, 1},         {1e200, 0, 2, 2},  {INFINITY, 0, 3, 3},
                            {NAN, 1, 4, 4},       {2, NAN, 5, 5},    {1, 0, 6, 6},
                            {-INFINITY, 5, 7, 7}, {1e-170, 0, 8, 8}, {-1e-170, 1e-170, 9, 9}};
    // The square of 1e200 overflows to infinity, while the square of 1e-170 underflows to 0, so
    // points 1, 8 and 9 count as lying at distance 0 from each other.
    sets.emplace_back("odd coordinates", odd);

    for (auto& [name, points] : sets) {
        SCOPED_TRACE(name);
        std::vector<CDatum> sorted = Shuffled(points, 11);
        // Both searches get the same sorted list. After the shuffle, points that DatumLess holds
        // equal stay in shuffled order, so agreement cannot lean on the order in which they were
        // generated.
        std::stable_sort(sorted.begin(), sorted.end(), grd::DatumLess);
        std::vector<double> s, d, expectedS, expectedD;
        size_t calls = 0;
        // The callback must come once for each point and in list order: the first call has to pass
        // 0, the next 1, and so on. The total is checked afterwards.
        grd::NearestNeighbors(sorted, s, d, [&](size_t i) { EXPECT_EQ(i, calls++); });
        ScanNeighbors(sorted, expectedS, expectedD);
        EXPECT_EQ(calls, sorted.size());
        ASSERT_EQ(s.size(), sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            // Equality is exact on purpose, as a tolerance would hide a different choice among
            // near ties. The fatal form stops at the first wrong point instead of listing
            // thousands.
            ASSERT_EQ(s[i], expectedS[i]) << "point " << i;
            ASSERT_EQ(d[i], expectedD[i]) << "point " << i;
        }
    }
}

// In x order the points lie at 0, 1 and 3, so the nearest distances are 1, 1 and 2. The z values
// 1, 2 and 5 give differences of 1, 1 and 3.
TEST(NearestNeighborTest, DataSetSortsItsListAndReportsEachPoint) {
    CData data;
    data.AddDatum(3, 0, 5, 1);
    data.AddDatum(0, 0, 1, 2);
    data.AddDatum(1, 0, 2, 3);
    GrdRecorder recorder;
    EXPECT_DOUBLE_EQ(data.SMaximum(), 2);
    EXPECT_DOUBLE_EQ(data.SMinimum(), 1);
    EXPECT_DOUBLE_EQ(data.DMaximum(), 3);
    EXPECT_EQ(data[0].ID(), 2) << "the active list is put in x order";
    // The flag is not set after the neighbour pass, so the x order that the pass leaves cannot be
    // read from it.
    EXPECT_FALSE(data.Validity() & CData::kSorted);

    const auto& m = recorder.Messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.front().message, grd::kGrdBegin);
    EXPECT_EQ(m.front().text, "正在计算最近邻点统计， 请务必耐心等待...");
    EXPECT_EQ(m.front().flags, 2);
    // The report opened first ends last; the S and D blocks have their own inside it.
    EXPECT_EQ(m.back().message, grd::kGrdEnd);
    // The last message belongs to the outer report. Its handle picks out that report's fractions
    // and leaves out those of nested reports.
    const unsigned handle = m.back().handle;
    std::vector<double> fractions;
    for (const auto& r : m)
        if (r.message == grd::kGrdFraction && r.handle == handle)
            fractions.push_back(r.fraction);
    // A fraction is sent as i / n for each of the three points, starting at 0; a final 1 is not
    // sent.
    EXPECT_EQ(fractions, (std::vector<double>{0, 1 / 3.0, 2 / 3.0}));
}

// Both points have x = 0, so the extent has no width and the density and the two indices read -1.
// The distances themselves are still valid: 2 apart, with a z difference of 3.
TEST(NearestNeighborTest, RandomnessIndicesNeedAnArea) {
    CData data;
    data.AddDatum(0, 0, 0, 1);
    data.AddDatum(0, 2, 3, 2);
    EXPECT_EQ(data.SMinimum(), 2);
    EXPECT_EQ(data.SMaximum(), 2);
    EXPECT_EQ(data.DMean(), 3);
    EXPECT_EQ(data.Lambda(), -1);
    EXPECT_EQ(data.ClarkEvans(), -1);
    EXPECT_EQ(data.Skellam(), -1);

    // A lone point has no neighbour, so there are no cells, and Lambda reads 0 here rather than
    // -1.
    CData single;
    single.AddDatum(1, 1, 1, 1);
    EXPECT_EQ(single.Lambda(), 0);
    EXPECT_EQ(single.SnCells(), 0);
}

} // namespace
