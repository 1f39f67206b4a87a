// The neighbourhood a gridding method may use around each node: all data, or
// the data inside a search ellipse, split into equal angular sectors with a
// cap per sector, a minimum and a maximum in all and a limit on empty sectors.
#pragma once

#include <climits>

#include <meshcore/meshcore_export.h>

namespace grd {

struct MESHCORE_API CSearch {
    // Each constructor raises the internal error when the result fails IsValid.
    CSearch();
    CSearch(int type, double angle, double radius1, double radius2, int sectors, int perSector, int maxEmpty,
            int minCount, int maxCount);
    CSearch(const CSearch& o);
    CSearch& operator=(const CSearch& o) = default;

    // Always true unless type is 1; for 1 the radii, their ratios and the counts must make sense.
    bool IsValid() const;

    int type = 0;       // 0 all data, 1 search the neighbourhood
    double angle = 0;   // degrees counter-clockwise from +x, of radius1
    double radius1 = 1; // semi-axis along angle
    double radius2 = 1; // semi-axis across angle
    int sectors = 1;
    int perSector = 1;
    int maxEmpty = 0;
    int minCount = 1;
    int maxCount = INT_MAX;
};

} // namespace grd
