// Breaklines: 3-D polylines along which the surface is known. The gridding
// methods that honour them take the nearest point of each breakline as an
// extra, artificial data point, and the data set's breakline filter sets
// aside the data that lie on one.
#pragma once

#include <cfloat>
#include <cstddef>
#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/Data.h>
#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class MESHCORE_API CBreakLine {
public:
    CBreakLine() = default;

    double XMin() const { return xMin; }
    double XMax() const { return xMax; }
    double YMin() const { return yMin; }
    double YMax() const { return yMax; }

    // Widens the bounds by the vertex, then appends it.
    void AddDatum(const CDatum& d);
    // The point of the polyline nearest to p in metric a, z interpolated
    // along its segment, as an artificial datum with a fresh id. An empty
    // breakline throws std::out_of_range.
    CDatum Representative(const RPoint& p, const CAnisotropy& a) const;

    const std::vector<CDatum>& Vertices() const { return vertices; }
    size_t Size() const { return vertices.size(); }
    const CDatum& operator[](size_t i) const { return vertices[i]; }
    void Reserve(size_t n) { vertices.reserve(n); }

private:
    std::vector<CDatum> vertices;
    // An empty box that the first vertex replaces.
    double xMin = DBL_MAX;
    double xMax = -DBL_MAX;
    double yMin = DBL_MAX;
    double yMax = -DBL_MAX;
};

class MESHCORE_API CBreakLines {
public:
    CBreakLines() = default;

    // Reads the breakline file and appends its breaklines. Breaklines
    // completed before an error or a cancel stay; false after a reported
    // error or a cancel.
    bool LoadFromFile(const char* path);
    // Writes every breakline; an empty set writes nothing and succeeds.
    bool SaveToFile(const char* path) const;
    // False when a segment of one breakline intersects a segment of another.
    bool IsValid() const;
    int GetVertexCount() const;

    void Add(const CBreakLine& line) { lines.push_back(line); }
    void Clear() { lines.clear(); }
    size_t Size() const { return lines.size(); }
    bool IsEmpty() const { return lines.empty(); }
    const CBreakLine& operator[](size_t i) const { return lines[i]; }
    const std::vector<CBreakLine>& Lines() const { return lines; }

private:
    std::vector<CBreakLine> lines;
};

} // namespace grd
