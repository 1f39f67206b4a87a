/*
 * Turns projection and datum text into geoxform records and converts arrays of points between two
 * spatial references. Reprojector::Create builds the geoxform handles and Convert uses them for
 * each batch of points, so Create must have succeeded first. The datum handle exists only when a
 * shift is needed, and Convert leaves that step out when it is null. The handles belong to the
 * Reprojector, and Free releases them both on destruction and before a new Create.
 */
#include "Reproject.h"

#include "ProjRecordText.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <platform/base/Numbers.h>

namespace hvhost::road {

bool ParseProjection(const std::string& text, Geoxform::PROJDATA& record, std::string& error) {
    std::string bad;
    if (!hvhost::ParseProjRecord(text, record, bad)) {
        error = "unknown or malformed projection field '" + bad + "' (see 'hvhost project params')";
        return false;
    }
    char message[512] = "";
    if (Geoxform::ProjCheckParams(&record, message, false) != 0) {
        error = message;
        return false;
    }
    return true;
}

bool ParseDatum(const std::string& text, Geoxform::DatumType& type, Geoxform::DATUM2WGS84& params,
                std::string& error) {
    int64_t number = 0;
    const bool numbered = plat::ParseInt(text, number);
    // A number must lie from 1 to DatNumDatums() - 1, so 0 is refused. Text that is not a number
    // is looked up by name, and that lookup fills type itself.
    if (numbered ? number < 1 || number >= Geoxform::DatNumDatums()
                 : !Geoxform::DatGetDatumFromName(&type, text.c_str())) {
        error = "unknown datum '" + text + "' (see 'hvhost datum list')";
        return false;
    }
    if (numbered)
        type = static_cast<Geoxform::DatumType>(number);
    params = Geoxform::DATUM2WGS84{};
    Geoxform::DatGetDatumParams(type, &params);
    return true;
}

bool SameProjection(const Geoxform::PROJDATA& a, const Geoxform::PROJDATA& b) {
    // The record is packed: the public fields are the bytes before iResult.
    return std::memcmp(&a, &b, offsetof(Geoxform::PROJDATA, iResult)) == 0;
}

Reprojector::~Reprojector() {
    Free();
}

void Reprojector::Free() {
    if (from_)
        Geoxform::ProjDeleteProjection(from_);
    if (to_)
        Geoxform::ProjDeleteProjection(to_);
    if (datum_)
        Geoxform::DatDeleteDatum(datum_);
    from_ = to_ = nullptr;
    datum_ = nullptr;
}

bool Reprojector::Create(const SpatialReference& source, const SpatialReference& target, std::string& error) {
    Free();
    Geoxform::PROJDATA from = source.projection;
    Geoxform::PROJDATA to = target.hasProjection ? target.projection : source.projection;
    from_ = Geoxform::ProjCreateProjection(&from);
    to_ = Geoxform::ProjCreateProjection(&to);
    if (!from_ || !to_) {
        error = "geoxform cannot make the " + std::string(from_ ? "target" : "source") + " projection";
        Free();
        return false;
    }
    // Only the datum types are compared. When either side has no datum, or both have the same
    // type, datum_ stays null and no shift is made.
    if (source.hasDatum && target.hasDatum && source.datum != target.datum) {
        Geoxform::DATUMXFORM x{};
        x.SourceType = source.datum;
        x.TargetType = target.datum;
        x.SourceParams = source.datumParams;
        x.TargetParams = target.datumParams;
        char message[512] = "";
        if (Geoxform::DatCheckParams(&x, message, false) != 0 || !(datum_ = Geoxform::DatCreateDatum(&x))) {
            error = message[0] ? message : "geoxform cannot convert between the two datums";
            Free();
            return false;
        }
    }
    return true;
}

bool Reprojector::Convert(double* xy, size_t count) {
    if (count == 0)
        return true;
    try {
        buffer_.resize(count);
    } catch (...) {
        return false;
    }
    // The steps work on buffer_, so xy is untouched if one of them fails. The last loop writes
    // while it checks, so after a false result the caller must not use xy.
    for (size_t i = 0; i < count; ++i)
        buffer_[i] = {xy[2 * i], xy[2 * i + 1]};
    const int n = static_cast<int>(count);
    if (!Geoxform::ProjInverse(from_, buffer_.data(), n) || Geoxform::ProjResult(from_) == 1)
        return false;
    if (datum_) {
        static_assert(sizeof(Geoxform::DATUMPOINT) == sizeof(Geoxform::PROJPOINT));
        auto* points = reinterpret_cast<Geoxform::DATUMPOINT*>(buffer_.data());
        if (!Geoxform::DatConvertDatum(datum_, points, n) || Geoxform::DatHadUnplottables(datum_))
            return false;
    }
    if (!Geoxform::ProjForward(to_, buffer_.data(), n) || Geoxform::ProjResult(to_) == 1)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const Geoxform::PROJPOINT& p = buffer_[i];
        // DBL_MAX is itself finite, so isfinite alone would let a point with both coordinates at
        // that value through.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || (p.x == DBL_MAX && p.y == DBL_MAX))
            return false;
        xy[2 * i] = p.x;
        xy[2 * i + 1] = p.y;
    }
    return true;
}

} // namespace hvhost::road
