// The drawing-exchange exporter's context and what its three units share:
// the plug-in and context (dxfcom), the group writer with the sections and
// tables (dxfio), and the entities with their attributes (dxfent).
#pragma once

#include <hvoframework/Hvo.h>
#include <platform/base/Files.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Option bits.
inline constexpr uint32_t DXF_FORMAT_ASCII = 0x1;
inline constexpr uint32_t DXF_SCALING_SOURCE_APP = 0x2;
inline constexpr uint32_t DXF_SAVE_SCALING = 0x4;
inline constexpr uint32_t DXF_ALL_COLORS_SAME = 0x8;
inline constexpr uint32_t DXF_ALL_STYLES_SAME = 0x10;
inline constexpr uint32_t DXF_ALL_WIDTHS_SAME = 0x20;
inline constexpr uint32_t DXF_ALL_TEXT_TO_AREAS = 0x40;
inline constexpr uint32_t DXF_FILL_SOLID_AREAS = 0x80;
inline constexpr uint32_t DXF_USE_SPATIAL_INFO = 0x100;
inline constexpr uint32_t DXF_DEFAULT_OPTIONS = 211;

inline constexpr int32_t DXF_FIRST_HANDLE = 0x2000000;
inline constexpr uint16_t DXF_MSG_FLAT_RECTANGLE = 15000;
inline constexpr uint16_t DXF_MSG_UNKNOWN_LINE_STYLE = 15001;

// The entities section waits in a temporary file until the drawing ends:
// the tables before it declare every layer that its entities name, and only
// the last entity tells them all. Shared by every pushed copy.
struct DxfEntities {
    plat::TempFile file;
    std::FILE* stream = nullptr;
    std::vector<std::string> layers; // in order of first use, without "0"
    DxfEntities() = default;
    DxfEntities(const DxfEntities&) = delete;
    DxfEntities& operator=(const DxfEntities&) = delete;
    ~DxfEntities() {
        if (stream)
            std::fclose(stream);
    }
};

struct DxfOdc : HvoOdcOf<DxfOdc> {
    int32_t compatibility = 14;
    int32_t dialogCompatibility = 14;
    int32_t lineColorIndex = 7;
    int32_t fillColorIndex = 7;
    char linetype[80] = "CONTINUOUS";
    double lineWidthDrawing = 0;
    int32_t nextHandle = DXF_FIRST_HANDLE;
    char layer[256] = "HVLAYER";
    std::string group; // the group being built
    std::shared_ptr<DxfEntities> entities;

    bool Ascii() const { return (optionFlags & DXF_FORMAT_ASCII) != 0; }
    bool R14() const { return compatibility >= 14; }
    bool Option(uint32_t bit) const { return (optionFlags & bit) != 0; }
    void KeepAcrossPop(const HvoOdc& live) override {
        nextHandle = static_cast<const DxfOdc&>(live).nextHandle;
    }
};

inline DxfOdc* DxfOdcFrom(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    return odc && odc->odcKind == HVO_ODC_EXPORT ? static_cast<DxfOdc*>(odc) : nullptr;
}

// ---- groups (dxfio) ----
// Text bound for a group value, cleaned so that it stays one value: in a
// name (layer, line type) blanks, control characters, the characters names
// may not hold and bytes from 0x80 (one per UTF-8 sequence) become '_'; in
// other text a control character becomes a blank. Every string group passes
// its value through this, so no input writes group codes of its own.
enum class DxfText { Name, Value };
std::string DxfCleanText(std::string_view text, DxfText kind);
bool DxfString(DxfOdc* odc, int code, const char* text);
bool DxfDouble(DxfOdc* odc, int code, double value);
bool DxfInt16(DxfOdc* odc, int code, int value);
bool DxfInt32(DxfOdc* odc, int code, int32_t value);
bool DxfHandle(DxfOdc* odc);
// A keyword of the string table as a string group, then the progress step.
bool DxfKeyword(DxfOdc* odc, int code, unsigned id);
// Code 0 with the keyword, and in the Release 14 layout a handle and the entity marker.
bool DxfEntityStart(DxfOdc* odc, unsigned keywordId);
// Group 8 with the current layer, which the layer table then declares.
bool DxfLayerGroup(DxfOdc* odc);
bool DxfFileStart(DxfOdc* odc);
bool DxfFileEnd(DxfOdc* odc);
// A length of a line-type pattern in drawing units.
double DxfPatternLength(const DxfOdc* odc, double length, double factor);

// Keyword ids.
enum DxfKeywordId : unsigned {
    DXF_KW_EOF = 15100,
    DXF_KW_SECTION = 15101,
    DXF_KW_HEADER = 15102,
    DXF_KW_ENDSEC = 15103,
    DXF_KW_ENTITIES = 15104,
    DXF_KW_SEQEND = 15105,
    DXF_KW_VERTEX = 15106,
    DXF_KW_POLYLINE = 15107,
    DXF_KW_LWPOLYLINE = 15108,
    DXF_KW_TABLES = 15110,
    DXF_KW_TABLE = 15111,
    DXF_KW_ENDTAB = 15112,
    DXF_KW_LTYPE = 15113,
    DXF_KW_CONTINUOUS = 15114,
    DXF_KW_TEXT = 15125,
    DXF_KW_ACADVER = 15126,
    DXF_KW_AC1006 = 15127,
    DXF_KW_AC1014 = 15128,
    DXF_KW_POINT = 15129,
    DXF_KW_SOLID = 15130,
    DXF_KW_HATCH = 15131,
    DXF_KW_HANDSEED = 15132,
    DXF_KW_BYBLOCK = 15133,
    DXF_KW_BYLAYER = 15134,
    DXF_KW_SYMBOL_TABLE = 15135,
    DXF_KW_SYMBOL_TABLE_RECORD = 15136,
    DXF_KW_LINETYPE_RECORD = 15137,
    DXF_KW_ENTITY = 15138,
    DXF_KW_HATCH_CLASS = 15139,
    DXF_KW_POLYLINE_CLASS = 15140,
    DXF_KW_POINT_CLASS = 15141,
    DXF_KW_TEXT_CLASS = 15142,
    DXF_KW_EXTMIN = 15143,
    DXF_KW_EXTMAX = 15144,
    DXF_KW_PEXTMIN = 15145,
    DXF_KW_PEXTMAX = 15146,
};

// ---- entities (dxfent) ----
int DxfNearestColorIndex(uint32_t colorref);
void DxfFillEntitySlots(HvoFunctionTable& t);
// The string table's keyword texts and the plug-in's own texts.
extern const plat::StringEntry kDxfStrings[];
extern const size_t kDxfStringCount;
