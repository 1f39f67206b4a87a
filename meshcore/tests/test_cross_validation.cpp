// Cross-validation records: the rules' check, a result's status, the random
// draw and the results file; the methods' shared loop over the validation
// points with a search.
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>

#include "GriddingCommon.h"
#include "Random.h"
#include "SearchEngine.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

using grd::CCrossValidationRules;
using grd::CData;
using grd::CResult;
using grd::CResults;

namespace {

// Each row is x, y, z, id. The id travels as a double and is cast back, which is exact for the
// small whole numbers used here. A datum's index in the set is its row's position in the list.
CData MakeData(std::initializer_list<std::array<double, 4>> points) {
    CData data;
    for (const auto& p : points)
        data.AddDatum(p[0], p[1], p[2], static_cast<int>(p[3]));
    return data;
}

TEST(CrossValidationRules, Validity) {
    struct Row {
        const char* what;
        // Captureless lambdas convert to this plain function pointer. Each one edits freshly
        // defaulted rules, so a row fails only through the change it makes itself.
        void (*change)(CCrossValidationRules&);
        bool valid;
    };
    // The two NaN rows differ. Any comparison with NaN is false, so a limit check of the form min
    // > max lets a NaN limit pass, while a NaN exclusion has to be refused even though it is not
    // below zero.
    const Row rows[] = {
        {"default", [](CCrossValidationRules&) {}, true},
        {"maxCount 0", [](CCrossValidationRules& r) { r.maxCount = 0; }, false},
        {"negative x exclusion", [](CCrossValidationRules& r) { r.xExclusion = -1; }, false},
        {"negative y exclusion", [](CCrossValidationRules& r) { r.yExclusion = -1e-300; }, false},
        {"NaN exclusion", [](CCrossValidationRules& r) { r.yExclusion = NAN; }, false},
        {"zero exclusions", [](CCrossValidationRules& r) { r.xExclusion = r.yExclusion = 0; }, true},
        {"xMin > xMax", [](CCrossValidationRules& r) { r.xMin = 2, r.xMax = 1; }, false},
        {"yMin > yMax", [](CCrossValidationRules& r) { r.yMin = 2, r.yMax = 1; }, false},
        {"zMin > zMax", [](CCrossValidationRules& r) { r.zMin = 2, r.zMax = 1; }, false},
        {"zMin = zMax", [](CCrossValidationRules& r) { r.zMin = r.zMax = 1; }, true},
        {"NaN limit", [](CCrossValidationRules& r) { r.xMin = NAN; }, true},
    };
    for (const Row& row : rows) {
        CCrossValidationRules rules;
        row.change(rules);
        EXPECT_EQ(rules.IsValid(), row.valid) << row.what;
    }
    CCrossValidationRules d;
    // DBL_MIN is the smallest positive normal double, not the most negative one, so the default
    // exclusion is tiny but above zero. The open lower limit of z is -DBL_MAX.
    EXPECT_EQ(d.xExclusion, DBL_MIN);
    EXPECT_EQ(d.zMin, -DBL_MAX);
    EXPECT_EQ(d.maxCount, 2147483647);
}

TEST(CrossValidationResult, StatusAndDeactivate) {
    CResult r(1, 2, 3, 7, 4);
    EXPECT_EQ(r.Status(), 0);
    EXPECT_FALSE(r.IsActive());
    EXPECT_EQ(r.E(), DBL_MAX);
    // N serves as both count and status: 0 means not estimated yet, a positive count reads as
    // status 1, and a negative value is the failure code itself.
    r.N(5);
    EXPECT_EQ(r.Status(), 1);
    EXPECT_TRUE(r.IsActive());
    r.Deactivate(-3);
    EXPECT_EQ(r.Status(), -3);
    EXPECT_FALSE(r.IsActive());

    testkit::GrdRecorder recorder;
    // One value above the failure codes, one below them and zero. The result already holds -2, so
    // the check of N after the throw shows that a refused status leaves the old one in place.
    for (int bad : {0, -5, 1}) {
        CResult s(1, 2, 3, 7, 4);
        s.Deactivate(-2);
        EXPECT_THROW(s.Deactivate(bad), int) << bad;
        EXPECT_EQ(s.N(), -2) << bad;
    }
    auto errors = recorder.Of(1);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, 25001u);
    EXPECT_EQ(errors[0].sourceFile, "CrossValidation.cpp");

    // Only a negative id counts as artificial; zero does not.
    EXPECT_TRUE(CResult(0, 0, 0, -1, 0).IsArtificial());
    EXPECT_FALSE(CResult(0, 0, 0, 0, 0).IsArtificial());
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int and the minus sign would be applied only afterwards.
    EXPECT_EQ(CResult().Index(), -2147483647 - 1);
}

TEST(CrossValidationResults, DrawsEveryCandidateSortedById) {
    CData data = MakeData({{0, 0, 1, 7}, {1, 0, 2, 3}, {2, 0, 3, 5}});
    CResults results;
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    ASSERT_EQ(results.Size(), 3u);
    // Results come out in id order, while Index() still refers to the datum's place in the data:
    // id 3 was added second, so its index is 1.
    const int ids[] = {3, 5, 7}, indices[] = {1, 2, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(results[k].ID(), ids[k]);
        EXPECT_EQ(results[k].Index(), indices[k]);
        EXPECT_EQ(results[k].N(), 0);
        EXPECT_EQ(results[k].R(), DBL_MAX);
    }
}

TEST(CrossValidationResults, BoxLimitsAreInclusive) {
    CData data = MakeData({{0, 0, 0, 1}, {1, 1, 1, 2}, {2, 2, 2, 3}, {1, 1, NAN, 4}});
    CCrossValidationRules rules;
    rules.xMin = 1;
    rules.xMax = 2;
    rules.yMax = 1;
    CResults results;
    // Id 1 fails on x (0 < 1) and id 3 on y (2 > 1). Id 2 lies exactly on xMin and yMax and stays.
    // Id 4 has the same x and y, so only its NaN z can keep it out, although the z limits are the
    // defaults.
    ASSERT_TRUE(results.LoadRandomSubset(data, rules));
    ASSERT_EQ(results.Size(), 1u); // the NaN z never qualifies
    EXPECT_EQ(results[0].ID(), 2);

    rules.xMin = 5;
    rules.xMax = 6;
    // Valid rules that match nothing return false and empty the set, dropping the result of the
    // earlier draw. Invalid rules throw instead and keep it.
    EXPECT_FALSE(results.LoadRandomSubset(data, rules));
    EXPECT_EQ(results.Size(), 0u);
    EXPECT_FALSE(results.LoadRandomSubset(CData(), CCrossValidationRules()));
}

TEST(CrossValidationResults, InvalidRulesLeaveTheSetUnchanged) {
    CData data = MakeData({{0, 0, 0, 1}, {1, 1, 1, 2}});
    CResults results;
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    CCrossValidationRules bad;
    bad.maxCount = 0;
    testkit::GrdRecorder recorder;
    // The rules must be checked before anything is stored: after the throw both the two drawn
    // results and the rules of the earlier draw are still there.
    EXPECT_THROW(results.LoadRandomSubset(data, bad), int);
    EXPECT_EQ(results.Size(), 2u);
    EXPECT_EQ(results.Rules().maxCount, 2147483647);
}

TEST(CrossValidationResults, RandomSubsetIsUniform) {
    // Every candidate must be reachable in every position of the draw: with
    // maxCount 1 each of five points comes first about equally often.
    CData data = MakeData({{0, 0, 0, 1}, {1, 0, 0, 2}, {2, 0, 0, 3}, {3, 0, 0, 4}, {4, 0, 0, 5}});
    CCrossValidationRules rules;
    rules.maxCount = 1;
    // A fixed seed makes the counts repeatable from run to run. It is set once, before the loop,
    // because seeding inside it would repeat the same draw 5000 times.
    grd::CRandom::Shared().Seed(12345);
    std::map<int, int> counts;
    const int draws = 5000;
    CResults results;
    for (int i = 0; i < draws; ++i) {
        ASSERT_TRUE(results.LoadRandomSubset(data, rules));
        ASSERT_EQ(results.Size(), 1u);
        ++counts[results[0].ID()];
    }
    // Every id must have turned up at least once. Each is then expected about 5000 / 5 = 1000
    // times.
    ASSERT_EQ(counts.size(), 5u);
    for (const auto& [id, n] : counts)
        EXPECT_NEAR(n, draws / 5, 150) << "id " << id; // about 4.5 standard deviations

    // A draw of three keeps three distinct points.
    rules.maxCount = 3;
    ASSERT_TRUE(results.LoadRandomSubset(data, rules));
    // A set drops repeated ids, so a size of three means that no point was drawn twice.
    std::set<int> distinct;
    for (const CResult& r : results.Results())
        distinct.insert(r.ID());
    EXPECT_EQ(distinct.size(), 3u);
}

// The ASSERT macros contain a plain return and cannot be used in a function that returns a string,
// so a failed write is recorded here and the file is read anyway.
std::string FileOfRun(CResults& results, const testkit::TempDir& dir, const char* name) {
    auto path = dir / name;
    EXPECT_TRUE(results.WriteToFile(path.c_str()));
    return testkit::ReadFile(path);
}

TEST(CrossValidationResults, ResultsFile) {
    // The ids are added out of order, so the rows of the file also show the sort by id.
    CData data = MakeData({{1.5, 2, 3, 9}, {4, 5, 6, 2}, {7, 8, 9, 4}, {0.1, 0.2, 0.3, 1}});
    CResults results;
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    // ids 1, 2, 4, 9 in that order
    results[0].E(0.5);
    results[0].R(0.2);
    results[0].N(3);
    // One third shows that numbers are written with 14 significant digits; the residual below it
    // shows the exponent form, -1E-20.
    results[1].E(1.0 / 3);
    results[1].R(-1e-20);
    results[1].N(12);
    results[2].Deactivate(-2);
    results[3].Deactivate(-4);

    testkit::TempDir dir;
    const std::string expected = "\"X\", \"Y\", \"Z\", \"ID\", \"Estimate\", \"Residual\", \"nData\"\n"
                                 "0.1, 0.2, 0.3, 1, 0.5, 0.2, 3\n"
                                 "4, 5, 6, 2, 0.33333333333333, -1E-20, 12\n"
                                 "7, 8, 9, 4, \"N/A\", \"N/A\", \"N/A\", \"Search failure\"\n"
                                 "1.5, 2, 3, 9, \"N/A\", \"N/A\", \"N/A\", \"Interpolation failure\"\n";
    EXPECT_EQ(FileOfRun(results, dir, "a.csv"), expected);
    // A second write partitions nothing more and writes the same file.
    EXPECT_EQ(FileOfRun(results, dir, "b.csv"), expected);
    // Writing moves the failed results out of the main list, so afterwards Size() and the index
    // operator cover only the two estimated ones.
    EXPECT_EQ(results.Size(), 2u);
    EXPECT_EQ(results.Failed().size(), 2u);

    // A new draw forgets the failed results of the previous run.
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    EXPECT_TRUE(results.Failed().empty());
    EXPECT_EQ(results.Size(), 4u);
}

TEST(CrossValidationResults, WriteFailures) {
    CData data = MakeData({{0, 0, 0, 1}, {1, 1, 1, 2}});
    CResults results;
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    // Both results get a final status, one estimated and one failed, so the path is the only
    // reason left for the write to fail.
    results[0].N(1);
    results[1].Deactivate(-1);
    testkit::GrdRecorder recorder;
    EXPECT_FALSE(results.WriteToFile("/nonexistent-dir/x.csv"));
    auto errors = recorder.Of(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 25004u);
    EXPECT_NE(errors[0].text.find("/nonexistent-dir/x.csv"), std::string::npos);

    // A result never estimated (a cancelled run) cannot be written, and the
    // file already there is left alone.
    ASSERT_TRUE(results.LoadRandomSubset(data, CCrossValidationRules()));
    results[0].N(1);
    testkit::TempDir dir;
    auto path = dir.Write("old.csv", "kept\n");
    // The second result still has N = 0. The throw must come before the file is opened for
    // writing, or the old content would already be truncated.
    EXPECT_THROW(results.WriteToFile(path.c_str()), int);
    EXPECT_EQ(testkit::ReadFile(path), "kept\n");
}

TEST(CrossValidateWithSearch, StatusesCountsAndProgressFollowTheMethodsRules) {
    // A cluster, a datum one unit east of it and one far away. The search
    // wants two neighbours, so the far one is a search failure; the estimator
    // refuses at (0, 1); the exclusion rectangle reaches one unit east and west.
    struct Row {
        const char* what;
        // The fields are the least number of data, whether the exclusion rectangle is open, and
        // whether progress is reported after a search failure and after an estimate failure.
        grd::SearchValidation how;
        std::vector<int> n;        // N of ids 1 .. 6
        std::vector<int> reported; // the points whose progress is reported
    };
    // Closed, id 1 at (0, 0) loses itself and id 2, which lies on the edge, leaving 3; id 2 loses
    // ids 1 and 5 and keeps 2, too few once three are needed. Open, a rectangle of zero height has
    // no interior, so only the point itself goes and 4 remain.
    const Row rows[] = {
        {"closed, progress after an estimate failure",
         {1, false, false, true},
         {3, 2, CResult::kInterpolationFailure, 3, 3, CResult::kSearchFailure},
         {0, 1, 2, 3, 4}},
        {"open, progress after a search failure",
         {1, true, true, false},
         {4, 4, CResult::kInterpolationFailure, 4, 4, CResult::kSearchFailure},
         {0, 1, 3, 4, 5}},
        {"closed, three data needed",
         {3, false, true, true},
         {3, CResult::kDataFailure, CResult::kInterpolationFailure, 3, 3, CResult::kSearchFailure},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const Row& row : rows) {
        CData data = MakeData(
            {{0, 0, 1, 1}, {1, 0, 2, 2}, {0, 1, 3, 3}, {1, 1, 4, 4}, {2, 0, 5, 5}, {100, 100, 6, 6}});
        // The reach of 5 keeps the five clustered points within each other's search, while (100,
        // 100) is far outside it.
        grd::CSearchEngine engine(grd::CSearch(1, 0, 5, 5, 1, 10, 0, 2, 100), data);
        ASSERT_TRUE(engine.Build(grd::CFaultLines(), grd::CBreakLines()));
        CCrossValidationRules rules;
        rules.xExclusion = 1;
        rules.yExclusion = 0;
        CResults results;
        ASSERT_TRUE(results.LoadRandomSubset(data, rules));
        testkit::GrdRecorder recorder;
        grd::CProgress progress("cross-validation");
        std::vector<int> counts;
        ASSERT_TRUE(grd::CrossValidateWithSearch(
            results, rules, engine, progress, row.how,
            [](const grd::RPoint& at, const std::vector<grd::CDatum>& points, double& e, int& count) {
                // The estimate encodes the place and the number of data received, so E can be
                // checked against N below. The return value also fails if the count passed in
                // differs from the length of the list.
                e = 10 * at.x + static_cast<double>(points.size());
                return !(at.x == 0 && at.y == 1) && count == static_cast<int>(points.size());
            }));
        // Failed points stay in the list during the run, so k matches id k + 1 throughout.
        ASSERT_EQ(results.Size(), 6u);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(results[k].N(), row.n[k]) << row.what << ", id " << results[k].ID();
            if (results[k].IsActive()) {
                EXPECT_EQ(results[k].E(), 10 * results[k].X() + row.n[k]) << row.what;
                // The residual is estimate minus observed value, so it is positive where the
                // estimate is too high.
                EXPECT_EQ(results[k].R(), results[k].E() - results[k].Z()) << row.what;
            }
        }
        std::vector<double> fractions, expected;
        for (const auto& m : recorder.Of(grd::kGrdFraction))
            fractions.push_back(m.fraction);
        // The fraction is the zero-based number of the point over the total: it starts at 0 and
        // ends at 5/6 at the latest, never at 1.
        for (int k : row.reported)
            expected.push_back(k / 6.0);
        EXPECT_EQ(fractions, expected) << row.what;
    }
}

TEST(CrossValidateWithSearch, CancelStopsAtThePoll) {
    CData data = MakeData({{0, 0, 1, 1}, {1, 0, 2, 2}, {0, 1, 3, 3}, {1, 1, 4, 4}});
    grd::CSearchEngine engine(grd::CSearch(1, 0, 5, 5, 1, 10, 0, 1, 100), data);
    ASSERT_TRUE(engine.Build(grd::CFaultLines(), grd::CBreakLines()));
    CCrossValidationRules rules;
    CResults results;
    ASSERT_TRUE(results.LoadRandomSubset(data, rules));
    testkit::GrdRecorder recorder;
    recorder.CancelAtPoll(2);
    grd::CProgress progress("cross-validation");
    int estimates = 0;
    EXPECT_FALSE(grd::CrossValidateWithSearch(
        results, rules, engine, progress, {1, false, false, true},
        [&](const grd::RPoint&, const std::vector<grd::CDatum>&, double& e, int&) {
            e = 0;
            ++estimates;
            return true;
        }));
    // The second poll comes after the second estimate, so two of the four points are estimated
    // before the loop stops and returns false.
    EXPECT_EQ(estimates, 2);
}

} // namespace
