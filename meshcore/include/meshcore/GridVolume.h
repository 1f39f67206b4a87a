// The body between an upper and a lower surface, each a grid or a level:
// net volume by three rules, cut and fill volumes, planar and surface areas.
#pragma once

#include <meshcore/meshcore_export.h>

namespace grd {

class CGrid;
class CGrdReport;

class MESHCORE_API CGridVolume {
public:
    // Results in the order of GetResults.
    enum : int {
        kTrapezoid,
        kSimpson,
        kSimpson38,
        kPositiveVolume,
        kNegativeVolume,
        kPositiveArea,
        kNegativeArea,
        kPositiveSurface,
        kNegativeSurface,
        kBlankedArea,
        kResultCount
    };

    // A null grid stands for the level beside it. The grids are not owned;
    // Compute overwrites the nodes of the reference grid (the lower one when
    // given, else the upper one) with the thickness upper - lower.
    CGridVolume(CGrid* upper, double upperLevel, CGrid* lower, double lowerLevel, double zScale);
    CGridVolume(const CGridVolume&) = default;
    CGridVolume& operator=(const CGridVolume&) = default;

    bool Compute();
    bool GetResults(double* const out) const;
    bool GenerateReport(CGrdReport& report) const;

private:
    bool computed;
    CGrid* upperGrid;
    CGrid* lowerGrid;
    double upperLevel;
    double lowerLevel;
    double results[kResultCount];
    double zScale;
};

} // namespace grd
