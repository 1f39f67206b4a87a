// The keyword table of the reference file and the helpers its reader and
// writer share.
#pragma once

#include <geoxform/Georef.h>

#include <string>

namespace Geoxform {

enum RefRecord : int { REF_RECORD_PROJECTION = 0, REF_RECORD_DATUM = 1, REF_RECORD_GEOREF = 2 };
enum RefValueType : int {
    REF_VALUE_DOUBLE = 0,
    REF_VALUE_BOOL = 1,
    REF_VALUE_INT = 2,
    REF_VALUE_CONVERTER = 3
};

// Converters of the rows whose values are names. ToText gets a buffer of 260
// characters and returns false when the row is left out.
using RefToText = bool (*)(char* text, const PROJDATA* proj, DatumType type, const DATUM2WGS84* datum,
                           const GEOREF* georef);
using RefFromText = bool (*)(const char* value, PROJDATA* proj, DatumType* type, DATUM2WGS84* datum,
                             GEOREF* georef);

struct RefKeywordEntry {
    int ParamId;   // 0: always written for its record; else only when its filter lists it
    int Record;    // RefRecord
    int ValueType; // RefValueType
    int Offset;    // of the field in its record; -1 none
    RefFromText FromText;
    RefToText ToText;
    const char* Keyword; // null in the terminator row
};

inline constexpr int kRefKeywordRows = 44;
extern const RefKeywordEntry RefKeywordTable[kRefKeywordRows];

bool RefUsesProjParam(int type, int row);
bool RefUsesDatumParam(int method, int row);
bool RefUsesGeorefParam(int method, int row);

// 0 when the two texts are equal without regard to case, blanks, tabs, CR and
// LF being ignored wherever they stand.
int RefNamesEqual(const char* a, const char* b);
// Removes leading and trailing blanks, tabs, CR and LF in place.
void RefTrim(char* text);
// The reference file of a data file: the path itself when it ends in "hvr",
// else the path with ".hvr" appended.
std::string RefFileName(const char* path);

} // namespace Geoxform
