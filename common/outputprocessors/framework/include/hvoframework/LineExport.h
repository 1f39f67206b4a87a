// The template of the three line-data exporters (boundary, blanking and data
// files): their context, their options and the mapping of the page's
// application rectangle onto the file's rectangle, and the object writers
// each of them supplies.
#pragma once

#include <hvoframework/Hvo.h>

#include <string>
#include <string_view>
#include <vector>

struct LineOdc : HvoOdcOf<LineOdc> {
    int32_t lineCounter = 0;
    int32_t areaCounter = 0;
    int32_t pointCounter = 0;
    char separator[80] = {};
};

inline LineOdc* LineOdcFrom(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    return odc && odc->odcKind == HVO_ODC_EXPORT ? static_cast<LineOdc*>(odc) : nullptr;
}

// One flag option: its key's string id, its bit, its default, and whether
// it goes back to the profile.
struct LineFlagKey {
    unsigned keyId;
    uint32_t bit;
    int defaultValue;
    bool stored;
};

inline constexpr unsigned LINE_KEY_SCALING_SOURCE_APP = 2003;
inline constexpr unsigned LINE_KEY_SAVE_SCALING = 2004;
inline constexpr unsigned LINE_KEY_FIRST_CORNER = 2009;
inline constexpr unsigned LINE_KEY_SEPARATOR = 2018;
inline constexpr uint32_t LINE_SCALING_SOURCE_APP = 0x01;
inline constexpr uint32_t LINE_SAVE_SCALING = 0x02;

struct LineExportDesc {
    uint32_t builtinFlags;   // what Defaults selects
    const LineFlagKey* keys; // the flag options, ScalingSourceApp and SaveScalingInfo first
    size_t keyCount;
    bool hasSeparator;      // the ObjectSeparator text option
    uint16_t flatMessage;   // a scaling rectangle without width or height
    const char* ioSource;   // reported with failed writes
    const char* dialogName; // the options dialog's template
    const char* fileTag;    // "BNA", "BLN" or "DAT" in the dialog's labels
    // The dialog's own check boxes after 103 (ids 104 on), by their bits;
    // datexport's 106 also enables the separator edit 107.
    const uint32_t* extraChecks;
    size_t extraCheckCount;
    unsigned helpId; // the options dialog's help topic
    // The capability query HVOCAPS_META_TYPES's answer.
    int32_t metaMask;
    // A single point or marker: 1, or 0 after a failed write.
    int32_t (*writePoint)(LineOdc* odc, const hvs::tagGPOINT& p);
};

extern const LineExportDesc g_lineExport;

// Registers the options dialog's template: the processor's Startup step.
bool LineExportStartup(plat::ModuleHandle module);
// The options, the corners and the transform: the processor's Prepare step.
bool LineExportPrepare(HvoOdc* odc, bool& report);
// The eight corners for the given ScalingSourceApp bit.
void LineExportScalingCorners(LineOdc* odc, uint32_t flags);

// Points through the transform; false after 13603. Non-finite results
// skip the primitive (warning 13608 once): false with `skip` set.
bool LineExportTransform(LineOdc* odc, const hvs::tagGPOINT* points, size_t n,
                         std::vector<hvs::tagGPOINT>& out, bool& skip);

// Writes text through the output, reporting a failed write once; false
// after a failed write.
bool LineExportWrite(LineOdc* odc, const std::string& text);
// Appends a real in the context's number format.
void LineExportAppendReal(std::string& line, double value);
// An identifier as a record can hold it: '"' becomes '\'', a line break or
// other control character a blank, and so does each character of
// `separators` (for a field written without quotes); warning 13625 once per
// export when anything was replaced.
std::string LineExportIdentifier(LineOdc* odc, const char* text, std::string_view separators = {});
// The value of a named ID of the current primitive, or null.
const char* LineExportNamedValue(const LineOdc* odc, const char* name);

// Arguments the slots check before they draw: false reports 13604.
bool LineExportCheckPoints(LineOdc* odc, const hvs::tagGPOINT* points, int32_t count);

// Whether a single point lies outside a held clip polygon.
bool LineExportClippedAway(const LineOdc* odc, const hvs::tagGPOINT& p);

// The slots the three share: caps (with the processor's metadata mask),
// points and markers through writePoint, text warnings, bitmaps ignored, and
// map mode values; and the processor's context.
int32_t LineExportCaps(LineOdc* odc, int32_t index, int32_t metaMask);
void LineExportFillCommonSlots(HvoFunctionTable& t);
HvoOdc* LineExportNewOdc();
