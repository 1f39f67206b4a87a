// Scattered data points and the data set the host fills and every gridding
// method, search and cross-validation reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <meshcore/UnivariateStats.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class CGrdReport;
class CBreakLines;

// One data point: x, y, z, an id and a group code that says whether the
// point takes part in gridding and, if not, why.
//   id:    0 invalid, > 0 the host's point, < 0 made by the library.
//   group: 0 default; > 0 kept for duplicate group g; -2147483646..-1 deleted
//          from duplicate group -g; kExcluded; kSuperseded.
class CDatum {
public:
    static constexpr int kExcluded = INT32_MIN;       // 0x80000000
    static constexpr int kSuperseded = INT32_MIN + 1; // 0x80000001

    CDatum() = default;
    CDatum(double x, double y, double z) : x(x), y(y), z(z) {}
    CDatum(double x, double y, double z, int id) : x(x), y(y), z(z), id(id) {}
    CDatum(double x, double y, double z, int id, int group) : x(x), y(y), z(z), id(id), group(group) {}

    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
    int ID() const { return id; }
    int GetGroup() const { return group; }
    void X(double v) { x = v; }
    void Y(double v) { y = v; }
    void Z(double v) { z = v; }
    void ID(int v) { id = v; }
    void SetGroup(int g) { group = g; }

    bool IsValid() const { return id != 0; }
    bool IsInvalid() const { return id == 0; }
    bool IsOriginal() const { return id > 0; }
    bool IsArtificial() const { return id < 0; }
    bool IsDefault() const { return group == 0 && id != 0; }
    bool IsActive() const { return group >= 0 && id != 0; }
    bool IsDuplicate() const { return group != 0 && group >= -2147483646 && id != 0; }
    bool IsExcluded() const { return group == kExcluded && id != 0; }
    bool IsSuperseded() const { return group == kSuperseded && id != 0; }
    bool IsDeleted() const { return group >= -2147483646 && group <= -1 && id != 0; }

    void Invalidate() { id = 0; }
    void Exclude() { group = kExcluded; }
    void Supersede() { group = kSuperseded; }
    void Reset() { group = 0; }

    // Equal position, value and id; the group is ignored.
    bool operator==(const CDatum& o) const { return x == o.x && y == o.y && z == o.z && id == o.id; }
    // Lexicographic on (x, y, z, id); the group is ignored.
    bool operator<(const CDatum& o) const {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        if (z != o.z)
            return z < o.z;
        return id < o.id;
    }
    bool operator>(const CDatum& o) const { return o < *this; }

    // The library-wide artificial-id counter: -1, -2, -3, ... from load on.
    MESHCORE_API static int NextArtificialID();

    double x = 0;
    double y = 0;
    double z = 0;
    int id = 0;
    int group = 0;
};

// Declares the seventeen univariate accessors of one variable.
#define GRD_UNIVARIATE_ACCESSORS(P)                                                                          \
    double P##Minimum();                                                                                     \
    double P##LowerQuartile();                                                                               \
    double P##Median();                                                                                      \
    double P##UpperQuartile();                                                                               \
    double P##Maximum();                                                                                     \
    double P##Midrange();                                                                                    \
    double P##Range();                                                                                       \
    double P##InterQuartileRange();                                                                          \
    double P##MedianAbsDev();                                                                                \
    double P##Mean();                                                                                        \
    double P##TrimMean();                                                                                    \
    double P##StandardDeviation();                                                                           \
    double P##Variance();                                                                                    \
    double P##CoefVariation();                                                                               \
    double P##CoefSkewness();                                                                                \
    double P##MeanSquare();                                                                                  \
    double P##RootMeanSquare();                                                                              \
    int P##nCells();                                                                                         \
    const std::vector<int>& P##Cells();

// The data set: the active points, the points the filters took out, the
// settings of the filters that ran and a cache of statistics computed on demand.
class MESHCORE_API CData {
public:
    // The host's exclusion predicate; the library neither copies nor frees it.
    class CExclusionFilter {
    public:
        virtual bool Excludes(const CDatum& point) = 0;
        virtual ~CExclusionFilter() = default;
    };

    // Bits of `validity`.
    enum : uint8_t {
        kCountsValid = 1,
        kUnivariateValid = 2,
        kMultivariateValid = 4,
        kNeighborValid = 8,
        kSorted = 16,
    };

    CData() = default;

    void AddDatum(double x, double y, double z, int id);
    void ResetData();
    bool Sort(bool progressFlag);
    bool FilterExclusions(CExclusionFilter* filter, const char* text, bool progressFlag);
    // rule: the keep rule, 0 to 16; any other code is an internal error (throws 25001).
    bool FilterDuplicates(int rule, double xTol, double yTol, bool progressFlag);
    // Marks the points that lie on a breakline (within the tolerances of its
    // representative in the metric of angle and ratio) as superseded and
    // moves them to the removed list; false when the host cancels.
    bool FilterForBreakLines(const CBreakLines& lines, double angle, double ratio, double xTol, double yTol,
                             bool progressFlag);
    void ResetFilters();
    bool AreCollinear(double tolerance);
    void GenerateReport(CGrdReport& report, int maxExcluded, int maxDuplicates, int maxSuperseded);

    // The active list (the points a method grids, in order) and the removed list.
    const std::vector<CDatum>& Points() const { return points; }
    std::vector<CDatum>& Points() { return points; }
    const std::vector<CDatum>& Removed() const { return removed; }
    size_t Size() const { return points.size(); }
    const CDatum& operator[](size_t i) const { return points[i]; }
    CDatum& operator[](size_t i) { return points[i]; }
    uint8_t Validity() const { return validity; }
    // Drops every cached statistic and the sorted state (after a change made
    // through Points()).
    void Invalidate() { validity = 0; }

    const std::vector<std::string>& FilterTexts() const { return filterTexts; }
    int DupRule() const { return dupRule; }
    double XDupTol() const { return xDupTol; }
    double YDupTol() const { return yDupTol; }

    // Counts.
    int nActive();
    int nOriginal();
    int nExcluded();
    int nDeleted();
    int nRetained();
    int nArtificial();
    int nSuperseded();
    int nDupGroup();

    // Univariate statistics of X, Y, Z; nearest-neighbour separation S and
    // |delta Z| D.
    GRD_UNIVARIATE_ACCESSORS(X)
    GRD_UNIVARIATE_ACCESSORS(Y)
    GRD_UNIVARIATE_ACCESSORS(Z)
    GRD_UNIVARIATE_ACCESSORS(S)
    GRD_UNIVARIATE_ACCESSORS(D)
    double Lambda();
    double ClarkEvans();
    double Skellam();

    // The plane Z = A*X + B*Y + C and the covariances.
    double A();
    double AStdDev();
    double B();
    double BStdDev();
    double C();
    double CStdDev();
    double SSR();
    double SSE();
    double SST();
    double MSR();
    double MSE();
    double F();
    double R2();
    double ABCorrelation();
    double ACCorrelation();
    double BCCorrelation();
    double XYCovariance();
    double XZCovariance();
    double YZCovariance();
    double XYCorrelation();
    double XZCorrelation();
    double YZCorrelation();

    // Each computes its family and sets its validity bit.
    void ComputeCountStats();
    void ComputeUnivariateStats();
    void ComputeMultivariateStats();
    void ComputeNeighborStats();

protected:
    // Moves every point that is not active from `points` to `removed`.
    void Clean();

private:
    struct CountBlock {
        int active = 0, original = 0, excluded = 0, deleted = 0, retained = 0, artificial = 0,
            superseded = 0, dupGroups = 0;
    };
    struct MultivariateBlock {
        double A = 0, AStdDev = 0, B = 0, BStdDev = 0, C = 0, CStdDev = 0;
        double SSR = 0, SSE = 0, SST = 0, MSR = 0, MSE = 0, F = 0, R2 = 0;
        double ABCorrelation = 0, ACCorrelation = 0, BCCorrelation = 0;
        double XYCovariance = 0, XZCovariance = 0, YZCovariance = 0;
        double XYCorrelation = 0, XZCorrelation = 0, YZCorrelation = 0;
    };

    std::vector<CDatum> points;
    uint8_t validity = 0;
    std::vector<std::string> filterTexts;
    int dupRule = 0;
    double xDupTol = 0;
    double yDupTol = 0;
    int breakFilterUsed = 0;
    double breakAngle = 0;
    double breakRatio = 0;
    double breakXTol = 0;
    double breakYTol = 0;
    std::vector<CDatum> removed;

    CountBlock counts;
    CUnivariateStats xStats, yStats, zStats, sStats, dStats;
    double lambda = 0, clarkEvans = 0, skellam = 0;
    MultivariateBlock multi;
};

#undef GRD_UNIVARIATE_ACCESSORS

} // namespace grd
