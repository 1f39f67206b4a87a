// The duplicate filter: grouping by tolerance, the keep rules, undoing an
// earlier run, progress and cancel.
#include <meshcore/Data.h>

#include "DataOrder.h"

#include <gtest/gtest.h>
#include <testkit/ExclusionFilters.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

using grd::CData;
using grd::CDatum;
using testkit::GrdRecorder;

namespace {

using IdGroups = std::vector<std::pair<int, int>>; // (id, group) in list order

// Reduces a point list to what the tests compare, so one equality check covers membership, order
// and group codes.
IdGroups Of(const std::vector<CDatum>& points) {
    IdGroups out;
    for (const CDatum& p : points)
        out.emplace_back(p.ID(), p.GetGroup());
    return out;
}

// Passes on the position, value and id only; group codes start fresh in the data set.
void Fill(CData& data, const std::vector<CDatum>& points) {
    for (const CDatum& p : points)
        data.AddDatum(p.X(), p.Y(), p.Z(), p.ID());
}

// Four points within 1 of the first in x and y, listed in x order, and one far away.
const std::vector<CDatum> kGroupOfFour = {
    {0.0, 0.5, 5, 30}, {0.2, 0.7, 1, 10}, {0.4, 0.9, 9, 40}, {0.6, 0.0, 3, 20}, {10, 10, 0, 50}};

TEST(DuplicateFilterTest, EachRuleKeepsItsMember) {
    struct Case {
        int rule;
        int kept; // 0: no member stays
    };
    // The last of each trio of rules takes the lower of the two middle members: rule 6 sorts x as
    // 0, 0.2, 0.4, 0.6 and keeps id 10 at 0.2; rule 9 keeps id 30 at y 0.5; rule 12 keeps id 20 at
    // z 3.
    const Case cases[] = {
        {1, 0},  {2, 10},  {3, 40},  {4, 30},  {5, 20}, {6, 10}, {7, 20}, {8, 40},
        {9, 30}, {10, 10}, {11, 40}, {12, 20}, {13, 0}, {14, 0}, {15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CData data;
        Fill(data, kGroupOfFour);
        ASSERT_TRUE(data.FilterDuplicates(c.rule, 1, 1, true));
        IdGroups active, removed;
        // The fixture is already in sorted order, so walking it gives both expected lists in the
        // order the filter leaves them. A kept member carries the group number, a removed one its
        // negative, and a point outside a group carries 0.
        for (const CDatum& p : kGroupOfFour) {
            if (p.ID() == 50)
                continue;
            if (p.ID() == c.kept)
                active.emplace_back(p.ID(), 1);
            else
                removed.emplace_back(p.ID(), -1);
        }
        active.emplace_back(50, 0);
        IdGroups actual = Of(data.Points());
        if (c.rule >= 13) { // the combined point comes last; its id is new
            ASSERT_EQ(actual.size(), 2u);
            // A combined point gets a negative id, so it cannot clash with the ids of the input.
            EXPECT_LT(actual.back().first, 0);
            EXPECT_EQ(actual.back().second, 1);
            // Its exact id is not known beforehand, so it is taken out before the lists are
            // compared.
            actual.pop_back();
            active.pop_back();
            active.emplace_back(50, 0);
        }
        EXPECT_EQ(actual, active);
        EXPECT_EQ(Of(data.Removed()), removed);
        EXPECT_EQ(data.nDupGroup(), 1);
        EXPECT_EQ(data.nDeleted(), static_cast<int>(removed.size()));
        EXPECT_EQ(data.DupRule(), c.rule);
        EXPECT_EQ(data.XDupTol(), 1);
    }
}

TEST(DuplicateFilterTest, CombinedPointsTakeMeanPositionAndTheirZ) {
    struct Case {
        int rule;
        double z;
    };
    // The group has z 5, 1, 9 and 3. Rule 13 adds them to 18, rule 14 takes the mean 4.5, and rule
    // 15 the middle of the range, (1 + 9) / 2 = 5; the median would be 4.
    for (const Case& c : {Case{13, 18}, Case{14, 4.5}, Case{15, 5}}) {
        SCOPED_TRACE(c.rule);
        CData data;
        Fill(data, kGroupOfFour);
        ASSERT_TRUE(data.FilterDuplicates(c.rule, 1, 1, false));
        const CDatum& combined = data.Points().back();
        // The position is the mean under each of the three rules: (0 + 0.2 + 0.4 + 0.6) / 4 = 0.3
        // and (0.5 + 0.7 + 0.9 + 0) / 4 = 0.525.
        EXPECT_DOUBLE_EQ(combined.X(), 0.3);
        EXPECT_DOUBLE_EQ(combined.Y(), 0.525);
        EXPECT_DOUBLE_EQ(combined.Z(), c.z);
        EXPECT_TRUE(combined.IsArtificial());
        EXPECT_EQ(data.nArtificial(), 1);
        // What stays active is the distant point and the combined one; the four members have been
        // removed.
        EXPECT_EQ(data.nActive(), 2);
    }
}

TEST(DuplicateFilterTest, TiesGoToTheFirstMember) {
    // Equal x (and z) throughout: the minimum and maximum rules keep the
    // first member in list order, (x, y) sorted.
    const std::vector<CDatum> points = {{0, 0.2, 1, 7}, {0, 0.1, 1, 8}, {0, 0.3, 1, 6}};
    for (int rule : {4, 5, 10, 11}) {
        SCOPED_TRACE(rule);
        CData data;
        Fill(data, points);
        ASSERT_TRUE(data.FilterDuplicates(rule, 0, 1, true));
        EXPECT_EQ(Of(data.Points()), (IdGroups{{8, 1}}));
    }
}

TEST(DuplicateFilterTest, TolerancesAreInclusiveBoxesAroundTheFirstPoint) {
    struct Case {
        const char* name;
        std::vector<CDatum> points;
        double xTol, yTol;
        IdGroups removed; // rule 1 deletes every member: the groups in list order
    };
    // A group is measured from its first point. With points at x = 0, 1 and 2 and tolerance 1, the
    // first takes the second; the third is 2 away from it and stays alone, although only 1 from
    // the second. A negative tolerance matches nothing since even distance 0 exceeds it, and an id
    // of 0 puts a point in the removed list with group 0.
    const Case cases[] = {
        {"zero tolerance: same x and y, any z",
         {{0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0.5, 3, 3}},
         0,
         0,
         {{1, -1}, {2, -1}}},
        {"no chaining", {{0, 0, 0, 1}, {1, 0, 0, 2}, {2, 0, 0, 3}}, 1, 0, {{1, -1}, {2, -1}}},
        {"inclusive in y",
         {{0, 0, 0, 1}, {0, 1, 0, 2}, {0, 3.5, 0, 3}, {0, 4.5000001, 0, 4}},
         0,
         1,
         {{1, -1}, {2, -1}}},
        {"inclusive in x",
         {{0, 0, 0, 1}, {0.5, 0, 0, 2}, {1.5, 0, 0, 3}, {2.0000001, 0, 0, 4}},
         0.5,
         0,
         {{1, -1}, {2, -1}}},
        // A group reaches past the points of another group in x.
        {"interleaved groups",
         {{0, 0, 0, 1}, {0.5, 5, 0, 2}, {0.6, 0, 0, 3}, {0.7, 5, 0, 4}},
         1,
         1,
         {{1, -1}, {2, -2}, {3, -1}, {4, -2}}},
        {"numbered in sorted order",
         {{5, 5, 0, 1}, {0, 0, 0, 2}, {5, 5, 0, 3}, {0, 0, 0, 4}},
         0,
         0,
         {{2, -1}, {4, -1}, {1, -2}, {3, -2}}},
        {"negative tolerance groups nothing", {{0, 0, 0, 1}, {0, 0, 0, 2}}, -1, 0, {}},
        {"invalid points stay out", {{0, 0, 0, 0}, {0, 0, 0, 2}}, 0, 0, {{0, 0}}},
        {"points that are not finite stay out",
         {{NAN, 0, 0, 1}, {NAN, 0, 0, 2}, {0, INFINITY, 0, 3}, {0, INFINITY, 0, 4}},
         1,
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CData data;
        Fill(data, c.points);
        ASSERT_TRUE(data.FilterDuplicates(1, c.xTol, c.yTol, true));
        EXPECT_EQ(Of(data.Removed()), c.removed);
        // Rule 1 creates no points, so the two lists together must still hold the whole input.
        EXPECT_EQ(data.Size() + data.Removed().size(), c.points.size());
    }
}

TEST(DuplicateFilterTest, RunningAgainUndoesTheLastRun) {
    CData data;
    Fill(data, kGroupOfFour);
    // A second point on top of id 50 makes a second group, so a run has 4 + 2 = 6 members to move.
    Fill(data, {{10, 10, 4, 51}});
    ASSERT_TRUE(data.FilterDuplicates(14, 1, 1, true));
    // The second run has to undo the first before it groups. Otherwise the old combined points
    // would stay and be counted, or be grouped as if they were data.
    ASSERT_TRUE(data.FilterDuplicates(15, 1, 1, true));
    EXPECT_EQ(data.nArtificial(), 2) << "the combined points of the first run are gone";
    EXPECT_EQ(data.Removed().size(), 6u);

    ASSERT_TRUE(data.FilterDuplicates(2, 1, 1, true));
    EXPECT_EQ(data.nArtificial(), 0);
    EXPECT_EQ(data.nRetained(), 2);

    // Rule 0 undoes the last run and does no grouping of its own: the six original points return
    // with group 0 and the counts are reset.
    ASSERT_TRUE(data.FilterDuplicates(0, 1, 1, true));
    EXPECT_TRUE(data.Removed().empty());
    ASSERT_EQ(data.Size(), 6u);
    for (const CDatum& p : data.Points())
        EXPECT_EQ(p.GetGroup(), 0);
    EXPECT_EQ(data.nDupGroup(), 0);
    EXPECT_EQ(data.DupRule(), 0);
}

TEST(DuplicateFilterTest, UndoBringsBackOnlyDuplicates) {
    CData data;
    Fill(data, {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 1, 3}});
    testkit::PredicateFilter filter([](const CDatum& p) { return p.ID() == 3; });
    ASSERT_TRUE(data.FilterExclusions(&filter, "id 3", true));
    ASSERT_TRUE(data.FilterDuplicates(2, 0, 0, true));
    // The excluded point carries INT32_MIN, apart from the small negative codes of duplicates. It
    // was removed first, so it comes first.
    EXPECT_EQ(Of(data.Removed()), (IdGroups{{3, INT32_MIN}, {2, -1}}));
    // The undo must tell the two kinds apart: id 2 returns to the active list while the excluded
    // id 3 stays where it is, with its code.
    ASSERT_TRUE(data.FilterDuplicates(0, 0, 0, true));
    EXPECT_EQ(Of(data.Removed()), (IdGroups{{3, INT32_MIN}}));
    EXPECT_EQ(Of(data.Points()), (IdGroups{{1, 0}, {2, 0}}));
}

TEST(DuplicateFilterTest, CountsFollowGroupsThatMoveNothing) {
    // Both members carry the kept id, so both stay: only their group codes change.
    CData data;
    Fill(data, {{0, 0, 1, 5}, {0, 0, 2, 5}, {3, 3, 3, 6}});
    EXPECT_EQ(data.nRetained(), 0);
    // No point changes lists here, so counts refreshed only on a move would be stale. The number
    // retained must go from 0 to 2, and back to 0 after the undo.
    ASSERT_TRUE(data.FilterDuplicates(2, 0, 0, true));
    EXPECT_EQ(Of(data.Points()), (IdGroups{{5, 1}, {5, 1}, {6, 0}}));
    EXPECT_EQ(data.nRetained(), 2);
    ASSERT_TRUE(data.FilterDuplicates(0, 0, 0, true));
    EXPECT_EQ(data.nRetained(), 0);
}

TEST(DuplicateFilterTest, SetsTooSmallToGroupStayAsTheyAre) {
    CData data;
    data.AddDatum(1, 2, 3, 4);
    // A single point has nothing to match, and the call still reports success.
    EXPECT_TRUE(data.FilterDuplicates(2, 1, 1, true));
    EXPECT_EQ(Of(data.Points()), (IdGroups{{4, 0}}));
    EXPECT_TRUE(data.Removed().empty());
}

TEST(DuplicateFilterTest, RandomRuleKeepsOneMemberChosenAtRandom) {
    // 200 groups of four coincident points.
    CData data;
    // The ids run from 1 to 800, which avoids 0, the id of an invalid point.
    for (int g = 0; g < 200; ++g)
        for (int k = 0; k < 4; ++k)
            data.AddDatum(g, 0, k, g * 4 + k + 1);
    ASSERT_TRUE(data.FilterDuplicates(16, 0, 0, true));
    ASSERT_EQ(data.Size(), 200u);
    std::set<int> positions;
    for (size_t g = 0; g < 200; ++g) {
        const CDatum& kept = data[g];
        EXPECT_EQ(kept.GetGroup(), static_cast<int>(g) + 1);
        EXPECT_EQ(kept.X(), static_cast<double>(g));
        // Recovers the place within the group from the id: point 2 of group 3 has id 3 * 4 + 2 + 1
        // = 15, and 14 % 4 = 2.
        positions.insert((kept.ID() - 1) % 4);
    }
    // With an even choice, the chance that one of the four places is never picked in 200 groups is
    // about 4 * 0.75^200, near 1e-24, so the check does not fail by bad luck.
    EXPECT_EQ(positions.size(), 4u) << "every position of a group gets chosen somewhere";
    EXPECT_EQ(data.nDeleted(), 600);
}

TEST(DuplicateFilterTest, UnknownRuleIsAnInternalError) {
    CData data;
    Fill(data, kGroupOfFour);
    GrdRecorder recorder;
    // The values just outside the range 0 to 16. The error is thrown as a plain int, which is why
    // the handler catches that type.
    for (int rule : {-1, 17}) {
        try {
            data.FilterDuplicates(rule, 1, 1, true);
            ADD_FAILURE() << "rule " << rule << " accepted";
        } catch (int code) {
            EXPECT_EQ(code, 25001);
        }
    }
    // A refused rule leaves the data set as it was, including the rule it last recorded.
    EXPECT_EQ(data.DupRule(), 0);
    EXPECT_EQ(data.Size(), kGroupOfFour.size());
}

// The grouping as a plain scan of the sorted list: each free point collects
// the later free points within the tolerances, stopping at the first free
// point beyond xTol.
void ScanGroups(std::vector<CDatum>& points, double xTol, double yTol) {
    int g = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        CDatum& p = points[i];
        if (p.GetGroup() != 0 || p.ID() == 0)
            continue;
        std::vector<CDatum*> members{&p};
        for (size_t j = i + 1; j < points.size(); ++j) {
            CDatum& q = points[j];
            // A point that is taken or invalid is passed over before the x test, so it can never
            // be the one that ends the scan.
            if (q.GetGroup() != 0 || q.ID() == 0)
                continue;
            // The list is sorted by x, so the points after this one are at least as far away. The
            // y test must not stop the scan, because y starts again with each new x.
            if (std::fabs(p.X() - q.X()) > xTol)
                break;
            if (std::fabs(p.Y() - q.Y()) <= yTol)
                members.push_back(&q);
        }
        // A point alone is not a group and uses up no number, so the numbers stay consecutive.
        if (members.size() >= 2) {
            ++g;
            // The negative code also marks the members as taken, which keeps the outer loop from
            // starting a second group with them.
            for (CDatum* m : members)
                m->SetGroup(-g);
        }
    }
}

TEST(DuplicateFilterTest, WindowFormsTheGroupsOfTheScan) {
    // Survey lines (many points sharing one x), a jittered cloud and
    // coincident points, at several tolerances.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> line(0, 4);
    std::vector<CDatum> points;
    int id = 1;
    // Five lines at x = 0, 10, ... 40 with y rounded to quarters between 0 and 100. That is at
    // most 2005 places for 1500 points, so many coincide even at zero tolerance.
    for (int i = 0; i < 1500; ++i)
        points.emplace_back(line(random) * 10.0, std::round(unit(random) * 400) / 4, unit(random), id++);
    for (int i = 0; i < 1500; ++i)
        points.emplace_back(unit(random) * 50, unit(random) * 100, unit(random), id++);
    for (int i = 0; i < 300; ++i)
        points.emplace_back(std::round(unit(random) * 20), std::round(unit(random) * 5), unit(random), id++);

    for (auto [xTol, yTol] : {std::pair{0.0, 0.0}, {0.0, 0.25}, {0.5, 0.5}, {3.0, 1.0}, {10.0, 0.1}}) {
        SCOPED_TRACE(testing::Message() << "xTol " << xTol << " yTol " << yTol);
        std::vector<CDatum> expected = points;
        // The sort must be stable and use the data set's own comparison: points it ranks equal
        // keep the order they were added in, and the lists are compared id by id.
        std::stable_sort(expected.begin(), expected.end(), grd::DatumLess);
        ScanGroups(expected, xTol, yTol);
        std::vector<CDatum> expectedRemoved;
        std::vector<CDatum> expectedActive;
        // Rule 1 deletes each member, so the sign of the code alone says which list a point
        // belongs in. Both lists keep the sorted order.
        for (const CDatum& p : expected)
            (p.GetGroup() < 0 ? expectedRemoved : expectedActive).push_back(p);

        CData data;
        Fill(data, points);
        ASSERT_TRUE(data.FilterDuplicates(1, xTol, yTol, false));
        EXPECT_EQ(Of(data.Points()), Of(expectedActive));
        EXPECT_EQ(Of(data.Removed()), Of(expectedRemoved));
        // Shows that groups were formed at these tolerances, so equal lists do not just mean that
        // nothing was grouped.
        EXPECT_GT(data.nDupGroup(), 0);
    }
}

// Expands runs into a flat list, so {kGrdFraction, 5} becomes five entries and a count of 0 adds
// none.
std::vector<unsigned> Messages(std::initializer_list<std::pair<unsigned, size_t>> runs) {
    std::vector<unsigned> out;
    for (auto [message, count] : runs)
        out.insert(out.end(), count, message);
    return out;
}

TEST(DuplicateFilterTest, ReportsTheSortInsideItsOwnReport) {
    CData data;
    Fill(data, kGroupOfFour);
    GrdRecorder recorder;
    ASSERT_TRUE(data.FilterDuplicates(2, 1, 1, false));
    using namespace grd;
    // The sort's report is nested: both begins come first, then the sort's one fraction and its
    // end, then one fraction for each of the five points and the outer end.
    EXPECT_EQ(recorder.Sequence(),
              Messages({{kGrdBegin, 2}, {kGrdFraction, 1}, {kGrdEnd, 1}, {kGrdFraction, 5}, {kGrdEnd, 1}}));
    const auto begins = recorder.Of(kGrdBegin);
    EXPECT_EQ(begins[0].text, "正在过滤重复的数据， 请等待....");
    EXPECT_EQ(begins[0].flags, 2);
    EXPECT_EQ(begins[1].text, "正在排序数据.......");
    EXPECT_EQ(begins[1].flags, 3) << "the sort always reports with flags 3";
    const auto fractions = recorder.Of(kGrdFraction);
    // Fraction 0 belongs to the sort, so the loop starts at 1. The grouping reports before it
    // handles a point, hence 0, 0.2, ... 0.8 and never 1.
    for (size_t i = 1; i < fractions.size(); ++i) {
        EXPECT_EQ(fractions[i].handle, 1u);
        EXPECT_DOUBLE_EQ(fractions[i].fraction, (i - 1) / 5.0);
    }
    EXPECT_EQ(recorder.Messages().back().handle, 1u);
}

TEST(DuplicateFilterTest, CancelLeavesMarkedPointsInTheActiveList) {
    struct Case {
        const char* name;
        int cancelAtPoll;
        size_t fractionsAfterSort;
    };
    // The sort polls once, so cancelling at poll 1 means the grouping reports nothing. Poll 3 is
    // the second one of the grouping. Either way both reports are closed by their end messages.
    for (const Case& c : {Case{"in the sort", 1, 0}, Case{"in the grouping", 3, 2}}) {
        SCOPED_TRACE(c.name);
        CData data;
        Fill(data, kGroupOfFour);
        GrdRecorder recorder;
        recorder.CancelAtPoll(c.cancelAtPoll);
        EXPECT_FALSE(data.FilterDuplicates(2, 1, 1, true));
        using namespace grd;
        EXPECT_EQ(recorder.Sequence(), Messages({{kGrdBegin, 2},
                                                 {kGrdFraction, 1},
                                                 {kGrdEnd, 1},
                                                 {kGrdFraction, c.fractionsAfterSort},
                                                 {kGrdEnd, 1}}));
        // Points move to the removed list only once the grouping is complete, so a cancelled run
        // leaves the active list at full length.
        EXPECT_EQ(data.Size(), kGroupOfFour.size());
        EXPECT_TRUE(data.Removed().empty());
    }
    // Cancelled after the first group was marked: the marks stay.
    CData data;
    Fill(data, kGroupOfFour);
    GrdRecorder recorder;
    recorder.CancelAtPoll(3);
    ASSERT_FALSE(data.FilterDuplicates(2, 1, 1, true));
    // Rule 2 chose id 10, the second point, which has the positive code. The first point is marked
    // for removal with -1 but is still active, so after a cancel a caller can meet negative codes
    // in this list.
    EXPECT_EQ(data.Points()[1].GetGroup(), 1);
    EXPECT_EQ(data.Points()[0].GetGroup(), -1);
}

} // namespace
