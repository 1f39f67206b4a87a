// drawcore's own records: the per-process instance, the full record of a
// listed output processor and the drawing handle, with the helpers every
// unit shares (the reporter, handle checks, processor calls).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <drawcore/ImaExport.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/ImportDraw.h>
#include <drawcore/drawcore.h>
#include <platform/base/Module.h>

#include "TextState.h"

struct HviFilterEntry;

namespace plat {
struct HMETAFILE__;
struct HENHMETAFILE__;
} // namespace plat

namespace drawcore {

inline constexpr uint32_t kInstanceMagic = 0x6449;
inline constexpr uint32_t kGdcMagic = 0x4447;
inline constexpr int kMaxInstances = 10;
inline constexpr int kMaxProcessors = 50;
inline constexpr uint32_t kMaxExtraBytes = 62824;
inline constexpr int kCtmStackDepth = 10;

// Severities.
inline constexpr uint16_t SEV_INTERNAL = 0xA001;
inline constexpr uint16_t SEV_NULL_SLOT = 0xA003;
inline constexpr uint16_t SEV_ERROR = 0x8001;
inline constexpr uint16_t SEV_ERROR3 = 0x8003;
inline constexpr uint16_t SEV_NOTICE = 0x8004;

// Message ids of drawcore's string table.
enum : unsigned {
    MSG_TABLE_FULL = 10800,
    MSG_NO_LOCAL_MEMORY = 10801,
    MSG_NO_GLOBAL_MEMORY = 10802,
    MSG_INTERNAL = 10803,
    MSG_TOO_MANY_POINTS = 10804,
    MSG_CANNOT_FIND = 10805,
    MSG_CANNOT_LOAD = 10806,
    MSG_CANNOT_INIT = 10807,
    MSG_INCOMPATIBLE = 10808,
    MSG_NOT_NATIVE = 10809,
    MSG_NO_NATIVE = 10810,
    MSG_TWO_NATIVE = 10811,
    MSG_BAD_ENTRY = 10812,
    MSG_DIALOG_ERROR = 10815,
    MSG_TOO_MANY_STYLES = 10816,
    MSG_BAD_LINE_STYLE = 10817,
    MSG_NULL_SLOT = 10818,
    MSG_TOO_MANY_PROCESSORS = 10819,
    MSG_NO_PROCESSORS = 10820,
    MSG_BAD_FILL_STYLE = 10821,
    MSG_SCREEN_COLOURS = 10822,
    STR_PROCESSOR_SECTION = 1003
};

struct HvoTextModeEntry {
    uint8_t flags;
    int16_t modes[7];
};

// Flags of a listed processor.
inline constexpr uint32_t OP_FLAG_NATIVE = 0x1;
inline constexpr uint32_t OP_FLAG_DEVICE = 0x2;

struct HvoOpEntry {
    HvoOpEntryPublic pub;
    plat::ModuleHandle module;
    uint16_t capabilities;
    uint32_t flags;
    HvoFunctionTable table;
    int32_t loadCount;
};

struct ProcessorInstance {
    HVOINSTANCE instance;
    int32_t refs;
};

// The registered line styles and fill patterns are found again by their
// bytes: a hash of them leads to the few indices that may hold the same
// record, which the caller compares in full. Ids stay 1000 + the index in
// registration order; the index only saves the walk over every record.
class RecordIndex {
public:
    // The index of the record whose bytes `same` accepts, or -1.
    template <class Same> long Find(const void* bytes, size_t size, Same same) const {
        auto [from, to] = map_.equal_range(Hash(bytes, size));
        for (auto it = from; it != to; ++it)
            if (same(it->second))
                return static_cast<long>(it->second);
        return -1;
    }
    // Throws std::bad_alloc, leaving the index as it was.
    void Add(const void* bytes, size_t size, size_t index) { map_.emplace(Hash(bytes, size), index); }
    void Clear() { map_ = {}; }

private:
    static uint64_t Hash(const void* bytes, size_t size) {
        uint64_t h = 1469598103934665603ull; // FNV-1a
        for (size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
        return h;
    }
    std::unordered_multimap<uint64_t, size_t> map_;
};

struct ImaInstance {
    uint32_t magic;
    int32_t processId;
    plat::HINSTANCE callerModule;
    plat::HWND ownerWindow;
    HVErrorFunc errorFunction;
    uint32_t clientVersion;
    char appName[41];
    char iniPath[257];
    std::vector<ImaLineStyleRecord> lineStyles;
    RecordIndex lineStyleIndex;
    std::vector<ImaVectorPattern*> fillPatterns;
    RecordIndex fillPatternIndex;
    ProcessorInstance processorInstances[kMaxProcessors];
    HvoTextModeEntry textModes[kMaxProcessors];
    int32_t processorCount;
    HvoOpEntry* processors;
    char defaultSymbolTypeface[257];
    int32_t markerAttribsFromLineAndFill;
    int32_t simulateHatchPatterns;
    int32_t simulatePies;
    int32_t defaultMarkerSizingMethod;
    int32_t logicalResolution;
};

struct _GDCState; // nothing: the handle itself is copied for a saved state

} // namespace drawcore

// The drawing handle. The caller's extra bytes follow the fixed record in
// their own block, so a saved state never carries them.
struct _GDC {
    uint32_t magic;
    drawcore::ImaInstance* instance;
    int32_t processorIndex;
    HVOINSTANCE processorInstance;
    int32_t kind;
    int32_t textDirty;
    int32_t faceChanged;
    HVOODC odc;
    hvs::tagGMAT3 ctm;
    int32_t ctmDepth;
    hvs::tagGMAT3 ctmStack[drawcore::kCtmStackDepth];
    _GDC* saved;
    double markerSize;
    int32_t marker;
    int32_t markerSizingMethod;
    int32_t lineStyle;
    double lineScale;
    int32_t lineEndStyles[2];
    double lineEndScale;
    HvoFunctionTable table;
    uint32_t extraCount;
    int32_t dashStyle;
    std::vector<double>* dashLengths; // the scaled lengths the cached generator was built from
    hvs::GClipRect* clipRect;
    hvs::tagGRECT clipRectSet;
    int32_t fillPattern;
    double vectorPatternScale;
    double vectorLineScale;
    POINT vectorPatternOrigin;
    CImaPolygon* pathPolygon;
    int32_t pathOpen;
    CImaPolygon* clipPolygon;
    hvs::GLineClipPolygon* lineClipper;
    hvs::GDashLineGenerator* dashGenerator;
    uint8_t* extra;
    drawcore::TextState text;
};

namespace drawcore {

// The library's module; its first use starts the library (RegisterLibraryResources).
plat::ModuleHandle LibraryModule();

// Registers the string table and every dialog of the library for `module`,
// once, until the library is unloaded.
void RegisterLibraryResources(plat::ModuleHandle module);
// The dialogs of the import-filter loader and of the save dialog.
void RegisterLoaderDialogs(plat::ModuleHandle module);
void RegisterSaveDialogs(plat::ModuleHandle module);

// Units tests reach are exported (DRAWCORE_API) but stay out of the public headers.

// The reporter of every drawcore operation; false for all severities drawcore uses.
bool ImaReportErrorAt(const char* file, int line, uint16_t severity, unsigned id, ...);
#define ImaReportError(...) ::drawcore::ImaReportErrorAt(__FILE__, __LINE__, __VA_ARGS__)
[[noreturn]] void ImaThrowException(int type);

DRAWCORE_API ImaInstance* ImaFindInstance();
// The instance, or a report of 10803 and null.
ImaInstance* RequireInstance();
// The handle when valid, else a report of 10803 and null. Only handles
// drawcore made and has not yet freed are ever read.
_GDC* CheckGDC(_GDC* gdc);
bool IsLiveHandle(const _GDC* gdc);

// Test seams: the process id and the screen's bits per pixel and planes.
using ProcessIdFunction = int32_t (*)();
using ScreenFormatFunction = bool (*)(int* bitsPerPixel, int* planes);
DRAWCORE_API void SetProcessIdFunction(ProcessIdFunction f);
DRAWCORE_API void SetScreenFormatFunction(ScreenFormatFunction f);

// The static table of drawcore's operations, filled unit by unit.
const IMAFNTAB& StaticTable();
void FillInstanceSlots(IMAFNTAB& t);
void FillProcessorSlots(IMAFNTAB& t);
void FillGdcSlots(IMAFNTAB& t);
void FillMatrixSlots(IMAFNTAB& t);
void FillClipSlots(IMAFNTAB& t);
void FillExportSlots(IMAFNTAB& t);
void FillLineSlots(IMAFNTAB& t);
void FillFillSlots(IMAFNTAB& t);
void FillAreaSlots(IMAFNTAB& t);
void FillMarkerSlots(IMAFNTAB& t);
void FillMathTextSlots(IMAFNTAB& t);
void FillBitmapSlots(IMAFNTAB& t);

// Processor host.
bool ReadOutputProcessorList(ImaInstance* inst);
DRAWCORE_API bool ParseOutputProcessorEntry(const char* profile, const char* section, const char* key,
                                            HvoOpEntry* out);
bool LoadOutputProcessor(int index);
void ReleaseOutputProcessor(int index);
HVOINSTANCE OpenProcessorInstance(int index);
void ReleaseProcessorInstance(int index);
int32_t GetOutputProcessorCount();
int32_t GetOutputProcessorInfo(int32_t index, HvoProcessorInfo* out);
void FreeProcessors(ImaInstance* inst);

// Handles.
GDCHANDLE CreateWindowGDC(plat::HWND window, int32_t processor, int32_t extra);
int32_t DestroyGDC(GDCHANDLE gdc);
GDCHANDLE CreateExportGDC(const char* file, HvoExportRequest* request, int32_t processor, int32_t extra);

// Built-in hatches and the pattern registry.
bool RegisterBuiltinPatterns(ImaInstance* inst);
void FreeStylesAndPatterns(ImaInstance* inst);

// Shared drawing internals.
int Caps(_GDC* gdc, int index);
bool IsClipPolygonActive(_GDC* gdc);
bool DeviceClipBox(_GDC* gdc, RECT* box);
int OutputPolyline(_GDC* gdc, const hvs::tagGPOINT* points, int count);
int OutputPolyPolyline(_GDC* gdc, const hvs::tagGPOINT* points, const unsigned* counts, int lines);
int ClipAndOutputPolyline(_GDC* gdc, const hvs::tagGPOINT* points, int count);
// A polyline in world coordinates, cut by the world clip rectangle.
int DrawWorldLine(_GDC* gdc, const hvs::tagGPOINT* points, int count);
int OutputSegments(_GDC* gdc, const std::vector<hvs::GLine2>& segments);
int OutputPolylinePieces(_GDC* gdc, const std::vector<hvs::GPolyline>& pieces);
int OutputPolygon(_GDC* gdc, const hvs::tagGPOINT* points, int count);
int OutputPolyPolygon(_GDC* gdc, const hvs::tagGPOINT* points, const unsigned* counts, int contours);
int FillWithVectorPattern(_GDC* gdc, const hvs::tagGPOINT* points, const unsigned* counts, int contours,
                          const ImaVectorPattern* pattern);
int HatchPatternFor(int style);
int32_t GetFillStyle(_GDC* gdc);
int32_t SetFillStyle(_GDC* gdc, int32_t style);
int32_t GetLineStyle(_GDC* gdc);
int32_t SetLineStyle(_GDC* gdc, int32_t style);
DRAWCORE_API bool HasSkewOrPerspective(const hvs::tagGMAT3* m);
DRAWCORE_API double GetRotationAngle(const hvs::tagGMAT3* m);
DRAWCORE_API double GetAspectRatio(const hvs::tagGMAT3* m);
int32_t TransformPoints(const hvs::tagGMAT3* m, const void* in, void* out, int32_t count, int32_t format);
void TransformToOutput(_GDC* gdc, const hvs::tagGPOINT* in, hvs::tagGPOINT* out, int count);
DRAWCORE_API bool IntersectRects(hvs::tagGRECT* a, const hvs::tagGRECT* b);
// The extension of a file name (after its last dot), empty when it has none.
std::string ExtensionOf(const char* file);
std::string LowerCase(std::string s);
// The processor at file-type position `position` (from 1) of the Save-As
// dialog's list, or -1.
int ProcessorAtFileType(ImaInstance* inst, int position);
DRAWCORE_API int FindProcessorByExtension(ImaInstance* inst, const char* file);
DRAWCORE_API std::vector<int> FileTypeList(ImaInstance* inst);
DRAWCORE_API std::string BuildExportFilter(ImaInstance* inst);
DRAWCORE_API bool ExportGeometry(const hvs::tagGRECT& logBox, const hvs::tagGRECT& pageBox, double& S,
                                 double& originX, double& originY);
DRAWCORE_API bool ValidateExportFileName(ImaInstance* inst, _IMAEXPFILE* file, const char* title,
                                         const char* typed, std::string path, int filterIndex);
DRAWCORE_API bool RectContainsRect(hvs::tagGRECT* outer, hvs::tagGRECT* inner);

// Bitmaps, metafiles and drawings run through an import filter.
DRAWCORE_API int32_t DrawDIB(GDCHANDLE gdc, const hvs::tagGRECT* destination, const IMADIB* dib);
DRAWCORE_API int32_t DrawHVBitmap(GDCHANDLE gdc, const hvs::tagGRECT* destination, IMABITMAP* bitmap);
DRAWCORE_API int32_t WinEnhMetafile(_GDC* gdc, plat::HENHMETAFILE__* metafile,
                                    const hvs::tagGRECT* destination, hvs::tagGRECT* source);
DRAWCORE_API int32_t WinMetafile(_GDC* gdc, plat::HMETAFILE__* metafile, const hvs::tagGRECT* destination,
                                 hvs::tagGRECT* source);

// The import-filter list: one profile value split into its fields, and the
// extension a file name gives the filter choice (empty when none).
DRAWCORE_API void ParseFilterEntry(const char* key, const char* value, HviFilterEntry* out);
DRAWCORE_API std::string FilterExtensionOf(const char* fileName);

// Brackets one public primitive with the processor's BeginPrimitive and
// EndPrimitive. A processor without them cannot take primitives: the bracket
// reports the missing slot and the primitive fails.
bool NullSlot(const char* name);
class PrimitiveBracket {
public:
    explicit PrimitiveBracket(_GDC* gdc) : gdc_(gdc) {
        ok_ = gdc_->table.BeginPrimitive && gdc_->table.EndPrimitive;
        if (ok_)
            gdc_->table.BeginPrimitive(gdc_->odc);
        else
            NullSlot(gdc_->table.BeginPrimitive ? "EndPrimitive" : "BeginPrimitive");
    }
    ~PrimitiveBracket() {
        if (ok_)
            gdc_->table.EndPrimitive(gdc_->odc);
    }
    bool Ok() const { return ok_; }
    PrimitiveBracket(const PrimitiveBracket&) = delete;
    PrimitiveBracket& operator=(const PrimitiveBracket&) = delete;

private:
    _GDC* gdc_;
    bool ok_ = false;
};

// Every slot is tested before a call: a missing one is reported and fails.
#define HVO_SLOT(gdc, slot) ((gdc)->table.slot ? true : ::drawcore::NullSlot(#slot))

// Point counts drawcore refuses before it sizes a buffer.
inline constexpr long long kMaxLogPoints = 536870910;
inline constexpr long long kMaxWorldPolygonPoints = 268435454;
// Refuses a count past the limit with the "too many points" report.
bool TooManyPoints(long long n, long long limit);
// Logical points as doubles: false, with the memory report, when they do not fit.
bool LogPointsToDoubles(const POINT* in, long long n, std::vector<hvs::tagGPOINT>& out);
inline constexpr long long kMax3dPoints = 178956969;

} // namespace drawcore
