// The output-processor protocol: the handshake block every plug-in kind
// shares, the parameters of opening an instance, the public record of a
// listed processor, and the 82-slot function table drawcore drives.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/base/WinDef.h>
#include <shapemath/Geometry.h>
#include <toolbase/Error.h>
#include <toolbase/PluginInfo.h>

struct _GDC;
struct IMAFNTAB;
struct IMADIB;
struct IMABITMAP;
struct _IMAFONTINFO;
struct HvoExportRequest;
class CImaPolygon;

inline constexpr int16_t HVO_PROTOCOL_VERSION = 3;
inline constexpr uint32_t HVO_TABLE_SLOTS = 82;

// Capability bits drawcore reads.
inline constexpr uint16_t HVO_CAP_NATIVE = 0x0001;
inline constexpr uint16_t HVO_CAP_POLYPOLYGON = 0x0080;
inline constexpr uint16_t HVO_CAP_TEXTMODES = 0x0400;

// The public part of drawcore's record of a listed processor (556 bytes).
struct HvoOpEntryPublic {
    char name[40];
    char library[256];
    char extension[256];
    int32_t listPosition;
};
static_assert(sizeof(HvoOpEntryPublic) == 556);

// What IMAFNTAB slot 2 writes (652 bytes).
struct HvoProcessorInfo {
    HvPluginInfo info;
    HvoOpEntryPublic entry;
};
static_assert(sizeof(HvoProcessorInfo) == 652);

// Private capability queries (slot 13), beside the platform's device caps.
enum HvoCapsQuery : int {
    HVOCAPS_USER_DASHES = 10000,
    HVOCAPS_TEXT_MODE = 10001,
    HVOCAPS_POINTS = 10002,
    HVOCAPS_BITMAPS = 10003,
    // Asked by no drawing code; the file processors answer it (most with 1).
    HVOCAPS_RESERVED_4 = 10004,
    // The HvoFunctionTable::MetaData record types the processor takes, bit n
    // for type n.
    HVOCAPS_META_TYPES = 10005,
    HVOCAPS_LINE_ENDS = 10006,
    HVOCAPS_MARKERS = 10007,
    HVOCAPS_NO_TEXT = 10008,
    HVOCAPS_AREAS_WHOLE = 10009,
    HVOCAPS_UNDERLINE = 10010,
    HVOCAPS_STRIKEOUT = 10011,
    HVOCAPS_DEVICE_COORDS = 10012,
    HVOCAPS_CLIPS = 10013,
    // Asked by no drawing code; the file processors answer it.
    HVOCAPS_RESERVED_14 = 10014,
    HVOCAPS_METAFILES_BY_FILTER = 10015
};

// Bits of the HVOCAPS_CLIPS answer: what the processor clips itself.
inline constexpr int HVO_CLIPS_POLYLINES = 0x1;
inline constexpr int HVO_CLIPS_POLYPOLYLINES = 0x2;
inline constexpr int HVO_CLIPS_POLYGONS = 0x4;
inline constexpr int HVO_CLIPS_POLYPOLYGONS = 0x8;
inline constexpr int HVO_CLIPS_SHAPES = 0x20;
inline constexpr int HVO_CLIPS_BITMAPS = 0x100;
inline constexpr int HVO_CLIPS_TEXT = 0x200;

using HVOINSTANCE = void*;
using HVOODC = void*;
using HvoTablePtr = struct HvoFunctionTable*;

// The processor's table. Points, rectangles and sizes are output coordinates.
struct HvoFunctionTable {
    HVOINSTANCE (*OpenInstance)(const HvPluginOpenParams* params);                                 // 0
    void (*CloseInstance)(HVOINSTANCE instance);                                                   // 1
    int32_t (*QueryInfo)(HvPluginInfo* info, HvoFunctionTable* table);                             // 2
    HVOODC (*CreateWindowODC)(HVOINSTANCE, plat::HWND window, const IMAFNTAB*, HvoFunctionTable*); // 3
    HVOODC (*CreateBeginPaintODC)(HVOINSTANCE, void* paint, const IMAFNTAB*, HvoFunctionTable*);   // 4
    HVOODC (*CreateMetafileODC)(HVOINSTANCE, const IMAFNTAB*, HvoFunctionTable*);                  // 5
    HVOODC(*CreatePrinterODC)
    (HVOINSTANCE, const char* driver, const char* device, const char* port, const void* devmode,
     const IMAFNTAB*, HvoFunctionTable*);                                                     // 6
    HVOODC (*CreateBitmapODC)(HVOINSTANCE, HVOODC model, const IMAFNTAB*, HvoFunctionTable*); // 7
    HVOODC(*CreateExportODC)
    (HVOINSTANCE, const char* file, HvoExportRequest* request, const IMAFNTAB*,
     HvoFunctionTable*);                                                             // 8
    void* (*GetAssociatedDC)(HVOODC);                                                // 9
    int32_t (*DeleteODC)(HVOODC);                                                    // 10
    int32_t (*PushODC)(HVOODC);                                                      // 11
    int32_t (*PopODC)(HVOODC);                                                       // 12
    int32_t (*GetOutputCaps)(HVOODC, int32_t index);                                 // 13
    int32_t (*SetMapMode)(HVOODC, int32_t mode);                                     // 14
    int32_t (*GetMapMode)(HVOODC);                                                   // 15
    int32_t (*SetWindow)(HVOODC, POINT*, POINT*);                                    // 16
    int32_t (*GetWindow)(HVOODC, POINT*, POINT*);                                    // 17
    int32_t (*SetViewport)(HVOODC, POINT*, POINT*);                                  // 18
    int32_t (*GetViewport)(HVOODC, POINT*, POINT*);                                  // 19
    int32_t (*LogToDev)(HVOODC, POINT*, POINT*, int32_t);                            // 20
    int32_t (*DevToLog)(HVOODC, POINT*, POINT*, int32_t);                            // 21
    int32_t (*SetLineColor)(HVOODC, uint32_t);                                       // 22
    uint32_t (*GetLineColor)(HVOODC);                                                // 23
    int32_t (*SetLineBkColor)(HVOODC, uint32_t);                                     // 24
    uint32_t (*GetLineBkColor)(HVOODC);                                              // 25
    int32_t (*SetLineBkMode)(HVOODC, int32_t);                                       // 26
    int32_t (*GetLineBkMode)(HVOODC);                                                // 27
    int32_t (*SetLineStyle)(HVOODC, int32_t);                                        // 28
    int32_t (*GetLineStyle)(HVOODC);                                                 // 29
    int32_t (*SetLineWidth)(HVOODC, int32_t);                                        // 30
    int32_t (*GetLineWidth)(HVOODC);                                                 // 31
    int32_t (*SetFillColor)(HVOODC, uint32_t);                                       // 32
    uint32_t (*GetFillColor)(HVOODC);                                                // 33
    int32_t (*SetFillBkColor)(HVOODC, uint32_t);                                     // 34
    uint32_t (*GetFillBkColor)(HVOODC);                                              // 35
    int32_t (*SetFillBkMode)(HVOODC, int32_t);                                       // 36
    int32_t (*GetFillBkMode)(HVOODC);                                                // 37
    int32_t (*SetFillStyle)(HVOODC, int32_t);                                        // 38
    int32_t (*GetFillStyle)(HVOODC);                                                 // 39
    int32_t (*SetFillBitmap)(HVOODC, const void* packedDib, int32_t length);         // 40
    int32_t (*GetFillBitmap)(HVOODC, void* out);                                     // 41
    int32_t (*SetFillPatternOrg)(HVOODC, const POINT*);                              // 42
    int32_t (*GetFillPatternOrg)(HVOODC, POINT*);                                    // 43
    int32_t (*Polyline)(HVOODC, const hvs::tagGPOINT*, int32_t);                     // 44
    void* reserved45;                                                                // 45
    int32_t (*Polygon)(HVOODC, const hvs::tagGPOINT*, int32_t);                      // 46
    void* reserved47;                                                                // 47
    int32_t (*PolyPolygon)(HVOODC, const hvs::tagGPOINT*, const unsigned*, int32_t); // 48
    int32_t (*Rectangle)(HVOODC, const hvs::tagGRECT*);                        // 49, drawcore sends polygons
    int32_t (*Ellipse)(HVOODC, const hvs::tagGRECT*);                          // 50
    int32_t (*RoundRect)(HVOODC, const hvs::tagGRECT*, const hvs::tagGPOINT*); // 51
    int32_t (*DrawGlyphBitmap)(HVOODC, double, double, int32_t, int32_t, const void*, const void*,
                               uint32_t); // 52
    int32_t (*TextOutPositioned)(HVOODC, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                                 const _IMAFONTINFO*, double, double, int32_t, uint32_t); // 53
    int32_t (*TextOut)(HVOODC, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                       const _IMAFONTINFO*, double, double, int32_t, uint32_t);                      // 54
    int32_t (*Pie)(HVOODC, const hvs::tagGRECT*, const hvs::tagGPOINT*, const hvs::tagGPOINT*);      // 55
    int32_t (*DrawDIB)(HVOODC, const hvs::tagGRECT*, const IMADIB*);                                 // 56
    HVOODC (*CreateODC)(HVOINSTANCE, void* value, int32_t code, const IMAFNTAB*, HvoFunctionTable*); // 57
    int32_t (*DrawHVBitmap)(HVOODC, const hvs::tagGRECT*, IMABITMAP*);                               // 58
    int32_t (*Point)(HVOODC, hvs::tagGPOINT);                                                        // 59
    int32_t (*MetaData)(HVOODC, int32_t kind, const void* data);                                     // 60
    int32_t (*PolyMarker)(HVOODC, hvs::tagGPOINT, uint32_t marker, double size, const char* text);   // 61
    HVOODC(*CreateEnhMetafileODC)
    (HVOINSTANCE, const IMAFNTAB*, HvoFunctionTable*, const hvs::tagGPOINT*, int32_t, int32_t); // 62
    int32_t (*PolyPolyline)(HVOODC, const hvs::tagGPOINT*, const unsigned*, int32_t);           // 63
    int32_t (*DrawHVBitmapTransformed)(HVOODC, const hvs::tagGMAT3*, const hvs::tagGRECT*, IMABITMAP*,
                                       CImaPolygon*);      // 64
    int32_t (*SetClipPolygon)(HVOODC, const CImaPolygon*); // 65
    int32_t (*DrawDIBTransformed)(HVOODC, const hvs::tagGMAT3*, const hvs::tagGRECT*, IMADIB*,
                                  CImaPolygon*);                                           // 66
    void (*BeginPrimitive)(HVOODC);                                                        // 67
    void (*EndPrimitive)(HVOODC);                                                          // 68
    int32_t (*GetDeviceClipBox)(HVOODC, RECT*);                                            // 69
    int32_t (*PlayEnhMetafile)(HVOODC, void*, const hvs::tagGRECT*, const hvs::tagGMAT3*); // 70
    int32_t (*PlayMetafile)(HVOODC, void*, const hvs::tagGRECT*, const hvs::tagGMAT3*);    // 71
    void* reserved72[10];                                                                  // 72 to 81
};
static_assert(sizeof(HvoFunctionTable) == HVO_TABLE_SLOTS * sizeof(void*));

// The record of MetaData types 0 to 3: an identifier of the next primitive
// (Primary, Secondary, ID3, ID4) with its content type (0 automatic, 1
// string, 2 real, 3 integer, 4 boolean).
struct HvoIdentifierRecord {
    int32_t contentType;
    const char* value;
};

// MetaData type 11, a named identifier; drawcore hands the processor types
// 0 to 3 in this form with their names.
struct HvoNamedIdRecord {
    const char* name;
    int32_t contentType;
    const char* value;
};

// The entry every output processor exports.
using HvoInfoFunction = int32_t (*)(HvPluginInfo* info, HvoFunctionTable* table);
#define HVO_INFO_NAME "HVO_INFO"

// The callbacks an export carries to the processor.
struct _HVOCOM;
using HvoInitDialogCallback = int (*)(plat::HWND, _HVOCOM*);
using HvoExportNotifyCallback = void (*)(_HVOCOM*, int32_t code, void* data);

// Codes of the notify callback.
inline constexpr int32_t HVO_NOTIFY_CANCEL_PRESSED = 1; // the status dialog's Cancel; no block
inline constexpr int32_t HVO_NOTIFY_PROGRESS = 2;       // with an HvoProgressBlock

// Stages in _HVPROGRESS::wType.
inline constexpr uint16_t HVO_PROGRESS_START = 1;
inline constexpr uint16_t HVO_PROGRESS_UPDATE = 3;
inline constexpr uint16_t HVO_PROGRESS_END = 4;

// The progress record of an export, inside the processor's context. The
// application may set bCancelled in its notify callback to stop the export.
struct _HVPROGRESS {
    uint16_t wType;
    uint16_t wFlags;
    uint16_t wModuleID;
    uint16_t wEventID;
    plat::HWND hParentWnd;
    double dFraction;
    const char* pszTitle;
    const char* pszDescription;
    void* pInternal;
    int32_t bCancelled;
};

// The argument of a progress notification.
struct HvoProgressBlock {
    _HVPROGRESS* progress;
    void* appData;
    int64_t bytesWritten;
};
using HvoCancelCheck = int (*)(_HVOCOM*);

// The export request handed to CreateExportODC, with the names the output
// processors use. Pointer fields keep their order with natural alignment.
struct HvoExportRequest {
    plat::HWND ownerWindow;
    int32_t controlOptions; // 0x100: the double boxes logBox and scaleLogBox are present
    double scale;           // logical units per page unit / logical resolution
    double originX;
    double originY;
    int32_t logicalResolution;
    int32_t logBoxInt[4];
    int32_t scaleLogBoxInt[4];
    int32_t reserved68;
    hvs::tagGRECT worldBox;
    const char* options;
    HvoInitDialogCallback initDialogCallback;
    HvoExportNotifyCallback notifyCallback;
    HvoCancelCheck cancelCheck; // out
    _HVOCOM* commonContext;     // out
    HvoOpEntryPublic opEntry;
    _GDC* gdc;
    void* appData;
    void* opData;
    uint8_t reserved692[20];
    hvs::tagGRECT logBox;
    hvs::tagGRECT scaleLogBox;
};
