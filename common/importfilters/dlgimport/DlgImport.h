// The Digital Line Graph importer's own parts: the run's context with its
// element tables and attribute list, the record reader, the coordinate
// conversions, the options and the dialogs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <hviframework/HviFramework.h>

namespace dlg {

inline constexpr uint16_t kModuleId = 110;
inline constexpr const char* kVersion = "5.00.58";
inline constexpr unsigned kOptionsHelpId = 12099;

// String ids of the option keys, the texts and the status lines.
enum : unsigned {
    kStrBuildingTables = 2000,
    kStrProcessingNodes = 2001,
    kStrProcessingAreas = 2002,
    kStrProcessingLines = 2003,
    kMsgBadIds = 2006,
    kMsgBadMajor = 2007,
    kMsgBadMinor = 2008,
    kStrNone = 2010,
    kStrGettingInfo = 2011,
    kKeyIdSel = 2012,
    kKeyMajorSel = 2013,
    kKeyMinorSel = 2014,
    kKeyDeviation = 2015,
    kKeyDefaults = 2016,
    kKeyForgetOptions = 2017,
    kKeyAllNodes = 2018,
    kKeyFreeNodes = 2019,
    kKeyAllAreas = 2020,
    kKeyAreasToCurves = 2021,
    kKeyAllLines = 2022,
    kKeyFreeLines = 2023,
    kKeyProjection = 2024,
    kKeySynthesize = 2025,
    kKeyThinAuto = 2026,
    kKeyNoMapFrame = 2027,
    kKeyAttribSelListBox = 2028,
};

// Option bits.
enum : uint32_t {
    kAllNodes = 0x1,
    kFreeNodes = 0x2,
    kAllAreas = 0x4,
    kAreasToCurves = 0x8,
    kAllLines = 0x10,
    kFreeLines = 0x20,
    kLonLat = 0x40,
    kAlbers = 0x80,
    kUtm = 0x100,
    kProjectionBits = kLonLat | kAlbers | kUtm,
    kSynthesize = 0x200,
    kThinAuto = 0x400,
    kNoMapFrame = 0x800,
    kAttribRanges = 0x1000,
    kDefaultBits = 0x1C24,
};

enum class DlgFormat : int32_t { Unknown = 0, Standard = 1, Optional = 2 };
enum DlgProjectionChoice : int32_t { kChoiceNone = 0, kChoiceLonLat = 1, kChoiceAlbers = 2, kChoiceUtm = 4 };
enum : int32_t { kSystemUtm = 1, kSystemAlbers = 3 };

struct DlgAttributeCode {
    int32_t major, minor;
};

// A pair as one ordered key. The filter's own key type keeps the set's
// code inside the filter rather than among the library's exports.
struct DlgPairKey {
    uint64_t value;
    bool operator<(const DlgPairKey& other) const { return value < other.value; }
};

inline uint64_t DlgPairValue(DlgAttributeCode code) {
    return uint64_t(uint32_t(code.major)) << 32 | uint32_t(code.minor);
}

struct DlgRange {
    int32_t low = 0, high = 65535;
};

struct DlgNodeEntry {
    int32_t recordPosition = 0; // negative: a node without lines
    std::vector<DlgAttributeCode> attributes;
};

struct DlgAreaEntry {
    int32_t id = 0;
    double label[2] = {0, 0};
    std::vector<int32_t> lineRefs; // negative: the line runs backwards; 0 separates rings
    std::vector<DlgAttributeCode> attributes;
    int32_t islands = 0;
};

struct DlgLineEntry {
    int32_t recordPosition = 0; // negative: the same area on both sides
    std::vector<DlgAttributeCode> attributes;
    int32_t startNode = 0, endNode = 0; // standard layout only
};

struct DlgAttributeListEntry {
    DlgAttributeCode code;
    bool selected = false;
};

struct DlgAlbers {
    double a = 0, e2 = 0, e = 0, lat1 = 0, lat2 = 0, lon0 = 0, lat0 = 0, falseEasting = 0, falseNorthing = 0;
    bool defaultEllipsoid = false;
    // Derived.
    double n = 0, C = 0, rho0 = 0;
};

struct DlgImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;
    DlgRange idRange, majorRange, minorRange;
    double deviation = 0;
    char idSel[80] = "", majorSel[80] = "", minorSel[80] = "", deviationText[80] = "0.0";
    DlgFormat format = DlgFormat::Unknown;
    int32_t scale = 0;
    int32_t referenceSystem = 0;
    DlgProjectionChoice choice = kChoiceNone;
    int32_t zone = 0;
    double utmLon0 = 0;                  // radians
    double projectionParams[2] = {0, 0}; // a UTM file's header parameters 1 and 2
    DlgAlbers albers;
    double transform[4] = {1, 0, 0, 0}; // A1..A4
    int32_t nodeCount = 0, areaCount = 0, lineCount = 0;
    std::vector<DlgNodeEntry> nodes;
    std::vector<DlgAreaEntry> areas;
    std::vector<DlgLineEntry> lines;
    std::vector<DlgAttributeListEntry> attributeList;
    double nodeBounds[4] = {0, 0, 0, 0};
    std::string cellName, categoryName, sectional;
    bool scanned = false, gettingInfo = false;
    int32_t listEntries = 0;
    char record[146] = "";
    int recordLength = 0;
    // Distinct attribute pairs already in the list, for a quick lookup.
    std::set<DlgPairKey> attributeSeen;
    // The selected pairs of the list, for the selection test of the run.
    std::set<DlgPairKey> selectedPairs;
    bool haveOptionsDialog = false;
    plat::HWND infoDialog = nullptr;
    plat::HWND optionsDialog = nullptr;
};

// ---- records (DlgRecords.cpp) ----

enum class RecordRead { Ok, End, Error };
int RecordWidth(const DlgImportContext* c);
RecordRead ReadRecord(DlgImportContext* c, int width);
// Fixed-column fields of the record buffer, columns counted from 1.
int32_t IntField(const DlgImportContext* c, int first, int width);
double RealField(DlgImportContext* c, int first, int width, bool exponentD = false);
double UnpackAngle(double packed);
// The position of a node or area record, converted.
void DlgRecordPoint(DlgImportContext* c, double point[2]);
// Whether the input after the current position holds a byte for each of
// `count` elements.
bool DlgCountFits(const DlgImportContext* c, int32_t count);
// The format test: true when the input is a DLG file (c->format set).
bool DlgFormatTest(DlgImportContext* c);
// Header and first pass: 1 or the result that ends the run (reported).
int32_t DlgReadHeader(DlgImportContext* c);
int32_t DlgReadElements(DlgImportContext* c);
void DlgFreeTables(DlgImportContext* c);

// ---- coordinates (DlgProjection.cpp) ----

void DlgDeriveUtm(DlgImportContext* c);
void DlgDeriveAlbers(DlgImportContext* c);
void DlgTransformPoints(const DlgImportContext* c, double* points, size_t count);
void DlgUtmInverse(const DlgImportContext* c, double& x, double& y);
void DlgAlbersInverse(const DlgImportContext* c, double& x, double& y);
// The projection choice the options make.
DlgProjectionChoice DlgChoiceOf(uint32_t options);

// ---- run (dlgimport.cpp) ----

// A message reported with the input's path; its id is the result.
int32_t Fail(DlgImportContext* c, uint16_t id, uint16_t flags = HVI_REPORT_ERROR);

// ---- options and dialogs (DlgOptions.cpp) ----

int32_t DlgLoadOptions(DlgImportContext* c);
bool DlgParseRange(const char* text, bool zeroAllowed, DlgRange& range);
bool DlgSelectElement(const DlgImportContext* c, int32_t id, const std::vector<DlgAttributeCode>& pairs);
uint32_t DlgOwnProjectionBit(const DlgImportContext* c);
bool DlgRunOptionsDialog(DlgImportContext* c);
extern const plat::ResourceEntry kDlgResources[];
extern const size_t kDlgResourceCount;

} // namespace dlg
