// The import-filter framework, built once and linked into every import
// filter: the instances and the function table, the run every importer
// follows, the run services (context, delivery, progress, reference files),
// settings and reports, the status and about dialogs, the input stream and
// the text conversions. A filter gives its descriptor (kHviFilter: identity,
// context type, steps, strings and dialogs) and the framework does the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <geoxform/Georef.h>
#include <hviframework/HviProtocol.h>
#include <platform/base/Resource.h>
#include <platform/base/StringTable.h>
#include <platform/ui/Messages.h>
#include <toolbase/Error.h>

// One open instance; the pointer is the handle the host holds.
struct HviInstance {
    uint16_t magic;
    plat::HINSTANCE hostModule;
    char appName[40];
    char iniPath[256];
    HVErrorFunc errorFunction;
    plat::HWND ownerWindow;
    uint16_t moduleId;
    uint16_t moduleClass;
    int16_t hostVersion;
    HviInstance* next;
    HviInstance* prev;
};

// The framework part of every importer's run context; importers derive
// their own context from it.
struct HviImportContext {
    HviInstance* instance;
    int32_t flags;
    char path[256];
    HviFunctionTable* callbacks;
    void* hostContext;
    void* savedCursor;
    plat::HWND statusDialog;
    bool cancelled;
    std::FILE* stream;
    // Raw reads of a file come through rawBuffer, the file's bytes from
    // rawBufferStart on: the descriptor's offset is the block's end, not
    // inputPosition.
    int rawHandle;
    std::vector<uint8_t> rawBuffer;
    uint32_t rawBufferStart;
    uint32_t inputSize;
    uint32_t inputPosition;
    const uint8_t* memoryData;
    uint32_t memorySize;
    const char* options;
    HviStatusBlock status;
};

// ---- the filter's descriptor ----

// The importer's own strings and resources, registered with the framework's
// at load.
struct HviFilterResources {
    const plat::StringEntry* strings;
    size_t stringCount;
    const plat::ResourceEntry* resources;
    size_t resourceCount;
};

// The filter's own context type, derived from HviImportContext: made
// value-initialised (null when memory ran out) and deleted by the framework.
struct HviContextType {
    HviImportContext* (*create)();
    void (*destroy)(HviImportContext* context);
};
template <class Context>
inline constexpr HviContextType HviContextOf = {
    []() -> HviImportContext* { return new (std::nothrow) Context{}; },
    [](HviImportContext* context) { delete static_cast<Context*>(context); }};

// A filter's part of a run, called by the framework in this order; a null
// step is skipped. The framework sets the context up from the request, asks
// the steps, wraps the test and import in the run's surroundings (wait
// cursor, status dialog, disabled owner) and the host's status calls, and
// deletes the context; a memory failure anywhere is reported and answered
// with HVI_MSG_GLOBAL_MEMORY.
struct HviImportSteps {
    // Before the options: what they and the test need (the input opened or
    // scanned, an engine loaded). HviResult::Ok to go on; anything else ends
    // the run with that result.
    int32_t (*prepare)(HviImportContext* context) = nullptr;
    // The options from the request, the profile and the options dialog; Ok
    // to go on (OptionsCancelled after a cancelled dialog).
    int32_t (*options)(HviImportContext* context) = nullptr;
    // With the request's Test flag (or always, see testAlways): false answers
    // NotThisFormat.
    bool (*test)(HviImportContext* context) = nullptr;
    // With the Import flag: the objects and the end marker; the run's result.
    int32_t (*import)(HviImportContext* context) = nullptr;
    // Last, however the run ended: closes and frees what the steps left open.
    void (*release)(HviImportContext* context) = nullptr;
};

struct HviFilterDescriptor {
    uint16_t moduleId;
    uint16_t capabilities; // the INFO entry's
    const char* version;   // the version note's text
    HviContextType context;
    HviImportSteps steps;
    HviFilterResources resources;
    // The test runs without the request's Test flag too.
    bool testAlways = false;
    // The import pass starts the status over at stage 1: the steps before it
    // report progress of their own.
    bool statusFromStart = false;
    // Once at load, after the gauge class is registered; false refuses the
    // load.
    bool (*startup)() = nullptr;
    // When an instance closes (CloseInstance answers 1 without it).
    int32_t (*closing)(HviInstance* instance) = nullptr;
};

// Supplied by each filter.
extern const HviFilterDescriptor kHviFilter;

// A step over the filter's own context type as a step of the descriptor:
// HviStep<FormatTest> for bool FormatTest(ShpImportContext*).
template <class Context, class Result> Context* HviStepContext(Result (*)(Context*));
template <auto Step> auto HviStep(HviImportContext* context) {
    return Step(static_cast<decltype(HviStepContext(Step))>(context));
}
// An options step that answers false for a cancelled dialog.
template <auto Step> int32_t HviDialogOptions(HviImportContext* context) {
    return HviStep<Step>(context) ? HviResult::Ok : HviResult::OptionsCancelled;
}

// The run of an ImportFile (data null) or ImportMemory request.
int32_t HviRunImport(HviInstance* instance, const HviImportRequest* request, const void* data, uint32_t size);

// ---- string ids and messages shared by every filter ----

inline constexpr unsigned HVI_STR_MAKER = 14000;
inline constexpr unsigned HVI_STR_DIRECTORY = 14001;
inline constexpr unsigned HVI_STR_DESCRIPTION = 14002;
inline constexpr unsigned HVI_STR_SHORT_NAME = 14003;
inline constexpr unsigned HVI_STR_EXTENSION = 14004;
inline constexpr unsigned HVI_STR_SECTION = 14006;
inline constexpr unsigned HVI_STR_VERSION_LABEL = 14007;
inline constexpr unsigned HVI_STR_VERSION = 14008;
inline constexpr unsigned HVI_STR_ABOUT_ITEM = 14010;
inline constexpr unsigned HVI_STR_LINE_LABEL = 14011;

inline constexpr unsigned HVI_KEY_DEFAULTS = 2000;
inline constexpr unsigned HVI_KEY_FORGET_OPTIONS = 2001;
inline constexpr unsigned HVI_KEY_SHOW_OPTION_DIALOG = 2002;

inline constexpr uint16_t HVI_MSG_RESOURCES = 14100;
inline constexpr uint16_t HVI_MSG_LOCAL_MEMORY = 14102;
inline constexpr uint16_t HVI_MSG_GLOBAL_MEMORY = 14103;
inline constexpr uint16_t HVI_MSG_INTERNAL = 14104;
inline constexpr uint16_t HVI_MSG_BAD_INSTANCE = 14105;
inline constexpr uint16_t HVI_MSG_STATUS_DIALOG = 14106;
inline constexpr uint16_t HVI_MSG_CANNOT_OPEN = 14107;
inline constexpr uint16_t HVI_MSG_READ_ERROR = 14108;
inline constexpr uint16_t HVI_MSG_BAD_FORMAT = 14109;
inline constexpr uint16_t HVI_MSG_NO_LINE_DIALOG = 14110;
inline constexpr uint16_t HVI_MSG_NO_COLOUR_DIALOG = 14111;
inline constexpr uint16_t HVI_MSG_BAD_PARAMETER = 14112;
inline constexpr uint16_t HVI_MSG_BAD_VALUE = 14113;
inline constexpr uint16_t HVI_MSG_REFERENCE_FILE = 14115;

// Report flags.
inline constexpr uint16_t HVI_REPORT_ERROR = 0x8001;
inline constexpr uint16_t HVI_REPORT_WARNING = 3;
inline constexpr uint16_t HVI_REPORT_REFERENCE = 1;
inline constexpr uint16_t HVI_REPORT_VERSION = 4;

// The option dialogs' system-menu command that opens the about dialog.
inline constexpr unsigned HVI_ABOUT_COMMAND = 600;

// ---- library state ----

plat::ModuleHandle HviModule();
const char* HviShortName();
// The filter's table (slots 0 to 14 its own entries and defaults).
const HviFunctionTable& HviTable();
uint16_t HviOpenInstanceCount();

// ---- run services ----

bool HviValidateInstance(const HviInstance* instance);
void HviInitContext(HviImportContext* context, HviInstance* instance, const HviImportRequest* request,
                    const void* memory, uint32_t memorySize);
int32_t HviDeliverObject(HviImportContext* context, HviObject* object);
int32_t HviSendEndMarker(HviImportContext* context);
void HviReportProgress(HviImportContext* context);
void HviPumpMessages(HviImportContext* context);
// The host's Status callback with the current block (skipped when the slot
// is null).
void HviCallStatus(HviImportContext* context);
bool HviReadReference(HviImportContext* context, HviObject* header);
bool HviCopyGeoref(unsigned flags, HviHeaderGeoref* block, const Geoxform::GEOREF& georef);
void HviFreeHeaderGeoref(HviHeaderGeoref* block);
// The host's DialogCreated answer (1 when the slot is null).
int32_t HviDialogCreated(HviImportContext* context, plat::HWND dialog);

// The run template's set-up (wait cursor, status dialog, disabled owner)
// and its undoing, for importers whose run follows it.
void HviBeginRun(HviImportContext* context);
void HviEndRun(HviImportContext* context);

// Bounds with y growing upward.
void HviEmptyRect(double rect[4]);
void HviExtendRect(double rect[4], double x, double y);

// ---- settings ----

int HviLoadString(unsigned id, char* buffer, int size);
std::string HviString(unsigned id, const char* fallback = "");
int32_t HviReadOptionInt(HviImportContext* context, unsigned sectionId, unsigned keyId, int32_t defaultValue);
double HviReadOptionReal(HviImportContext* context, unsigned sectionId, unsigned keyId, double defaultValue);
bool HviReadOptionString(HviImportContext* context, unsigned sectionId, const char* key, char* buffer,
                         int size);
int HviLookupOption(HviImportContext* context, const char* section, const char* key, const char* defaultText,
                    char* buffer, int size);
bool HviOptionGiven(const HviImportContext* context, const char* key);
bool HviOptionGivenById(const HviImportContext* context, unsigned keyId);
int32_t HviReadProfileInt(HviImportContext* context, unsigned sectionId, unsigned keyId,
                          int32_t defaultValue);
int HviReadProfileString(HviImportContext* context, unsigned sectionId, unsigned keyId, char* buffer,
                         int size);
void HviWriteProfileFlag(HviImportContext* context, unsigned sectionId, unsigned keyId, bool flag);
void HviWriteProfileReal(HviImportContext* context, unsigned sectionId, unsigned keyId, double value);
void HviWriteProfileString(HviImportContext* context, unsigned sectionId, unsigned keyId, const char* text);
void HviFileNamePart(const char* path, char* buffer, size_t size);
void HviStripExtension(char* text);
bool HviIsNumber(const char* text);

// The common option step of the metafile importers for one boolean option
// bit (their only option): the options word, or -1 for a cancelled dialog.
// `dialog` shows the importer's options dialog and answers true for OK.
struct HviFlagOption {
    unsigned keyId;
    uint32_t bit;
    uint32_t defaults;
};
int64_t HviMetafileOptionStep(HviImportContext* context, const HviFlagOption& option,
                              bool (*dialog)(HviImportContext* context, uint32_t* options));

// ---- reports ----

bool HviReportError(const HviInstance* instance, const char* sourceFile, int sourceLine, uint16_t messageId,
                    const char* text, uint16_t flags);
bool HviReportFileError(HviImportContext* context, const char* sourceFile, int sourceLine, uint16_t messageId,
                        int inputLine, uint16_t flags);
bool HviSendVersionNote(const HviInstance* instance, const char* version);
// The message text of an id (with the fallbacks).
std::string HviMessageText(uint16_t messageId);

#define HVI_REPORT(context, id, flags) HviReportFileError((context), __FILE__, __LINE__, (id), 0, (flags))

// ---- dialogs ----

int32_t HviShowStatusDialog(HviImportContext* context);
void HviDestroyStatusDialog(HviImportContext* context);
// The common part of an options dialog's WM_INITDIALOG: title with the file
// name, About item, context help, centring. Answers the host's
// DialogCreated result.
intptr_t HviInitOptionsDialog(plat::HWND dialog, HviImportContext* context);
// The common system commands of an options dialog: true when handled.
bool HviOptionsSysCommand(plat::HWND dialog, HviImportContext* context, plat::WPARAM command,
                          unsigned helpId);
void HviCentreOverParent(plat::HWND window);

// ---- input stream ----

bool HviStreamOpen(HviImportContext* context, const char* mode);
int HviStreamClose(HviImportContext* context);
bool HviStreamSeek(HviImportContext* context, uint32_t offset);
int HviStreamGetChar(HviImportContext* context);
int HviStreamGetLine(HviImportContext* context, char* buffer, int size);
bool HviRawOpen(HviImportContext* context, int mode);
int HviRawClose(HviImportContext* context);
int32_t HviRawRead(HviImportContext* context, void* buffer, uint32_t count);
int32_t HviRawReadHuge(HviImportContext* context, void* buffer, uint32_t count);
bool HviRawSeek(HviImportContext* context, uint32_t offset);

// ---- text ----

// Bytes in a font's character set as UTF-8: 0 and unknown sets as
// Windows-1252, 128 CP932, 129 CP949, 134 CP936, 136 CP950, 2 (symbol) as
// U+F000 plus the byte.
std::string HviTextFromCharset(const char* bytes, size_t length, int charset);
// UTF-16LE code units as UTF-8 (unpaired surrogates become U+FFFD).
std::string HviTextFromUtf16(const uint8_t* units, size_t count);
// Text of no declared encoding: valid UTF-8 is kept, anything else is read
// as Windows-1252.
std::string HviTextUndeclared(const char* bytes, size_t length);
