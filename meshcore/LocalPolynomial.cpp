/*
 * Estimates grid nodes or validation points by fitting a low-order polynomial in x and y to the
 * neighbours of each place and reading its value there. The two public functions check their
 * arguments and hand over to a worker, which builds a search engine from the data and break lines,
 * with an empty set of fault lines. The neighbours found for a place go to one Fit object, reused
 * throughout the run, which weights them by distance and solves a least-squares system. A grid
 * node without an estimate is blanked.
 */
#include <meshcore/LocalPolynomial.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>

#include "GriddingCommon.h"
#include "LinearSolvers.h"
#include "Matrix.h"
#include "SearchEngine.h"
#include "Utility.h"

namespace grd {

namespace {

constexpr double kMaxPower = 100;

const char* const kCaptionGrid = "正在使用局部多项式插值方法进行网格化............";
const char* const kCaptionCrossValidate = "正在使用局部多项式插值方法进行交叉验证 .................";

// A full polynomial of degree p in two variables has (p + 1)(p + 2) / 2 terms: 3 for a plane, 6
// for order 2 and 10 for order 3.
int TermCount(int order) {
    static const int counts[] = {3, 6, 10};
    GRD_ASSERT(order >= 1 && order <= 3);
    return counts[order - 1];
}

// 1, dx, dy, dx dy, dx^2, dy^2, dx^2 dy, dx dy^2, dx^3, dy^3: the first `terms`.
void Terms(double dx, double dy, int terms, double* out) {
    // The entries run by total degree, so a prefix of 3, 6 or 10 is a complete polynomial;
    // reordering them would break the lower orders.
    const double all[10] = {1,       dx,           dy,           dx * dy,      dx * dx,
                            dy * dy, dx * dx * dy, dx * dy * dy, dx * dx * dx, dy * dy * dy};
    std::copy(all, all + terms, out);
}

// The weighted least-squares fit around one place; false when the weighted
// columns are degenerate.
class Fit {
public:
    Fit(const CSearch& search, double power, int order)
        : metric(search.angle, search.radius1, search.radius2), power(power), terms(TermCount(order)) {}

    // Fills one row per point and one column per term. A and rhs must be filled afresh for each
    // place because LeastSquaresQR overwrites both.
    bool At(const RPoint& p, const std::vector<CDatum>& points, double& estimate) {
        const int n = static_cast<int>(points.size());
        A.Resize(n, terms);
        rhs.Resize(n);
        c.Resize(terms);
        double t[10];
        for (int i = 0; i < n; ++i) {
            const double dx = points[i].x - p.x, dy = points[i].y - p.y;
            // The weight falls from 1 at the place itself to 0 at metric distance 1: distance 0.5
            // with power 2 gives 0.25. The clamp keeps pow from getting a negative base. With
            // power 0 the weight is 1 everywhere, since pow(0, 0) is 1.
            const double W = std::pow(std::max(1 - metric.Distance(dx, dy), 0.0), power);
            Terms(dx, dy, terms, t);
            for (int k = 0; k < terms; ++k)
                A(i, k) = W * t[k];
            // The value takes the same factor as its row, so a point's squared residual counts by
            // W squared.
            rhs[i] = W * points[i].z;
        }
        if (!LeastSquaresQR(A, c, rhs))
            return false;
        // The terms are centred on p, where dx and dy are 0, so the constant coefficient is the
        // polynomial's value there.
        estimate = c[0];
        return true;
    }

private:
    CAnisotropy metric;
    double power;
    int terms;
    CMatrix A;
    CVector rhs, c;
};

// Three points that are not on one line are the least that fix a plane; on a line the columns 1,
// dx and dy would be dependent.
void CheckCommon(CData& data, const CSearch& search, double power, int order, const CBreakLines& breaklines) {
    GRD_ASSERT(data.nActive() >= 3);
    GRD_ASSERT(!data.AreCollinear(DBL_EPSILON));
    GRD_ASSERT(search.IsValid());
    GRD_ASSERT(search.type != 0);
    GRD_ASSERT(power >= 0 && power <= kMaxPower);
    GRD_ASSERT(order >= 1 && order <= 3);
    GRD_ASSERT(breaklines.IsValid());
}

bool GridWorker(CGrid& grid, CData& data, const CSearch& search, double power, int order,
                const CBreakLines& breaklines) {
    CProgress progress(kCaptionGrid);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    Fit fit(search, power, order);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    CData selected;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            // Columns run along x and rows along y, so j gives the x coordinate and i the y
            // coordinate.
            const RPoint node(NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol),
                              NodeCoordinate(grid.GetYMin(), grid.GetYMax(), i, nRow));
            if (!engine.SelectNeighbors(node, selected)) {
                grid.BlankNode(i, j);
                continue;
            }
            double e;
            if (fit.At(node, selected.Points(), e))
                StoreNode(grid, i, j, e);
            else
                grid.BlankNode(i, j);
            // A cancel stops here and leaves the nodes stored so far in the grid.
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

bool CrossValidateWorker(CResults& results, const CCrossValidationRules& rules, CData& data,
                         const CSearch& search, double power, int order, const CBreakLines& breaklines) {
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    Fit fit(search, power, order);
    CProgress progress(kCaptionCrossValidate);
    progress.Start();
    const SearchValidation how{search.minCount + 1, false, false, true};
    return CrossValidateWithSearch(results, rules, engine, progress, how,
                                   [&](const RPoint& at, const std::vector<CDatum>& points, double& e, int&) {
                                       // The neighbours go through the same fit as in gridding, so
                                       // the errors measure that method; the last argument is not
                                       // set.
                                       return fit.At(at, points, e);
                                   });
}

} // namespace

bool LocalPolynomial_Grid(CGrid& grid, CData& data, CSearch& search, double power, int order,
                          CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    CheckCommon(data, search, power, order, breaklines);
    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
    const bool done = GridWorker(grid, data, search, power, order, breaklines);
    // Runs after a failed or cancelled pass too, because some nodes may already have changed.
    grid.UpdateZLimits();
    return done;
}

bool LocalPolynomial_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                     CSearch& search, double power, int order, CBreakLines& breaklines) {
    GRD_ASSERT(rules.IsValid());
    CheckCommon(data, search, power, order, breaklines);
    if (!results.LoadRandomSubset(data, rules)) {
        GRD_REPORT_ERROR(0, kNoValidationPoints);
        return false;
    }
    return CrossValidateWorker(results, rules, data, search, power, order, breaklines);
}

} // namespace grd
