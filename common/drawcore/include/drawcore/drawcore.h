// drawcore: the device-independent drawing interface. A client agrees on the
// interface version with ImaGetInfo, starts the process's instance with
// ImaInit, and reaches everything else through the 196 slots of IMAFNTAB.
// Every operation that takes a drawing handle checks it first; results are 1
// for success and 0 for failure unless a value is returned.
#pragma once

#include <cstdint>

#include <drawcore/HvoProcessor.h>
#include <drawcore/drawcore_export.h>
#include <platform/base/Handles.h>
#include <platform/base/WinDef.h>
#include <shapemath/Geometry.h>

struct _GDC;
class CImaPolygon;
class CImaExportInfo;
struct _IMAEXPFILE;
struct _IMAMETRICS;
struct _IMAFONTINFO;
struct _IMAGLYPHMETRICS;
struct BXF_PARAMS;
struct IMADIB;
struct IMABITMAP;

using GDCHANDLE = _GDC*;

struct IMAINFO {
    uint16_t clientVersion;   // in: must be 3
    uint16_t drawcoreVersion; // out: always 3
};

struct IMAINITINFO {
    uint16_t clientVersion;
};

inline constexpr uint16_t IMA_INTERFACE_VERSION = 3;
inline constexpr unsigned IMA_TABLE_SLOTS = 196;

enum ImaGdcKind : int32_t {
    IMAGDC_WINDOW = 1,
    IMAGDC_PRINTER = 2,
    IMAGDC_METAFILE = 3,
    IMAGDC_BITMAP = 4,
    IMAGDC_EXPORT = 5,
    IMAGDC_BEGINPAINT = 6,
    IMAGDC_ENHMETAFILE = 7
};

// Kinds of MetaData; others pass to the processor unchanged.
enum IMAMDTYPE : int32_t { IMAMD_PRIMARY = 0, IMAMD_SECONDARY = 1, IMAMD_ID3 = 2, IMAMD_ID4 = 3 };

// A registered user line style as GetLineStyleInfo copies it out (88 bytes).
struct ImaLineStyleRecord {
    int32_t count;
    int32_t reserved;
    double lengths[10];
};
static_assert(sizeof(ImaLineStyleRecord) == 88);

// The fixed header of a user vector fill pattern, in pattern units; the
// polylines follow it: width, pointCount, then pointCount (x, y) pairs, all
// 32-bit integers.
struct ImaVectorPattern {
    int32_t byteLength;
    int32_t reserved1;
    int32_t reserved2;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t polylineCount;
};
static_assert(sizeof(ImaVectorPattern) == 24);

using ImaDecomposeCallback = int (*)(const hvs::tagGPOINT* strip, unsigned count, unsigned long user);

// The client function table. Slots of parts not built yet stay null.
struct IMAFNTAB {
    int32_t (*TerminateInstance)();                                                    // 0
    int32_t (*GetOutputProcessorCount)();                                              // 1
    int32_t (*GetOutputProcessorInfo)(int32_t index, HvoProcessorInfo* out);           // 2
    GDCHANDLE (*CreateBeginPaintGDC)(void* paint, int32_t processor, int32_t extra);   // 3
    GDCHANDLE (*CreateWindowGDC)(plat::HWND window, int32_t processor, int32_t extra); // 4
    GDCHANDLE (*CreatePrinterGDC)
    (const char* driver, const char* device, const char* port, const void* devmode, int32_t processor,
     int32_t extra);                                                                     // 5
    GDCHANDLE (*CreateMetafileGDC)(int32_t processor, int32_t extra);                    // 6
    GDCHANDLE (*CreateCompatibleGDC)(GDCHANDLE model, int32_t processor, int32_t extra); // 7
    GDCHANDLE (*CreateExportGDC)
    (const char* file, HvoExportRequest* request, int32_t processor,
     int32_t extra);                                                                      // 8
    int32_t (*DestroyGDC)(GDCHANDLE);                                                     // 9
    int32_t (*SetGDCWord)(GDCHANDLE, uint32_t offset, int16_t value);                     // 10
    int32_t (*GetGDCWord)(GDCHANDLE, uint32_t offset);                                    // 11
    int32_t (*SetGDCLong)(GDCHANDLE, uint32_t offset, int32_t value);                     // 12
    int32_t (*GetGDCLong)(GDCHANDLE, uint32_t offset);                                    // 13
    int32_t (*GetOutputCaps)(GDCHANDLE, int32_t index);                                   // 14
    void* (*GetAssociatedDC)(GDCHANDLE);                                                  // 15
    int32_t (*PushGDC)(GDCHANDLE);                                                        // 16
    int32_t (*PopGDC)(GDCHANDLE);                                                         // 17
    void (*GetCTM)(GDCHANDLE, hvs::tagGMAT3* out);                                        // 18
    int32_t (*SetCTM2)(GDCHANDLE, const hvs::tagGMAT2*, int32_t mode);                    // 19
    int32_t (*SetCTM3)(GDCHANDLE, const hvs::tagGMAT3*, int32_t mode);                    // 20
    int32_t (*PushCTM)(GDCHANDLE);                                                        // 21
    int32_t (*PopCTM)(GDCHANDLE);                                                         // 22
    int32_t (*Eval)(GDCHANDLE, const void* in, void* out, int32_t count, int32_t format); // 23
    int32_t (*SetMapMode)(GDCHANDLE, int32_t);                                            // 24
    int32_t (*GetMapMode)(GDCHANDLE);                                                     // 25
    int32_t (*SetWindow)(GDCHANDLE, POINT* origin, POINT* extent);                        // 26
    int32_t (*GetWindow)(GDCHANDLE, POINT* origin, POINT* extent);                        // 27
    int32_t (*SetViewport)(GDCHANDLE, POINT* origin, POINT* extent);                      // 28
    int32_t (*GetViewport)(GDCHANDLE, POINT* origin, POINT* extent);                      // 29
    int32_t (*LogToDev)(GDCHANDLE, POINT* in, POINT* out, int32_t count);                 // 30
    int32_t (*DevToLog)(GDCHANDLE, POINT* in, POINT* out, int32_t count);                 // 31
    int32_t (*PolylineLog)(GDCHANDLE, const POINT*, int32_t);                             // 32
    int32_t (*Polyline)(GDCHANDLE, const hvs::tagGPOINT*, int32_t);                       // 33
    int32_t (*Polyline3)(GDCHANDLE, const hvs::tagGPOINT3*, int32_t);                     // 34
    int32_t (*PolygonLog)(GDCHANDLE, const POINT*, int32_t);                              // 35
    int32_t (*Polygon)(GDCHANDLE, const hvs::tagGPOINT*, int32_t);                        // 36
    int32_t (*Polygon3)(GDCHANDLE, const hvs::tagGPOINT3*, int32_t);                      // 37
    int32_t (*PolyPolygon)(GDCHANDLE, const hvs::tagGPOINT*, const unsigned*, int32_t);   // 38
    int32_t (*Rectangle)(GDCHANDLE, const hvs::tagGRECT*);                                // 39
    int32_t (*Ellipse)(GDCHANDLE, const hvs::tagGRECT*);                                  // 40
    int32_t (*RoundRect)(GDCHANDLE, const hvs::tagGRECT*, const hvs::tagGPOINT*);         // 41
    int32_t (*BezPolylineLog)(GDCHANDLE, const POINT*, int32_t);                          // 42
    int32_t (*BezPolyline)(GDCHANDLE, const hvs::tagGPOINT*, int32_t);                    // 43
    int32_t (*BezPolygonLog)(GDCHANDLE, const POINT*, int32_t);                           // 44
    int32_t (*BezPolygon)(GDCHANDLE, const hvs::tagGPOINT*, int32_t);                     // 45
    int32_t (*PolyMarker)(GDCHANDLE, const hvs::tagGPOINT*, int32_t);                     // 46
    int32_t (*SetLineColor)(GDCHANDLE, uint32_t);                                         // 47
    uint32_t (*GetLineColor)(GDCHANDLE);                                                  // 48
    int32_t (*SetLineBkColor)(GDCHANDLE, uint32_t);                                       // 49
    uint32_t (*GetLineBkColor)(GDCHANDLE);                                                // 50
    int32_t (*SetLineBkMode)(GDCHANDLE, int32_t);                                         // 51
    int32_t (*GetLineBkMode)(GDCHANDLE);                                                  // 52
    int32_t (*SetLineStyle)(GDCHANDLE, int32_t);                                          // 53
    int32_t (*GetLineStyle)(GDCHANDLE);                                                   // 54
    int32_t (*SetLineWidth)(GDCHANDLE, int32_t);                                          // 55
    int32_t (*GetLineWidth)(GDCHANDLE);                                                   // 56
    int32_t (*SetFillColor)(GDCHANDLE, uint32_t);                                         // 57
    uint32_t (*GetFillColor)(GDCHANDLE);                                                  // 58
    int32_t (*SetFillBkColor)(GDCHANDLE, uint32_t);                                       // 59
    uint32_t (*GetFillBkColor)(GDCHANDLE);                                                // 60
    int32_t (*SetFillBkMode)(GDCHANDLE, int32_t);                                         // 61
    int32_t (*GetFillBkMode)(GDCHANDLE);                                                  // 62
    int32_t (*SetFillStyle)(GDCHANDLE, int32_t);                                          // 63
    int32_t (*GetFillStyle)(GDCHANDLE);                                                   // 64
    int32_t (*SetFillBitmap)(GDCHANDLE, const void* packedDib, int32_t length);           // 65
    int32_t (*GetFillBitmap)(GDCHANDLE, void* out);                                       // 66
    int32_t (*SetFillPatternOrg)(GDCHANDLE, const POINT*);                                // 67
    int32_t (*GetFillPatternOrg)(GDCHANDLE, POINT*);                                      // 68
    int32_t (*SetMarker)(GDCHANDLE, int32_t code);                                        // 69
    int32_t (*GetMarker)(GDCHANDLE);                                                      // 70
    int32_t (*SetMarkerSize)(GDCHANDLE, double);                                          // 71
    double (*GetMarkerSize)(GDCHANDLE);                                                   // 72
    int32_t (*GetFontCount)();                                                            // 73
    int32_t (*GetFontInfo)(int32_t index, _IMAFONTINFO* out);                             // 74
    int32_t (*SetTextColor)(GDCHANDLE, uint32_t);                                         // 75
    uint32_t (*GetTextColor)(GDCHANDLE);                                                  // 76
    int32_t (*SetTextFace)(GDCHANDLE, const char*);                                       // 77
    int32_t (*GetTextFace)(GDCHANDLE, char* out);                                         // 78
    int32_t (*SetTextAttributes)(GDCHANDLE, int32_t);                                     // 79
    int32_t (*GetTextAttributes)(GDCHANDLE);                                              // 80
    int32_t (*SetTextPitchAndFamily)(GDCHANDLE, int32_t);                                 // 81
    int32_t (*GetTextPitchAndFamily)(GDCHANDLE);                                          // 82
    int32_t (*SetTextHeight)(GDCHANDLE, double);                                          // 83
    double (*GetTextHeight)(GDCHANDLE);                                                   // 84
    int32_t (*SetTextAlignment)(GDCHANDLE, int32_t);                                      // 85
    int32_t (*GetTextAlignment)(GDCHANDLE);                                               // 86
    int32_t (*GetTextMetrics)(GDCHANDLE, _IMAMETRICS* out);                               // 87
    int32_t (*TextOut)(GDCHANDLE, const hvs::tagGPOINT*, const char*);                    // 88
    int32_t (*SetTextOptions)(GDCHANDLE, uint32_t);                                       // 89
    uint32_t (*GetTextOptions)(GDCHANDLE);                                                // 90
    int32_t (*GetTextExtent)(GDCHANDLE, const char*, hvs::tagGPOINT* out);                // 91
    int32_t (*GetTextBounds)(GDCHANDLE, const char*, hvs::tagGRECT* out);                 // 92
    int32_t (*GetGlyphMetrics)(GDCHANDLE, uint32_t code, _IMAGLYPHMETRICS* out);          // 93
    int32_t (*PolyPolygonLog)(GDCHANDLE, const POINT*, const unsigned*, int32_t);         // 94
    int32_t (*DrawDIB)(GDCHANDLE, const hvs::tagGRECT*, const IMADIB*);                   // 95
    int32_t (*TextOut3)(GDCHANDLE, const hvs::tagGPOINT3*, const hvs::tagGPOINT3*, const char*); // 96
    void (*IdentityGMat2)(hvs::tagGMAT2*);                                                // 97
    void (*IdentityGMat3)(hvs::tagGMAT3*);                                                // 98
    int32_t (*ConcatGMat2)(hvs::tagGMAT2*, const hvs::tagGMAT2*, int32_t order);          // 99
    int32_t (*ConcatGMat3GMat2)(hvs::tagGMAT3*, const hvs::tagGMAT2*, int32_t order);     // 100
    int32_t (*ConcatGMat3)(hvs::tagGMAT3*, const hvs::tagGMAT3*, int32_t order);          // 101
    int32_t (*TranslateGMat2)(hvs::tagGMAT2*, double, double, int32_t order);             // 102
    int32_t (*TranslateGMat3)(hvs::tagGMAT3*, double, double, double, int32_t order);     // 103
    int32_t (*ScaleGMat2)(hvs::tagGMAT2*, double, double, int32_t order);                 // 104
    int32_t (*ScaleGMat3)(hvs::tagGMAT3*, double, double, double, int32_t order);         // 105
    int32_t (*RotateGMat2)(hvs::tagGMAT2*, double);                                       // 106
    int32_t (*RotateXGMat3)(hvs::tagGMAT3*, double);                                      // 107
    int32_t (*RotateYGMat3)(hvs::tagGMAT3*, double);                                      // 108
    int32_t (*RotateZGMat3)(hvs::tagGMAT3*, double);                                      // 109
    int32_t (*SetViewGMat3)(hvs::tagGMAT3*, double, double, double);                      // 110
    int32_t (*SetPerspectiveGMat3)(hvs::tagGMAT3*, double);                               // 111
    int32_t (*TransformPoints)(const hvs::tagGMAT3*, const void* in, void* out, int32_t count,
                               int32_t format);                                           // 112
    int32_t (*InvertGMat3)(const hvs::tagGMAT3*, hvs::tagGMAT3* out);                     // 113
    int32_t (*PolyPolygon3)(GDCHANDLE, const hvs::tagGPOINT3*, const unsigned*, int32_t); // 114
    int32_t (*ExportDialog)(const char* title, _IMAEXPFILE* file);                        // 115
    int32_t (*GetOutputProcessorForFile)(const char* file, int32_t* index);               // 116
    int32_t (*RegisterLineStyle)(const double* lengths, int32_t count);                   // 117
    int32_t (*SetLineScale)(GDCHANDLE, double);                                           // 118
    double (*GetLineScale)(GDCHANDLE);                                                    // 119
    int32_t (*Pie)(GDCHANDLE, const hvs::tagGRECT*, const hvs::tagGPOINT* start,
                   const hvs::tagGPOINT* end);                                           // 120
    int32_t (*GetGDCType)(GDCHANDLE);                                                    // 121
    int32_t (*GetLineStyleInfo)(ImaLineStyleRecord* out, int32_t id);                    // 122
    int32_t (*SetLineEndStyle)(GDCHANDLE, int32_t end, int32_t style);                   // 123
    int32_t (*GetLineEndStyle)(GDCHANDLE, int32_t end);                                  // 124
    int32_t (*SetLineEndScale)(GDCHANDLE, double);                                       // 125
    double (*GetLineEndScale)(GDCHANDLE);                                                // 126
    int32_t (*SetClipRect)(GDCHANDLE, const hvs::tagGRECT*);                             // 127
    int32_t (*GetClipRect)(GDCHANDLE, hvs::tagGRECT*);                                   // 128
    GDCHANDLE (*CreateGDC)(void* value, int32_t kind, int32_t processor, int32_t extra); // 129
    int32_t (*MTXTextOut)(GDCHANDLE, const hvs::tagGPOINT*, const char*, const hvs::tagGRECT*); // 130
    int32_t (*MTXGetTextExtent)(GDCHANDLE, const char*, hvs::tagGPOINT* out);                  // 131
    int32_t (*MTXGetTextBounds)(GDCHANDLE, const char*, hvs::tagGRECT* out, hvs::tagGRECT*);   // 132
    int32_t (*MTXGetSubStringCount)(GDCHANDLE, const char*, int32_t* out);                     // 133
    int32_t (*MTXSetTabStops)(GDCHANDLE, int32_t count, double* stops);                        // 134
    int32_t (*DrawHVBitmap)(GDCHANDLE, const hvs::tagGRECT*, IMABITMAP*);                // 135
    int32_t (*RegisterFillPattern)(const ImaVectorPattern*);                             // 136
    int32_t (*GetFillPattern)(ImaVectorPattern* out, int32_t id);                        // 137
    int32_t (*SetHatchSimulation)(int32_t on);                                           // 138
    int32_t (*SetFillVectorPatternScale)(GDCHANDLE, double);                             // 139
    double (*GetFillVectorPatternScale)(GDCHANDLE);                                      // 140
    int32_t (*SetFillVectorLineScale)(GDCHANDLE, double);                                // 141
    double (*GetFillVectorLineScale)(GDCHANDLE);                                         // 142
    int32_t (*SetFillVectorPatternOrg)(GDCHANDLE, const POINT*);                         // 143
    int32_t (*GetFillVectorPatternOrg)(GDCHANDLE, POINT*);                               // 144
    int32_t (*SetDefaultMarkerSizingMethod)(int32_t method);                             // 145
    int32_t (*GetDefaultMarkerSizingMethod)();                                           // 146
    int32_t (*SetMarkerSizingMethod)(GDCHANDLE, int32_t method);                         // 147
    int32_t (*GetMarkerSizingMethod)(GDCHANDLE);                                         // 148
    int32_t (*Point)(GDCHANDLE, hvs::tagGPOINT);                                         // 149
    int32_t (*MetaData)(GDCHANDLE, int32_t kind, const void* data);                      // 150
    int32_t (*DecomposePolygon)(const hvs::tagGPOINT*, unsigned, ImaDecomposeCallback, unsigned long); // 151
    int32_t (*DecomposePolyPolygon)(const hvs::tagGPOINT*, const unsigned*, unsigned, ImaDecomposeCallback,
                                    unsigned long); // 152
    GDCHANDLE (*CreateEnhMetafileGDC)
    (int32_t processor, int32_t extra, const hvs::tagGPOINT*, int32_t, int32_t);                   // 153
    int32_t (*SetClipPolygon)(GDCHANDLE, const CImaPolygon*);                                      // 154
    int32_t (*GetClipPolygon)(GDCHANDLE, CImaPolygon*);                                            // 155
    int32_t (*BeginPath)(GDCHANDLE);                                                               // 156
    void (*EndPath)(GDCHANDLE);                                                                    // 157
    int32_t (*GetPathPolygon)(GDCHANDLE, CImaPolygon*);                                            // 158
    void (*TriangleStripToPolygon)(const hvs::tagGPOINT*, unsigned, hvs::tagGPOINT* out);          // 159
    int32_t (*PolyPolyline)(GDCHANDLE, const hvs::tagGPOINT*, const unsigned*, int32_t);           // 160
    int32_t (*PolyPolylineLog)(GDCHANDLE, const POINT*, const unsigned*, int32_t);                 // 161
    void (*SetLogicalResolution)(int32_t);                                                         // 162
    int32_t (*GetLogicalResolution)();                                                             // 163
    int32_t (*PolyPolygonDecomposed)(GDCHANDLE, const hvs::tagGPOINT*, const unsigned*, int32_t);  // 164
    GDCHANDLE (*Export)(const char* file, CImaExportInfo* info, int32_t processor, int32_t extra); // 165
    void* TransformBitmap;                                                                         // 166
    void* reserved167[29]; // 167 to 195
};
static_assert(sizeof(IMAFNTAB) == IMA_TABLE_SLOTS * sizeof(void*));

extern "C" {
DRAWCORE_API int32_t ImaGetInfo(IMAINFO* info);
DRAWCORE_API int32_t ImaInit(const IMAINITINFO* init, IMAFNTAB* table);
// The font engine that serves font `index` of the type manager, as its file
// is listed under "Font Engines", copied into `out` (at most size - 1 bytes,
// a UTF-8 sequence kept whole). Answers the length copied, or -1 for an
// index outside the font table or no buffer.
DRAWCORE_API int32_t ImaGetFontEngine(int32_t index, char* out, int32_t size);
}
