// The drawing-exchange exporter as a plug-in: its identity and texts, its
// options, the page-to-file transform, its answers to the capability
// queries, and the begin and end of its file.
#include "dxfexport.h"

#include <iterator>
#include <new>

namespace {

struct FlagKey {
    unsigned keyId;
    uint32_t bit;
};

const FlagKey kFlagKeys[] = {
    {2002, DXF_FORMAT_ASCII},      {2003, DXF_SCALING_SOURCE_APP}, {2004, DXF_SAVE_SCALING},
    {2005, DXF_ALL_COLORS_SAME},   {2006, DXF_ALL_STYLES_SAME},    {2007, DXF_ALL_WIDTHS_SAME},
    {2008, DXF_ALL_TEXT_TO_AREAS}, {2009, DXF_FILL_SOLID_AREAS},   {2018, DXF_USE_SPATIAL_INFO},
};
constexpr unsigned kCompatibilityKey = 2019;
constexpr unsigned kFirstCornerKey = 2010;

void ReadOptions(DxfOdc* odc) {
    if (HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0)) {
        odc->optionFlags = DXF_DEFAULT_OPTIONS;
        odc->compatibility = 14;
        for (const FlagKey& k : kFlagKeys) {
            if (!HvoOptionGiven(odc, k.keyId))
                continue;
            if (HvoReadOptionInt(odc, k.keyId, 0))
                odc->optionFlags |= k.bit;
            else
                odc->optionFlags &= ~k.bit;
        }
        if (HvoOptionGiven(odc, kCompatibilityKey))
            odc->compatibility = HvoReadOptionInt(odc, kCompatibilityKey, 0);
    } else {
        odc->optionFlags = 0;
        for (const FlagKey& k : kFlagKeys)
            if (HvoReadOptionInt(odc, k.keyId, (DXF_DEFAULT_OPTIONS & k.bit) ? 1 : 0))
                odc->optionFlags |= k.bit;
        odc->compatibility = HvoReadOptionInt(odc, kCompatibilityKey, 14);
    }
    if (odc->compatibility < 10)
        odc->compatibility = 10;
}

void StoreOptions(DxfOdc* odc) {
    for (const FlagKey& k : kFlagKeys)
        if (k.bit != DXF_SAVE_SCALING)
            HvoWriteProfileFlag(odc, k.keyId, odc->Option(k.bit));
    HvoWriteProfileLong(odc, kCompatibilityKey, odc->compatibility);
    if (odc->Option(DXF_SAVE_SCALING))
        for (unsigned i = 0; i < 8; ++i)
            HvoWriteProfileReal(odc, kFirstCornerKey + i, odc->corners[i]);
}

bool Prepare(HvoOdc* base, bool& report) {
    auto* odc = static_cast<DxfOdc*>(base);
    ReadOptions(odc);
    HvoScalingCorners(odc, odc->Option(DXF_SCALING_SOURCE_APP), kFirstCornerKey);
    report = false;
    if (HvoCornersFlat(odc->corners)) {
        HvoReport(odc, DXF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "dxfcom");
        return false;
    }
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        StoreOptions(odc);
    if (!HvoSetCornerTransform(odc)) {
        HvoReport(odc, DXF_MSG_FLAT_RECTANGLE, HVO_FLAGS_ERROR, "dxfcom");
        return false;
    }
    return true;
}

bool Begin(HvoOdc* base) {
    return DxfFileStart(static_cast<DxfOdc*>(base));
}

bool Finish(HvoOdc* base) {
    return DxfFileEnd(static_cast<DxfOdc*>(base));
}

int32_t GetOutputCaps(HVOODC h, int32_t index) {
    DxfOdc* odc = DxfOdcFrom(h);
    if (!odc)
        return 0;
    int32_t answer = 0;
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    const bool spatial = odc->Option(DXF_USE_SPATIAL_INFO);
    const bool textAreas = odc->Option(DXF_ALL_TEXT_TO_AREAS);
    switch (index) {
    case 10000:
    case 10002:
    case 10004:
        return 1;
    case 10001:
        return textAreas ? 0 : 1;
    case 10003:
    case 10012:
    case 10013:
        return 0;
    case 10005:
        return 1504;
    case 10006:
    case 10007:
    case 10008:
    case 10014:
        return spatial ? 1 : 0;
    case 10009:
        return spatial || !HvoClipHeld(odc) ? 1 : 0;
    case 10010:
    case 10011:
        return textAreas ? 1 : 0;
    default:
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING, "dxfcom");
        return 0;
    }
}

void FillSlots(HvoFunctionTable& t) {
    t.GetOutputCaps = GetOutputCaps;
    DxfFillEntitySlots(t);
}

HvoOdc* NewOdc() {
    return new (std::nothrow) DxfOdc();
}

} // namespace

const plat::StringEntry kDxfStrings[] = {
    {2002, "FormatASCII"},
    {2003, "ScalingSourceApp"},
    {2004, "SaveScalingInfo"},
    {2005, "AllColorsSame"},
    {2006, "AllStylesSame"},
    {2007, "AllWidthsSame"},
    {2008, "AllTextToAreas"},
    {2009, "FillSolidAreas"},
    {2010, "APPLowerLeftX"},
    {2011, "APPLowerLeftY"},
    {2012, "DXFLowerLeftX"},
    {2013, "DXFLowerLeftY"},
    {2014, "APPUpperRightX"},
    {2015, "APPUpperRightY"},
    {2016, "DXFUpperRightX"},
    {2017, "DXFUpperRightY"},
    {2018, "UseSpatialInfo"},
    {2019, "FileCompatibility"},
    {13700, "Halvorn"},
    {13701, "HVDirectory"},
    {13703, "AutoCAD DXF"},
    {13704, "DXFEXPORT"},
    {13705, "DXF"},
    {13707, "Options,DXFEXPORT"},
    {13709, "3.00.47"},
    {15000, "比例矩形没有宽度和/或高度"},
    {15001, "未知线条式样"},
    {15100, "EOF"},
    {15101, "SECTION"},
    {15102, "HEADER"},
    {15103, "ENDSEC"},
    {15104, "ENTITIES"},
    {15105, "SEQEND"},
    {15106, "VERTEX"},
    {15107, "POLYLINE"},
    {15108, "LWPOLYLINE"},
    {15109, "HVLAYER"},
    {15110, "TABLES"},
    {15111, "TABLE"},
    {15112, "ENDTAB"},
    {15113, "LTYPE"},
    {15114, "CONTINUOUS"},
    {15115, "HVDASHED"},
    {15116, "HVDOTTED"},
    {15117, "HVDASHDOT"},
    {15118, "HVDASHDOTDOT"},
    {15119, "HV Solid"},
    {15120, "HV Internal Dash"},
    {15121, "HV Internal Dot"},
    {15122, "HV Internal Dash-Dot"},
    {15123, "HV Internal Dash-Dot-Dot"},
    {15124, "HVCUSTOM"},
    {15125, "TEXT"},
    {15126, "$ACADVER"},
    {15127, "AC1006"},
    {15128, "AC1014"},
    {15129, "POINT"},
    {15130, "SOLID"},
    {15131, "HATCH"},
    {15132, "$HANDSEED"},
    {15133, "BYBLOCK"},
    {15134, "BYLAYER"},
    {15135, "AcDbSymbolTable"},
    {15136, "AcDbSymbolTableRecord"},
    {15137, "AcDbLinetypeTableRecord"},
    {15138, "AcDbEntity"},
    {15139, "AcDbHatch"},
    {15140, "AcDbPolyline"},
    {15141, "AcDbPoint"},
    {15142, "AcDbText"},
    {15143, "$EXTMIN"},
    {15144, "$EXTMAX"},
    {15145, "$PEXTMIN"},
    {15146, "$PEXTMAX"},
};
const size_t kDxfStringCount = std::size(kDxfStrings);

const HvoProcessorDesc g_hvoProcessor{
    117,
    576,
    "3.00.47",
    "AutoCAD DXF",
    kDxfStrings,
    kDxfStringCount,
    "dxfcom",
    (1u << HVO_META_Z) | (1u << HVO_META_PROJECTION) | (1u << HVO_META_DATUM) |
        (1u << HVO_META_NUMBERED_TEXT) | (1u << HVO_META_GEOREF),
    NewOdc,
    Prepare,
    Begin,
    Finish,
    FillSlots,
};
