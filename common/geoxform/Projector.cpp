// CProjector: one owned projection handle behind the flat interface.
#include <geoxform/Projector.h>

namespace Geoxform {

namespace {

// A new handle made from another handle's complete record.
HPROJ CopyHandle(HPROJ other) {
    if (!other)
        return nullptr;
    PROJDATA data;
    // If the source record can't be read, the copy ends up with no handle, the same state as a
    // default-constructed object.
    if (!ProjGetHandleInfo(other, &data))
        return nullptr;
    return ProjCreateProjection(&data);
}

} // namespace

CProjector::CProjector() : hProj(nullptr) {}

// A failed creation leaves hProj null and is not reported otherwise.
CProjector::CProjector(PROJDATA* data) : hProj(ProjCreateProjection(data)) {}

// Creates a second handle instead of sharing the pointer, because each object deletes its own
// handle in its destructor.
CProjector::CProjector(const CProjector& other) : hProj(CopyHandle(other.hProj)) {}

CProjector::~CProjector() {
    Delete();
}

CProjector& CProjector::operator=(const CProjector& other) {
    // Without this test, self-assignment would delete the handle that CopyHandle is about to read.
    if (this != &other) {
        Delete();
        hProj = CopyHandle(other.hProj);
    }
    return *this;
}

// The old handle goes first, so after a failure the object holds none and the previous projection
// is lost.
bool CProjector::Create(PROJDATA* data) {
    Delete();
    hProj = ProjCreateProjection(data);
    return hProj != nullptr;
}

void CProjector::Delete() {
    if (hProj)
        ProjDeleteProjection(hProj);
    // Clearing the handle makes a repeated Delete, or the destructor after it, do nothing.
    hProj = nullptr;
}

// This and the calls below pass hProj on unchecked, even when it is null.
bool CProjector::Forward(PROJPOINT* points, int count) {
    return ProjForward(hProj, points, count);
}
bool CProjector::Inverse(PROJPOINT* points, int count) {
    return ProjInverse(hProj, points, count);
}
int CProjector::Result() {
    return ProjResult(hProj);
}
bool CProjector::GetInfo(PROJDATA* data) {
    return ProjGetHandleInfo(hProj, data);
}
bool CProjector::LLInProjection(const PROJPOINT* point) {
    return ProjLLInProjection(hProj, point);
}

bool CProjector::LLOffsetSplitObject(const PROJPOINT* points, unsigned count, double* dx, double* dy) {
    return ProjLLOffsetSplitObject(hProj, points, count, dx, dy);
}

bool CProjector::LLPreclipPolyline(unsigned long user, int count, const PROJPOINT* points,
                                   PreclipPolylineFunc func) {
    return ProjLLPreclipPolyline(hProj, user, count, points, func);
}

bool CProjector::LLPreclipPolygon(unsigned long user, int rings, const int* counts, const PROJPOINT* points,
                                  PreclipPolygonFunc polygon, PreclipPolylineFunc polyline) {
    return ProjLLPreclipPolygon(hProj, user, rings, counts, points, polygon, polyline);
}

} // namespace Geoxform
