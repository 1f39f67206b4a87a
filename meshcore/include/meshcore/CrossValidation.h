// The small records the gridding methods take from the host besides the data
// set, the grid and the search, and the cross-validation result set.
#pragma once

#include <cfloat>
#include <climits>
#include <cstddef>
#include <vector>

#include <meshcore/meshcore_export.h>

namespace grd {

class CData;

// One variogram component: a model code (0 to 11), its scale, the extra
// parameter of the nugget and power models, and its anisotropy.
struct MESHCORE_API VarioComponent {
    VarioComponent() = default;
    VarioComponent(int type, double scale, double param, double angle, double range1, double range2)
        : type(type), scale(scale), param(param), angle(angle), range1(range1), range2(range2) {}

    int type = 2;
    double scale = 1;
    double param = 0;
    double angle = 0;
    double range1 = 1;
    double range2 = 1;
};

// The shape of a grid without its nodes. Rows come before columns.
class MESHCORE_API CGridGeom {
public:
    CGridGeom(int nRow, int nCol, double xMin, double xMax, double yMin, double yMax)
        : nRow(nRow), nCol(nCol), xMin(xMin), xMax(xMax), yMin(yMin), yMax(yMax) {}

    int nRow;
    int nCol;
    double xMin;
    double xMax;
    double yMin;
    double yMax;
};

// Which points are drawn for validation, and which data are left out while
// one of them is estimated.
class MESHCORE_API CCrossValidationRules {
public:
    CCrossValidationRules() = default;

    // Exclusion distances at least 0 (not a number fails); each minimum not
    // above its maximum (a comparison with a NaN passes); maxCount at least 1.
    bool IsValid() const;

    double xExclusion = DBL_MIN;
    double yExclusion = DBL_MIN;
    double xMin = -DBL_MAX;
    double xMax = DBL_MAX;
    double yMin = -DBL_MAX;
    double yMax = DBL_MAX;
    double zMin = -DBL_MAX;
    double zMax = DBL_MAX;
    int maxCount = INT_MAX;
};

// One validation point and what a method made of it. N counts the data an
// estimate used; after Deactivate it holds the failure status.
class MESHCORE_API CResult {
public:
    enum : int {
        kOutOfBounds = -1,
        kSearchFailure = -2,
        kDataFailure = -3,
        kInterpolationFailure = -4,
    };

    CResult() = default;
    CResult(double x, double y, double z, int id, int index) : x(x), y(y), z(z), id(id), index(index) {}

    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
    double E() const { return estimate; }
    double R() const { return residual; }
    int ID() const { return id; }
    int N() const { return count; }
    int Index() const { return index; }
    void X(double v) { x = v; }
    void Y(double v) { y = v; }
    void Z(double v) { z = v; }
    void E(double v) { estimate = v; }
    void R(double v) { residual = v; }
    void ID(int v) { id = v; }
    void N(int v) { count = v; }
    void Index(int v) { index = v; }

    bool IsActive() const { return count > 0; }
    bool IsArtificial() const { return id < 0; }
    // 1 when active, else the count itself (0, or -1 to -4).
    int Status() const { return count > 0 ? 1 : count; }
    // Stores a status -1 to -4; any other value is an internal error.
    void Deactivate(int status);

private:
    double x = 0;
    double y = 0;
    double z = 0;
    double estimate = DBL_MAX;
    double residual = DBL_MAX;
    int id = 0;
    int count = 0;
    int index = INT_MIN;
};

// The validation points of one cross-validation run, filled by a method's
// cross-validation entry point and written or summarised by the host.
class MESHCORE_API CResults {
public:
    CResults() = default;

    // Draws the validation points from the data inside the rules' box, a
    // uniform random subset of maxCount when more qualify, sorted by id.
    // False when none was drawn. Invalid rules are an internal error.
    bool LoadRandomSubset(const CData& data, const CCrossValidationRules& rules);
    // Moves the inactive results to failed, then writes the results file.
    // False (after message 25004) when the file cannot be opened.
    bool WriteToFile(const char* path);

    std::vector<CResult>& Results() { return results; }
    const std::vector<CResult>& Results() const { return results; }
    const std::vector<CResult>& Failed() const { return failed; }
    const CCrossValidationRules& Rules() const { return rules; }
    size_t Size() const { return results.size(); }
    CResult& operator[](size_t i) { return results[i]; }
    const CResult& operator[](size_t i) const { return results[i]; }

private:
    void PartitionResults();

    std::vector<CResult> results;
    CCrossValidationRules rules;
    std::vector<CResult> failed;
};

} // namespace grd
