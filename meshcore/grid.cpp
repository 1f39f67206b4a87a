// The grid: geometry, the shared node block, validation and resampling.
#include <meshcore/Grid.h>

#include "Utility.h"

#include <meshcore/GrdReport.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace grd {

namespace {

// The grids the operations accept (2 to 10000 nodes a side, the number the
// message shows). Not the gridding methods' limit: a method fills grids of
// one node a side too, and at most 9999.
constexpr int kMaxValidateDimension = 10000;
// Measured in fractions of a cell, not map units: it decides whether a point counts as lying on a
// node line.
constexpr double kEdgeTolerance = 1e-14;
// Also in fractions of a cell. It admits points that rounding has pushed just past the border:
// with 5 columns, positions from -0.0001 to 4.0001 are accepted.
constexpr double kClipMargin = 0.0001;

// Validate's bits.
enum : int {
    // The bits combine freely: 24 asks for the dimension and XY checks together.
    kCheckNaN = 1,
    kCheckFlat = 2,
    kCheckBlank = 4,
    kCheckDimensions = 8,
    kCheckXY = 16,
    kCheckZ = 32,
};

bool Near(double a, double b) {
    return std::fabs(a - b) <= kEdgeTolerance;
}

// Cubic convolution weight (a = -0.5) of a node at distance d cells.
double CubicWeight(double d) {
    // The weight is 1 at the node itself and 0 at distances 1 and 2, so the curve passes through
    // the nodes. Halfway between nodes the four weights are -0.0625, 0.5625, 0.5625 and -0.0625,
    // which sum to 1.
    if (d <= 1.0)
        return (1.5 * d - 2.5) * d * d + 1.0;
    return ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// floor(f) as a cell index in 0..hi; far-off and NaN positions land on an edge cell.
int CellIndex(double f, int hi) {
    double c = std::floor(f);
    // Written as a negation so that NaN also ends here. Both range tests come before the cast, as
    // converting a double outside the range of int is undefined.
    if (!(c > 0))
        return 0;
    return c > hi ? hi : static_cast<int>(c);
}

} // namespace

CGrid::CGrid() {
    // Initialize releases any held block first, so nodes_ must already be null when a constructor
    // body starts.
    Initialize();
}

CGrid::CGrid(int nRow, int nCol) {
    Initialize();
    Allocate(nRow, nCol);
}

CGrid::CGrid(const CGrid& other) {
    // Initialize gives values to the members that assignment leaves alone, such as the counts and
    // the statistics. The copy then shares the other grid's block.
    Initialize();
    *this = other;
}

CGrid::~CGrid() {
    DecRef();
}

void CGrid::Initialize() {
    DecRef();
    reserved_ = 0;
    nCol_ = nRow_ = 0;
    // The limits start inverted, minimum above maximum, so a grid whose extents were never set
    // fails the XY and Z checks.
    xMin_ = yMin_ = zMin_ = kFloatMax;
    xMax_ = yMax_ = zMax_ = -kFloatMax;
    rotation_ = 0;
    blankVal_ = kDefaultBlank;
    faults_.lines.clear();
    fileName_.clear();
    fileFormat_ = kGridFileKvrb;
    statsValid_ = false;
    nNodes_ = nFilled_ = nBlanked_ = 0;
    stats_.Clear();
}

CGrid& CGrid::operator=(const CGrid& other) {
    // Assigning a grid to itself must stop here, because DecRef could free the block about to be
    // shared.
    if (this == &other)
        return *this;
    DecRef();
    nCol_ = other.nCol_;
    nRow_ = other.nRow_;
    xMin_ = other.xMin_;
    xMax_ = other.xMax_;
    yMin_ = other.yMin_;
    yMax_ = other.yMax_;
    zMin_ = other.zMin_;
    zMax_ = other.zMax_;
    nodes_ = other.nodes_;
    // Copied after DecRef, which clears this member. AddRef follows once nodes_ points to the
    // other grid's block, so that the reference counted is the new one.
    importedFrom_ = other.importedFrom_;
    AddRef();
    faults_ = other.faults_;
    fileFormat_ = other.fileFormat_;
    blankVal_ = other.blankVal_;
    rotation_ = other.rotation_;
    fileName_ = other.fileName_;
    // The statistics are not copied; this grid computes its own when they are next needed.
    statsValid_ = false;
    return *this;
}

void CGrid::AddRef() {
    if (nodes_ != nullptr)
        ++Header()->refs;
}

// Gives up this grid's reference and frees the block with the last one. The header and the nodes
// are a single allocation, so freeing the header releases both. Nulling nodes_ makes a second call
// harmless; dimensions and limits are left as they were.
void CGrid::DecRef() {
    if (nodes_ == nullptr)
        return;
    BlockHeader* header = Header();
    if (--header->refs == 0)
        std::free(header);
    nodes_ = nullptr;
    importedFrom_.clear();
}

// Replaces the block with one of its own, holding a single reference. The nodes come from malloc
// and are not initialised, so the caller has to fill them. Limits and the statistics flag are not
// touched.
void CGrid::Allocate(int nRow, int nCol) {
    GRD_ASSERT(nRow >= 1 && nRow <= kMaxDimension);
    GRD_ASSERT(nCol >= 1 && nCol <= kMaxDimension);
    DecRef();
    // The factors are widened first so that the product is formed in size_t, not int. A grid of
    // 1000 x 1000 takes 8,000,000 bytes plus the header.
    size_t bytes =
        sizeof(BlockHeader) + static_cast<size_t>(nRow) * static_cast<size_t>(nCol) * sizeof(double);
    auto* header = static_cast<BlockHeader*>(std::malloc(bytes));
    if (header == nullptr) {
        GRD_HERE();
        // The message gets the size in units of 2^20 bytes, about 7.63 for a grid of 1000 x 1000.
        ThrowError(kErrGridMemory, static_cast<double>(bytes) / 1048576.0);
    }
    header->refs = 1;
    header->unused = 0;
    // The nodes begin right behind the header, and Header() has to lead back from here to the
    // address malloc returned, since DecRef passes it to free.
    nodes_ = reinterpret_cast<double*>(header + 1);
    nRow_ = nRow;
    nCol_ = nCol;
}

// Gives this grid a private copy before a write. It reads the header at once, so the grid must
// already have nodes.
void CGrid::Unshare() {
    if (Header()->refs == 1)
        return;
    const double* shared = nodes_;
    BlockHeader* sharedHeader = Header();
    ++sharedHeader->refs; // keep it alive while Allocate drops our reference
    Allocate(nRow_, nCol_);
    std::memcpy(nodes_, shared, static_cast<size_t>(nRow_) * nCol_ * sizeof(double));
    // Gives back the extra reference. With two grids sharing, the count goes from 2 to 3, to 2
    // inside Allocate and to 1 here, which leaves the other grid as sole owner.
    if (--sharedHeader->refs == 0)
        std::free(sharedHeader);
}

void CGrid::SetNode(int row, int col, double z) {
    // Must come before the write, or the new value would show up in every grid that shares the
    // block. The Z limits are not adjusted here; UpdateZLimits brings them up to date after a run
    // of changes.
    Unshare();
    nodes_[Index(row, col)] = z;
    statsValid_ = false;
    importedFrom_.clear();
}

void CGrid::UpdateZLimits() {
    // Starting from inverted limits lets the first value set both. If the grid has no nodes or
    // only blanked ones, they stay inverted and the Z check fails. A NaN fails both comparisons
    // and so changes neither limit.
    double lo = kFloatMax;
    double hi = -kFloatMax;
    if (nodes_ != nullptr) {
        size_t n = static_cast<size_t>(nRow_) * nCol_;
        for (size_t k = 0; k < n; ++k) {
            double z = nodes_[k];
            if (IsBlanked(z))
                continue;
            if (z < lo)
                lo = z;
            if (z > hi)
                hi = z;
        }
    }
    zMin_ = lo;
    zMax_ = hi;
}

// Runs the requested checks in a fixed order and returns at the first that fails, so at most one
// error is reported per call. The Z checks use the stored limits, not the nodes, and are only as
// current as those limits.
bool CGrid::Validate(int checks) const {
    const char* name = fileName_.c_str();
    if (checks & kCheckDimensions) {
        if (nRow_ < 2 || nRow_ > kMaxValidateDimension || nCol_ < 2 || nCol_ > kMaxValidateDimension)
            return GRD_REPORT_ERROR(25014, kMaxValidateDimension);
    }
    if (checks & kCheckXY) {
        // The negated form makes a NaN limit fail too. Equal limits fail, since the grid would
        // have no width.
        if (!(xMin_ < xMax_ && xMin_ >= -DBL_MAX && xMax_ <= DBL_MAX))
            return GRD_REPORT_ERROR(25009, name);
        if (!(yMin_ < yMax_ && yMin_ >= -DBL_MAX && yMax_ <= DBL_MAX))
            return GRD_REPORT_ERROR(25010, name);
    }
    if (checks & kCheckZ) {
        if (!(zMin_ <= zMax_ && zMin_ >= -DBL_MAX && zMax_ <= DBL_MAX))
            return GRD_REPORT_ERROR(25011, name);
    }
    // Stricter than the Z check: a grid with one constant value passes that one and fails here.
    if ((checks & kCheckFlat) && !(zMin_ < zMax_))
        return GRD_REPORT_ERROR(25012, name);
    if ((checks & kCheckBlank) && !(zMin_ < blankVal_))
        return GRD_REPORT_ERROR(25015);
    // The one check that reads the nodes. It is skipped when none are loaded, and otherwise
    // reports the row and column of the first NaN, scanning row by row.
    if ((checks & kCheckNaN) && nodes_ != nullptr) {
        for (int r = 0; r < nRow_; ++r)
            for (int c = 0; c < nCol_; ++c)
                if (std::isnan(GetNode(r, c)))
                    return GRD_REPORT_ERROR(25065, r, c);
    }
    return true;
}

namespace {

// The bilinear value of a cell with blank corners: the triangle or edge or
// corner that the point lies on and whose nodes are all present.
double BlankAwareBilinear(int mask, double tx, double ty, double z00, double z01, double z10, double z11,
                          double blank) {
    // A mask bit marks a blank corner: 1 for z00, 2 for z01, 4 for z10 and 8 for z11, where the
    // first digit is the row and the second the column. tx runs along the columns and ty along the
    // rows.
    switch (mask) {
    case 0: {
        double p = z00 + (z01 - z00) * tx;
        double q = z10 + (z11 - z10) * tx;
        return p + (q - p) * ty;
    }
    // With one blank corner the other three span a triangle, and the value is a weighted mean
    // whose weights sum to 1. Here tx = 0.75 and ty = 0.5 give 0.5 z01 + 0.25 z10 + 0.25 z11.
    // Points in the other half of the cell are blank.
    case 1:
        return tx + ty >= 1 ? (1 - ty) * z01 + (1 - tx) * z10 + (tx + ty - 1) * z11 : blank;
    case 2:
        return tx <= ty ? tx * z11 + (1 - ty) * z00 + (ty - tx) * z10 : blank;
    case 4:
        return ty <= tx ? ty * z11 + (1 - tx) * z00 + (tx - ty) * z01 : blank;
    case 8:
        return tx + ty <= 1 ? ty * z10 + tx * z01 + (1 - tx - ty) * z00 : blank;
    // Two blank corners on one side leave only the opposite edge, so the point must lie on it
    // within the tolerance.
    case 3:
        return Near(ty, 1) ? z10 + (z11 - z10) * tx : blank;
    case 5:
        return Near(tx, 1) ? z01 + (z11 - z01) * ty : blank;
    case 10:
        return Near(tx, 0) ? z00 + (z10 - z00) * ty : blank;
    case 12:
        return Near(ty, 0) ? z00 + (z01 - z00) * tx : blank;
    // Blank corners on a diagonal leave two nodes that share no edge, so only a point on one of
    // those nodes has a value.
    case 6:
        if (Near(tx, 0) && Near(ty, 0))
            return z00;
        return Near(tx, 1) && Near(ty, 1) ? z11 : blank;
    case 9:
        if (Near(tx, 0) && Near(ty, 1))
            return z10;
        return Near(tx, 1) && Near(ty, 0) ? z01 : blank;
    // Three blank corners leave one node, which counts only when the point lies on it.
    case 7:
        return Near(tx, 1) && Near(ty, 1) ? z11 : blank;
    case 11:
        return Near(tx, 0) && Near(ty, 1) ? z10 : blank;
    case 13:
        return Near(tx, 1) && Near(ty, 0) ? z01 : blank;
    case 14:
        return Near(tx, 0) && Near(ty, 0) ? z00 : blank;
    default:
        return blank;
    }
}

} // namespace

// Works in cell units from the lower limits and needs at least two nodes a side. It does not
// reject points outside the grid: they are taken from the nearest edge cell, with tx or ty beyond
// 0..1. ClippedResample does the rejecting.
double CGrid::Resample(double x, double y, int method) const {
    double fx = (x - xMin_) / GetXSize();
    double fy = (y - yMin_) / GetYSize();
    // The last cell starts at the last node but one, so col + 1 exists. With 5 columns, a point on
    // the right border has fx = 4 and gets col = 3 and tx = 1.
    int col = CellIndex(fx, nCol_ - 2);
    int row = CellIndex(fy, nRow_ - 2);
    double tx = fx - col;
    double ty = fy - row;

    // Nearest node; a point exactly halfway goes to the higher one, so fx = 2.5 takes column 3.
    if (method == 0)
        return GetNode(ty >= 0.5 ? row + 1 : row, tx >= 0.5 ? col + 1 : col);

    if (method == 1) {
        double z00 = GetNode(row, col), z01 = GetNode(row, col + 1);
        double z10 = GetNode(row + 1, col), z11 = GetNode(row + 1, col + 1);
        int mask = (IsBlanked(z00) ? 1 : 0) | (IsBlanked(z01) ? 2 : 0) | (IsBlanked(z10) ? 4 : 0) |
                   (IsBlanked(z11) ? 8 : 0);
        return BlankAwareBilinear(mask, tx, ty, z00, z01, z10, z11, blankVal_);
    }

    if (method == 2) {
        // The four nodes run from col - 1 to col + 2, which puts them tx + 1, tx, 1 - tx and 2 -
        // tx cells from the point.
        const double wx[4] = {CubicWeight(tx + 1), CubicWeight(tx), CubicWeight(1 - tx), CubicWeight(2 - tx)};
        const double wy[4] = {CubicWeight(ty + 1), CubicWeight(ty), CubicWeight(1 - ty), CubicWeight(2 - ty)};
        // A row's four nodes weighted in x; false at the first blank, its value in `z`.
        auto rowValue = [&](int r, double& z) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                // Near a border the window reaches past the grid, and the edge node is used again:
                // with col = 0, index -1 reads column 0.
                double v = GetNode(Clamp(r, 0, nRow_ - 1), Clamp(col - 1 + k, 0, nCol_ - 1));
                if (IsBlanked(v)) {
                    z = v;
                    return false;
                }
                sum += wx[k] * v;
            }
            z = sum;
            return true;
        };
        // On a node line the cubic weights are 0, 1, 0, 0, so that direction is skipped. This also
        // keeps blank nodes beside the line from blanking the result.
        bool xInside = tx > kEdgeTolerance;
        bool yInside = ty > kEdgeTolerance;
        if (xInside && !yInside) {
            double z;
            // The return value can be ignored, because z holds the blank when the row has one.
            rowValue(row, z);
            return z;
        }
        if (xInside && yInside) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                double z;
                // One blank among the sixteen nodes makes the whole result blank.
                if (!rowValue(row - 1 + k, z))
                    return z;
                sum += wy[k] * z;
            }
            return sum;
        }
        if (!yInside)
            return GetNode(row, col);
        // The point lies on a column line, so only the four nodes of that column are weighted.
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            double v = GetNode(Clamp(row - 1 + k, 0, nRow_ - 1), col);
            if (IsBlanked(v))
                return blankVal_;
            sum += wy[k] * v;
        }
        return sum;
    }
    // An unknown method gives a blank, not an error.
    return blankVal_;
}

bool CGrid::ClippedResample(double x, double y, int method, double& z) const {
    double fx = (x - xMin_) / GetXSize();
    double fy = (y - yMin_) / GetYSize();
    // Written as a negation so that a NaN position is refused as well. z is then left untouched,
    // which the overload below relies on.
    if (!(fx >= -kClipMargin && fx <= (nCol_ - 1) + kClipMargin && fy >= -kClipMargin &&
          fy <= (nRow_ - 1) + kClipMargin))
        return false;
    z = Resample(x, y, method);
    return true;
}

double CGrid::ClippedResample(double x, double y, int method) const {
    // The preset blank survives when the point is refused, so callers of this form cannot tell a
    // point outside the grid from a blanked one.
    double z = blankVal_;
    ClippedResample(x, y, method, z);
    return z;
}

void CGrid::ComputeStatistics() {
    statsValid_ = false;
    // Nodes not yet in memory are read from the named file first. The node count is taken
    // afterwards, from the dimensions as they stand after the import.
    if (nodes_ == nullptr && !fileName_.empty())
        Import(fileName_.c_str(), nullptr);
    nNodes_ = nRow_ * nCol_;
    if (nodes_ == nullptr || nNodes_ < 1) {
        // Without nodes the flag stays false, so the next report that asks for statistics tries
        // again.
        nFilled_ = nBlanked_ = 0;
        stats_.Clear();
        return;
    }
    std::vector<double> filled;
    filled.reserve(static_cast<size_t>(nNodes_));
    // Blanked nodes are left out, so the statistics describe only the filled ones. If all are
    // blanked, an empty list is passed on.
    for (int k = 0; k < nNodes_; ++k)
        if (!IsBlanked(nodes_[k]))
            filled.push_back(nodes_[k]);
    nFilled_ = static_cast<int>(filled.size());
    nBlanked_ = nNodes_ - nFilled_;
    stats_.Compute(filled);
    statsValid_ = true;
}

// Writes the long form when nodes and valid statistics are at hand, even if the caller did not ask
// for computing them. Otherwise only the file name, the size and the stored limits appear.
void CGrid::GenerateReport(CGrdReport& report, const char* title, bool computeStatistics) {
    report.SetColor(0);
    report.SetTabSpacing(23, 18, 10);
    if (title != nullptr) {
        report.Heading(2, title);
        report.Write("\n");
    }
    // Valid statistics are reused; SetNode and assignment clear the flag, which forces a new
    // computation here.
    if (computeStatistics && !statsValid_)
        ComputeStatistics();
    report.Printf("网格文件名称 :  \t%s\n", fileName_.c_str());
    report.Printf("网格尺寸 : \t%d 行 x %d 列       \n", nRow_, nCol_);
    if (nodes_ != nullptr && statsValid_) {
        ReportLongForm(report);
        return;
    }
    report.Write("\n");
    report.Printf("X 最小值 :\t%.14G\n", xMin_);
    report.Printf("X 最大值 :\t%.14G\n", xMax_);
    report.Write("\n");
    report.Printf("Y 最小值 :\t%.14G\n", yMin_);
    report.Printf("Y 最大值 :\t%.14G\n", yMax_);
    report.Write("\n");
    report.Printf("Z 最小值 :\t%.14G\n", zMin_);
    report.Printf("Z 最大值 :\t%.14G\n", zMax_);
}

void CGrid::ReportLongForm(CGrdReport& report) {
    // Each format must hold exactly one floating-point conversion, as one double is passed with
    // it. A literal percent sign is doubled because the text goes through Printf. The order in a
    // table is the order in the report.
    struct Line {
        const char* format;
        double (CGrid::*value)();
    };
    // Groups of statistics lines, an empty line between groups.
    static const Line kQuartiles[] = {{"Z 最小值 :\t%.14G\n", &CGrid::ZMinimum},
                                      {"Z 25%%-平铺:\t%.14G\n", &CGrid::ZLowerQuartile},
                                      {"Z 中值  :\t%.14G\n", &CGrid::ZMedian},
                                      {"Z 75%%-平铺:\t%.14G\n", &CGrid::ZUpperQuartile},
                                      {"Z 最大值 :\t%.14G\n", &CGrid::ZMaximum}};
    static const Line kSpread[] = {{"Z 中列数 : \t%.14G\n", &CGrid::ZMidrange},
                                   {"Z 范围 :\t%.14G\n", &CGrid::ZRange},
                                   {"Z 中间四分位数范围 :  \t%.14G\n", &CGrid::ZInterQuartileRange},
                                   {"Z 中值绝对偏差 : \t %.14G      \n", &CGrid::ZMedianAbsDev}};
    static const Line kMoments[] = {{"Z 均值:\t%.14G\n", &CGrid::ZMean},
                                    {"Z 已修改均值(10%%):\t%.14G\n", &CGrid::ZTrimMean},
                                    {"Z 标准偏差 (离差) :  \t%.14G\n", &CGrid::ZStandardDeviation},
                                    {"Z 变异 : \t  %.14G\n", &CGrid::ZVariance}};
    static const Line kShape[] = {{"Z 变异系数 : \t %.14G       \n", &CGrid::ZCoefVariation},
                                  {"Z 偏斜系数 : \t %.14G      \n", &CGrid::ZCoefSkewness}};
    static const Line kSquares[] = {{"Z 均值平方根 : \t %.14G   \n", &CGrid::ZRootMeanSquare},
                                    {"Z 均值平方 :  \t%.14G\n", &CGrid::ZMeanSquare}};
    // Calls each getter on this grid through its member pointer, so adding a statistic takes one
    // more table row.
    auto lines = [&](const auto& group) {
        for (const Line& line : group)
            report.Printf(line.format, (this->*line.value)());
    };

    report.Printf("总节点数目 :\t%d\n", nNodes());
    report.Printf("填充节点数目:\t%d\n", nFilled());
    report.Printf("白化节点数目 :\t%d\n", nBlanked());
    report.Write("\n");
    report.Heading(3, "网格几何信息 ");
    report.Write("\n");
    report.Printf("X 最小值 :\t%.14G\n", xMin_);
    report.Printf("X 最大值 :\t%.14G\n", xMax_);
    report.Printf("X 间距   :\t%.14G\n", GetXSize());
    report.Write("\n");
    report.Printf("Y 最小值 :\t%.14G\n", yMin_);
    report.Printf("Y 最大值 :\t%.14G\n", yMax_);
    report.Printf("Y 间距   :\t%.14G\n", GetYSize());
    report.Write("\n");
    report.Heading(3, "网格统计信息   ");
    report.Write("\n");
    lines(kQuartiles);
    report.Write("\n");
    lines(kSpread);
    report.Write("\n");
    lines(kMoments);
    report.Write("\n");
    lines(kShape);
    report.Write("\n");
    lines(kSquares);
}

} // namespace grd
