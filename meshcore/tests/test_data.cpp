// The data point and the data set: filling, sorting, the exclusion filter,
// resetting the filters and the collinearity test.
#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/ExclusionFilters.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <random>
#include <vector>

using grd::CData;
using grd::CDatum;
using testkit::GrdRecorder;
using testkit::PredicateFilter;

namespace {

// The message kinds a complete report must show: one begin, the given number of fractions, one
// end. Cancelled runs are checked against it too, since they must still send the end.
std::vector<unsigned> ReportOf(size_t fractions) {
    std::vector<unsigned> sequence{grd::kGrdBegin};
    sequence.insert(sequence.end(), fractions, grd::kGrdFraction);
    sequence.push_back(grd::kGrdEnd);
    return sequence;
}

// The fraction values alone, in the order they were reported.
std::vector<double> Fractions(const GrdRecorder& recorder) {
    std::vector<double> out;
    for (const auto& m : recorder.Of(grd::kGrdFraction))
        out.push_back(m.fraction);
    return out;
}

// Points with few distinct coordinates, so that sorting meets many ties;
// the group carries the insertion number to make the order of equal points visible.
std::vector<CDatum> TiedPoints(size_t n, unsigned seed) {
    // A fixed seed repeats the points on each run. The standard does not fix the distribution's
    // output, so tests compare with a reference sort of the same points and not with stored
    // values.
    std::mt19937 random(seed);
    // Four values for each of x, y, z and id give at most 256 different points, so 20000 of them
    // must contain many equal ones. The id is shifted to 1 .. 4 because 0 would make the point
    // invalid.
    std::uniform_int_distribution<int> small(0, 3);
    std::vector<CDatum> points;
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(small(random), small(random), small(random), 1 + small(random),
                            static_cast<int>(i));
    return points;
}

// Only position, value and id are passed on. The group is not, so a test that needs it sets it
// afterwards.
void Fill(CData& data, const std::vector<CDatum>& points) {
    for (const CDatum& p : points)
        data.AddDatum(p.x, p.y, p.z, p.id);
}

TEST(DatumTest, GroupCodesClassifyThePoint) {
    struct Case {
        int id, group;
        bool active, isDefault, duplicate, deleted, excluded, superseded;
    };
    // Group 0 is a plain point and a positive group a kept duplicate. Negative groups from -1 down
    // to INT_MIN + 2 (-2147483646) are deleted duplicates, and the two lowest values are reserved:
    // INT_MIN for excluded, INT_MIN + 1 for superseded. A negative id is still a valid point; id 0
    // overrides every group.
    const Case cases[] = {
        {1, 0, true, true, false, false, false, false},
        {1, 5, true, false, true, false, false, false},
        {1, -1, false, false, true, true, false, false},
        {1, -2147483646, false, false, true, true, false, false},
        {1, INT_MIN, false, false, false, false, true, false},
        {1, INT_MIN + 1, false, false, false, false, false, true},
        {-3, 2, true, false, true, false, false, false},
        {0, 0, false, false, false, false, false, false}, // an invalid point is nothing
        {0, INT_MIN, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " group " << c.group);
        CDatum p(0, 0, 0, c.id, c.group);
        EXPECT_EQ(p.IsActive(), c.active);
        EXPECT_EQ(p.IsDefault(), c.isDefault);
        EXPECT_EQ(p.IsDuplicate(), c.duplicate);
        EXPECT_EQ(p.IsDeleted(), c.deleted);
        EXPECT_EQ(p.IsExcluded(), c.excluded);
        EXPECT_EQ(p.IsSuperseded(), c.superseded);
    }
}

TEST(DatumTest, ArtificialIdsCountDownByOne) {
    // The counter is shared by the whole process and other tests may already have taken ids, so
    // the first value is read and only the steps after it are checked.
    const int first = CDatum::NextArtificialID();
    EXPECT_LE(first, -1);
    EXPECT_EQ(CDatum::NextArtificialID(), first - 1);
    EXPECT_EQ(CDatum::NextArtificialID(), first - 2);
}

TEST(DataSortTest, EqualsOneStableSortOfEachList) {
    // More than two blocks in each list, so the blocks have to be merged.
    const std::vector<CDatum> active = TiedPoints(20000, 1);
    const std::vector<CDatum> excluded = TiedPoints(17000, 2);
    CData data;
    Fill(data, active);
    // The insertion number goes into the group of each active point, so that equal points can be
    // told apart after the sort.
    for (size_t i = 0; i < active.size(); ++i)
        data[i].SetGroup(static_cast<int>(i));
    // Moving the second list out through the exclusion filter leaves it in insertion order.
    Fill(data, excluded);
    for (size_t i = 0; i < excluded.size(); ++i)
        data[active.size() + i].SetGroup(static_cast<int>(i));
    size_t index = 0;
    // The predicate ignores the point and counts its calls instead. This works because the filter
    // asks once per point in list order: the first 20000 calls keep, the rest reject.
    PredicateFilter filter([&](const CDatum&) { return index++ >= active.size(); });
    ASSERT_TRUE(data.FilterExclusions(&filter, "second half", false));
    ASSERT_EQ(data.Removed().size(), excluded.size());

    // The references are copied before Sort changes the lists. Active points are ordered by their
    // own less-than, removed ones by id alone, so among removed points with the same id the order
    // of removal must survive.
    std::vector<CDatum> expectedActive = active;
    std::stable_sort(expectedActive.begin(), expectedActive.end());
    std::vector<CDatum> expectedRemoved = data.Removed();
    std::stable_sort(expectedRemoved.begin(), expectedRemoved.end(),
                     [](const CDatum& a, const CDatum& b) { return a.ID() < b.ID(); });

    GrdRecorder recorder;
    ASSERT_TRUE(data.Sort(true));
    ASSERT_EQ(data.Size(), expectedActive.size());
    for (size_t i = 0; i < expectedActive.size(); ++i) {
        ASSERT_EQ(data[i], expectedActive[i]) << i;
        // Equal points match whatever their order; the group shows that they also kept their
        // insertion order, which fails if merging the blocks is not stable.
        ASSERT_EQ(data[i].GetGroup(), expectedActive[i].GetGroup()) << i;
    }
    for (size_t i = 0; i < expectedRemoved.size(); ++i) {
        ASSERT_EQ(data.Removed()[i], expectedRemoved[i]) << i;
        ASSERT_EQ(data.Removed()[i].GetGroup(), expectedRemoved[i].GetGroup()) << i;
    }
    EXPECT_TRUE(data.Validity() & CData::kSorted);

    // One fraction per block of 8192 points, the removed list after the active one.
    const double total = 37000;
    EXPECT_EQ(recorder.Sequence(), ReportOf(6));
    EXPECT_EQ(Fractions(recorder),
              (std::vector<double>{8192 / total, 16384 / total, 20000 / total, (20000 + 8192) / total,
                                   (20000 + 16384) / total, 1.0}));
    const auto begin = recorder.Of(grd::kGrdBegin).front();
    EXPECT_EQ(begin.text, "正在排序数据.......");
    // The flags depend on the argument of Sort: 3 for true here, 2 for false in the next test.
    EXPECT_EQ(begin.flags, 3);
    EXPECT_EQ(begin.hostParam, 300);
}

TEST(DataSortTest, SortsOnlyWhatChanged) {
    GrdRecorder recorder;
    CData data;
    EXPECT_TRUE(data.Sort(false)); // empty: nothing to do, no report
    EXPECT_TRUE(recorder.Messages().empty());

    data.AddDatum(2, 0, 0, 1);
    data.AddDatum(1, 0, 0, 2);
    data.AddDatum(1, 0, 0, 1); // equal position and value: the id decides
    ASSERT_TRUE(data.Sort(false));
    EXPECT_EQ(recorder.Of(grd::kGrdBegin).at(0).flags, 2);
    EXPECT_EQ(data[0], CDatum(1, 0, 0, 1));
    EXPECT_EQ(data[1], CDatum(1, 0, 0, 2));
    EXPECT_EQ(data[2], CDatum(2, 0, 0, 1));

    // Clearing drops the messages of the first sort, so an empty recorder afterwards speaks for
    // the second call alone.
    recorder.Clear();
    EXPECT_TRUE(data.Sort(false));
    EXPECT_TRUE(recorder.Messages().empty()) << "a sorted set is not sorted again";

    // Adding a point must clear the sorted flag, or the next Sort would skip its work and leave
    // this point, the smallest by x, at the end.
    data.AddDatum(0, 0, 0, 3);
    EXPECT_FALSE(data.Validity() & CData::kSorted);
    ASSERT_TRUE(data.Sort(false));
    EXPECT_EQ(data[0].ID(), 3);
}

TEST(DataSortTest, CancelKeepsEveryPointAndTheUnsortedState) {
    const std::vector<CDatum> points = TiedPoints(30000, 3);
    CData data;
    Fill(data, points);
    GrdRecorder recorder;
    // 30000 points make four blocks, so the second poll cancels halfway, when part of the list may
    // already be reordered.
    recorder.CancelAtPoll(2);
    EXPECT_FALSE(data.Sort(true));
    EXPECT_EQ(recorder.Sequence(), ReportOf(2));
    EXPECT_FALSE(data.Validity() & CData::kSorted);

    auto byValue = [](std::vector<CDatum> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Only the content is compared, not the order: both sides are sorted as copies, so a lost or
    // doubled point would show up.
    EXPECT_EQ(byValue(data.Points()), byValue(points));
}

TEST(ExclusionFilterTest, NullFilterDoesNothing) {
    CData data;
    data.AddDatum(0, 0, 0, 1);
    GrdRecorder recorder;
    // A null filter counts as success, but its text is not recorded and no report is started.
    EXPECT_TRUE(data.FilterExclusions(nullptr, "ignored", true));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_TRUE(data.FilterTexts().empty());
    EXPECT_EQ(data.Size(), 1u);
}

TEST(ExclusionFilterTest, MovesRejectedPointsInOrderAndReportsEachPoint) {
    CData data;
    for (int i = 1; i <= 6; ++i)
        data.AddDatum(i, 0, i * 10, i);
    // The predicate returns true for a point to be rejected, so ids 2, 3, 5 and 6 leave.
    PredicateFilter filter([](const CDatum& p) { return p.ID() % 3 != 1; }); // keeps 1 and 4
    GrdRecorder recorder;
    ASSERT_TRUE(data.FilterExclusions(&filter, "id mod 3", false));

    EXPECT_EQ(recorder.Sequence(), ReportOf(6));
    // Each fraction is reported with the number of points already done, so the first is 0 and the
    // last 5/6. Sort, in contrast, reports after a block and ends at 1.
    EXPECT_EQ(Fractions(recorder), (std::vector<double>{0, 1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0}));
    const auto begin = recorder.Of(grd::kGrdBegin).front();
    EXPECT_EQ(begin.text, "正在过滤要排除的数据..........");
    EXPECT_EQ(begin.flags, 2);

    ASSERT_EQ(data.Size(), 2u);
    EXPECT_EQ(data[0].ID(), 1);
    EXPECT_EQ(data[1].ID(), 4);
    std::vector<int> removedIds;
    for (const CDatum& p : data.Removed()) {
        EXPECT_TRUE(p.IsExcluded());
        removedIds.push_back(p.ID());
    }
    EXPECT_EQ(removedIds, (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(data.FilterTexts(), std::vector<std::string>{"id mod 3"});
    EXPECT_EQ(data.nExcluded(), 4);
    EXPECT_EQ(data.nActive(), 2);
    // Excluded points still count as original: 2 active + 4 excluded = 6.
    EXPECT_EQ(data.nOriginal(), 6);
}

TEST(ExclusionFilterTest, FilterThatRejectsNothingKeepsListsAndStatistics) {
    CData data;
    for (int i = 1; i <= 4; ++i)
        data.AddDatum(i, i, i, i);
    // The count and the mean are asked for first so that there are computed statistics to lose. An
    // unchanged validity then shows that a filter rejecting nothing does not discard them.
    data.nActive();
    data.ZMean();
    const uint8_t validity = data.Validity();
    PredicateFilter filter([](const CDatum&) { return false; });
    ASSERT_TRUE(data.FilterExclusions(&filter, "none", true));
    EXPECT_EQ(data.Validity(), validity);
    EXPECT_EQ(data.Size(), 4u);
    EXPECT_TRUE(data.Removed().empty());
    EXPECT_EQ(filter.Calls(), 4);
}

TEST(ExclusionFilterTest, CancelStopsAfterEndingTheReport) {
    CData data;
    for (int i = 1; i <= 5; ++i)
        data.AddDatum(i, 0, 0, i);
    PredicateFilter filter([](const CDatum&) { return true; });
    GrdRecorder recorder;
    recorder.CancelAtPoll(3);
    // The poll comes before the predicate is asked, so cancelling at the third poll leaves two
    // calls. Rejected points are first marked in place and moved only after the whole pass, which
    // is why the marks remain here while both lists keep their size.
    EXPECT_FALSE(data.FilterExclusions(&filter, "all", true));
    EXPECT_EQ(recorder.Sequence(), ReportOf(3));
    // Two points were marked before the cancel; nothing moved.
    EXPECT_EQ(filter.Calls(), 2);
    ASSERT_EQ(data.Size(), 5u);
    EXPECT_TRUE(data[0].IsExcluded());
    EXPECT_TRUE(data[1].IsExcluded());
    EXPECT_TRUE(data[2].IsDefault());
    EXPECT_TRUE(data.Removed().empty());
    // The filter's text is recorded even though the run was cancelled.
    EXPECT_EQ(data.FilterTexts().size(), 1u);
}

TEST(ExclusionFilterTest, InvalidPointsLeaveWithTheNextFilter) {
    CData data;
    // Id 0 makes a point invalid. The filter moves it to the removed list without asking the
    // predicate, and it counts neither as original nor as excluded.
    data.AddDatum(0, 0, 0, 0);
    data.AddDatum(1, 1, 1, 7);
    PredicateFilter filter([](const CDatum&) { return false; });
    ASSERT_TRUE(data.FilterExclusions(&filter, "none", true));
    EXPECT_EQ(filter.Calls(), 1) << "an invalid point is never offered to the host";
    ASSERT_EQ(data.Size(), 1u);
    ASSERT_EQ(data.Removed().size(), 1u);
    EXPECT_TRUE(data.Removed()[0].IsInvalid());
    EXPECT_EQ(data.nActive(), 1);
    EXPECT_EQ(data.nOriginal(), 1);
    EXPECT_EQ(data.nExcluded(), 0);
}

TEST(ResetFiltersTest, BringsBackRemovedPointsAfterTheActiveOnes) {
    CData data;
    for (int i = 1; i <= 6; ++i)
        data.AddDatum(0, i, 0, i);
    PredicateFilter odd([](const CDatum& p) { return p.ID() % 2 == 1; });
    ASSERT_TRUE(data.FilterExclusions(&odd, "odd", true));
    // A combined duplicate point, then exclude it too: artificial points come
    // back from the removed list but are dropped from the active one.
    data.AddDatum(5, 5, 1, 20);
    data.AddDatum(5, 5, 3, 21);
    // The two points at (5, 5) are replaced by one artificial point, and 20 and 21 join 1, 3 and 5
    // in the removed list.
    ASSERT_TRUE(data.FilterDuplicates(14, 0, 0, true));
    ASSERT_EQ(data.nArtificial(), 1);
    data.AddDatum(9, 9, 9, 30);
    PredicateFilter high([](const CDatum& p) { return p.ID() == 30; });
    // Before the reset the active list holds 2, 4, 6 and the artificial point, and the removed
    // list 1, 3, 5, 20, 21, 30.
    ASSERT_TRUE(data.FilterExclusions(&high, "id 30", true));

    data.ResetFilters();
    std::vector<int> ids;
    for (const CDatum& p : data.Points()) {
        // The reset also clears the exclusion and duplicate codes; a point that kept one would
        // return to the list without being active.
        EXPECT_EQ(p.GetGroup(), 0);
        ids.push_back(p.ID());
    }
    // Active (2, 4, 6, the combined point dropped), then removed in removal order.
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 6, 1, 3, 5, 20, 21, 30}));
    EXPECT_TRUE(data.Removed().empty());
    EXPECT_TRUE(data.FilterTexts().empty());
    EXPECT_EQ(data.DupRule(), 14) << "the duplicate settings are kept for the report";
    // All nine points that were added are active again; the artificial one is gone.
    EXPECT_EQ(data.nActive(), 9);
    EXPECT_EQ(data.nExcluded(), 0);
}

TEST(CollinearTest, DecidesFromRangesThenTriangleAreas) {
    struct Case {
        const char* name;
        std::vector<CDatum> points;
        double tolerance;
        bool collinear;
    };
    // For (0, 0), (1, 1), (2, 2.001) the cross product is 1 * 2.001 - 1 * 2 = 0.001, an area of
    // 0.0005: above DBL_EPSILON but below 1e-3, so the same points give both answers. At map
    // coordinates, products of raw x and y reach 2e12, where neighbouring doubles lie about 0.0002
    // apart; differences from one point stay small, 1 * 6 - 2 * 3 = 0 for the line and about 0.01
    // for the thin triangle.
    const Case cases[] = {
        {"two points", {{0, 0, 0, 1}, {1, 1, 0, 2}}, DBL_EPSILON, true},
        {"horizontal line", {{0, 5, 0, 1}, {1, 5, 0, 2}, {3, 5, 0, 3}}, DBL_EPSILON, true},
        {"vertical line", {{2, 0, 0, 1}, {2, 1, 0, 2}, {2, 7, 0, 3}}, DBL_EPSILON, true},
        {"unit right triangle", {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}}, DBL_EPSILON, false},
        {"diagonal", {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2, 0, 3}, {3, 3, 0, 4}}, DBL_EPSILON, true},
        {"diagonal with one point off", {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2.001, 0, 3}}, DBL_EPSILON, false},
        {"off by less than the tolerance", {{0, 0, 0, 1}, {1, 1, 0, 2}, {2, 2.001, 0, 3}}, 1e-3, true},
        // A line far from the origin: the area must not drown in rounding.
        {"line at map coordinates",
         {{500000, 4000000, 0, 1}, {500001, 4000002, 0, 2}, {500003, 4000006, 0, 3}},
         DBL_EPSILON,
         true},
        {"thin triangle at map coordinates",
         {{500000, 4000000, 0, 1}, {500001, 4000002, 0, 2}, {500003, 4000006.01, 0, 3}},
         DBL_EPSILON,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CData data;
        Fill(data, c.points);
        EXPECT_EQ(data.AreCollinear(c.tolerance), c.collinear);
    }
}

} // namespace
