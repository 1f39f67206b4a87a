// The shapefile importer's own parts: the run's state, the dBASE attribute
// tables beside the shape files, and the shape records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <hviframework/HviFramework.h>

namespace shp {

inline constexpr uint16_t kModuleId = 132;
inline constexpr const char* kVersion = "5.00.32";
inline constexpr unsigned kKeyAreasToCurves = 2002;
inline constexpr unsigned kKeyPrimaryField = 2003;
inline constexpr unsigned kKeySecondaryField = 2004;
inline constexpr unsigned kOptionsHelpId = 20199;
inline constexpr uint32_t kAreasToCurves = 0x01;

// ---- dBASE tables (DbfTable.cpp) ----

struct DbfField {
    char name[11];
    char type;
    uint8_t length;
    uint32_t offset; // within the record, after the deletion flag
};

// Opens the table at path (as given, else by the companion rule, with
// ".dbf" added to a name without extension): its slot, or -1.
int DbfOpen(const std::string& path);
void DbfClose(int slot);
int DbfFieldCount(int slot);
const DbfField* DbfFieldAt(int slot, int index);
// -1 when the index is out of range.
int32_t DbfFieldOffset(int slot, int index);
// Record index into the slot's record buffer; false when there is none.
bool DbfReadRecord(int slot, uint32_t index);
// Field of the last record read, trailing blanks removed (blanks alone
// keep one), as UTF-8 by the table's code page.
std::string DbfValue(int slot, int index);
// A field's name as UTF-8.
std::string DbfFieldName(int slot, int index);

// ---- the run ----

struct ShpImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;
    uint8_t header[100] = {};
    uint32_t recordCounter = 0;
    int table = -1;
    int32_t primaryField = -1, secondaryField = -1;

    std::vector<uint8_t> content; // the current record after its 8-byte header
    std::vector<double> points;
    std::vector<int32_t> counts;
};

// The dBASE path for a shape file path.
std::string TablePath(const char* path);

// Reads records to the end and delivers their shapes: 1, or the result
// that ends the pass.
int32_t RecordPass(ShpImportContext* c);

// A message reported with the input's path; its id is the result.
int32_t Fail(ShpImportContext* c, uint16_t id);

} // namespace shp
