// The interchange-format exporter's context and what its two units share:
// the plug-in with its options, dialog and file pair (mifcom), and the
// header, objects and attribute rows it writes (mifio).
#pragma once

#include <hvoframework/Hvo.h>

#include <memory>
#include <string>
#include <vector>

#include <platform/base/Files.h>

enum MifOption : uint32_t {
    MIF_AREAS_TO_CURVES = 0x01,
    MIF_RENDER_END_STYLES = 0x02,
    MIF_RENDER_TEXT = 0x04,
    MIF_RENDER_MARKERS = 0x08,
    MIF_RENDER_CUSTOM_LINES = 0x10,
    MIF_SIMULATE_UNDERLINE = 0x20,
    MIF_SAVE_SCALE = 0x40,
    MIF_USE_SAVED_SCALE = 0x80,
    MIF_LEGACY_COORDSYS = 0x100,
};

inline constexpr uint16_t MIF_MSG_FLAT_RECTANGLE = 23301;

// The PEN clause's width for a line width in logical units.
unsigned MifPenWidth(double width, int32_t logicalResolution);

// What the values of one attribute column were: the header, rewritten at
// the end, gives the column the type and width that hold them.
struct MifColumnValues {
    size_t chars = 0;    // the longest value, in characters
    bool empty = false;  // some object had no value
    bool integer = true; // every value an integer of 32 bits
    bool number = true;  // every value a decimal number
};

// The attribute file written beside the export, and what the end of the
// export needs to know of both files; shared by pushed copies.
struct MifCompanion {
    plat::ReplacingFile file;
    std::FILE* stream = nullptr;
    bool failed = false;
    bool replacedWarned = false; // 13625 goes out once per export
    // Text is written in UTF-8 and converted to Windows-1252 at the end,
    // unless some character has no place there: the files then declare UTF-8.
    bool beyond1252 = false;
    std::vector<MifColumnValues> values;
    std::string coordSys;                   // the header's coordinate-system lines
    std::vector<std::string> headerColumns; // and its columns
    long dataEnd = -1;                      // the end of the header ("DATA")
};

struct MifOdc : HvoOdcOf<MifOdc> {
    std::shared_ptr<MifCompanion> mid;
    bool headerWritten = false;
    double bounds[4] = {3.4028234663852886e+38, 3.4028234663852886e+38, -3.4028234663852886e+38,
                        -3.4028234663852886e+38};
    long boundsPosition = -1;
    unsigned layerNumber = 0;
    char layerName[256] = {};
    double elevation = 0;
    bool columnsGiven = false;
    std::vector<std::string> columns;

    bool Option(uint32_t bit) const { return (optionFlags & bit) != 0; }
    void KeepAcrossPop(const HvoOdc& live) override {
        const auto& l = static_cast<const MifOdc&>(live);
        headerWritten = l.headerWritten;
        std::copy(l.bounds, l.bounds + 4, bounds);
        boundsPosition = l.boundsPosition;
    }
};

inline MifOdc* MifOdcFrom(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    return odc && odc->odcKind == HVO_ODC_EXPORT ? static_cast<MifOdc*>(odc) : nullptr;
}

// ---- the file pair (mifio) ----
// The attribute file's name: the export's extension after its last '.'
// replaced by "MID" ("mid" for a lower-case extension), else ".MID" appended.
std::string MifCompanionName(const std::string& exportName);
bool MifWriteOpening(MifOdc* odc);
// The header after the opening lines, once (at the first primitive, or at
// the end of an export without one).
bool MifWriteHeader(MifOdc* odc);
// The header again with the final bounds, the charset the text needs and
// the columns typed by their values; the text of both files converted to
// the charset declared. False after 13613.
bool MifPatchBounds(MifOdc* odc);
void MifFillDrawingSlots(HvoFunctionTable& t);
// The coordinate-system line of a projection and datum; false for a
// projection the format has no number for.
bool MifProjectionLine(const Geoxform::PROJDATA& p, Geoxform::DatumType datum, bool legacy,
                       std::string& line);
