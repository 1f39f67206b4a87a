// The coordinate conversion of an export: every point from the source
// projection back to longitude and latitude, through a datum shift when the
// datums differ, and forward into the target projection.
#pragma once

#include <string>
#include <vector>

#include <geoxform/Datum.h>
#include <geoxform/Georef.h>
#include <geoxform/Projection.h>

namespace hvhost::road {

// A projection and a datum, either of which may be missing.
struct SpatialReference {
    bool hasProjection = false;
    Geoxform::PROJDATA projection{};
    bool hasDatum = false;
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 datumParams{};
};

// "Type=0" and the other Key=value lists of hvhost project, checked by
// geoxform. False with a message.
bool ParseProjection(const std::string& text, Geoxform::PROJDATA& record, std::string& error);
// A datum of the table by number or name, with its parameters.
bool ParseDatum(const std::string& text, Geoxform::DatumType& type, Geoxform::DATUM2WGS84& params,
                std::string& error);

// Whether two projection records describe the same projection (their
// public fields agree).
bool SameProjection(const Geoxform::PROJDATA& a, const Geoxform::PROJDATA& b);

class Reprojector {
public:
    Reprojector() = default;
    Reprojector(const Reprojector&) = delete;
    Reprojector& operator=(const Reprojector&) = delete;
    ~Reprojector();

    // source needs a projection; target's missing parts are source's. False
    // with a message when geoxform cannot make the conversion.
    bool Create(const SpatialReference& source, const SpatialReference& target, std::string& error);
    // Converts count (x, y) pairs in place; false when a point cannot be
    // converted (it is outside the projection, or unplottable).
    bool Convert(double* xy, size_t count);

private:
    void Free();

    Geoxform::HPROJ from_ = nullptr, to_ = nullptr;
    Geoxform::HDATUM datum_ = nullptr;
    std::vector<Geoxform::PROJPOINT> buffer_;
};

} // namespace hvhost::road
