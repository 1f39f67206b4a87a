// A table-driven view of the projection record's fields by parameter id.
#pragma once

#include <geoxform/Projection.h>

namespace Geoxform {

// Reaches the fields of a PROJDATA record by integer id, describing each by type tag, byte offset
// and size. Values cross as untyped pointers, so the caller's buffer must match the type and size
// ProjParamInfo gives.
enum ProjDataType {
    PROJDT_DOUBLE = 0,
    PROJDT_BOOL = 1,
    PROJDT_PROJECTION = 2,
    PROJDT_STATEZONE = 3,
    PROJDT_ELLIPSOID = 4,
    PROJDT_NONE = 5,
};

GEOXFORM_API int ProjNumParams(ProjType type);
GEOXFORM_API int ProjEnumParam(ProjType type, int index);
GEOXFORM_API bool ProjUsesParam(ProjType type, int id);
GEOXFORM_API bool ProjParamInfo(int id, char* name, ProjDataType* type, int* offset, int* size);
GEOXFORM_API bool ProjGetParam(const PROJDATA* data, int id, void* value);
GEOXFORM_API bool ProjSetParam(PROJDATA* data, int id, const void* value);

} // namespace Geoxform
