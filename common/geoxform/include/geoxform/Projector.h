// Object forms of the projection interface.
#pragma once

#include <vector>

#include <geoxform/Preclip.h>
#include <geoxform/Projection.h>

namespace Geoxform {

// Owns one projection handle (null when it holds none) and forwards every
// operation to it.
class GEOXFORM_API CProjector {
public:
    CProjector();
    explicit CProjector(PROJDATA* data);
    CProjector(const CProjector& other);
    virtual ~CProjector();
    CProjector& operator=(const CProjector& other);

    bool Create(PROJDATA* data);
    void Delete();
    bool Forward(PROJPOINT* points, int count);
    bool Inverse(PROJPOINT* points, int count);
    int Result();
    bool GetInfo(PROJDATA* data);
    bool LLInProjection(const PROJPOINT* point);
    bool LLOffsetSplitObject(const PROJPOINT* points, unsigned count, double* dx, double* dy);
    bool LLPreclipPolyline(unsigned long user, int count, const PROJPOINT* points, PreclipPolylineFunc func);
    bool LLPreclipPolygon(unsigned long user, int rings, const int* counts, const PROJPOINT* points,
                          PreclipPolygonFunc polygon, PreclipPolylineFunc polyline);

    HPROJ hProj;
};

// A chain of points with one flag byte per point.
class GEOXFORM_API CPROJCHAIN {
public:
    CPROJCHAIN() = default;
    CPROJCHAIN(const CPROJCHAIN& other) = default;
    CPROJCHAIN& operator=(const CPROJCHAIN& other) = default;
    ~CPROJCHAIN() = default;

    std::vector<PROJPOINT> Points;
    std::vector<unsigned char> Flags;
};

} // namespace Geoxform
