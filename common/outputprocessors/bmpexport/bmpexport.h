// The image exporter's context and what its two units share: the slots,
// sizing, options and options dialog (bitinter), and the context's set-up,
// its palette, the georeference and the save (bitcom).
#pragma once

#include <hvoframework/Hvo.h>

#include <cstdint>
#include <vector>

#include <platform/gdi/Gdi.h>
#include <toolbase/Bitmap.h>
#include <toolbase/BitmapTag.h>

enum BitOption : uint32_t {
    BIT_AUTO_QUALITY = 0x01,
    BIT_KEEP_ASPECT = 0x02,
    BIT_IGNORE_REF = 0x04,
    BIT_GEOTIFF = 0x08,
    BIT_HVIREF = 0x10,
    BIT_RSF = 0x20,
    BIT_WORLD = 0x40,
};

inline constexpr uint16_t BIT_MSG_REF_WRITE = 17002;
inline constexpr uint16_t BIT_MSG_TOO_LARGE = 17003;
// The largest side an image may have.
inline constexpr int32_t BIT_MAX_SIDE = 32767;

struct BitmapOdc : HvoOdcOf<BitmapOdc> {
    double widthInches = 0, heightInches = 0;
    HVOODC windowOdc = nullptr, bitmapOdc = nullptr;
    plat::HDC windowDc = nullptr, bitmapDc = nullptr;
    plat::HBITMAP dib = nullptr;
    plat::HGDIOBJ previousBitmap = nullptr;
    plat::HPALETTE palette = nullptr;
    plat::ModuleHandle module0 = nullptr;
    HVOINSTANCE instance0 = nullptr;
    HvoFunctionTable table0{};
    int32_t width = 0, height = 0;
    double hdpi = 96, vdpi = 96;
    int32_t initialWidth = 0, initialHeight = 0;
    bool initialGiven = false, rescalable = false;
    int32_t quality = 100;
    int32_t depth = 24;
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_BMP;
    HVBitmapTagList tags;
    // Set while the options dialog writes its own edit fields.
    bool editingGuard = false;
    bool updatingControls = false;
    bool referenceTaken = false;
    bool hasProjection = false, hasDatum = false, hasGeoref = false;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datumType = 0;
    Geoxform::DATUM2WGS84 datum{};
    Geoxform::GEOREF georef{};
    std::vector<Geoxform::GEOREFPOINT> source, target;
};

// ---- bitcom ----

// The framework header, the drawing box and its size in inches.
void InitBitmapCommon(BitmapOdc* o, HvoInstance* inst, const char* file, HvoExportRequest* request);
// The initial size, the rescale flag and the host's tags; false when the tags cannot be merged.
bool TakeExportData(BitmapOdc* o, const HvoExportRequest* request);
// The drawing palette, made only for a palette display with room for it;
// false (after 13603) when it cannot be made.
bool CreateBitPalette(BitmapOdc* o);
// The 24-bit section selected into processor 0's bitmap context and
// painted white; false when it cannot be made.
bool MakeSection(BitmapOdc* o);
void NotifyStage(BitmapOdc* o, uint16_t stage, const char* description, uint16_t flags);
// The first primitive's spatial reference (BeginPrimitive).
void TakeReference(BitmapOdc* o);
// The georeference files beside the saved image; false after a report.
bool WriteReferences(BitmapOdc* o);
// The section through the bitmap library in the chosen format and depth.
bool Save(BitmapOdc* o);

// ---- bitinter ----

// The rounding of every size: half away from zero.
double RoundAway(double v);
