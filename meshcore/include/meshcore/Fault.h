// Faults as the host hands them to the gridding methods and as a grid keeps
// them: plain polylines of 2-D points, read and written as boundary-line
// text (a count line followed by that many coordinate lines).
#pragma once

#include <vector>

#include <meshcore/meshcore_export.h>

namespace grd {

struct xy {
    double x;
    double y;
};

class MESHCORE_API CFaults {
public:
    // Replaces the polylines by those of the file. Polylines of fewer than 2
    // vertices are dropped. A failure after the first polyline keeps the
    // ones completed before it; false after a reported error or a cancel.
    bool LoadFromFile(const char* path);
    // Writes every polyline as it is; an empty set writes nothing and succeeds.
    bool SaveToFile(const char* path) const;
    int GetVertexCount() const;

    // Each polyline in drawing order.
    std::vector<std::vector<xy>> lines;
};

} // namespace grd
