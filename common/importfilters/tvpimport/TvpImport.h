// The SDTS vector importer's own parts: its identity, options and run
// context.
#pragma once

#include <cstdint>

#include "TvpKept.h"
#include "TvpTransfer.h"

#include <hviframework/HviFramework.h>

namespace tvp {

inline constexpr uint16_t kModuleId = 135;
inline constexpr const char* kVersion = "5.00.29";
inline constexpr unsigned kHelpTopic = 20799;
inline constexpr uint16_t kRasterTransfer = 20600;

// Option key strings.
enum : unsigned {
    kKeyDefaults = 110,
    kKeyNodes = 111,
    kKeyLines = 112,
    kKeyAreas = 113,
    kKeyModule = 114,
    kKeyMinRecord = 115,
    kKeyMaxRecord = 116,
    kKeyPrimaryType = 117,
    kKeyPrimaryValue = 118,
    kKeySecondaryType = 119,
    kKeySecondaryValue = 120,
    kKeyAreasToCurves = 121,
    kKeySynthesizeIds = 122,
    kKeyForgetOptions = 123,
    kKeyForceLatLon = 124,
};

struct Options {
    int32_t nodes = 1; // 0 every point, 1 only free points, 2 none
    int32_t lines = 1;
    int32_t areas = 0; // 0 every polygon, 1 all but the map frame, 2 none
    char module[64] = "";
    int32_t minRecord = -1, maxRecord = -1;
    char primaryType[64] = "", primaryValue[64] = "";
    char secondaryType[64] = "", secondaryValue[64] = "";
    uint8_t areasToCurves = 0, synthesizeIds = 0, forceLatLon = 0;
};

struct TvpImportContext : HviImportContext {
    Options options;
    Options working;
    Transfer transfer;
    // Where the transfer's records came from, once they are whole: kept
    // for the instance's next run at the end of this one.
    std::optional<TransferStamp> readFrom;
    bool lonLat = false; // the records' points converted
};

// The options dialog templates 101 and 102 (the latter for attribute runs).
extern const plat::ResourceEntry kDialogResources[];
extern const size_t kDialogResourceCount;

// Reads, edits and saves the options: 1, or 2 when the dialog was cancelled.
int32_t LoadOptions(TvpImportContext* c);

} // namespace tvp
