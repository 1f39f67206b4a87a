// The data-set report: counts, univariate statistics, correlations and
// covariances, the least-squares plane, nearest-neighbour statistics and one
// section per filter with a capped list of the points it took out.
#include <meshcore/Data.h>
#include <meshcore/GrdReport.h>

#include <platform/base/Text.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace grd {

namespace {

// The names of the duplicate keep rules, indexed by the rule code.
const char* const kDupRuleNames[] = {
    "All",      "无",        "首个",      "末个",     "最小值  X", "最大值  X",
    "中间值 X", "最小值  Y", "最大值  Y", "中间值 Y", "最小值  Z", "最大值  Z",
    "中间值 Z", "和",        "平均值",    "中列数",   "随机",
};

const char kNotUsed[] = "没有使用！";
const char kMore[] = "更多 ...\n";
const char kGap[] = "\n\n";

// Table rows: the label fills 26 columns before the first tab. A Chinese
// character takes two columns (as it takes two bytes in the code page the
// labels were laid out in), any other character one.
constexpr int kLabelColumns = 26;

// Rules of the report, in dashes.
constexpr int kWideRule = 44;
constexpr int kNeighborRule = 33;
constexpr int kCovarianceRule = 32;
constexpr int kCorrelationRule = 28;

int LabelColumns(const char* label) {
    int columns = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p; ++p) {
        if (*p < 0x80)
            ++columns;
        else if ((*p & 0xC0) != 0x80)
            columns += 2;
    }
    return columns;
}

// The label of one univariate value and how to read it from the data set.
struct StatRow {
    const char* label;
    double (CData::*x)();
    double (CData::*y)();
    double (CData::*z)();
};

#define GRD_STAT_ROW(label, name)                                                                            \
    { label, &CData::X##name, &CData::Y##name, &CData::Z##name }

// The blocks of the univariate table, separated by empty lines.
const StatRow kQuantileRows[] = {
    GRD_STAT_ROW("最小值 :", Minimum), GRD_STAT_ROW("25%-平铺:", LowerQuartile),
    GRD_STAT_ROW("中值 :", Median),    GRD_STAT_ROW("75%-平铺:", UpperQuartile),
    GRD_STAT_ROW("最大值 :", Maximum),
};
const StatRow kSpreadRows[] = {
    GRD_STAT_ROW("中列数 :", Midrange),
    GRD_STAT_ROW("范围 :", Range),
    GRD_STAT_ROW("中间四分位数范围 :", InterQuartileRange),
    GRD_STAT_ROW("中值绝对偏差 :", MedianAbsDev),
};
const StatRow kMomentRows[] = {
    GRD_STAT_ROW("均值:", Mean),
    GRD_STAT_ROW("已修改均值(10%):", TrimMean),
    GRD_STAT_ROW("标准偏差(离差) :", StandardDeviation),
    GRD_STAT_ROW("变异 :", Variance),
};
const StatRow kShapeRows[] = {
    GRD_STAT_ROW("变异系数 :", CoefVariation),
    GRD_STAT_ROW("偏斜系数 :", CoefSkewness),
};

#undef GRD_STAT_ROW

// The same values of the nearest-neighbour separation S and |delta Z| D.
struct NeighborRow {
    const char* label;
    double (CData::*s)();
    double (CData::*d)();
};

#define GRD_NN_ROW(label, name)                                                                              \
    { label, &CData::S##name, &CData::D##name }

const NeighborRow kNeighborBlocks[][5] = {
    {GRD_NN_ROW("最小值 :", Minimum), GRD_NN_ROW("25%-平铺:", LowerQuartile), GRD_NN_ROW("中值 :", Median),
     GRD_NN_ROW("75%-平铺:", UpperQuartile), GRD_NN_ROW("最大值 :", Maximum)},
    {GRD_NN_ROW("中列数 :", Midrange), GRD_NN_ROW("范围 :", Range),
     GRD_NN_ROW("中间四分位数范围 :", InterQuartileRange), GRD_NN_ROW("中值绝对偏差 :", MedianAbsDev)},
    {GRD_NN_ROW("均值:", Mean), GRD_NN_ROW("已修改均值(10%):", TrimMean),
     GRD_NN_ROW("标准偏差 (离差) :", StandardDeviation), GRD_NN_ROW("变异 :", Variance)},
    {GRD_NN_ROW("变异系数 :", CoefVariation), GRD_NN_ROW("偏斜系数 :", CoefSkewness)},
    {GRD_NN_ROW("均值平方根 :", RootMeanSquare), GRD_NN_ROW("均值平方 :", MeanSquare)},
};

#undef GRD_NN_ROW

// Writes the report's recurring pieces.
class Writer {
public:
    explicit Writer(CGrdReport& report) : r(report) {}

    void Rule(int n) { r.ReportLine(n, true); }
    void Gap() { r.Write(kGap); }
    void Tabs(int first, int width, int count) { r.SetTabSpacing(first, width, count); }
    // A level-2 heading and the line feed that follows it.
    void Section(const char* text) {
        r.Heading(2, text);
        r.Write("\n");
    }

    // label (padded), `skip` empty columns, then the values.
    void Row(const char* label, std::initializer_list<double> values, int skip = 0) {
        std::string line = label;
        line.append(static_cast<size_t>(std::max(kLabelColumns - LabelColumns(label), 0)), ' ');
        line.append(static_cast<size_t>(skip), '\t');
        for (double v : values)
            line += plat::Format("\t%.14G", v);
        line += '\n';
        r.Write(line.c_str());
    }

    template <size_t N> void XYZRows(CData& data, const StatRow (&rows)[N]) {
        for (const StatRow& row : rows)
            Row(row.label, {(data.*row.x)(), (data.*row.y)(), (data.*row.z)()});
    }

    // The header of a point list: between two wide rules.
    void ListHeader() {
        Rule(kWideRule);
        r.Write("X\tY\tZ\tID\t状态  \n");
        Rule(kWideRule);
    }

    void PointLine(const CDatum& p, const char* idText, const char* status) {
        r.Printf("%-14.8G\t%-14.8G\t%-14.8G\t%s\t%s\n", p.x, p.y, p.z, idText, status);
    }

    void PointLine(const CDatum& p, const char* status) {
        r.Printf("%-14.8G\t%-14.8G\t%-14.8G\t%-10d\t%s\n", p.x, p.y, p.z, p.id, status);
    }

    CGrdReport& r;
};

// A shared line counter against a cap: a line is printed while the counter is
// below the cap; at the cap "more ..." is printed once and the list ends.
class CappedList {
public:
    CappedList(Writer& w, int cap) : w(w), cap(cap) {}

    // True when the caller may print its line (and counts it).
    bool Take() {
        if (ended)
            return false;
        if (count < cap) {
            ++count;
            return true;
        }
        w.r.Write(kMore);
        ++count;
        ended = true;
        return false;
    }
    bool Ended() const { return ended; }

private:
    Writer& w;
    int cap;
    int count = 0;
    bool ended = false;
};

// A point list of the removed points with one group code.
void RemovedList(Writer& w, const std::vector<CDatum>& removed, int group, int cap, const char* status) {
    w.ListHeader();
    CappedList list(w, cap);
    for (const CDatum& p : removed) {
        if (p.group != group || p.id == 0)
            continue;
        if (!list.Take())
            break;
        w.PointLine(p, status);
    }
    w.Rule(kWideRule);
}

void CountsSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    r.SetColor(0);
    w.Tabs(23, 18, 10);
    w.Section("  数据个数 ");
    r.Printf("活动数据 :\t %d \n", data.nActive());
    r.Write("\n");
    r.Printf("原始数据 :\t %d   \n", data.nOriginal());
    r.Printf("排除数据 :\t %d   \n", data.nExcluded());
    r.Printf("已删除数据 :\t %d      \n", data.nDeleted());
    r.Printf("已保留重复数据 :\t %d   \n", data.nRetained());
    r.Printf("人造数据 :\t %d     \n", data.nArtificial());
    r.Printf("被替代数据个数 :\t%d\n", data.nSuperseded());
    w.Gap();
}

void UnivariateSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    w.Section("--== 单变量统计 ==-- ");
    w.Tabs(23, 18, 10);
    w.Rule(kWideRule);
    r.Write("                          \tX\tY\tZ\n");
    w.Rule(kWideRule);
    w.XYZRows(data, kQuantileRows);
    r.Write("\n");
    w.XYZRows(data, kSpreadRows);
    r.Write("\n");
    w.XYZRows(data, kMomentRows);
    r.Write("\n");
    // Only Z's coefficients mean something: X and Y are positions.
    for (const StatRow& row : kShapeRows)
        w.Row(row.label, {(data.*row.z)()}, 2);
    w.Rule(kWideRule);
    w.Gap();
}

void CorrelationSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    w.Tabs(5, 18, 10);
    w.Section("---===中间变量相关性===---");
    w.Rule(kCorrelationRule);
    r.Write("\tX\tY\tZ\n");
    w.Rule(kCorrelationRule);
    r.Printf("X:\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, data.XYCorrelation(), data.XZCorrelation());
    r.Printf("Y:\t\t%-6.3lf\t%-6.3lf\n", 1.0, data.YZCorrelation());
    r.Printf("Z:\t\t\t%-6.3lf\n", 1.0);
    w.Rule(kCorrelationRule);
    w.Gap();
}

void CovarianceSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    w.Tabs(5, 18, 10);
    w.Section("--== 中间变量协方差 ==-- ");
    w.Rule(kCovarianceRule);
    r.Write("\tX\tY\tZ\n");
    w.Rule(kCovarianceRule);
    r.Printf("X:\t%.14G\t%.14G\t%.14G\n", data.XVariance(), data.XYCovariance(), data.XZCovariance());
    r.Printf("Y:\t\t%.14G\t%.14G\n", data.YVariance(), data.YZCovariance());
    r.Printf("Z:\t\t\t%.14G\n", data.ZVariance());
    w.Rule(kCovarianceRule);
    w.Gap();
}

void PlaneSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    w.Section("--==平面回归: Z = AX+BY+C ==--");
    w.Tabs(23, 18, 10);
    r.Write("\n");
    r.Heading(3, "--==拟合参数==-- ");
    w.Rule(kWideRule);
    r.Write("                    \tA\tB\tC\n");
    w.Rule(kWideRule);
    r.Printf("参数值 :\t    %.14G\t%.14G\t%.14G        \n", data.A(), data.B(), data.C());
    r.Printf("标准误差 :      \t%.14G\t%.14G\t%.14G    \n", data.AStdDev(), data.BStdDev(), data.CStdDev());
    w.Rule(kWideRule);

    w.Tabs(5, 18, 10);
    r.Write("\n");
    r.Heading(3, "---=== 中间参数相关性 ===---");
    w.Rule(kCorrelationRule);
    r.Write("\tA\tB\tC\n");
    w.Rule(kCorrelationRule);
    r.Printf("A:\t%-6.3lf\t%-6.3lf\t%-6.3lf\n", 1.0, data.ABCorrelation(), data.ACCorrelation());
    r.Printf("B:\t\t%-6.3lf\t%-6.3lf\n", 1.0, data.BCCorrelation());
    r.Printf("C:\t\t\t%-6.3lf\n", 1.0);
    w.Rule(kCorrelationRule);

    const int n = static_cast<int>(data.Size());
    w.Tabs(15, 18, 10);
    r.Write("\n");
    r.Heading(3, "方差分析表 ");
    w.Rule(kWideRule);
    r.Write("来源   \tdf \t平方和         \t均值平方   \tF \n");
    w.Rule(kWideRule);
    r.Printf("回归 :\t %d \t%.14G\t%.14G\t%.5G\n", 2, data.SSR(), data.MSR(), data.F());
    r.Printf("残差 :     \t%d\t%.14G\t%.14G    \n", n - 3, data.SSE(), data.MSE());
    r.Printf("总共 :     \t%d\t%.14G        \n", n - 1, data.SST());
    w.Rule(kWideRule);
    r.Write("\n");
    r.Printf("多重检测系数 (R^2) :\t %.14G                         \n", data.R2());
    w.Gap();
}

void NeighborSection(Writer& w, CData& data) {
    CGrdReport& r = w.r;
    w.Tabs(23, 18, 10);
    w.Section("---=== 最近邻点统计 ===--- ");
    w.Rule(kNeighborRule);
    r.Write("                          \t分离      \t|Delta Z|\n");
    w.Rule(kNeighborRule);
    bool first = true;
    for (const auto& block : kNeighborBlocks) {
        if (!first)
            r.Write("\n");
        first = false;
        for (const NeighborRow& row : block) {
            if (row.label != nullptr)
                w.Row(row.label, {(data.*row.s)(), (data.*row.d)()});
        }
    }
    w.Rule(kNeighborRule);
    r.Write("\n");
    r.Heading(3, "完全控件随机性             ");
    r.Write("\n");
    w.Tabs(23, 18, 10);
    w.Row("Lambda:", {data.Lambda()});
    w.Row("Clark and Evans:", {data.ClarkEvans()});
    w.Row("Skellam:", {data.Skellam()});
}

// The lists print the removed points in id order, as far as the caps reach:
// when the first (sum of the caps) points are out of order, the smallest ids
// are brought to the front, ascending.
void OrderRemovedForLists(std::vector<CDatum>& removed, int64_t caps) {
    size_t k = static_cast<size_t>(std::clamp<int64_t>(caps, 0, static_cast<int64_t>(removed.size())));
    auto byId = [](const CDatum& a, const CDatum& b) { return a.id < b.id; };
    if (!std::is_sorted(removed.begin(), removed.begin() + static_cast<std::ptrdiff_t>(k), byId))
        std::partial_sort(removed.begin(), removed.begin() + static_cast<std::ptrdiff_t>(k), removed.end(),
                          byId);
}

void ExclusionSection(Writer& w, CData& data, int cap) {
    CGrdReport& r = w.r;
    w.Section("--== 排除滤波 ==-- ");
    w.Tabs(23, 18, 10);
    if (data.FilterTexts().empty()) {
        r.Printf("排除滤波器字符串 :\t %-s     \n", kNotUsed);
        w.Gap();
        return;
    }
    for (const std::string& text : data.FilterTexts())
        r.Printf("排除滤波器字符串 :\t \"%-s\"     \n", text.c_str());
    r.Write("\n");
    if (data.nExcluded() == 0) {
        r.Write("没有找到任何要排除的数据 ...\n");
    } else {
        r.Printf("排除数据 :\t %d   \n", data.nExcluded());
        w.Tabs(15, 18, 10);
        r.Write("\n");
        RemovedList(w, data.Removed(), CDatum::kExcluded, cap, "已被排除");
    }
    w.Gap();
}

// The members of one duplicate group: its kept (or combined) point in the
// active list and its deleted points in the removed list, in list order.
struct DupGroup {
    const CDatum* kept = nullptr;
    std::vector<const CDatum*> deleted;
};

// The groups 1..groupCount that hold any point, by number. Gathered in one
// pass over each list so that listing them stays linear in the data.
std::map<int, DupGroup> CollectGroups(const CData& data, int groupCount) {
    std::map<int, DupGroup> groups;
    for (const CDatum& p : data.Points()) {
        if (p.id != 0 && p.group > 0 && p.group <= groupCount) {
            DupGroup& g = groups[p.group];
            if (g.kept == nullptr)
                g.kept = &p;
        }
    }
    for (const CDatum& p : data.Removed()) {
        if (p.IsDeleted() && -p.group <= groupCount)
            groups[-p.group].deleted.push_back(&p);
    }
    return groups;
}

void DuplicateList(Writer& w, const CData& data, int groupCount, int cap) {
    w.ListHeader();
    CappedList list(w, cap);
    bool firstGroup = true;
    for (const auto& [number, group] : CollectGroups(data, groupCount)) {
        if (list.Ended())
            break;
        if (!firstGroup)
            w.r.Write("\n");
        firstGroup = false;
        if (group.kept != nullptr && list.Take()) {
            const CDatum& p = *group.kept;
            std::string id = p.IsArtificial() ? "人造数据  " : plat::Format("%-10d", p.id);
            w.PointLine(p, id.c_str(), "保留数据");
        }
        for (const CDatum* p : group.deleted) {
            if (!list.Take())
                break;
            w.PointLine(*p, "已删除 ");
        }
    }
    w.Rule(kWideRule);
}

void DuplicateSection(Writer& w, CData& data, int cap) {
    CGrdReport& r = w.r;
    w.Section("-= 重复数据滤波 =- ");
    w.Tabs(23, 18, 10);
    const int rule = data.DupRule();
    if (rule == 0) {
        r.Printf("重复数据滤波 : \t %-s    \n", kNotUsed);
        w.Gap();
        return;
    }
    std::string name = rule > 0 && rule < static_cast<int>(std::size(kDupRuleNames)) ? kDupRuleNames[rule]
                                                                                     : std::to_string(rule);
    r.Printf("保留的重复数据点个数 : \t \t%-s\n", name.c_str());
    r.Printf("X 重复公差 :\t %-14.8G         \n", data.XDupTol());
    r.Printf("Y 重复公差 :\t %-14.8G         \n", data.YDupTol());
    r.Write("\n");
    const int groupCount = data.nDupGroup();
    if (groupCount == 0) {
        r.Write("没有找到任何重复的数据点 ....\n");
    } else {
        r.Printf("已删除数据 :\t %d      \n", data.nDeleted());
        r.Printf("已保留重复数据 :\t %d   \n", data.nRetained());
        r.Printf("人造数据 :\t %d     \n", data.nArtificial());
        w.Tabs(15, 18, 10);
        r.Write("\n");
        DuplicateList(w, data, groupCount, cap);
    }
    w.Gap();
}

struct BreakSettings {
    bool used;
    double angle, ratio, xTol, yTol;
};

void BreakLineSection(Writer& w, CData& data, const BreakSettings& settings, int cap) {
    CGrdReport& r = w.r;
    w.Section("--==折断线滤波==-- ");
    w.Tabs(23, 18, 10);
    if (!settings.used) {
        r.Printf("折断线滤波 : \t %-s      \n", kNotUsed);
        return;
    }
    r.Printf("各向异性角度 : \t  %-14.8G\n", settings.angle);
    r.Printf("各向异性比率 : \t  %-14.8G\n", settings.ratio);
    r.Printf("X 公差 : \t  \t%-14.8G\n", settings.xTol);
    r.Printf("Y 公差 : \t   %-14.8G\n", settings.yTol);
    r.Write("\n");
    if (data.nSuperseded() == 0) {
        r.Write("没有找到任何被替代的数据 .....");
        return;
    }
    r.Printf("被替代数据个数 :\t%d\n", data.nSuperseded());
    w.Tabs(15, 18, 10);
    r.Write("\n");
    RemovedList(w, data.Removed(), CDatum::kSuperseded, cap, "已被替代  ");
}

} // namespace

void CData::GenerateReport(CGrdReport& report, int maxExcluded, int maxDuplicates, int maxSuperseded) {
    Writer w(report);
    CountsSection(w, *this);
    UnivariateSection(w, *this);
    CorrelationSection(w, *this);
    CovarianceSection(w, *this);
    PlaneSection(w, *this);
    NeighborSection(w, *this);

    OrderRemovedForLists(removed, int64_t{maxExcluded} + maxDuplicates + maxSuperseded);
    w.Gap();

    ExclusionSection(w, *this, maxExcluded);
    DuplicateSection(w, *this, maxDuplicates);
    BreakLineSection(w, *this, {breakFilterUsed != 0, breakAngle, breakRatio, breakXTol, breakYTol},
                     maxSuperseded);
}

} // namespace grd
