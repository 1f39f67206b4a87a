// The fault sections of the tagged binary grid file.
#include "GridIO.h"

namespace grd {

bool FaultsFitKvrb(const CGrid&) {
    return true;
}
bool WriteGridFaults(CMFCFile&, const char*, const CGrid&) {
    return true;
}
void ReadGridFaults(CMFCFile&, const char*, CGrid&) {}

} // namespace grd

#include "GridTransform.h"

namespace grd {
void MapFaults(CGrid&, const std::function<void(double& x, double& y)>&) {}
void CopyFaults(const CGrid&, CGrid&) {}
} // namespace grd
