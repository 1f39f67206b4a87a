// State plane coordinate zones of 1927 and 1983.
#pragma once

#include <geoxform/Projection.h>

namespace Geoxform {

// Finds state plane zones by name, USGS code or POSC number and fills projection records from
// them. Zones are indexes 0 to 141, with 142 for none; a POSC number stands for a projection type
// and a zone together.
GEOXFORM_API void ProjGetStateZoneInfo(StateZoneType zone, char* name, int* usgsCode);
GEOXFORM_API bool ProjGetStateZoneFromName(StateZoneType* out, const char* name);
GEOXFORM_API bool ProjGetStateZoneFromUSGSCode(StateZoneType* out, int code);
GEOXFORM_API bool ProjGetStateZoneFromPOSCNumber(int code, ProjType* type, StateZoneType* zone);
GEOXFORM_API bool ProjStateZoneToPOSCNumber(ProjType type, StateZoneType zone, int* code);
GEOXFORM_API void ProjGetStateZoneParams(PROJDATA* data);
GEOXFORM_API bool StatePlane27Params(PROJDATA* data);
GEOXFORM_API bool StatePlane83Params(PROJDATA* data);
GEOXFORM_API double ParseZoneAngle(const char* text);

} // namespace Geoxform
