// The line-data template: options and their storage, the application and
// file rectangles, the page-to-file transform, and what the three writers
// share (numbers, identifiers, failed writes, caps, ignored slots).
#include <hvoframework/LineExport.h>

#include "hvoout.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kCornerKeys = 8;

void ReadFlags(LineOdc* odc) {
    const LineExportDesc& d = g_lineExport;
    uint32_t flags = 0;
    if (HvoReadOptionInt(odc, HVO_KEY_DEFAULTS, 0)) {
        flags = d.builtinFlags;
        for (size_t i = 0; i < d.keyCount; ++i) {
            if (!HvoOptionGiven(odc, d.keys[i].keyId))
                continue;
            if (HvoReadOptionInt(odc, d.keys[i].keyId, 0))
                flags |= d.keys[i].bit;
            else
                flags &= ~d.keys[i].bit;
        }
        if (d.hasSeparator && HvoOptionGiven(odc, LINE_KEY_SEPARATOR))
            std::snprintf(odc->separator, sizeof odc->separator, "%s",
                          HvoReadOptionString(odc, LINE_KEY_SEPARATOR, "").c_str());
    } else {
        for (size_t i = 0; i < d.keyCount; ++i)
            if (HvoReadOptionInt(odc, d.keys[i].keyId, d.keys[i].defaultValue))
                flags |= d.keys[i].bit;
        if (d.hasSeparator)
            std::snprintf(odc->separator, sizeof odc->separator, "%s",
                          HvoReadOptionString(odc, LINE_KEY_SEPARATOR, "").c_str());
    }
    odc->optionFlags = flags;
}

void StoreOptions(LineOdc* odc) {
    const LineExportDesc& d = g_lineExport;
    for (size_t i = 0; i < d.keyCount; ++i)
        if (d.keys[i].stored)
            HvoWriteProfileFlag(odc, d.keys[i].keyId, (odc->optionFlags & d.keys[i].bit) != 0);
    if (d.hasSeparator)
        HvoWriteProfileString(odc, LINE_KEY_SEPARATOR, odc->separator);
    if (odc->optionFlags & LINE_SAVE_SCALING)
        for (unsigned i = 0; i < kCornerKeys; ++i)
            HvoWriteProfileReal(odc, LINE_KEY_FIRST_CORNER + i, odc->corners[i]);
}

} // namespace

void LineExportScalingCorners(LineOdc* odc, uint32_t flags) {
    HvoScalingCorners(odc, (flags & LINE_SCALING_SOURCE_APP) != 0, LINE_KEY_FIRST_CORNER);
}

bool LineExportPrepare(HvoOdc* base, bool& report) {
    auto* odc = static_cast<LineOdc*>(base);
    ReadFlags(odc);
    LineExportScalingCorners(odc, odc->optionFlags);
    report = false;
    if (HvoCornersFlat(odc->corners)) {
        HvoReport(odc, g_lineExport.flatMessage, HVO_FLAGS_ERROR);
        return false;
    }
    // The profile keeps the corners as given, before they are mapped.
    if (!HvoReadOptionInt(odc, HVO_KEY_FORGET, 0))
        StoreOptions(odc);
    if (!HvoSetCornerTransform(odc)) {
        HvoReport(odc, g_lineExport.flatMessage, HVO_FLAGS_ERROR);
        return false;
    }
    return true;
}

bool LineExportTransform(LineOdc* odc, const hvs::tagGPOINT* points, size_t n,
                         std::vector<hvs::tagGPOINT>& out, bool& skip) {
    skip = false;
    if (!HvoTransformPoints(odc, points, n, out))
        return false;
    if (!HvoFinite(out.data(), out.size())) {
        HvoWarnBadCoordinate(odc);
        skip = true;
        return false;
    }
    return true;
}

bool LineExportWrite(LineOdc* odc, const std::string& text) {
    if (HvoWriteBytes(odc, text.data(), text.size()))
        return true;
    HvoReportWriteFailure(odc, g_lineExport.ioSource);
    return false;
}

void LineExportAppendReal(std::string& line, double value) {
    char buffer[40];
    int n = HvoFormatReal(value, buffer, sizeof buffer);
    line.append(buffer, size_t(n));
}

std::string LineExportIdentifier(LineOdc* odc, const char* text) {
    std::string out(text ? text : "");
    bool replaced = false;
    for (char& ch : out) {
        if (ch == '"') {
            ch = '\'';
            replaced = true;
        } else if (ch == '\r' || ch == '\n') {
            ch = ' ';
            replaced = true;
        }
    }
    if (replaced && odc->output && !odc->output->replacedWarned) {
        odc->output->replacedWarned = true;
        HvoReport(odc, HVO_MSG_CHARACTERS_REPLACED, HVO_FLAGS_WARNING);
    }
    return out;
}

const char* LineExportNamedValue(const LineOdc* odc, const char* name) {
    const HVNamedID* id = HvoFindNamedID(odc, name);
    return id ? id->GetIDPtr() : nullptr;
}

bool LineExportCheckPoints(LineOdc* odc, const hvs::tagGPOINT* points, int32_t count) {
    if (count < 0 || (count > 0 && !points)) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR);
        return false;
    }
    return true;
}

bool LineExportClippedAway(const LineOdc* odc, const hvs::tagGPOINT& p) {
    return HvoClipHeld(odc) && !odc->clip->PointInside(p);
}

int32_t LineExportCaps(LineOdc* odc, int32_t index, int32_t metaMask) {
    int32_t answer = 0;
    if (HvoStandardCaps(odc, index, answer))
        return answer;
    switch (index) {
    case 10000:
    case 10002:
    case 10004:
    case 10006:
    case 10007:
    case 10008:
    case 10010:
    case 10011:
    case 10014:
        return 1;
    case 10001:
    case 10003:
    case 10012:
    case 10013:
        return 0;
    case 10005:
        return metaMask;
    case 10009:
        return HvoClipHeld(odc) ? 0 : 1;
    default:
        HvoReport(odc, HVO_MSG_CAPS_UNKNOWN, HVO_FLAGS_WARNING);
        return 0;
    }
}

namespace {

int32_t TextSlot(HVOODC h, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                 const _IMAFONTINFO*, double, double, int32_t, uint32_t) {
    // The exporters answer that they take no text; a text call is only warned about.
    if (LineOdc* odc = LineOdcFrom(h))
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_WARNING);
    return 1;
}

int32_t GlyphSlot(HVOODC, double, double, int32_t, int32_t, const void*, const void*, uint32_t) {
    return 1;
}
int32_t DibSlot(HVOODC, const hvs::tagGRECT*, const IMADIB*) {
    return 1;
}
int32_t BitmapSlot(HVOODC, const hvs::tagGRECT*, IMABITMAP*) {
    return 1;
}

} // namespace

void LineExportFillCommonSlots(HvoFunctionTable& t) {
    t.TextOutPositioned = TextSlot;
    t.TextOut = TextSlot;
    t.DrawGlyphBitmap = GlyphSlot;
    t.DrawDIB = DibSlot;
    t.DrawHVBitmap = BitmapSlot;
}
