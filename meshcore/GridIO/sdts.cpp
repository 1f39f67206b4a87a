// SDTS raster transfers are not read yet: the probe finds none, so the
// dispatch never reaches the other entries, which fail without a message.
#include "ForeignIO.h"

namespace grd {

bool IsSdtsRasterFile(const char*) {
    return false;
}
bool GetSdtsGeometry(const char*, CGrid&) {
    return false;
}
bool ReadSdtsGrid(CGrid&, const CGrid::SubGrid*) {
    return false;
}
bool GetSdtsInfo(const char*, std::string&) {
    return false;
}

} // namespace grd
