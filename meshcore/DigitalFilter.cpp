// The digital filter base: settings, the factory and the Apply driver with
// its edge and blank rules, progress and cancellation.
#include <meshcore/DigitalFilter.h>

#include "DigitalFilterClasses.h"
#include "Utility.h"

#include <platform/base/Text.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace grd {

CDigitalFilter::CDigitalFilter(int nRow, int nCol) : nRow_(nRow), nCol_(nCol) {
    CheckWindowSize(nRow, nCol);
}

CDigitalFilter::CDigitalFilter(const CDigitalFilter& other) = default;
CDigitalFilter& CDigitalFilter::operator=(const CDigitalFilter& other) = default;
CDigitalFilter::~CDigitalFilter() = default;

void CDigitalFilter::Weight(int, int, double) {}
double CDigitalFilter::Weight(int, int) const {
    return 0.0;
}
void CDigitalFilter::Resize(int, int) {}
const CParamProp* CDigitalFilter::Param1Prop() const {
    return nullptr;
}
void CDigitalFilter::Param1(double) {}
double CDigitalFilter::Param1() const {
    return 0.0;
}
const CParamProp* CDigitalFilter::Param2Prop() const {
    return nullptr;
}
void CDigitalFilter::Param2(double) {}
double CDigitalFilter::Param2() const {
    return 0.0;
}

void CDigitalFilter::CheckWindowSize(int nRow, int nCol) {
    // An even size would make the window cover more entries than it holds.
    FILTER_ASSERT(nRow > 0 && nCol > 0 && nRow % 2 == 1 && nCol % 2 == 1);
    FILTER_ASSERT(nRow <= CGrid::kMaxDimension && nCol <= CGrid::kMaxDimension);
}

void CDigitalFilter::SetWindowSize(int nRow, int nCol) {
    CheckWindowSize(nRow, nCol);
    nRow_ = nRow;
    nCol_ = nCol;
}

namespace {

// Maps an index outside 0..n-1 by the edge method; false when the node is
// invalid (edge method 1). Methods 0 and 5 never come here.
bool MapOutside(int method, int i, int n, int& m) {
    switch (method) {
    case CDigitalFilter::kEdgeAsBlank:
        return false;
    case CDigitalFilter::kEdgeReplicate:
        m = i < 0 ? 0 : n - 1;
        return true;
    case CDigitalFilter::kEdgeMirror: {
        // A single row or column has nothing to reflect: replicate it.
        if (n == 1) {
            m = 0;
            return true;
        }
        const int period = 2 * n - 2;
        m = std::abs(i) % period;
        if (m >= n)
            m = period - m;
        return true;
    }
    case CDigitalFilter::kEdgeWrap:
        m = i % n;
        if (m < 0)
            m += n;
        return true;
    default:
        FILTER_ASSERT(false);
        return false;
    }
}

// Reads the nodes of one source grid under an edge method.
class CNodeReader {
public:
    CNodeReader(int edgeMethod, double edgeFill) : method_(edgeMethod), fill_(edgeFill) {}

    void Bind(const CGrid& grid) {
        data_ = grid.GetData();
        rows_ = grid.GetNRow();
        cols_ = grid.GetNCol();
        blank_ = grid.GetBlankVal();
    }

    bool Inside(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_; }
    const double* Row(int r) const { return data_ + static_cast<size_t>(r) * cols_; }
    double At(int r, int c) const { return Row(r)[c]; }
    double Blank() const { return blank_; }

    // The node's value; false when it is invalid.
    bool Read(int r, int c, double& z) const {
        if (!Inside(r, c)) {
            if (method_ == CDigitalFilter::kEdgeFill) {
                z = fill_;
                return true;
            }
            if (r < 0 || r >= rows_) {
                if (!MapOutside(method_, r, rows_, r))
                    return false;
            }
            if (c < 0 || c >= cols_) {
                if (!MapOutside(method_, c, cols_, c))
                    return false;
            }
        }
        z = At(r, c);
        return z < blank_;
    }

private:
    int method_;
    double fill_;
    const double* data_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    double blank_ = CGrid::kDefaultBlank;
};

// Stores a computed value by the library's rule for derived nodes.
double Stored(double v, double blank) {
    if (std::isnan(v))
        return blank;
    if (std::fabs(v) < DBL_MIN)
        return 0.0;
    if (std::fabs(v) > blank)
        return blank;
    return v;
}

// One pass of a filter over a source grid into a destination of its size.
class CFilterPass {
public:
    CFilterPass(const CDigitalFilter& filter, const CNodeReader& reader, FilterWindow& window)
        : filter_(filter), reader_(reader), window_(window), h_(filter.nRow() / 2), k_(filter.nCol() / 2) {}

    // The output value of node (r, c); false makes it blank.
    bool Node(int r, int c, int rows, int cols, double& result) const {
        if (filter_.EdgeMethod() == CDigitalFilter::kEdgeBlankBorder &&
            (r < h_ || r > rows - 1 - h_ || c < k_ || c > cols - 1 - k_))
            return false;
        const int blankMethod = filter_.BlankMethod();
        if ((blankMethod == CDigitalFilter::kBlankAny || blankMethod == CDigitalFilter::kBlankSkip) &&
            !(reader_.At(r, c) < reader_.Blank()))
            return false;
        int counted = 0;
        const bool interior = r >= h_ && r < rows - h_ && c >= k_ && c < cols - k_;
        if (!(interior ? FillInterior(r, c, counted) : FillEdge(r, c, counted)))
            return false;
        return counted > 0 && filter_.Evaluate(window_, result);
    }

private:
    // Puts one node into the window entry; false ends the node blank.
    bool Put(size_t e, double z, bool valid, int& counted) const {
        if (valid) {
            window_[e] = {z, true};
            ++counted;
            return true;
        }
        switch (filter_.BlankMethod()) {
        case CDigitalFilter::kBlankAny:
            return false;
        case CDigitalFilter::kBlankSkip:
        case CDigitalFilter::kBlankFillHoles:
            window_[e] = {DBL_MAX, false};
            return true;
        case CDigitalFilter::kBlankUseFill:
            window_[e] = {filter_.BlankFill(), true};
            ++counted;
            return true;
        default:
            FILTER_ASSERT(false);
            return false;
        }
    }

    // The whole window lies inside the grid: read the rows directly.
    bool FillInterior(int r, int c, int& counted) const {
        const int nRow = filter_.nRow(), nCol = filter_.nCol();
        const double blank = reader_.Blank();
        size_t e = 0;
        for (int i = 0; i < nRow; ++i) {
            const double* row = reader_.Row(r - h_ + i) + (c - k_);
            for (int j = 0; j < nCol; ++j, ++e) {
                const double z = row[j];
                if (z < blank) {
                    window_[e] = {z, true};
                    ++counted;
                } else if (!Put(e, z, false, counted)) {
                    return false;
                }
            }
        }
        return true;
    }

    bool FillEdge(int r, int c, int& counted) const {
        const int nRow = filter_.nRow(), nCol = filter_.nCol();
        size_t e = 0;
        for (int i = 0; i < nRow; ++i)
            for (int j = 0; j < nCol; ++j, ++e) {
                double z = 0;
                bool valid = reader_.Read(r - h_ + i, c - k_ + j, z);
                if (!Put(e, z, valid, counted))
                    return false;
            }
        return true;
    }

    const CDigitalFilter& filter_;
    const CNodeReader& reader_;
    FilterWindow& window_;
    int h_, k_;
};

// Gives out the geometry and blank value of in, with a node block of its size.
void Shape(CGrid& out, const CGrid& in) {
    if (out.GetData() == nullptr || out.GetNRow() != in.GetNRow() || out.GetNCol() != in.GetNCol())
        out.Allocate(in.GetNRow(), in.GetNCol());
    out.SetXMin(in.GetXMin());
    out.SetXMax(in.GetXMax());
    out.SetYMin(in.GetYMin());
    out.SetYMax(in.GetYMax());
    out.SetBlankVal(in.GetBlankVal());
}

const char kFilterCaption[] = "正在对网格进行滤波...";
const char kPassFormat[] = "正在对网格滤波:  通过 %d 次共  %d...";

} // namespace

bool CDigitalFilter::Apply(const CGrid& in, CGrid& out, int passes) const {
    CProgress progress(kFilterCaption, 3);
    CNodeReader reader(edgeMethod_, edgeFill_);
    FILTER_ASSERT(in.GetNRow() >= 1 && in.GetNCol() >= 1 && in.GetData() != nullptr);
    if (passes < 1)
        return true;
    // A copy shares in's nodes, so filtering a grid into itself reads the original.
    const CGrid source(in);
    reader.Bind(source);
    FilterWindow window(static_cast<size_t>(nRow_) * nCol_, {0.0, false});
    Shape(out, in);
    std::unique_ptr<CGrid> work;
    if (passes > 1) {
        work = std::make_unique<CGrid>();
        Shape(*work, out);
    }

    const int rows = in.GetNRow(), cols = in.GetNCol();
    CFilterPass pass(*this, reader, window);
    CGrid* target = &out;
    for (int p = 0; p < passes; ++p) {
        if (passes > 1) {
            std::string text = plat::Format(kPassFormat, p + 1, passes);
            plat::Utf8Truncate(text, 255);
            progress.SetText(text.c_str());
        }
        const double blank = target->GetBlankVal();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                double v = 0;
                target->SetNode(r, c, pass.Node(r, c, rows, cols, v) ? Stored(v, blank) : blank);
            }
            if (!progress.SetFraction((1.0 + static_cast<double>(p) * rows + r) /
                                      (static_cast<double>(rows) * passes)))
                return false;
        }
        target->UpdateZLimits();
        if (p + 1 < passes) {
            reader.Bind(*target);
            target = target == &out ? work.get() : &out;
        }
    }
    if (target != &out)
        out = *target;
    return true;
}

} // namespace grd
