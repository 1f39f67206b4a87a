// A projection record written as blank-separated "Key=value" fields
// ("Type=5 Lat1=33 Lat2=45 Ellipsoid=15"), as hvhost's project command and
// the projection references spell it.
#pragma once

#include <string>
#include <string_view>

#include <geoxform/Projection.h>

namespace hvhost {

// Fills record from text: every field not given is 0, Zone is none. Numbers
// are read whatever the locale. False with the offending field in bad for an
// unknown key, a field without '=' or a value that is not a number.
bool ParseProjRecord(std::string_view text, Geoxform::PROJDATA& record, std::string& bad);

} // namespace hvhost
