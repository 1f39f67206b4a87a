// Export through output processors: the export records, the request built
// for the processor, metadata, the processor lookup by file name and the
// Save-As dialog's filter, extension and validation rules.
#include "Internal.h"
#include "PointBuffer.h"
#include "SaveDialog.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

#include <drawcore/ImaExport.h>
#include <platform/base/MessageBox.h>

namespace drawcore {

namespace {

// While this is null, ExportDialog runs the built-in RunExportSaveDialog; once set, the hook gets
// the request instead. It is one plain global shared by the whole process.
ImaSaveDialogFunction g_saveDialog = nullptr;

int32_t RoundHalfAway(double v) {
    return RoundToInt32(v);
}

// Export puts this in the request when the caller gave no dialog callback, so the field does not
// go out null.
int DefaultInitDialogCallback(plat::HWND, _HVOCOM*) {
    return 1;
}

// Stands in for a missing notify callback in the same way and ignores its arguments.
void DefaultExportNotifyCallback(_HVOCOM*, int32_t, void*) {}

// Tells whether two intervals run in the same direction. An empty interval counts as ascending
// because of the <=, so (0, 0) against (5, 9) is true and (0, 0) against (9, 5) is false.
bool SameWay(double a1, double a2, double b1, double b2) {
    return (a1 <= a2) == (b1 <= b2);
}

void RoundBox(const hvs::tagGRECT& r, int32_t out[4]) {
    out[0] = RoundHalfAway(r.left);
    out[1] = RoundHalfAway(r.top);
    out[2] = RoundHalfAway(r.right);
    out[3] = RoundHalfAway(r.bottom);
}

} // namespace

// Gives the text after the last dot, without the dot. "a/plan.tar.gz" gives "gz"; "plan" and
// "plan." both give an empty string, so callers cannot tell a missing extension from a bare
// trailing dot. Null is treated as an empty name.
std::string ExtensionOf(const char* file) {
    std::string name(file ? file : "");
    // The folder part is cut off first, otherwise the dot in "v1.2/plan" would yield "2/plan" as
    // an extension.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string LowerCase(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which a signed
    // char holds for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns the dialog's 1-based filter index into an index in inst->processors. It has to use the
// same FileTypeList order as BuildExportFilter, or the chosen type would name another processor.
// Positions outside the list, 0 included, give -1.
int ProcessorAtFileType(ImaInstance* inst, int position) {
    std::vector<int> list = FileTypeList(inst);
    return position >= 1 && position <= static_cast<int>(list.size()) ? list[position - 1] : -1;
}

// The scale and origin of an export: logical units per page unit along the
// longer side of the logical box. False when the page box has no extent there.
bool ExportGeometry(const hvs::tagGRECT& L, const hvs::tagGRECT& P, double& S, double& originX,
                    double& originY) {
    // Extents are taken without sign, so flipped boxes still give a positive scale; direction is
    // dealt with in the origins below. When width and height are equal, the height is used.
    double lw = std::fabs(L.right - L.left), lh = std::fabs(L.bottom - L.top);
    double pw = std::fabs(P.right - P.left), ph = std::fabs(P.bottom - P.top);
    double page = lw > lh ? pw : ph;
    // Written as a negated comparison so that a NaN extent is refused along with zero.
    if (!(page > 0.0) || !std::isfinite(page))
        return false;
    // A logical box 200 wide and 100 high on a page box 20 wide gives S = 200 / 20 = 10.
    S = (lw > lh ? lw : lh) / page;
    // The origin is chosen so that the left edges coincide: logical = origin + S * page when both
    // axes run the same way, origin - S * page when they are opposed. With S = 10, logical top 100
    // and bottom 0, page top 0 and bottom 10, originY is 100, and page y 10 lands on 100 - 10 * 10
    // = 0.
    originX = SameWay(L.left, L.right, P.left, P.right) ? L.left - S * P.left : L.left + S * P.left;
    originY = SameWay(L.top, L.bottom, P.top, P.bottom) ? L.top - S * P.top : L.top + S * P.top;
    return true;
}

namespace {

// Copies the caller's settings into a request on the stack, adds the processor's entry and lets
// CreateExportGDC open the handle. The result is null without an instance or info, for a page box
// without extent and for a processor index that cannot be looked up. The options string and data
// blocks go in as pointers still owned by the caller's side.
GDCHANDLE Export(const char* file, CImaExportInfo* info, int32_t processor, int32_t extra) {
    ImaInstance* inst = RequireInstance();
    if (!inst || !info)
        return nullptr;
    hvs::tagGRECT L = info->GetLogBBox();
    hvs::tagGRECT P = info->GetPageBBox();
    CImaLogToWorld pair = info->GetLogToWorld();
    double S = 0, originX = 0, originY = 0;
    if (!ExportGeometry(L, P, S, originX, originY)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return nullptr;
    }
    HvoExportRequest request{};
    request.ownerWindow = inst->ownerWindow;
    // Bit 0x100 is added to whatever control options the caller chose.
    request.controlOptions = info->GetCtlOptions() | 0x100;
    // S counts logical units per page unit; dividing by the resolution makes it a multiple of
    // that. S = 2000 at a resolution of 1000 gives 2.
    request.scale = S / inst->logicalResolution;
    request.originX = originX;
    request.originY = originY;
    request.logicalResolution = inst->logicalResolution;
    // The integer boxes are rounded copies; the exact boxes travel beside them in logBox and
    // scaleLogBox.
    RoundBox(L, request.logBoxInt);
    RoundBox(pair.SCLog, request.scaleLogBoxInt);
    request.worldBox = pair.SCWorld;
    request.options = info->GetOptionsStringPtr();
    request.initDialogCallback =
        info->GetInitDialogCallback() ? info->GetInitDialogCallback() : DefaultInitDialogCallback;
    request.notifyCallback =
        info->GetExportNotifyCallback() ? info->GetExportNotifyCallback() : DefaultExportNotifyCallback;
    HvoProcessorInfo processorInfo{};
    if (!GetOutputProcessorInfo(processor, &processorInfo))
        return nullptr;
    request.opEntry = processorInfo.entry;
    request.appData = info->GetAppExportDataPtr();
    request.opData = info->GetOPExportDataPtr();
    request.logBox = L;
    request.scaleLogBox = pair.SCLog;
    GDCHANDLE gdc = CreateExportGDC(file, &request, processor, extra);
    // These two fields are read back only after CreateExportGDC has had the request. They are
    // stored even if no handle came back, in which case they are whatever the call left there,
    // null at the start.
    info->SetOPCancelCheckFunction(request.cancelCheck);
    info->SetOPCommonContextHandle(request.commonContext);
    return gdc;
}

// Kinds 0 to 3 are rewritten as named identifiers of kind 11, so the processor sees one form for
// them; other kinds pass through with their data untouched. Kind 1 becomes a record named
// "Secondary". The result is 0 for a bad handle, else the processor's own answer.
int32_t MetaData(GDCHANDLE h, int32_t kind, const void* data) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    static const char* const kNames[4] = {"Primary", "Secondary", "ID3", "ID4"};
    // Without data, the content type and value stay zero and just the name is sent. The record
    // lives on this stack frame, so its address is good for the length of the call below.
    HvoNamedIdRecord attribute{};
    if (kind >= 0 && kind <= 3) {
        attribute.name = kNames[kind];
        if (data) {
            const auto* id = static_cast<const HvoIdentifierRecord*>(data);
            attribute.contentType = id->contentType;
            attribute.value = id->value;
        }
        kind = 11;
        data = &attribute;
    }
    // A processor without a metadata entry counts as success, so a caller that stops on 0 can
    // still export through it.
    if (!gdc->table.MetaData)
        return 1;
    return gdc->table.MetaData(gdc->odc, kind, data);
}

// Device entries are kept out of the file-type list and out of the lookup by extension.
bool FileTypeEntry(const HvoOpEntry& e) {
    return !(e.flags & OP_FLAG_DEVICE);
}

// Returns 1 for a match and 2 for none. The index is written in both cases, as -1 when nothing
// matched or there is no instance.
int32_t GetOutputProcessorForFile(const char* file, int32_t* index) {
    ImaInstance* inst = RequireInstance();
    int found = inst ? FindProcessorByExtension(inst, file) : -1;
    if (index)
        *index = found;
    return found >= 0 ? 1 : 2;
}

int32_t ExportDialog(const char* title, _IMAEXPFILE* file);

} // namespace

// Looks up the extension without regard to case and accepts a single match. If two file processors
// share the extension the answer is -1, as it is for none, because the name alone cannot decide
// between them.
int FindProcessorByExtension(ImaInstance* inst, const char* file) {
    std::string ext = ExtensionOf(file);
    if (ext.empty())
        return -1;
    int found = -1;
    int matches = 0;
    for (int i = 0; i < inst->processorCount; ++i) {
        const HvoOpEntry& e = inst->processors[i];
        if (FileTypeEntry(e) && strcasecmp(e.pub.extension, ext.c_str()) == 0) {
            found = i;
            ++matches;
        }
    }
    return matches == 1 ? found : -1;
}

// The processors of the file-type list, in profile order.
std::vector<int> FileTypeList(ImaInstance* inst) {
    std::vector<int> list;
    // Looping over positions first yields the order of listPosition without a sort. Entries with
    // equal positions keep their array order, and an entry whose position lies outside 0 to
    // processorCount - 1 is left out.
    for (int position = 0; position < inst->processorCount; ++position)
        for (int i = 0; i < inst->processorCount; ++i)
            if (inst->processors[i].pub.listPosition == position && FileTypeEntry(inst->processors[i]))
                list.push_back(i);
    return list;
}

// Builds the double-null-terminated list the file dialogs take: a description, a null, a pattern,
// a null for each type, then one more null. An entry "Plot" with extension "plt" becomes "Plot
// (*.plt)", null, "*.plt", null. The embedded nulls mean the string's length must come from
// size(), not strlen.
std::string BuildExportFilter(ImaInstance* inst) {
    std::string filter;
    for (int i : FileTypeList(inst)) {
        const HvoOpEntryPublic& e = inst->processors[i].pub;
        filter += std::string(e.name) + " (*." + e.extension + ")";
        filter += '\0';
        filter += std::string("*.") + e.extension;
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

namespace {

// Carries ExportDialog's arguments through the hook's untyped context pointer. It borrows its
// pointers and lives on ExportDialog's stack, so it must not be kept after the dialog returns.
struct DialogContext {
    ImaInstance* inst;
    _IMAEXPFILE* file;
    const char* title;
};

} // namespace

// The validation of an accepted name: the path completed with the selected
// type's extension, the processor chosen, and a question before an existing
// file is replaced. False keeps the dialog open.
bool ValidateExportFileName(ImaInstance* inst, _IMAEXPFILE* file, const char* title, const char* typed,
                            std::string path, int filterIndex) {
    // The selected file type is the starting choice; a recognised extension in the name overrides
    // it further down.
    int processor = ProcessorAtFileType(inst, filterIndex);
    std::string typedText(typed ? typed : "");
    // A name typed with a quotation mark is taken literally: no extension is added or removed, and
    // the selected type decides the processor.
    if (typedText.find('"') == std::string::npos) {
        std::string ext = ExtensionOf(path.c_str());
        if (ext.empty()) {
            // The dot is added unless the name already ends in one, so with type CGM both "plan"
            // and "plan." become "plan.cgm".
            if (path.empty() || path.back() != '.')
                path += '.';
            if (processor >= 0)
                path += LowerCase(inst->processors[processor].pub.extension);
        } else {
            // When the path ends in another extension than the typed text, that ending is removed
            // again, with its dot. Typed "plan.eps" with path "plan.eps.cgm" goes back to
            // "plan.eps", and the lookup below can then pick the processor for eps.
            std::string typedExt = ExtensionOf(typedText.c_str());
            if (!typedExt.empty() && strcasecmp(typedExt.c_str(), ext.c_str()) != 0)
                path.resize(path.size() - ext.size() - 1);
        }
        // An extension that names one processor wins over the selected type. Otherwise it is
        // treated as part of the name and the type's own is appended: "plan.v2" with type CGM
        // becomes "plan.v2.cgm".
        int byExtension = FindProcessorByExtension(inst, path.c_str());
        if (byExtension >= 0) {
            processor = byExtension;
        } else if (processor >= 0) {
            path += std::string(".") + LowerCase(inst->processors[processor].pub.extension);
        }
    }
    // Stored before the question about replacing, so the index may have changed even when the user
    // declines; it is -1 if no processor was found.
    file->processorIndex = processor;
    if (std::filesystem::exists(path)) {
        std::string text = path + " already exists ...\r\n\r\nDo you want to replace it?";
        // The second button, No, is the default, and an answer other than Yes keeps the dialog
        // open.
        int answer = plat::MessageBox(inst->ownerWindow, text.c_str(), title,
                                      plat::MB_YESNO | plat::MB_ICONEXCLAMATION | plat::MB_DEFBUTTON2);
        if (answer != plat::IDYES)
            return false;
    }
    // The name is stored last, so a declined replacement leaves fileName as it was.
    std::snprintf(file->fileName, sizeof file->fileName, "%s", path.c_str());
    return true;
}

namespace {

// Unpacks the context for the hook. A null path becomes an empty string, since the std::string
// parameter cannot be built from null.
bool ValidateFromDialog(void* context, const char* typed, const char* fullPath, int filterIndex) {
    auto* c = static_cast<DialogContext*>(context);
    return ValidateExportFileName(c->inst, c->file, c->title, typed, fullPath ? fullPath : "", filterIndex);
}

// Splits the proposed name into folder, stem and extension, runs the dialog and returns 1 for an
// accepted name, 2 for cancel or failure. The accepted path and processor reach the record through
// ValidateExportFileName, not through the dialog's result.
int32_t ExportDialog(const char* title, _IMAEXPFILE* file) {
    ImaInstance* inst = RequireInstance();
    if (!inst || !file)
        return 2;
    std::filesystem::path proposed(file->fileName);
    std::string folder = proposed.parent_path().string();
    std::string name = proposed.filename().string();
    std::string ext = ExtensionOf(name.c_str());
    // "plots/plan.cgm" gives folder "plots", extension "cgm" and stem "plan"; the extra 1 removes
    // the dot.
    std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    std::snprintf(file->fileName, sizeof file->fileName, "%s", stem.c_str());
    std::string filter;
    try {
        filter = BuildExportFilter(inst);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 2;
    }
    // Filter indexes start at 1. The first type with the proposed extension is preselected, and
    // the first in the list if there is none; unlike FindProcessorByExtension, a shared extension
    // is no obstacle here.
    int initial = 1;
    if (!ext.empty()) {
        std::vector<int> list = FileTypeList(inst);
        for (size_t k = 0; k < list.size(); ++k)
            if (strcasecmp(inst->processors[list[k]].pub.extension, ext.c_str()) == 0) {
                initial = static_cast<int>(k + 1);
                break;
            }
    }
    std::string current = folder.empty() ? std::filesystem::current_path().string() : folder;
    int result;
    if (g_saveDialog) {
        DialogContext context{inst, file, title};
        ImaSaveDialogRequest request{inst->ownerWindow, filter.c_str(),     initial,
                                     file->fileName,    current.c_str(),    title,
                                     ext.c_str(),       ValidateFromDialog, &context};
        result = g_saveDialog(&request);
    } else {
        result = RunExportSaveDialog(inst, file, title, filter, initial, current, ext);
    }
    if (result == 1)
        return 1;
    // A negative result is an error whose number is reported with its sign turned; 0 is a plain
    // cancel and stays silent.
    if (result < 0)
        ImaReportError(SEV_ERROR3, MSG_DIALOG_ERROR, static_cast<unsigned>(-result));
    return 2;
}

} // namespace

// Puts the functions of this unit's unnamed namespace into the table through which callers reach
// them.
void FillExportSlots(IMAFNTAB& t) {
    t.Export = Export;
    t.MetaData = MetaData;
    t.GetOutputProcessorForFile = GetOutputProcessorForFile;
    t.ExportDialog = ExportDialog;
}

} // namespace drawcore

// Passing null brings the built-in dialog back.
void ImaSetSaveDialogFunction(ImaSaveDialogFunction function) {
    drawcore::g_saveDialog = function;
}

// ---- exported records -----------------------------------------------------

CImaLogToWorld::CImaLogToWorld() : SCLog{}, SCWorld{} {}
CImaLogToWorld::CImaLogToWorld(const hvs::tagGRECT& scLog, const hvs::tagGRECT& scWorld)
    : SCLog(scLog), SCWorld(scWorld) {}

CImaExportInfo::CImaExportInfo(int ctl, const hvs::tagGRECT& log, const hvs::tagGRECT& page,
                               const CImaLogToWorld& pair, const char* text, void* appData,
                               HvoInitDialogCallback initDialog, HvoExportNotifyCallback notify, void* opData)
    : logToWorld(pair) {
    Initialize(ctl, log, page, text, appData, initDialog, notify, opData);
}

// The options text is duplicated by Initialize so that both objects own one, while the application
// and processor data pointers are shared. The cancel check and common context of an earlier export
// are not taken over.
CImaExportInfo::CImaExportInfo(const CImaExportInfo& other) : logToWorld(other.logToWorld) {
    Initialize(other.ctlOptions, other.logBBox, other.pageBBox, other.options, other.appExportData,
               other.initDialogCallback, other.exportNotifyCallback, other.opExportData);
}

CImaExportInfo& CImaExportInfo::operator=(const CImaExportInfo& other) {
    // Without this test, FreeAll would free the very options string that Initialize is about to
    // copy.
    if (this == &other)
        return *this;
    FreeAll();
    logToWorld = other.logToWorld;
    Initialize(other.ctlOptions, other.logBBox, other.pageBBox, other.options, other.appExportData,
               other.initDialogCallback, other.exportNotifyCallback, other.opExportData);
    return *this;
}

CImaExportInfo::~CImaExportInfo() {
    FreeAll();
}

// Sets options to null without freeing it, so it may run just on a new object or after FreeAll;
// otherwise the old string leaks. It returns false when the options text could not be copied; null
// text is accepted and leaves options null. logToWorld is left to the callers.
bool CImaExportInfo::Initialize(int ctl, const hvs::tagGRECT& log, const hvs::tagGRECT& page,
                                const char* text, void* appData, HvoInitDialogCallback initDialog,
                                HvoExportNotifyCallback notify, void* opData) {
    ctlOptions = ctl;
    logBBox = log;
    pageBBox = page;
    appExportData = appData;
    initDialogCallback = initDialog;
    exportNotifyCallback = notify;
    opExportData = opData;
    opCancelCheck = nullptr;
    opCommonContext = nullptr;
    // Must come before SetOptionsString, which frees whatever options points to.
    options = nullptr;
    return !text || SetOptionsString(text);
}

bool CImaExportInfo::SetOptionsString(const char* text) {
    if (!text)
        return false;
    // Copying before freeing keeps the old string when memory runs out, and allows text to be the
    // current options string itself.
    char* copy = strdup(text);
    if (!copy) {
        ImaReportError(drawcore::SEV_ERROR, drawcore::MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    FreeOptionsStr();
    options = copy;
    return true;
}

void CImaExportInfo::FreeAll() {
    FreeOptionsStr();
}

void CImaExportInfo::FreeOptionsStr() {
    // Matches the strdup in SetOptionsString. Clearing the pointer makes a second call harmless,
    // since free accepts null.
    std::free(options);
    options = nullptr;
}

_IMAEXPFILE::_IMAEXPFILE() : fileName{}, selectedOnly(0), processorIndex(0), reserved264(0), noSelection(0) {
    std::memset(reserved272, 0, sizeof reserved272);
}

_HVOBITEXPDATA::_HVOBITEXPDATA() {
    std::memset(bytes, 0, sizeof bytes);
}
