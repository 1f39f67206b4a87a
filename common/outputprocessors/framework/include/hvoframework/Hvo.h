// The output-processor framework compiled into every file processor: the
// instance list and the 82-slot table's common slots, the export context
// (its header _HVOCOM, the drawing state, the transform), the per-primitive
// metadata store and the reference file, options from the request and the
// profile, reports through the caller instance, and the output file.
//
// Each processor defines one HvoProcessorDesc (g_hvoProcessor) and fills the
// slots of its own drawing; everything else is here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <drawcore/HvoProcessor.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/drawcore.h>
#include <geoxform/Datum.h>
#include <geoxform/Georef.h>
#include <geoxform/Projection.h>
#include <platform/base/StringTable.h>
#include <toolbase/NamedID.h>

// One open instance (the host holds it as an opaque handle).
struct HvoInstance {
    uint16_t magic;
    plat::HINSTANCE hostModule;
    char appName[40];
    char iniPath[256];
    HVErrorFunc messageCallback;
    plat::HWND ownerWindow;
    uint16_t moduleId;
    uint16_t moduleClass;
    int16_t version;
    int32_t reserved;
    HvoInstance* next;
    HvoInstance* previous;
};

// Which metadata items the store holds.
enum HvoStoreFlag : int32_t {
    HVO_STORE_BLOCK = 0x01,
    HVO_STORE_PAIR = 0x02,
    HVO_STORE_PROJECTION = 0x04,
    HVO_STORE_DATUM = 0x08,
    HVO_STORE_TEXT = 0x10,
    HVO_STORE_LONG = 0x20,
    HVO_STORE_GEOREF = 0x40,
    HVO_STORE_NAMED_IDS = 0x80,
};
inline constexpr int32_t HVO_STORE_SPATIAL = HVO_STORE_PROJECTION | HVO_STORE_DATUM | HVO_STORE_GEOREF;

// Record types of the MetaData slot.
enum HvoMetaType : int32_t {
    HVO_META_Z = 5,
    HVO_META_PROJECTION = 6,
    HVO_META_DATUM = 7,
    HVO_META_NUMBERED_TEXT = 8,
    HVO_META_LONG = 9,
    HVO_META_GEOREF = 10,
    HVO_META_NAMED_ID = 11,
    HVO_META_COLUMNS = 12,
};

// The records of types 7 and 8 (type 11's is drawcore's HvoNamedIdRecord).
struct HvoDatumRecord {
    Geoxform::DatumType type;
    Geoxform::DATUM2WGS84 datum;
};
struct HvoNumberedText {
    int32_t number;
    const char* text;
};

// The record of type 12, which the interchange-format exporter reads: the
// columns of its attribute file (only the names are written).
struct MifColumn {
    char name[256];
    int32_t type;
    int32_t width;
};
struct MifColumnList {
    int32_t count;
    const MifColumn* columns;
};

// What the image exporter takes as the request's processor data (control
// option BIT_CTL_EXPORT_DATA); BIT_CTL_SPATIAL says the drawing carries a
// spatial reference.
class HVBitmapTagList;
inline constexpr int32_t BIT_CTL_SPATIAL = 0x20;
inline constexpr int32_t BIT_CTL_EXPORT_DATA = 0x40;
struct BitmapExportData {
    int32_t flags; // 1: the initial size is given, 2: the georeference may be rescaled
    int32_t initialWidth;
    int32_t initialHeight;
    HVBitmapTagList* tags;
};

struct HvoOutput;

// The framework header of every export context; the application receives a
// pointer to it and polls the cancel flag through HvoIsCancelled.
struct _HVOCOM {
    HvoInstance* instance;
    int32_t controlOptions;
    void* savedCursor;
    plat::HWND statusDialog;
    int32_t cancelFlag;
    plat::HWND ownerWindow;
    std::FILE* stream;
    int32_t fileHandle;
    char fileName[256];
    uint32_t statusTick;
    int32_t gaugePosition;
    HvoOpEntryPublic processorEntry;
    const char* optionString;
    HvoInitDialogCallback initDialogCallback;
    HvoExportNotifyCallback notifyCallback;
    char workBuffer[80];
    void* appData;
    int32_t reserved948;
    _HVPROGRESS progress;
    char numberFormat[80];
    int32_t referencePending;
    // The metadata store of the current primitive.
    int32_t storeFlags;
    int32_t blockLength;
    void* block;
    uint8_t pair[8];
    Geoxform::PROJDATA projection;
    Geoxform::DatumType datumType;
    Geoxform::DATUM2WGS84 datum;
    int32_t textNumber;
    char* text;
    int32_t longValue;
    Geoxform::GEOREF georef;
    HVNamedIDList* namedIds;
    int32_t reserved1940;
};

inline constexpr int32_t HVO_ODC_EXPORT = 6;

// Control options of the export request.
inline constexpr int32_t HVO_CTL_WAIT_CURSOR = 0x1;
inline constexpr int32_t HVO_CTL_STATUS_DIALOG = 0x2;
inline constexpr int32_t HVO_CTL_DISABLE_OWNER = 0x4;
inline constexpr int32_t HVO_CTL_PUMP = 0x8;
inline constexpr int32_t HVO_CTL_OPTIONS_DIALOG = 0x10;
inline constexpr int32_t HVO_CTL_REAL_BOXES = 0x100;

// The export context of every file processor: the header, then the drawing
// state the host sets. A processor derives its own context from it and
// lets HvoOdcOf<> give it the copy operations of push and pop.
struct HvoOdc {
    _HVOCOM com;
    int32_t odcKind = 0;
    uint32_t optionFlags = 0;
    uint32_t dialogFlags = 0;
    // APP lower-left x, y, file lower-left x, y, APP upper-right x, y, file upper-right x, y.
    double corners[8] = {};
    int32_t mapMode = 8;
    POINT windowOrg{0, 0};
    POINT windowExt{32767, 32767};
    int32_t penDirty = 1;
    int32_t brushDirty = 1;
    uint32_t lineColor = 0;
    uint32_t lineBkColor = 0;
    int32_t lineBkMode = 0;
    int32_t lineStyle = 0;
    int32_t lineWidth = 0;
    uint32_t fillColor = 0;
    uint32_t fillBkColor = 0;
    int32_t fillBkMode = 0;
    int32_t fillStyle = 1;
    std::vector<uint8_t> fillBitmap;
    POINT patternOrg{0, 0};
    HvoOdc* saved = nullptr;
    const IMAFNTAB* services = nullptr;
    hvs::tagGMAT3 transform{};
    char dialogCaption[40] = {};
    int32_t logicalResolution = 0;
    hvs::tagGRECT drawingBox{};
    hvs::tagGRECT scalingBox{};
    hvs::tagGRECT worldBox{};
    double scale = 0;
    double originX = 0;
    double originY = 0;
    _GDC* gdc = nullptr;
    CImaPolygon* clip = nullptr;
    // The file being written; shared by every pushed copy, owned by the live context.
    HvoOutput* output = nullptr;

    HvoOdc();
    virtual ~HvoOdc() = default;
    virtual HvoOdc* Clone() const = 0;
    virtual void AssignFrom(const HvoOdc& other) = 0;
    // What a pop keeps of the live context besides the framework's values.
    virtual void KeepAcrossPop(const HvoOdc& /*live*/) {}

protected:
    HvoOdc(const HvoOdc&) = default;
    HvoOdc& operator=(const HvoOdc&) = default;
};

template <class Derived> struct HvoOdcOf : HvoOdc {
    HvoOdc* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    void AssignFrom(const HvoOdc& other) override {
        static_cast<Derived&>(*this) = static_cast<const Derived&>(other);
    }
};

// The context behind a handle: the progress record's internal pointer
// names it (the handle itself is the header, as the host expects).
inline HvoOdc* HvoOdcFrom(HVOODC odc) {
    auto* com = static_cast<_HVOCOM*>(odc);
    return com ? static_cast<HvoOdc*>(com->progress.pInternal) : nullptr;
}

// What a processor gives the framework.
struct HvoProcessorDesc {
    uint16_t moduleId;
    uint16_t capabilities;
    const char* version;    // the version note's text
    const char* formatName; // the progress title
    const plat::StringEntry* strings;
    size_t stringCount;
    const char* sourceName; // reported as the source file of framework messages
    uint32_t metaTypes;     // bit n: MetaData type n goes to the store; other types are ignored
    // Last step of the module's attach (its dialogs' resources); false refuses the load.
    bool (*Startup)(plat::ModuleHandle module) = nullptr;
    // Makes the processor's context (zero state), or null when memory runs out.
    HvoOdc* (*NewOdc)();
    // Options, dialog and transform; false ends the creation without a
    // report when report is false (the user cancelled), else with 13609.
    bool (*Prepare)(HvoOdc* odc, bool& report);
    // Opens the output and writes what precedes the first primitive; false
    // after the processor reported why.
    bool (*Begin)(HvoOdc* odc) = nullptr;
    // Writes what follows the last primitive; false after a failed write.
    bool (*Finish)(HvoOdc* odc) = nullptr;
    // Fills the processor's drawing slots into the table.
    void (*FillSlots)(HvoFunctionTable& table);
};

extern const HvoProcessorDesc g_hvoProcessor;

// ---- module and instances --------------------------------------------------

plat::ModuleHandle HvoModule();
const char* HvoModuleShortName();
int HvoLiveInstanceCount();
bool HvoValidateInstance(const HvoInstance* instance);
// The complete table of the processor: the framework's slots and the processor's.
HvoFunctionTable HvoMakeTable();

// ---- reports ---------------------------------------------------------------

inline constexpr uint16_t HVO_FLAGS_ERROR = 0x8001;
inline constexpr uint16_t HVO_FLAGS_WARNING = 3;
inline constexpr uint16_t HVO_FLAGS_VERSION = 4;

bool HvoReportError(const HvoInstance* instance, const char* source, int line, uint16_t messageId,
                    const char* text, uint16_t flags);
bool HvoReport(const HvoOdc* odc, uint16_t messageId, uint16_t flags, const char* source = nullptr);
int HvoLoadString(unsigned id, char* buffer, int size);

enum HvoMessage : uint16_t {
    HVO_MSG_NO_RESOURCE = 13600,
    HVO_MSG_NO_LOCAL_MEMORY = 13602,
    HVO_MSG_NO_GLOBAL_MEMORY = 13603,
    HVO_MSG_INTERNAL = 13604,
    HVO_MSG_BAD_INSTANCE = 13605,
    HVO_MSG_BAD_COORDINATE = 13608,
    HVO_MSG_CANNOT_CREATE = 13609,
    HVO_MSG_NOTHING_PUSHED = 13611,
    HVO_MSG_OPEN_FAILED = 13612,
    HVO_MSG_WRITE_FAILED = 13613,
    HVO_MSG_NO_WINDOW_ODC = 13614,
    HVO_MSG_NO_BEGINPAINT_ODC = 13615,
    HVO_MSG_NO_METAFILE_ODC = 13616,
    HVO_MSG_NO_PRINTER_ODC = 13617,
    HVO_MSG_NO_BITMAP_ODC = 13618,
    HVO_MSG_CAPS_UNKNOWN = 13620,
    HVO_MSG_NO_VIEWPORT = 13621,
    HVO_MSG_NO_LOGTODEV = 13622,
    HVO_MSG_NO_DEVTOLOG = 13623,
    HVO_MSG_NO_STATUS_DIALOG = 13624,
    HVO_MSG_CHARACTERS_REPLACED = 13625,
};

// The framework's messages, for each processor's string table.
extern const plat::StringEntry kHvoFrameworkStrings[];
extern const size_t kHvoFrameworkStringCount;

// ---- the context -----------------------------------------------------------

int32_t HvoIsCancelled(_HVOCOM* com);
// The caps answers every file processor shares (indices 2 to 90); false for others.
bool HvoStandardCaps(const HvoOdc* odc, int32_t index, int32_t& answer);
// The number format's text for a real (16 significant digits, %G style).
int HvoFormatReal(double value, char* out, size_t size);
std::string HvoFormatReal(double value);
// Transforms points through the context's transform; false after 13603.
bool HvoTransformPoints(HvoOdc* odc, const hvs::tagGPOINT* points, size_t n,
                        std::vector<hvs::tagGPOINT>& out);
bool HvoClipHeld(const HvoOdc* odc);
bool HvoFinite(const hvs::tagGPOINT* points, size_t n);
// Warns once per context that a primitive with a non-finite coordinate was skipped.
void HvoWarnBadCoordinate(HvoOdc* odc);

// ---- metadata --------------------------------------------------------------

bool HvoStoreMeta(HvoOdc* odc, int32_t type, const void* record);
const HVNamedID* HvoFindNamedID(const HvoOdc* odc, const char* name);
void HvoClearStore(_HVOCOM* com);
bool HvoCopyStore(HvoOdc* destination, const HvoOdc* source);

// ---- options ---------------------------------------------------------------

inline constexpr unsigned HVO_KEY_DEFAULTS = 2000;
inline constexpr unsigned HVO_KEY_FORGET = 2001;
inline constexpr unsigned HVO_SECTION = 13707;

bool HvoOptionGiven(const HvoOdc* odc, unsigned keyId);
int HvoReadOptionInt(HvoOdc* odc, unsigned keyId, int defaultValue);
double HvoReadOptionReal(HvoOdc* odc, unsigned keyId, double defaultValue);
std::string HvoReadOptionString(HvoOdc* odc, unsigned keyId, const char* defaultValue);
void HvoWriteProfileFlag(HvoOdc* odc, unsigned keyId, bool value);
void HvoWriteProfileReal(HvoOdc* odc, unsigned keyId, double value);
void HvoWriteProfileLong(HvoOdc* odc, unsigned keyId, long value);
void HvoWriteProfileString(HvoOdc* odc, unsigned keyId, const char* value);

// The eight corners (APP lower-left x, y, file lower-left x, y, APP
// upper-right x, y, file upper-right x, y): from the request's scaling and
// world boxes, or from the keys firstKey to firstKey + 7 (option string,
// then profile); keys the option string names override either way.
void HvoScalingCorners(HvoOdc* odc, bool fromApp, unsigned firstKey);
// Corners without width or height (or not finite) cannot be mapped.
bool HvoCornersFlat(const double* corners);
// Turns the APP corners into logical units and builds the page-to-file
// transform; false when it would not be finite.
bool HvoSetCornerTransform(HvoOdc* odc);

// ---- output ----------------------------------------------------------------

// Opens the temporary beside the context's file; false after 13612.
bool HvoOpenOutput(HvoOdc* odc);
// Raw bytes and text; false when the write failed (the file will not be kept).
bool HvoWriteBytes(HvoOdc* odc, const void* bytes, size_t length);
bool HvoWriteText(HvoOdc* odc, const char* text);
bool HvoWriteLine(HvoOdc* odc, const char* text);
int64_t HvoBytesWritten(const HvoOdc* odc);
// Reports a failed write (13613) once per export; false (the report's answer).
bool HvoReportWriteFailure(HvoOdc* odc, const char* source);

// ---- dialogs ---------------------------------------------------------------

// The frame of an options dialog at WM_INITDIALOG: keeps the context with
// the window, sets the caption (application, own caption, file name) and
// asks the host's init callback; false when that says no.
bool HvoInitOptionsDialog(plat::HWND dialog, HvoOdc* odc, const char* ownCaption);
HvoOdc* HvoOptionsDialogOdc(plat::HWND dialog);
// What every options dialog does alike: its help topic (the Help button, the
// context-help command, F1) and the About entry of its system menu. True
// when the message was taken.
bool HvoOptionsDialogFrame(plat::HWND dialog, unsigned message, uintptr_t wParam, unsigned helpId);
// Reals in edits: the value read (0 for no number) and whether the text is one.
bool HvoGetDlgItemReal(plat::HWND dialog, int control, double& out);
void HvoSetDlgItemReal(plat::HWND dialog, int control, double value);
// What follows the last ':', '\\' or '/'.
const char* HvoFileNamePart(const char* path);

// ---- status ----------------------------------------------------------------

void HvoPumpMessages(HvoOdc* odc);
void HvoUpdateStatus(HvoOdc* odc);
// What an export context does to its surroundings while it lives: the wait
// cursor, the status dialog (a warning when it cannot be shown) and the
// disabled owner window of control options 1, 2 and 4; and their undoing.
void HvoStartControls(HvoOdc* odc);
void HvoEndControls(HvoOdc* odc);
// A known fraction of the work done: the status dialog's gauge shows the
// percentage (0 to 100), and its byte count is blank.
void HvoStatusDialogPercent(HvoOdc* odc, int percent);
