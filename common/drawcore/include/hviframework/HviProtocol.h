// The import-filter protocol: the 21-slot function table every import
// filter hands its host, the import request, the status block, the result
// codes and the object records a run delivers one by one. Header only: the
// filters and their hosts (drawcore among them) share these records.
//
// Records keep the protocol's field order with natural alignment and
// pointer-sized handles; their byte offsets are those of this build, not of
// the 32-bit layout the fields were first laid out in.
#pragma once

#include <cstdint>

#include <geoxform/Datum.h>
#include <geoxform/Projection.h>
#include <platform/base/Handles.h>
#include <toolbase/PluginInfo.h>

class HVBitmap;
class HVNamedIDList;
struct HviInstance;
struct HviImportContext;
struct HviObject;
struct HviStatusBlock;

// The host version the filters speak, and the instance magic ('I', 'N').
inline constexpr int16_t HviProtocolVersion = 5;
inline constexpr uint16_t HviInstanceMagic = HVPLUGIN_INSTANCE_MAGIC;

namespace HviRequestFlag {
inline constexpr uint16_t Test = 0x001;
inline constexpr uint16_t Import = 0x002;
inline constexpr uint16_t WaitCursor = 0x004;
inline constexpr uint16_t StatusDialog = 0x008;
inline constexpr uint16_t DisableParent = 0x010;
inline constexpr uint16_t PumpMessages = 0x020;
inline constexpr uint16_t OptionsDialog = 0x040;
inline constexpr uint16_t ProjectionDialog = 0x080;
inline constexpr uint16_t SpatialReference = 0x100;
inline constexpr uint16_t AttributeIds = 0x200;
} // namespace HviRequestFlag

// Results of ImportFile and ImportMemory; any other value is the id of the
// message that ended the run.
namespace HviResult {
inline constexpr int32_t Ok = 1;
inline constexpr int32_t OptionsCancelled = 2;
inline constexpr int32_t Cancelled = 3;
inline constexpr int32_t AbortedByHost = 4;
inline constexpr int32_t NotThisFormat = 5;
inline constexpr int32_t BadInstance = 6;
inline constexpr int32_t CannotOpen = 7;
} // namespace HviResult

enum class HviObjectKind : int32_t {
    Header = 0,
    Point = 1,
    Curve = 2,
    Area = 3,
    Text = 4,
    Ellipse = 5,
    Arc = 6,
    Pie = 8,
    Chord = 9,
    Rectangle = 10,
    RoundRect = 11,
    Bitmap = 12,
    LayerName = 13,
    LayerSelect = 14,
    Metafile = 15,
    EndOfObjects = 16000,
};

// Flags of drawable objects.
inline constexpr uint16_t HVIOBJ_LABEL_POINT = 0x01;
inline constexpr uint16_t HVIOBJ_PRIMARY_ID = 0x02;
inline constexpr uint16_t HVIOBJ_SECONDARY_ID = 0x04;
inline constexpr uint16_t HVIOBJ_LINE_BUNDLE = 0x08;
inline constexpr uint16_t HVIOBJ_FILL_BUNDLE = 0x10;
inline constexpr uint16_t HVIOBJ_BLANKING = 0x20;
inline constexpr uint16_t HVIOBJ_NAMED_IDS = 0x40;

// Header flags.
inline constexpr uint8_t HVIHDR_WIDTH = 0x01;
inline constexpr uint8_t HVIHDR_HEIGHT = 0x02;
inline constexpr uint8_t HVIHDR_UNITS_X = 0x04;
inline constexpr uint8_t HVIHDR_UNITS_Y = 0x08;
inline constexpr uint8_t HVIHDR_EXTENT = 0x10;
inline constexpr uint8_t HVIHDR_PROJECTION = 0x20;
inline constexpr uint8_t HVIHDR_GEOREF = 0x40;
inline constexpr uint8_t HVIHDR_DATUM = 0x80;

// Line attributes (72 bytes, pointer-free).
struct HviLineBundle {
    uint8_t reserved0[2];
    uint8_t blue, green, red;
    uint8_t reserved1[3];
    int32_t style; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, -1 user dashes
    int32_t reserved2;
    double width; // output units
    int32_t dashCount;
    float dashes[11];
};
static_assert(sizeof(HviLineBundle) == 72);

// Fill attributes.
struct HviFillBundle {
    uint8_t reserved0[2];
    uint8_t blue, green, red;
    uint8_t backBlue, backGreen, backRed;
    int32_t backMode;     // 1 transparent, 2 opaque
    int32_t style;        // 0 none, 1 solid, 2..7 hatches, 8 pattern
    const void* pattern;  // style 8: a packed device-independent bitmap
    uint32_t patternSize; // its whole length: header, colour table and bits
};

// The georeference carried by the header.
struct HviHeaderGeoref {
    int32_t flags; // 0x01 control points, 0x02 coefficients
    int32_t count;
    double* source; // count points of two doubles
    double* target;
    double A, B, C, D, E, F;
};

// The object record. One layout for every kind; a kind uses the fields its
// comment names and leaves the others zero.
struct HviObject {
    int32_t kind; // HviObjectKind
    uint32_t inputPosition;

    // Drawable kinds.
    uint16_t flags;
    // Header: headerFlags, headerFlags2, moduleId. Text: headerFlags 0x01
    // says textEnd holds the baseline's end.
    uint8_t headerFlags;
    uint8_t headerFlags2;
    uint16_t moduleId;
    HVBitmap* bitmap;          // Bitmap
    HviImportContext* context; // Header
    uint32_t inputSize;        // Header
    int32_t coordSystem;       // Header: 0 none, 1 degrees, 2 Albers, 3 Miller, 4 UTM
    double coordParams[8];     // Header: the coordinate system's parameters
    double position[2];        // Point, Text anchor, shape centres
    double bitmapBox[4];       // Bitmap: left, top, right, bottom
    char primaryId[80];
    char secondaryId[80];
    HVNamedIDList* namedIds;
    HviLineBundle lineBundle;
    HviFillBundle fillBundle;
    int32_t count;          // Curve: points; Area: contours
    int32_t* contourCounts; // Area: points per contour
    double* points;         // Curve, Area: x, y pairs
    double symbol[2];       // Point: symbol position
    double box[4];          // Ellipse, Arc, Pie, Chord, Rectangle, RoundRect: left, top, right, bottom
    double rotation;
    double radials[4]; // Arc, Pie, Chord: start x, y, end x, y
    double corner[2];  // RoundRect: x and y extent of the rounding
    double metafileBounds[4];
    void* metafileHandle; // plat::HMETAFILE or plat::HENHMETAFILE
    int32_t metafileType; // 1 Windows metafile, 2 enhanced metafile
    const char* layerName;
    int32_t layerNumber;
    int32_t layerSelect[2];

    // Header.
    double width, height;  // inches
    double unitsX, unitsY; // inches per source unit
    double extent[4];
    Geoxform::PROJDATA projection;
    HviHeaderGeoref georef;
    Geoxform::DatumType datum;
    Geoxform::DATUM2WGS84 datumParams;
    HVNamedIDList* headerNamedIds;

    // Text.
    double textEnd[2];
    double textHeight;
    double textAspect;
    double textAngle; // radians
    char face[80];
    uint16_t textAttributes; // weight class, 0x10 italic, 0x20 underline, 0x40 strikeout, charset << 8
    uint16_t pitchAndFamily;
    HviLineBundle textLineBundle;
    HviFillBundle textFillBundle;
    uint16_t alignment; // low byte vertical (1 top, 2 baseline, 3 bottom, 4 middle), high byte horizontal
    const char* text;   // UTF-8

    // Drawable kinds with HVIOBJ_BLANKING: the record's blanking flag.
    const int32_t* blankingFlag;
};

// The status block handed to the host's Status callback.
struct HviStatusBlock {
    int16_t stage; // 1 context made, 3 after a progress report, 4 final
    int16_t reserved0;
    int16_t moduleId;
    int16_t reserved1;
    plat::HWND owner;
    int32_t reserved2;
    double fraction;
    uint8_t reserved3[12];
    int32_t cancel; // the host sets it nonzero to cancel
};

// The request a host sends to ImportFile and ImportMemory.
struct HviFunctionTable;
struct HviImportRequest {
    uint16_t flags; // HviRequestFlag bits
    uint16_t reserved;
    const char* path;
    HviFunctionTable* callbacks;
    void* hostContext;
    const char* options;
};

// The 21-slot table.
struct HviFunctionTable {
    HviInstance* (*OpenInstance)(const int16_t* hostVersion);
    int32_t (*CloseInstance)(HviInstance* instance);
    int32_t (*QueryInfo)(HvPluginInfo* info, void* table);
    int32_t (*ImportFile)(HviInstance* instance, const HviImportRequest* request);
    int32_t (*ImportMemory)(HviInstance* instance, const HviImportRequest* request, const void* data,
                            uint32_t size);
    int32_t (*ReceiveObject)(const HviObject* object, void* hostContext);
    void (*SetStatusText)(HviImportContext* context, const char* text);
    int32_t (*DialogCreated)(plat::HWND dialog, HviImportContext* context);
    int32_t (*LineAttributesDialog)(plat::HWND owner, void* lineRecord);
    int32_t (*ColorDialog)(plat::HWND owner, void* colourRecord);
    int32_t (*ShowStatusDialog)(HviImportContext* context);
    int32_t (*EnableParent)(HviImportContext* context, int32_t enable);
    HviImportContext* (*SetMessagePump)(HviImportContext* context, int32_t pump);
    int32_t (*DrawLineSample)(int32_t action, plat::HWND window, void* dc, const void* rect,
                              void* lineRecord);
    int32_t (*Status)(HviImportContext* context, void* hostContext, int32_t code, HviStatusBlock* status);
    void* Reserved[6];
};
static_assert(sizeof(HviFunctionTable) == 21 * sizeof(void*));

// The INFO entry every import filter exports.
using HviInfoFunction = int32_t (*)(HvPluginInfo* info, void* table);
inline constexpr const char* HVI_INFO_NAME = "HVI_INFO";
