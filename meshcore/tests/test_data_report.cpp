// The data-set report, read through a recording sink.
#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/ExclusionFilters.h>
#include <testkit/GrdRecorder.h>
#include <testkit/ReportRecorder.h>

#include <platform/base/Text.h>

#include <string>
#include <vector>

using grd::CData;
using testkit::ReportRecorder;

namespace {

// The section headings are matched byte for byte, so the trailing space and newline belong to
// them. Section() uses them as cut marks, and the tests put them back at the front of the expected
// text.
const char kExclusionHeading[] = "--== 排除滤波 ==-- \n";
const char kDuplicateHeading[] = "-= 重复数据滤波 =- \n";
const char kBreakLineHeading[] = "--==折断线滤波==-- \n";

// The dash is a multi-byte character, so n counts characters and not bytes. The line is built by
// appending because std::string(n, c) repeats a single char.
std::string Rule(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "—";
    return s + "\n";
}

const std::string kListHeader = Rule(44) + "X\tY\tZ\tID\t状态  \n" + Rule(44);

// %-14.8G gives eight significant digits, left-aligned and filled to 14 characters, so 106 is
// followed by 11 spaces. The status is written as passed: callers supply its trailing space, as in
// "已删除 ".
std::string PointLine(double x, double y, double z, int id, const char* status) {
    return plat::Format("%-14.8G\t%-14.8G\t%-14.8G\t%-10d\t%s\n", x, y, z, id, status);
}

// The default caps of 100 exceed the size of every data set built here, so a test that leaves them
// out sees complete lists. The data is taken by non-const reference because generating a report
// can reorder the removed list, as the last test shows.
std::string Report(CData& data, int maxExcluded = 100, int maxDuplicates = 100, int maxSuperseded = 100) {
    ReportRecorder report;
    data.GenerateReport(report, maxExcluded, maxDuplicates, maxSuperseded);
    return report.Text();
}

// The text from a heading up to the next heading (or the end).
std::string Section(const std::string& text, const std::string& heading, const char* next = nullptr) {
    size_t begin = text.find(heading);
    // A missing heading yields a readable marker, so the comparison fails with a message. Passing
    // npos to substr as a start would throw instead.
    if (begin == std::string::npos)
        return "(no section " + heading + ")";
    // The search for the next heading starts at this section's own heading, so an earlier
    // occurrence cannot end the section too soon. If next is not found, the section runs to the
    // end of the text.
    size_t end = next ? text.find(next, begin) : std::string::npos;
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class DataReportTest : public ::testing::Test {
protected:
    // The statistics report progress; the recorder keeps them off the screen.
    testkit::GrdRecorder callback;
};

TEST_F(DataReportTest, SectionsAndTheirHeadingsInOrder) {
    CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(1, 0, 2, 2);
    data.AddDatum(0, 1, 3, 3);
    ReportRecorder report;
    data.GenerateReport(report, 10, 10, 10);

    // Each heading is the text written between "strong on" and "strong off".
    std::vector<std::string> headings;
    const auto& log = report.Log();
    // The loop reads one entry before i and two after it, hence the start at 1. The bound is
    // written as i + 2 < size because size() - 2 would wrap around on a log of fewer than two
    // entries.
    for (size_t i = 1; i + 2 < log.size(); ++i) {
        // This matches when exactly one entry lies between "strong on" and "strong off". A heading
        // written in two pieces would drop out of the list and fail the comparison.
        if (log[i] == "strong on" && log[i + 2] == "strong off")
            headings.push_back(log[i - 1] + " " + log[i + 1]);
    }
    // Each string is the entry just before "strong on", a space, and the heading entry, so the
    // order and the font size of the headings are checked together.
    const std::vector<std::string> expected = {
        "size 300 text:  数据个数 \n",
        "size 300 text:--== 单变量统计 ==-- \n",
        "size 300 text:---===中间变量相关性===---\n",
        "size 300 text:--== 中间变量协方差 ==-- \n",
        "size 300 text:--==平面回归: Z = AX+BY+C ==--\n",
        "size 200 text:--==拟合参数==-- \n",
        "size 200 text:---=== 中间参数相关性 ===---\n",
        "size 200 text:方差分析表 \n",
        "size 300 text:---=== 最近邻点统计 ===--- \n",
        "size 200 text:完全控件随机性             \n",
        "size 300 text:--== 排除滤波 ==-- \n",
        "size 300 text:-= 重复数据滤波 =- \n",
        "size 300 text:--==折断线滤波==-- \n",
    };
    EXPECT_EQ(headings, expected);
    // The report starts black with the counts' tab stops.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "color 0");
    // The first tab stop is at 2645 and the other nine follow at steps of 2070, which ends at 2645
    // + 9 * 2070 = 21275.
    EXPECT_EQ(log[1], "tabs 2645 4715 6785 8855 10925 12995 15065 17135 19205 21275");
    // Whatever formatting the report switches on must be back at the default by its end.
    EXPECT_EQ(report.Current(), ReportRecorder::Format{});
}

TEST_F(DataReportTest, EmptyDataSet) {
    CData data;
    std::string text = Report(data);
    const std::string counts = "  数据个数 \n\n"
                               "活动数据 :\t 0 \n\n"
                               "原始数据 :\t 0   \n"
                               "排除数据 :\t 0   \n"
                               "已删除数据 :\t 0      \n"
                               "已保留重复数据 :\t 0   \n"
                               "人造数据 :\t 0     \n"
                               "被替代数据个数 :\t0\n\n\n";
    // Comparing a prefix also pins the position: nothing may be written before the counts.
    EXPECT_EQ(text.substr(0, counts.size()), counts);

    // For example "最小值 :" takes 3 * 2 + 2 = 8 columns, which leaves 18 spaces. The degrees of
    // freedom are not clamped for an empty set: the residual has 0 - 3 = -3 and the total 0 - 1 =
    // -1, while the regression keeps its 2.
    const std::string lines[] = {
        // Table rows: the label padded to 26 columns (a Chinese character takes two).
        "\n最小值 :" + std::string(18, ' ') + "\t0\t0\t0\n",
        "\n中间四分位数范围 :" + std::string(8, ' ') + "\t0\t0\t0\n",
        "\n变异系数 :" + std::string(16, ' ') + "\t\t\t0\n",
        "\nLambda:" + std::string(19, ' ') + "\t0\n",
        // The plane of fewer than three points: 0 values, -1 errors.
        "参数值 :\t    0\t0\t0        \n",
        "标准误差 :      \t-1\t-1\t-1    \n",
        "回归 :\t 2 \t-1\t-1\t-1\n",
        "残差 :     \t-3\t-1\t-1    \n",
        "总共 :     \t-1\t-1        \n",
        "多重检测系数 (R^2) :\t -1                         \n",
        "X:\t1.000 \t0.000 \t0.000 \n",
    };
    for (const std::string& line : lines) {
        // This proves that a line is present, not where it stands. The three filter sections below
        // are compared in full.
        EXPECT_TRUE(Contains(text, line)) << line;
    }
    EXPECT_EQ(Section(text, kExclusionHeading, kDuplicateHeading),
              std::string(kExclusionHeading) + "\n排除滤波器字符串 :\t 没有使用！     \n\n\n");
    EXPECT_EQ(Section(text, kDuplicateHeading, kBreakLineHeading),
              std::string(kDuplicateHeading) + "\n重复数据滤波 : \t 没有使用！    \n\n\n");
    // The breakline section ends the report.
    EXPECT_EQ(Section(text, kBreakLineHeading),
              std::string(kBreakLineHeading) + "\n折断线滤波 : \t 没有使用！      \n");
}

TEST_F(DataReportTest, ValuesComeFromTheStatistics) {
    CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(10, 0, 2, 2);
    data.AddDatum(0, 10, 4, 3);
    // Opposite corners sum to 1 + 3 = 4 and 2 + 4 = 6, so no plane passes through all four points
    // and the residual row has a real error to print.
    data.AddDatum(10, 10, 3, 4);
    std::string text = Report(data);
    // pad is the number of spaces that brings the label to 26 columns: "均值:" takes 5 and needs 21,
    // "Clark and Evans:" takes 16 and needs 10.
    auto row = [](const char* label, int pad, const std::string& values) {
        return "\n" + std::string(label) + std::string(static_cast<size_t>(pad), ' ') + values + "\n";
    };
    // The expected values come from the getters of the same object, so this test covers the choice
    // of value, its column and its format, not the arithmetic of the statistics.
    EXPECT_TRUE(Contains(
        text, row("最大值 :", 18,
                  plat::Format("\t%.14G\t%.14G\t%.14G", data.XMaximum(), data.YMaximum(), data.ZMaximum()))));
    EXPECT_TRUE(
        Contains(text, row("均值:", 21,
                           plat::Format("\t%.14G\t%.14G\t%.14G", data.XMean(), data.YMean(), data.ZMean()))));
    EXPECT_TRUE(Contains(
        text, row("标准偏差 (离差) :", 9,
                  plat::Format("\t%.14G\t%.14G", data.SStandardDeviation(), data.DStandardDeviation()))));
    EXPECT_TRUE(Contains(text, row("Clark and Evans:", 10, plat::Format("\t%.14G", data.ClarkEvans()))));
    EXPECT_TRUE(Contains(
        text, plat::Format("参数值 :\t    %.14G\t%.14G\t%.14G        \n", data.A(), data.B(), data.C())));
    // F is printed with five significant digits, unlike its neighbours with 14, so the two formats
    // must not be merged.
    EXPECT_TRUE(
        Contains(text, plat::Format("回归 :\t 2 \t%.14G\t%.14G\t%.5G\n", data.SSR(), data.MSR(), data.F())));
    // Four points less the three plane coefficients leave 1 degree of freedom.
    EXPECT_TRUE(Contains(text, plat::Format("残差 :     \t1\t%.14G\t%.14G    \n", data.SSE(), data.MSE())));
    EXPECT_TRUE(Contains(text, plat::Format("X:\t%.14G\t%.14G\t%.14G\n", data.XVariance(),
                                            data.XYCovariance(), data.XZCovariance())));
    // The correlation table leaves the cell below the diagonal empty, hence two tabs after the
    // label. %-6.3lf turns 1.0 into "1.000 " with one trailing space.
    EXPECT_TRUE(Contains(text, plat::Format("Y:\t\t%-6.3lf\t%-6.3lf\n", 1.0, data.YZCorrelation())));
}

TEST_F(DataReportTest, ExcludedPointsAreListedUpToTheCap) {
    struct Case {
        int cap;
        std::vector<int> listed;
        bool more;
    };
    // Three points are excluded (ids 6, 2, 4 in list order); the list shows them by id.
    const Case cases[] = {{0, {}, true}, {2, {2, 4}, true}, {3, {2, 4, 6}, false}, {10, {2, 4, 6}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        CData data;
        // Even ids get z = 100 + id and odd ids get 1, so the filter below takes out 6, 2 and 4
        // with z values 106, 102 and 104.
        for (int id : {6, 1, 2, 3, 4, 5})
            data.AddDatum(id, 10.0 * id, id % 2 ? 1.0 : 100.0 + id, id);
        testkit::PredicateFilter high([](const grd::CDatum& p) { return p.z > 50; });
        // The predicate decides which points go. The string is the text that the report quotes.
        ASSERT_TRUE(data.FilterExclusions(&high, "Z <= 50", false));
        std::string expected = std::string(kExclusionHeading) +
                               "\n"
                               "排除滤波器字符串 :\t \"Z <= 50\"     \n"
                               "\n"
                               "排除数据 :\t 3   \n"
                               "\n" +
                               kListHeader;
        for (int id : c.listed)
            expected += PointLine(id, 10.0 * id, 100.0 + id, id, "已被排除");
        // The extra line appears when points are left over: a cap of 3 lists all three without it,
        // while a cap of 0 prints it alone between the table header and the closing rule. The
        // count of 3 above does not depend on the cap.
        if (c.more)
            expected += "更多 ...\n";
        expected += Rule(44) + "\n\n";
        EXPECT_EQ(Section(Report(data, c.cap, 0, 0), kExclusionHeading, kDuplicateHeading), expected);
    }
}

TEST_F(DataReportTest, ExclusionTextsWithoutExcludedPoints) {
    CData data;
    data.AddDatum(1, 1, 1, 1);
    testkit::PredicateFilter none([](const grd::CDatum&) { return false; });
    ASSERT_TRUE(data.FilterExclusions(&none, "first", false));
    // A second exclusion adds its text to the first instead of replacing it. Both are listed in
    // call order, and one sentence takes the place of the count and the table when nothing was
    // excluded.
    ASSERT_TRUE(data.FilterExclusions(&none, "second", false));
    EXPECT_EQ(Section(Report(data), kExclusionHeading, kDuplicateHeading),
              std::string(kExclusionHeading) + "\n"
                                               "排除滤波器字符串 :\t \"first\"     \n"
                                               "排除滤波器字符串 :\t \"second\"     \n"
                                               "\n"
                                               "没有找到任何要排除的数据 ...\n\n\n");
}

// Two groups of two points each at (0, 0) and (5, 5), ids 1 to 4.
CData TwoDuplicatePairs() {
    // The points go in with descending ids and the (5, 5) pair first, so a report that followed
    // insertion order would not match the expected lists. Each z equals its id, which makes a
    // mixed-up row visible.
    CData data;
    data.AddDatum(5, 5, 4, 4);
    data.AddDatum(0, 0, 2, 2);
    data.AddDatum(5, 5, 3, 3);
    data.AddDatum(0, 0, 1, 1);
    return data;
}

// Both tolerances are fixed at 0 here, so a test that filters with other tolerances has to spell
// out these lines itself.
std::string DuplicateSettings(const char* rule) {
    return std::string(kDuplicateHeading) + "\n保留的重复数据点个数 : \t \t" + rule + "\n" +
           plat::Format("X 重复公差 :\t %-14.8G         \n", 0.0) +
           plat::Format("Y 重复公差 :\t %-14.8G         \n", 0.0) + "\n";
}

TEST_F(DataReportTest, DuplicateGroupsShareOneLineCounter) {
    struct Case {
        int cap;
        std::string lines;
    };
    const std::string kept1 = PointLine(0, 0, 1, 1, "保留数据");
    const std::string deleted2 = PointLine(0, 0, 2, 2, "已删除 ");
    const std::string kept3 = PointLine(5, 5, 3, 3, "保留数据");
    const std::string deleted4 = PointLine(5, 5, 4, 4, "已删除 ");
    // The cap counts point lines across all groups. With 2 the first group uses it up, and the
    // empty separator line still comes before the "more" line; with 3 the list stops inside the
    // second group, so no empty line precedes it.
    const Case cases[] = {
        {0, "更多 ...\n"},
        {2, kept1 + deleted2 + "\n更多 ...\n"},
        // The empty line between groups does not count.
        {3, kept1 + deleted2 + "\n" + kept3 + "更多 ...\n"},
        {4, kept1 + deleted2 + "\n" + kept3 + deleted4},
        {9, kept1 + deleted2 + "\n" + kept3 + deleted4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        // The filter changes the data set, so each case starts from a new one.
        CData data = TwoDuplicatePairs();
        ASSERT_TRUE(data.FilterDuplicates(2, 0, 0, false));
        std::string expected = DuplicateSettings("首个") +
                               "已删除数据 :\t 2      \n"
                               "已保留重复数据 :\t 2   \n"
                               "人造数据 :\t 0     \n"
                               "\n" +
                               kListHeader + c.lines + Rule(44) + "\n\n";
        EXPECT_EQ(Section(Report(data, 0, c.cap, 0), kDuplicateHeading, kBreakLineHeading), expected);
    }
}

TEST_F(DataReportTest, DuplicateRulesNameTheirPoints) {
    struct Case {
        int rule;
        const char* name;
        std::string lines; // the list between its header and closing rule
    };
    // Within a group the kept point comes before the deleted ones, even when its id is higher:
    // rule 3 lists 2 before 1 and 4 before 3.
    const Case cases[] = {
        // Nothing kept: only deleted members.
        {1, "无",
         PointLine(0, 0, 1, 1, "已删除 ") + PointLine(0, 0, 2, 2, "已删除 ") + "\n" +
             PointLine(5, 5, 3, 3, "已删除 ") + PointLine(5, 5, 4, 4, "已删除 ")},
        {3, "末个",
         PointLine(0, 0, 2, 2, "保留数据") + PointLine(0, 0, 1, 1, "已删除 ") + "\n" +
             PointLine(5, 5, 4, 4, "保留数据") + PointLine(5, 5, 3, 3, "已删除 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CData data = TwoDuplicatePairs();
        ASSERT_TRUE(data.FilterDuplicates(c.rule, 0, 0, false));
        std::string section = Section(Report(data), kDuplicateHeading, kBreakLineHeading);
        // Just the start of the section is compared because the counts, which this test leaves
        // unchecked, stand between the settings and the list.
        EXPECT_EQ(section.substr(0, DuplicateSettings(c.name).size()), DuplicateSettings(c.name));
        EXPECT_TRUE(Contains(section, kListHeader + c.lines + Rule(44) + "\n\n")) << section;
    }
}

TEST_F(DataReportTest, ACombinedPointIsListedAsArtificial) {
    CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(0, 0, 3, 2);
    // Rule 14 removes both originals, with z 1 and 3, and puts one new point with z = 2 in their
    // place. It heads the group as the kept point, and its ID column holds a text of 4 * 2 + 2 =
    // 10 columns, the width of %-10d, instead of a number.
    ASSERT_TRUE(data.FilterDuplicates(14, 0, 0, false));
    std::string section = Section(Report(data), kDuplicateHeading, kBreakLineHeading);
    EXPECT_TRUE(Contains(section, "人造数据 :\t 1     \n")) << section;
    const std::string list =
        kListHeader +
        plat::Format("%-14.8G\t%-14.8G\t%-14.8G\t%s\t%s\n", 0.0, 0.0, 2.0, "人造数据  ", "保留数据") +
        PointLine(0, 0, 1, 1, "已删除 ") + PointLine(0, 0, 3, 2, "已删除 ") + Rule(44);
    EXPECT_TRUE(Contains(section, list)) << section;
}

TEST_F(DataReportTest, DuplicateFilterWithoutDuplicates) {
    CData data;
    data.AddDatum(0, 0, 1, 1);
    data.AddDatum(1, 1, 1, 2);
    // The points are 1 apart in x and y, beyond both tolerances, so no group forms. The two
    // tolerances differ so that swapped X and Y lines would show.
    ASSERT_TRUE(data.FilterDuplicates(16, 0.5, 0.25, false));
    std::string section = Section(Report(data), kDuplicateHeading, kBreakLineHeading);
    EXPECT_EQ(section, std::string(kDuplicateHeading) + "\n保留的重复数据点个数 : \t \t随机\n" +
                           plat::Format("X 重复公差 :\t %-14.8G         \n", 0.5) +
                           plat::Format("Y 重复公差 :\t %-14.8G         \n", 0.25) +
                           "\n"
                           "没有找到任何重复的数据点 ....\n\n\n");
}

TEST_F(DataReportTest, TheRemovedListIsPutInIdOrderAsFarAsTheCapsReach) {
    struct Case {
        int caps[3];
        std::vector<int> ids; // of the removed list after the report
    };
    // Removed in the order 9, 3, 7, 1 (the exclusion filter keeps list order).
    const Case cases[] = {
        {{1, 1, 0}, {1, 3, 9, 7}}, // the two smallest ids first; the rest in any order
        {{2, 2, 2}, {1, 3, 7, 9}},
        {{0, 0, 0}, {9, 3, 7, 1}}, // nothing listed, nothing reordered
    };
    for (const Case& c : cases) {
        CData data;
        // Point 5 gets z = 0 and stays in the data set. The other four have z = 1 and are removed.
        for (int id : {9, 3, 7, 1, 5})
            data.AddDatum(id, 0, id == 5 ? 0 : 1, id);
        testkit::PredicateFilter ones([](const grd::CDatum& p) { return p.z == 1; });
        ASSERT_TRUE(data.FilterExclusions(&ones, "z == 1", false));
        // The text is dropped: what counts here is the effect of the call on the order of the
        // removed list.
        Report(data, c.caps[0], c.caps[1], c.caps[2]);
        std::vector<int> ids;
        for (const auto& p : data.Removed())
            ids.push_back(p.ID());
        // The reach is the sum of all three caps, although only the exclusion filter has run. It
        // is limited to the four removed points: {1, 1, 0} gives 2, {2, 2, 2} gives 4 and not 6,
        // {0, 0, 0} gives 0.
        size_t sorted = std::min<size_t>(c.caps[0] + c.caps[1] + c.caps[2], ids.size());
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + static_cast<long>(sorted)),
                  std::vector<int>(c.ids.begin(), c.ids.begin() + static_cast<long>(sorted)));
        // With a reach of 0 the comparison above sets two empty vectors against each other and
        // proves nothing, so the whole list is checked for its original order.
        if (sorted == 0) {
            EXPECT_EQ(ids, c.ids);
        }
    }
}

} // namespace
