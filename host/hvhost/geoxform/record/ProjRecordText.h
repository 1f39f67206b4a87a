// A projection record written as blank-separated "Key=value" fields
// ("Type=5 Lat1=33 Lat2=45 Ellipsoid=15"), as hvhost's project command and
// the projection references spell it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <geoxform/Projection.h>

namespace hvhost {

// Fills record from text: every field not given is 0, Zone is none. Numbers
// are read whatever the locale. False with the offending field in bad for an
// unknown key, a field without '=' or a value that is not a number.
bool ParseProjRecord(std::string_view text, Geoxform::PROJDATA& record, std::string& bad);

// The keys of the fields text gives, in order (of a text ParseProjRecord takes).
std::vector<std::string> ProjRecordKeys(std::string_view text);

// The byte offset in the record of the field a key names ("Lat0" 28); -1 for
// an unknown key. The key of the field at an offset; null when none has it.
int ProjRecordOffset(std::string_view key);
const char* ProjRecordKey(int offset);

} // namespace hvhost
