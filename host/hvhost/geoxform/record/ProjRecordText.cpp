/*
 * Translates between the text form of a projection record and the fields of PROJDATA, using tables
 * that pair each key with a byte offset. Parsing cuts the text at blanks, splits each field at its
 * first '=' and stores the number through the offset. The same tables answer lookups from key to
 * offset and back, which lets callers match the library's parameter offsets to keys. A new field
 * needs an entry in one table, and outside the double and byte tables also a branch in SetField.
 */
#include "ProjRecordText.h"

#include <platform/base/Numbers.h>

#include <cstddef>
#include <cstring>

namespace hvhost {

namespace {

using Geoxform::PROJDATA;

struct DoubleField {
    const char* key;
    size_t offset;
};

constexpr DoubleField kDoubles[] = {
    {"Scale", offsetof(PROJDATA, Scale)},
    {"xOrg", offsetof(PROJDATA, xOrg)},
    {"yOrg", offsetof(PROJDATA, yOrg)},
    {"Lat0", offsetof(PROJDATA, Lat0)},
    {"Lon0", offsetof(PROJDATA, Lon0)},
    {"Lat1", offsetof(PROJDATA, Lat1)},
    {"Lat2", offsetof(PROJDATA, Lat2)},
    {"Lat3", offsetof(PROJDATA, Lat3)},
    {"Lon1", offsetof(PROJDATA, Lon1)},
    {"Lon2", offsetof(PROJDATA, Lon2)},
    {"Lon3", offsetof(PROJDATA, Lon3)},
    {"K0", offsetof(PROJDATA, K0)},
    {"Alpha", offsetof(PROJDATA, Alpha)},
    {"MajorRadius", offsetof(PROJDATA, MajorRadius)},
    {"Flattening", offsetof(PROJDATA, Flattening)},
};

// The option bytes: set when the value is non-zero. bWrapLon is a byte the
// formulas test for non-zero, so it is stored as 0 or 1 like the others: a
// value such as 256 must not wrap round to "off".
struct ByteField {
    const char* key;
    size_t offset;
};

constexpr ByteField kBytes[] = {
    {"bSouth", offsetof(PROJDATA, bSouth)},     {"bUseAlpha", offsetof(PROJDATA, bUseAlpha)},
    {"bRotate", offsetof(PROJDATA, bRotate)},   {"bUOffset", offsetof(PROJDATA, bUOffset)},
    {"bWrapLon", offsetof(PROJDATA, bWrapLon)},
};

// The record is packed: its fields are written through their offsets.
template <typename T> void Store(PROJDATA& d, size_t offset, T value) {
    // Copying bytes avoids a misaligned access through a typed pointer. T must have exactly the
    // size of the field, or the neighbouring fields are overwritten.
    std::memcpy(reinterpret_cast<unsigned char*>(&d) + offset, &value, sizeof value);
}

bool SetField(PROJDATA& d, std::string_view key, std::string_view value) {
    double v = 0;
    // The value is parsed before the key is looked at, so whole number and option fields also
    // accept forms such as "5.0".
    if (!plat::ParseDouble(value, v))
        return false;
    for (const DoubleField& f : kDoubles)
        if (key == f.key) {
            Store(d, f.offset, v);
            return true;
        }
    for (const ByteField& f : kBytes)
        if (key == f.key) {
            // The type is spelled out because the conditional yields an int, which would write
            // four bytes into a one-byte field.
            Store<uint8_t>(d, f.offset, v != 0 ? 1 : 0);
            return true;
        }
    const auto i = static_cast<int32_t>(v);
    if (key == "Type")
        d.Type = static_cast<Geoxform::ProjType>(i);
    else if (key == "Ellipsoid")
        d.Ellipsoid = i;
    else if (key == "Zone")
        d.Zone = i;
    else
        return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The fields that are no double or option byte.
struct OtherField {
    const char* key;
    size_t offset;
};
constexpr OtherField kOthers[] = {{"Type", offsetof(PROJDATA, Type)},
                                  {"Ellipsoid", offsetof(PROJDATA, Ellipsoid)},
                                  {"Zone", offsetof(PROJDATA, Zone)}};

// Calls visit(key, offset) for every key the record text knows.
template <typename Visit> void ForEachKey(Visit visit) {
    // The three tables together must cover the keys SetField accepts, or a key would parse but
    // have no offset.
    for (const DoubleField& f : kDoubles)
        visit(f.key, f.offset);
    for (const ByteField& f : kBytes)
        visit(f.key, f.offset);
    for (const OtherField& f : kOthers)
        visit(f.key, f.offset);
}

// Calls visit(field) for every blank-separated field of text.
template <typename Visit> bool ForEachField(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        // Trailing blanks leave an empty field at the end of the text, which must not reach visit.
        if (start == i)
            break;
        // A visitor that returns false ends the walk, and the result passes that on. Empty text
        // visits nothing and gives true.
        if (!visit(text.substr(start, i - start)))
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> ProjRecordKeys(std::string_view text) {
    std::vector<std::string> keys;
    ForEachField(text, [&](std::string_view field) {
        // Without an '=' the find gives npos, and the whole field is taken as the key. A key given
        // twice appears twice.
        keys.emplace_back(field.substr(0, field.find('=')));
        return true;
    });
    return keys;
}

int ProjRecordOffset(std::string_view key) {
    int offset = -1;
    ForEachKey([&](const char* k, size_t at) {
        if (key == k)
            offset = static_cast<int>(at);
    });
    return offset;
}

// The returned pointer refers to a string literal in the tables, so it stays valid for the whole
// run.
const char* ProjRecordKey(int offset) {
    const char* key = nullptr;
    ForEachKey([&](const char* k, size_t at) {
        if (static_cast<int>(at) == offset)
            key = k;
    });
    return key;
}

bool ParseProjRecord(std::string_view text, Geoxform::PROJDATA& record, std::string& bad) {
    std::memset(&record, 0, sizeof record);
    // Zero cannot stand for "no zone", since state plane zones are numbered from 0.
    record.Zone = Geoxform::STATE_ZONE_NONE;
    // Fields are stored as they are met: a repeated key keeps its last value, and after a failure
    // the fields before the bad one remain in record.
    return ForEachField(text, [&](std::string_view field) {
        const size_t eq = field.find('=');
        if (eq == std::string_view::npos || !SetField(record, field.substr(0, eq), field.substr(eq + 1))) {
            bad = std::string(field);
            return false;
        }
        return true;
    });
}

} // namespace hvhost
