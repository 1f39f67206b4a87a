// The binary metafile exporter's context and what its units share: the
// plug-in with its option, dialog and VDC mapping (cgmcom), the element
// writer with the fixed starts and the attribute groups (cgmio), and the
// drawing slots (cgmgraph).
#pragma once

#include <hvoframework/Hvo.h>
#include <hvoframework/Mapping.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t CGM_ALL_TEXT_TO_POLYGONS = 0x1;
inline constexpr uint16_t CGM_MSG_ODD_BYTES = 16800;
inline constexpr uint16_t CGM_MSG_ODD_WORDS = 16801;
// The largest number of points one element holds (its parameters stay
// below the long form's 32767 bytes).
inline constexpr size_t CGM_MAX_POINTS = 8191;

struct CgmPoint {
    int16_t x, y;
};

struct CgmOdc : HvoOdcOf<CgmOdc> {
    HvoMapping mapping{false}; // logical units to VDC: the drawing box fitted isotropically
    int32_t box[4] = {}; // left, top, right, bottom in logical units
    int16_t vdcExtent[4] = {};
    int16_t upX = 0, upY = 0, baseX = 0, baseY = 0;
    float expansion = 1.0f;
    bool trailerWritten = false;
    std::vector<uint8_t> element; // the element being built

    bool Option(uint32_t bit) const { return (optionFlags & bit) != 0; }
};

inline CgmOdc* CgmOdcFrom(HVOODC handle) {
    HvoOdc* odc = HvoOdcFrom(handle);
    return odc && odc->odcKind == HVO_ODC_EXPORT ? static_cast<CgmOdc*>(odc) : nullptr;
}

// ---- mapping (cgmcom) ----
CgmPoint CgmConvert(const CgmOdc* odc, double x, double y);
// A length along y in VDC units (absolute).
int16_t CgmLengthY(const CgmOdc* odc, double length);
int16_t CgmClamp(double v);

// ---- elements (cgmio) ----
bool CgmMetafileStart(CgmOdc* odc);
bool CgmPictureStart(CgmOdc* odc, uint32_t background);
bool CgmTrailer(CgmOdc* odc);
bool CgmLineGroup(CgmOdc* odc);
bool CgmFillGroup(CgmOdc* odc);
bool CgmTextGroup(CgmOdc* odc, int16_t height, uint32_t colour);
bool CgmPolyline(CgmOdc* odc, const CgmPoint* points, size_t n);
bool CgmPolygon(CgmOdc* odc, const CgmPoint* points, size_t n);
bool CgmRectangle(CgmOdc* odc, CgmPoint a, CgmPoint b);
bool CgmEllipse(CgmOdc* odc, CgmPoint a, CgmPoint b);
bool CgmText(CgmOdc* odc, CgmPoint at, const std::string& latin1);
int CgmLineType(int lineStyle);

// ---- drawing slots (cgmgraph) ----
void CgmFillDrawingSlots(HvoFunctionTable& t);
