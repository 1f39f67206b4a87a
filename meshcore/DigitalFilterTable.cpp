// The static tables of the filter family: the tree the host lists, the
// predefined kernels, and the factory that ties ids to classes.
#include <meshcore/DigitalFilter.h>

#include "DigitalFilterClasses.h"

#include <iterator>
#include <new>

namespace grd {

namespace {

// The predefined kernels, window row 0 first.
constexpr double kKernel5[] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
// These averages need no scale factor, because CLinearFilter divides by the sum of the weights it
// used. This one is the mean of the centre and the four diagonal neighbours.
constexpr double kKernel6[] = {1, 0, 1, 0, 1, 0, 1, 0, 1};
constexpr double kKernel7[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
// The weights sum to 16, so the centre contributes a quarter, a side neighbour an eighth and a
// corner a sixteenth.
constexpr double kKernel8[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
constexpr double kKernel9[] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
constexpr double kKernel10[] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
// The centre holds 12 of 20 parts, so this smooths less than the two kernels above, where it holds
// 2 of 10 and 4 of 12.
constexpr double kKernel11[] = {1, 1, 1, 1, 12, 1, 1, 1, 1};
// The weights sum to 1, so flat areas keep their value while a node is pushed away from its
// neighbours: with neighbours at 10, a centre of 11 becomes 99 - 80 = 19.
constexpr double kKernel12[] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
constexpr double kKernel13[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
// The corners add 4, the sides take away 8 and the centre adds 5, which again sums to 1.
constexpr double kKernel14[] = {1, -2, 1, -2, 5, -2, 1, -2, 1};
// The sum is 16 here, so the division makes this a mild sharpening: 1.25 times the centre less a
// quarter of the mean of the side neighbours.
constexpr double kKernel15[] = {0, -1, 0, -1, 20, -1, 0, -1, 0};
// From here to kKernel23 the weights sum to zero, so CLinearFilter returns the plain sum and flat
// areas give 0. This one is the centre minus the node at row 2, column 0.
constexpr double kKernel16[] = {0, 0, 0, 0, 1, 0, -1, 0, 0};
constexpr double kKernel17[] = {0, 0, 0, 0, 1, 0, 0, 0, -1};
// Column 0 minus column 2, so it responds to change along a row; kKernel19 is the same kernel with
// rows and columns exchanged.
constexpr double kKernel18[] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
constexpr double kKernel19[] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
constexpr double kKernel20[] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
constexpr double kKernel21[] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
// The middle weight lies between the 1 of kKernel18 and the 2 of kKernel20. The two literals must
// stay exact opposites, or the sum would leave zero and the result would be divided by the
// remainder.
constexpr double kKernel22[] = {1, 0, -1, 1.414213562, 0, -1.414213562, 1, 0, -1};
constexpr double kKernel23[] = {1, 1.414213562, 1, 0, 0, 0, -1, -1.414213562, -1};
// The sum is zero and opposite neighbours balance, so both a flat area and an even slope give 0,
// and what remains is curvature. The next three kernels share this property.
constexpr double kKernel24[] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
constexpr double kKernel25[] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
constexpr double kKernel26[] = {1, -2, 1, -2, 4, -2, 1, -2, 1};
constexpr double kKernel27[] = {-1, 0, -1, 0, 4, 0, -1, 0, -1};
// The same weights as kKernel13. They sum to 1 and not to 0, so flat areas keep their value here
// instead of becoming zero.
constexpr double kKernel28[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
// Seven rows of seven. The positive core of 56 is balanced by a negative surround of -56, so a
// flat area gives 0 when the whole window is valid.
constexpr double kKernel29[] = {0,  0, -1, -1, -1, 0,  0,  0,  -2, -3, -3, -3, -2, 0, -1, -3, 5,
                                5,  5, -3, -1, -1, -3, 5,  16, 5,  -3, -1, -1, -3, 5, 5,  5,  -3,
                                -1, 0, -2, -3, -3, -3, -2, 0,  0,  0,  -1, -1, -1, 0, 0};
constexpr double kKernel30[] = {0,  0,  0,  -1, -1, -1, 0,  0,  0,  0,  -2, -3, -3, -3, -3, -3, -2,
                                0,  0,  -3, -2, -1, -1, -1, -2, -3, 0,  -1, -3, -1, 9,  9,  9,  -1,
                                -3, -1, -1, -3, -1, 9,  19, 9,  -1, -3, -1, -1, -3, -1, 9,  9,  9,
                                -1, -3, -1, 0,  -3, -2, -1, -1, -1, -2, -3, 0,  0,  -2, -3, -3, -3,
                                -3, -3, -2, 0,  0,  0,  0,  -1, -1, -1, 0,  0,  0};
// The centre minus the node at row 2, column 1; the next kernel subtracts the one at row 1, column
// 0.
constexpr double kKernel31[] = {0, 0, 0, 0, 1, 0, 0, -1, 0};
constexpr double kKernel32[] = {0, 0, 0, -1, 1, 0, 0, 0, 0};
// The eight kernels from here to kKernel40 are one pattern turned by one place of the outer ring
// each time: three adjacent -1, five 1 and a centre of -2. Each sums to zero, so an edit to one
// weight has to be balanced by another.
constexpr double kKernel33[] = {-1, 1, 1, -1, -2, 1, -1, 1, 1};
constexpr double kKernel34[] = {1, 1, 1, -1, -2, 1, -1, -1, 1};
constexpr double kKernel35[] = {1, 1, 1, 1, -2, 1, -1, -1, -1};
constexpr double kKernel36[] = {1, 1, 1, 1, -2, -1, 1, -1, -1};
constexpr double kKernel37[] = {1, 1, -1, 1, -2, -1, 1, 1, -1};
constexpr double kKernel38[] = {1, -1, -1, 1, -2, -1, 1, 1, 1};
constexpr double kKernel39[] = {-1, -1, -1, 1, -2, 1, 1, 1, 1};
constexpr double kKernel40[] = {-1, -1, 1, -1, -2, 1, 1, 1, 1};
// The eight kernels from here to kKernel48 are again one pattern in eight turns, with three
// weights of -1 facing three of 1. The centre of 1 makes the sum 1, so the directional difference
// is added to the node's own value and flat areas are kept.
constexpr double kKernel41[] = {-1, 0, 1, -1, 1, 1, -1, 0, 1};
constexpr double kKernel42[] = {0, 1, 1, -1, 1, 1, -1, -1, 0};
constexpr double kKernel43[] = {1, 1, 1, 0, 1, 0, -1, -1, -1};
constexpr double kKernel44[] = {1, 1, 0, 1, 1, -1, 0, -1, -1};
constexpr double kKernel45[] = {1, 0, -1, 1, 1, -1, 1, 0, -1};
constexpr double kKernel46[] = {0, -1, -1, 1, 1, -1, 1, 1, 0};
constexpr double kKernel47[] = {-1, -1, -1, 0, 1, 0, 1, 1, 1};
constexpr double kKernel48[] = {-1, -1, 0, -1, 1, 1, 0, 1, 1};

// Each row holds the id, the side of the square window and the weights. The side must match the
// array, because side * side values are read from it: 9 for 3, 49 for 7 and 81 for 9. The ids 5 to
// 48 listed here are those that MakeFilter does not handle.
const PredefinedKernel kPredefined[] = {
    {5, 3, kKernel5},   {6, 3, kKernel6},   {7, 3, kKernel7},   {8, 3, kKernel8},   {9, 3, kKernel9},
    {10, 3, kKernel10}, {11, 3, kKernel11}, {12, 3, kKernel12}, {13, 3, kKernel13}, {14, 3, kKernel14},
    {15, 3, kKernel15}, {16, 3, kKernel16}, {17, 3, kKernel17}, {18, 3, kKernel18}, {19, 3, kKernel19},
    {20, 3, kKernel20}, {21, 3, kKernel21}, {22, 3, kKernel22}, {23, 3, kKernel23}, {24, 3, kKernel24},
    {25, 3, kKernel25}, {26, 3, kKernel26}, {27, 3, kKernel27}, {28, 3, kKernel28}, {29, 7, kKernel29},
    {30, 9, kKernel30}, {31, 3, kKernel31}, {32, 3, kKernel32}, {33, 3, kKernel33}, {34, 3, kKernel34},
    {35, 3, kKernel35}, {36, 3, kKernel36}, {37, 3, kKernel37}, {38, 3, kKernel38}, {39, 3, kKernel39},
    {40, 3, kKernel40}, {41, 3, kKernel41}, {42, 3, kKernel42}, {43, 3, kKernel43}, {44, 3, kKernel44},
    {45, 3, kKernel45}, {46, 3, kKernel46}, {47, 3, kKernel47}, {48, 3, kKernel48},
};

// The filter tree; texts are shown to the user exactly as they stand.
const CDigitalFilterTreeNode kTree[] = {
    {1, -1, "线性卷积滤波器", "输出节点是邻近节点的加权和， 即所有节点按各自权重进行相加.."},
    {2, -1, "用户定义滤波器", "用户自己定义的， 可改变尺寸的， 邻近点在一个矩形内的..."},
    {3, -1, "低通滤波器", "滤除更高的频率并且可以减少噪声， 消除高频干扰."},
    {4, 0, "移动平均方法 ( mxn )", "在一个矩形邻域内求平均值， 这个矩形域可移动.."},
    {4, 1, "距离加权方法 ( mxn )", "每个加权等值圈都是同心的矩形 ................."},
    {4, 2, "距离倒数方法 ( mxn )", "每个独立的加权等值圈都是同心的椭圆 ........."},
    {4, 3, "高斯低通方法 ( mxn )", "按照 2D 钟形曲面计算加权 ..........."},
    {3, 4, "常规用户定义滤波器 ( mxn )", "用户定义的线性卷积滤波器 .............."},
    {2, -1, "预定义滤波器", "固定尺寸并且预先已经定义好权重...."},
    {3, -1, "低通滤波器", "滤除更高的频率并且可以减少噪声， 消除高频干扰."},
    {4, 8, "高斯低通 (3x3)", "一个小版本的高斯低通滤波器， 滤除高频噪声 ...."},
    {4, 5, "5-节点 + 平均方法  (3x3)", "N-S-E-W 移动平均方法..."},
    {4, 6, "5-节点 X 平均方法  (3x3)", "X-样本的移动平均方法 .... "},
    {4, 7, "9-节点平均方法 ( 3x3 )", "一个小的正方形邻域的移动平均方法 ........... "},
    {4, 9, "低通滤波 1 (3x3)", " "},
    {4, 10, "低通滤波 2 (3x3)", " "},
    {4, 11, "低通滤波 3 (3x3)", " "},
    {3, -1, "高通滤波器", "对高频段进行放大，  可以用来进行锐化 ........"},
    {4, 12, "平均值移除 ( 3x3 )", "删除局部的平均值 ....."},
    {4, 13, "高通滤波  1 (3x3)", " "},
    {4, 14, "高通滤波  2 (3x3)", " "},
    {4, 15, "高通滤波  3 (3x3)", " "},
    {3, -1, "一阶导数滤波器", "通用的基于梯度的滤波器， 用于查找水平和垂直的边界 ......................"},
    {4, 16, "罗伯茨行侦测方法 ( 3 x 3 )", " "},
    {4, 17, "罗伯茨列侦测方法 ( 3 x 3 )", " "},
    {4, 18, "普力维特行侦测器 ( 3 x 3 )", " "},
    {4, 19, "普力维特列侦测器 ( 3 x 3 )", " "},
    {4, 20, "索贝尔行侦测器 ( 3 x 3 )", " "},
    {4, 21, "索贝尔列侦测器 ( 3 x 3 )", " "},
    {4, 22, "FreiChen 行侦测器 ( 3 x 3 )", " "},
    {4, 23, "FreiChen 列侦测器 ( 3 x 3 )", " "},
    {3, -1, "二阶导数滤波器", "通用的二阶导数边界定位滤波器 ..........................."},
    {4, 24, "拉普拉斯  1 (3x3)", " "},
    {4, 25, "拉普拉斯  2 (3x3)", " "},
    {4, 26, "拉普拉斯  3 (3x3)", " "},
    {4, 27, "拉普拉斯  4 (3x3)", " "},
    {4, 28, "拉普拉斯差分 (3x3)", " "},
    {4, 29, "高斯差分 (7x7)", " "},
    {4, 30, "高斯差分 (9x9)", " "},
    {3, -1, "位移和差分滤波器", "从原始网格减去一个有一定空间位移的网格副本 .........................."},
    {4, 31, "水平滤波 ( 3x3 )", "增强型的水平边界 ........"},
    {4, 32, "垂直滤波 (3x3)", "增强型的垂直边界 ......"},
    {3, -1, "梯度方向滤波器", "突出快速改变的区域 -- 例如， 高的倾斜率 ............."},
    {4, 33, "东向 (3x3)", " "},
    {4, 34, "南东 (3x3)", " "},
    {4, 35, "南向 (3x3) ", " "},
    {4, 36, "南西 (3x3)", " "},
    {4, 37, "西向 (3x3)", " "},
    {4, 38, "北西 (3x3)", " "},
    {4, 39, "北向 (3x3) ", " "},
    {4, 40, "北东 (3x3)", " "},
    {3, -1, "浮雕滤波器", "有方向的边界增强 ('浮雕') 滤波器 .................."},
    {4, 41, "东向 (3x3)", " "},
    {4, 42, "南东 (3x3)", " "},
    {4, 43, "南向 (3x3) ", " "},
    {4, 44, "南西 (3x3)", " "},
    {4, 45, "西向 (3x3)", " "},
    {4, 46, "北西 (3x3)", " "},
    {4, 47, "北向 (3x3) ", " "},
    {4, 48, "北东 (3x3)", " "},
    {1, -1, "非线性滤波器", "邻近节点的常规函数 ...................."},
    {2, -1, "阶次统计滤波器", "基于局部的阶次统计的滤波器.............."},
    {3, 49, "最小值  (mxn)", "在邻近节点域中节点的最小值..........."},
    {3, 50, "下部的四分位数 (mxn)", "在邻近节点域中的 百分之 25 的节点.........."},
    {3, 51, "中间值 (mxn)", "在邻近节点域中的中央的节点.........."},
    {3, 52, "上部的四分位数 (mxn)", "在邻近节点域中的百分之 75 的节点..........."},
    {3, 53, "最大值  (mxn)", "在邻近节点域中的最大的节点 .........."},
    {3, 54, "范围  (mxn)", "在邻近节点域中的节点范围 (例如， 最大值减去最小值) ............."},
    {2, -1, "动差统计滤波器", "基于局部动差统计计算的滤波器 ............"},
    {3, 55, "标准离差 (mxn)", "在邻近节点域中节点的标准离差 ..................."},
    {3, 56, "变异 (mxn)", "在邻近节点域中节点的不一致特征........"},
    {3, 57, "变异系数 (mxn)", "在邻近节点域中节点变异的系数 ........................."},
    {2, -1, "其他非线性滤波器", "用来识别离群值或者排除离群值的滤波器.."},
    {3, 58, "中心差分 (mxn)", "节点和邻近域中值之间的差分 ............................."},
    {3, 59, "临界平均值 (mxn)",
     "如果节点与邻近域平均值之间的差大于给定的阀值， "
     "则用该平均值替换节点值.........................................."},
    {2, -1, "圆周梯度滤波器",
     "通用的边界识别滤波器， 最大使用八个方向的滤波器 .................................."},
    {3, 60, "Prewitt (3x3)", " "},
    {3, 61, "Kirsch (3x3)", " "},
    {3, 62, "Robinson 3-级 (3x3)", " "},
    {3, 63, "Robinson 5-级 (3x3)", " "},
    {-1, -1, "END-OF-LIST SENTINAL", " "},
};

// Makes the filter of a non-predefined id.
CDigitalFilter* MakeFilter(int id) {
    // These ids, 0 to 4 and 49 to 63, must agree with the tree above and must not overlap
    // kPredefined, which New searches first. The nothrow form gives null when the object itself
    // cannot be allocated, but a constructor that allocates weights can still throw, which New
    // catches.
    switch (id) {
    case 0:
        return new (std::nothrow) CMovingAverageFilter();
    case 1:
        return new (std::nothrow) CDistanceWeightingFilter();
    case 2:
        return new (std::nothrow) CInverseDistanceFilter();
    case 3:
        return new (std::nothrow) CGaussianLowPassFilter();
    case 4:
        return new (std::nothrow) CUserDefinedFilter();
    case 49:
        return new (std::nothrow) CMinimumFilter();
    case 50:
        return new (std::nothrow) CLowerQuartileFilter();
    case 51:
        return new (std::nothrow) CMedianFilter();
    case 52:
        return new (std::nothrow) CUpperQuartileFilter();
    case 53:
        return new (std::nothrow) CMaximumFilter();
    case 54:
        return new (std::nothrow) CRangeFilter();
    case 55:
        return new (std::nothrow) CStandardDeviationFilter();
    case 56:
        return new (std::nothrow) CVarianceFilter();
    case 57:
        return new (std::nothrow) CCoefficientOfVariationFilter();
    case 58:
        return new (std::nothrow) CMedianDifferenceFilter();
    case 59:
        return new (std::nothrow) CThresholdAveragingFilter();
    case 60:
        return new (std::nothrow) CPrewittCompassFilter();
    case 61:
        return new (std::nothrow) CKirschCompassFilter();
    case 62:
        return new (std::nothrow) CRobinson3CompassFilter();
    case 63:
        return new (std::nothrow) CRobinson5CompassFilter();
    default:
        // An id without a class yields null, the same answer as a failed allocation.
        return nullptr;
    }
}

} // namespace

// Returns a pointer into the static table, which the caller must not free, or null for an id whose
// filter is a class of its own.
const PredefinedKernel* FindPredefinedKernel(int id) {
    for (const PredefinedKernel& k : kPredefined)
        if (k.id == id)
            return &k;
    return nullptr;
}

// The caller owns the returned filter and must be ready for null. A new id needs a tree row and
// either a kernel row or a case in MakeFilter, as well as room below kFilterCount.
CDigitalFilter* CDigitalFilter::New(int id) {
    FILTER_ASSERT(id >= 0 && id < kFilterCount);
    try {
        // A predefined filter is a plain CLinearFilter, whose constructor sets neither the
        // resizable nor the editable flag, so the host sees a fixed kernel.
        if (const PredefinedKernel* k = FindPredefinedKernel(id))
            return new (std::nothrow) CLinearFilter(k->size, k->size, k->weights);
        return MakeFilter(id);
    } catch (const std::bad_alloc&) {
        // The weights of a new filter could not be had.
        return nullptr;
    }
}

// The rows stand in outline order: a row's children follow it with a deeper level, until a row of
// level -1 ends the list. Group rows have id -1 and cannot be passed to New.
const CDigitalFilterTreeNode* CDigitalFilter::TreeRoot() {
    return kTree;
}

// Searches row by row because ids do not follow the tree order; id 8, for instance, stands before
// id 5.
const CDigitalFilterTreeNode* CDigitalFilter::FromMetric(int id) {
    for (const CDigitalFilterTreeNode& row : kTree) {
        // The closing row is a marker and must not be handed out as a filter, so the search stops
        // before comparing its id.
        if (row.level == -1)
            break;
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

} // namespace grd
