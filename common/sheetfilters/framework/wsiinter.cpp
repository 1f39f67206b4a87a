// One import run: the context, the steps in their fixed order, record
// delivery, options, the status and about dialogs and run messages.
#include <sheetfilters/WsiFramework.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include <platform/base/Kernel.h>
#include <platform/base/Menu.h>
#include <platform/base/Profile.h>
#include <platform/base/Text.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

namespace {

constexpr const char* kInterUnit = "wsiinter";
constexpr int kStatusGauge = 100;
constexpr int kStatusDescription = 101;
constexpr int kStatusFileName = 102;
constexpr int kStatusText = 103;
constexpr uint32_t kStatusDelayMs = 1000;
constexpr size_t kRunMessageBytes = 347;

// Splits "a=1;b=2" into "a=1\0b=2\0\0"; an empty entry ends the list.
bool SplitOptions(WsiImportContext* context, const char* options) {
    // Having no option string is not a failure; context->options is then left as it was.
    if (!options)
        return true;
    const size_t n = std::strlen(options);
    try {
        // The two extra zero bytes end the last entry and then the list. "a=1;b=2" has 7
        // characters, so 9 bytes are stored.
        context->optionStore.assign(n + 2, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < n; ++i)
        context->optionStore[i] = options[i] == ';' ? '\0' : options[i];
    // The options pointer refers into optionStore, so the store must not be changed or reallocated
    // while options are still being looked up.
    context->options = context->optionStore.data();
    return true;
}

// Replaces the first "%s" by plain text search, so other percent signs in the message or the
// argument have no effect. A null argument counts as empty, and a text without "%s" comes back
// unchanged.
std::string ReplaceFirstArgument(const char* text, const char* argument) {
    std::string out(text);
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, argument ? argument : "");
    return out;
}

// Builds the final message as text, line break, path and, for a lineNumber of 0 or more, the line
// label with the number. Callers pass -1 when no input line applies.
bool SendRunText(const WsiImportContext* context, const char* unit, int line, unsigned id, std::string text,
                 int lineNumber, uint16_t flags) {
    text += "\r\n";
    text += context->path;
    if (lineNumber >= 0) {
        char label[64];
        if (!WsiLoadString(WSI_STR_LINE, label, sizeof label))
            std::strcpy(label, " Line ");
        text += label;
        text += std::to_string(lineNumber);
    }
    // The cut comes after everything is joined, so an overlong message loses its tail first: the
    // line number, then the path.
    plat::Utf8Truncate(text, kRunMessageBytes);
    return WsiReport(context->instance, unit, line, id, text.c_str(), flags);
}

// Falls back to a fixed English sentence, so a missing string still produces a report.
std::string MessageText(unsigned id) {
    char text[512];
    if (!WsiLoadString(id, text, sizeof text))
        return "Unable to load error message string";
    return text;
}

// The part of a path behind its last colon, slash or backslash.
const char* FileNamePart(const char* path) {
    // For "C:\data\book.xls" the name moves on after the colon and each backslash and ends at
    // "book.xls". A path without separators is returned whole, one ending in a separator gives an
    // empty string.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// Gives the host a chance to adjust a new dialog. Without a callback the answer is 1, and both
// dialog procedures pass the answer on as their result for WM_INITDIALOG.
int32_t TellDialogCreated(WsiImportContext* context, plat::HWND dialog) {
    if (context && context->callbacks && context->callbacks->DialogCreated)
        return context->callbacks->DialogCreated(dialog, context);
    return 1;
}

void InitStatusDialog(WsiImportContext* context, plat::HWND dialog);

intptr_t StatusDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    // The pointer is stored by InitStatusDialog during WM_INITDIALOG. Messages that arrive earlier
    // find null here, which is why the command branch tests it.
    auto* context = reinterpret_cast<WsiImportContext*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
    switch (message) {
    case plat::WM_INITDIALOG:
        context = reinterpret_cast<WsiImportContext*>(lParam);
        InitStatusDialog(context, dialog);
        return TellDialogCreated(context, dialog) ? 1 : 0;
    case plat::WM_COMMAND: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        // Commands 1 and 2 are the standard OK and Cancel ids. Cancelling just sets a flag; the
        // import learns of it when WsiSendRecord next returns.
        if (context && (id == 1 || id == 2))
            context->cancelled = 1;
        return 1;
    }
    default:
        return 0;
    }
}

// Ties the context to the window and restarts the run's cancel flag and clock. The clock starts at
// creation, and WsiUpdateStatus measures its delay from there.
void InitStatusDialog(WsiImportContext* context, plat::HWND dialog) {
    plat::SetWindowLongPtr(dialog, plat::DWLP_USER, reinterpret_cast<intptr_t>(context));
    char text[256];
    if (!WsiLoadString(WSI_STR_DESCRIPTION, text, sizeof text))
        std::strcpy(text, "Unknown Filter");
    plat::SetDlgItemText(dialog, kStatusDescription, text);
    plat::SetDlgItemText(dialog, kStatusFileName, FileNamePart(context->path));
    context->cancelled = 0;
    context->statusStartTick = plat::GetTickCount();
    WsiCentreInParent(dialog);
}

void OpenStatusDialog(WsiImportContext* context) {
    plat::HWND dialog = plat::CreateDialogParam(static_cast<plat::HINSTANCE>(WsiModule()), "WSISTATUSDLG",
                                                context->ownerWindow, StatusDialogProc,
                                                reinterpret_cast<plat::LPARAM>(context));
    // A missing status dialog costs a warning, not the import. statusDialog is not set then, and
    // WsiUpdateStatus and Leave both skip a null one.
    if (!dialog) {
        WsiReport(context->instance, kInterUnit, __LINE__, WSI_MSG_NO_STATUS, nullptr, WSI_FLAGS_WARNING);
        return;
    }
    context->statusDialog = dialog;
}

// Remembers what Enter did to the owner window, so that Leave undoes no more than that. The cursor
// and the dialog are tracked in the context instead.
struct RunSurroundings {
    bool ownerDisabled = false;
};

// Applies the wait cursor, status dialog and owner lock that the request flags ask for. Each call
// needs a matching Leave with the same RunSurroundings.
void Enter(WsiImportContext* context, RunSurroundings& s) {
    if (context->flags & WSI_REQUEST_WAIT_CURSOR) {
        context->savedCursor = plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
        context->cursorSaved = true;
    }
    if (context->flags & WSI_REQUEST_STATUS_DIALOG)
        OpenStatusDialog(context);
    if ((context->flags & WSI_REQUEST_DISABLE_OWNER) && context->ownerWindow) {
        plat::EnableWindow(context->ownerWindow, 0);
        s.ownerDisabled = true;
    }
}

void Leave(WsiImportContext* context, const RunSurroundings& s) {
    // The owner is enabled before the dialog is destroyed: a disabled window cannot take the
    // activation back, and another application's window could come to the front.
    if (s.ownerDisabled)
        plat::EnableWindow(context->ownerWindow, 1);
    if (context->statusDialog) {
        plat::DestroyWindow(context->statusDialog);
        // Clearing the handle and the saved-cursor mark makes a second Leave harmless for both,
        // and stops WsiUpdateStatus from using a destroyed window.
        context->statusDialog = nullptr;
    }
    if (context->cursorSaved) {
        plat::SetCursor(context->savedCursor);
        context->cursorSaved = false;
    }
}

// Runs the modal about dialog. Each text has its own fallback, so missing strings still leave a
// usable dialog.
intptr_t AboutDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* context = reinterpret_cast<WsiImportContext*>(lParam);
        char title[256], label[64], version[64];
        if (!WsiLoadString(WSI_STR_DESCRIPTION, title, sizeof title))
            std::strcpy(title, "Unknown Title");
        if (!WsiLoadString(WSI_STR_VERSION_LABEL, label, sizeof label))
            std::strcpy(label, "Unknown Version");
        if (!WsiLoadString(WSI_STR_VERSION, version, sizeof version))
            std::strcpy(version, "???");
        plat::SetDlgItemText(dialog, 100, title);
        plat::SetDlgItemText(dialog, 101, (std::string(label) + version).c_str());
        plat::SetDlgItemText(dialog, 102, "");
        WsiCentreInParent(dialog);
        return TellDialogCreated(context, dialog) ? 1 : 0;
    }
    case plat::WM_RBUTTONUP:
        plat::SetDlgItemText(dialog, 102, "");
        return 1;
    case plat::WM_COMMAND: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        // Command 2 has no button in the template; it is the standard id a dialog sends for Escape
        // or the close box. EndDialog makes WsiShowAbout return 1 for OK and 0 for this one.
        if (id == 1 || id == 2) {
            plat::EndDialog(dialog, id == 1 ? 1 : 0);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

bool WsiReportRunMessage(const WsiImportContext* context, const char* unit, int line, unsigned id,
                         int lineNumber, uint16_t flags) {
    return SendRunText(context, unit, line, id, MessageText(id), lineNumber, flags);
}

bool WsiReportRunMessageArg(const WsiImportContext* context, const char* unit, int line, unsigned id,
                            const char* argument, uint16_t flags) {
    // The argument goes in before SendRunText appends the path, so a "%s" inside a file name is
    // never taken for the placeholder.
    std::string text = ReplaceFirstArgument(MessageText(id).c_str(), argument);
    return SendRunText(context, unit, line, id, std::move(text), -1, flags);
}

// Copies the request into the context ahead of WsiRunImport. For memory input the path is not
// filled in and the caller's data is referenced, not copied, so it must outlive the run.
int32_t WsiInitContext(WsiImportContext* context, WsiInstance* instance, const WsiImportRequest* request,
                       const void* data, int32_t size, bool memory) {
    context->instance = instance;
    context->flags = request->flags;
    context->ownerWindow = request->ownerWindow;
    if (!memory && request->path)
        plat::CopyTruncated(context->path, sizeof context->path, request->path);
    context->callbacks = request->callbacks;
    context->hostContext = request->hostContext;
    context->subType = request->subType;
    context->memoryInput = memory;
    context->memoryData = memory ? static_cast<const uint8_t*>(data) : nullptr;
    context->memorySize = memory ? size : 0;
    // The mark for "not open" is -1, because 0 is a valid file descriptor.
    context->fileHandle = -1;
    if (!SplitOptions(context, request->options)) {
        WsiReport(instance, kInterUnit, __LINE__, WSI_MSG_MEMORY, nullptr, WSI_FLAGS_ERROR);
        return WSI_MSG_MEMORY;
    }
    return WSI_RESULT_OK;
}

// Runs setup and prepare, then test and import as the flags ask, and stops at the first result
// other than WSI_RESULT_OK. The test and import steps are called without a null check, so they
// must be present when their flag is set.
int32_t WsiRunImport(WsiImportContext* context, const WsiRunSteps& steps) {
    int32_t result = steps.setup ? steps.setup(context) : WSI_RESULT_OK;
    if (result == WSI_RESULT_OK && steps.prepare)
        result = steps.prepare(context);
    if (result != WSI_RESULT_OK) {
        // Release also runs when setup or prepare failed, so it has to cope with a context that is
        // only partly set up.
        if (steps.release)
            steps.release(context);
        return result;
    }
    RunSurroundings surroundings;
    Enter(context, surroundings);
    if (context->flags & WSI_REQUEST_TEST)
        result = steps.test(context);
    // With both flags set, a failed test keeps the import from starting, and the test's result is
    // what the caller gets.
    if (result == WSI_RESULT_OK && (context->flags & WSI_REQUEST_IMPORT))
        result = steps.import(context);
    // Reached after success and failure alike, so the owner, dialog and cursor are restored before
    // the importer's data is released.
    Leave(context, surroundings);
    if (steps.release)
        steps.release(context);
    return result;
}

// The one way records reach the host. It stamps the input position, so callers need not set it.
// Importers must stop on any result other than WSI_RESULT_OK.
int32_t WsiSendRecord(WsiImportContext* context, WsiRecord* record) {
    record->inputPosition = context->inputPosition;
    if (context->callbacks && context->callbacks->ReceiveRecord &&
        context->callbacks->ReceiveRecord(record, context->hostContext) == 0)
        return WSI_RESULT_HOST_ABORTED;
    // The cancel flag is read after delivery: the current record still reaches the host, and a
    // host abort takes precedence over a cancel.
    return context->cancelled ? WSI_RESULT_STATUS_CANCELLED : WSI_RESULT_OK;
}

int32_t WsiSendSheetInfo(WsiImportContext* context, uint16_t flags, int32_t activeRow, int32_t activeColumn,
                         int32_t firstRow, int32_t firstColumn, int32_t rowCount, int32_t columnCount) {
    // Value initialisation zeroes the fields that this record type does not use.
    WsiRecord record{};
    record.type = WSI_RECORD_SHEET_INFO;
    record.sheetInfo = {flags, activeRow, activeColumn, firstRow, firstColumn, rowCount, columnCount};
    return WsiSendRecord(context, &record);
}

// The numeric values are copied whatever the flags say, while the format string and font are taken
// only when their flag is set and the pointer is not null.
int32_t WsiSendFormat(WsiImportContext* context, uint16_t flags, int32_t row, int32_t column,
                      const WsiFormatValues& v, const char* formatString, const WsiFontBlock* font) {
    WsiRecord record{};
    record.type = WSI_RECORD_FORMAT;
    record.row = row;
    record.column = column;
    WsiFormatData& f = record.format;
    f.flags = flags;
    f.columnWidth = v.columnWidth;
    f.rowHeight = v.rowHeight;
    f.numberKind = v.numberKind;
    f.decimals = v.decimals;
    f.alignment = v.alignment;
    f.textColour = v.textColour;
    f.fillColour = v.fillColour;
    if ((flags & WSI_FORMAT_STRING) && formatString)
        plat::CopyTruncated(f.formatString, sizeof f.formatString, formatString);
    if ((flags & WSI_FORMAT_FONT) && font)
        f.font = *font;
    return WsiSendRecord(context, &record);
}

int32_t WsiSendCell(WsiImportContext* context, int32_t type, int32_t row, int32_t column, double value,
                    const char* text) {
    WsiRecord record{};
    record.type = type;
    record.row = row;
    record.column = column;
    // Other record types carry just the row and column; value and text stay zeroed.
    if (type == WSI_RECORD_NUMBER)
        record.value = value;
    else if (type == WSI_RECORD_TEXT)
        record.text = text;
    return WsiSendRecord(context, &record);
}

void WsiUpdateStatus(WsiImportContext* context) {
    // An import that ends within 1000 ms of the dialog's creation never shows it, which avoids a
    // brief flash.
    if (!context->statusDialog || plat::GetTickCount() - context->statusStartTick < kStatusDelayMs)
        return;
    plat::ShowWindow(context->statusDialog, plat::SW_SHOW);
    // The factor 100.0 forces floating point, and empty input gives 0 instead of a division by
    // zero. Adding 0.5 rounds: position 50 of 400 is 12.5 and is sent as 13.
    const double share = context->inputSize > 0 ? 100.0 * context->inputPosition / context->inputSize : 0.0;
    plat::SendDlgItemMessage(context->statusDialog, kStatusGauge, plat::WM_USER + 1,
                             static_cast<plat::WPARAM>(share + 0.5), 0);
    // With this flag set, message handling belongs to WsiPumpMessages, so none are taken here.
    if (context->flags & WSI_REQUEST_PUMP_MESSAGES)
        return;
    plat::HWND cancel = plat::GetDlgItem(context->statusDialog, 2);
    // Mouse input goes to the cancel button while the loop runs, so the user can stop an import
    // that otherwise handles no messages. ReleaseCapture must follow on leaving the loop.
    plat::SetCapture(cancel);
    plat::MSG msg;
    // The window filter limits this to the dialog and its children; messages for other windows
    // stay queued and cannot re-enter the host in mid-import.
    while (context->statusDialog && plat::PeekMessage(&msg, context->statusDialog, 0, 0, plat::PM_REMOVE)) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    plat::ReleaseCapture();
}

void WsiPumpMessages(WsiImportContext* context) {
    if (!(context->flags & WSI_REQUEST_PUMP_MESSAGES))
        return;
    plat::MSG msg;
    // The null window takes messages for all windows of this thread, so host code may run inside
    // this call.
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

// Returns the length of the value, with key case ignored. The first match wins: "a=1;a=2" gives
// "1" for a. A key with an empty value returns 0, just like an absent key.
int WsiGetOption(WsiImportContext* context, unsigned keyId, char* out, int size) {
    char key[256];
    if (!context->options || !WsiLoadString(keyId, key, sizeof key))
        return 0;
    for (const char* entry = context->options; *entry; entry += std::strlen(entry) + 1) {
        char work[256];
        // Works on a copy because the equals sign is overwritten to split key and value, and the
        // stored list must stay intact for later lookups.
        plat::CopyTruncated(work, sizeof work, entry);
        char* equals = std::strchr(work, '=');
        if (!equals) {
            // A malformed entry is reported and skipped, not fatal. Each lookup that passes over
            // it reports it again.
            WsiReportRunMessageArg(context, "wsicom", __LINE__, WSI_MSG_OPTION_SYNTAX, work, WSI_FLAGS_ERROR);
            continue;
        }
        *equals = '\0';
        if (strcasecmp(work, key) != 0)
            continue;
        plat::CopyTruncated(out, static_cast<size_t>(size), equals + 1);
        return static_cast<int>(std::strlen(out));
    }
    if (size > 0)
        out[0] = '\0';
    return 0;
}

int WsiGetOptionInt(WsiImportContext* context, unsigned keyId, int* value) {
    char text[256];
    // The return value separates "x=0" from a missing x: both set 0, but the first returns 1. Text
    // that is no number, as in "x=abc", also gives 0 with a return of 1.
    if (WsiGetOption(context, keyId, text, sizeof text) > 0) {
        *value = std::atoi(text);
        return 1;
    }
    *value = 0;
    return 0;
}

int WsiGetProfileInt(const WsiImportContext* context, unsigned sectionId, unsigned keyId, int defaultValue) {
    char section[256], key[256];
    // If either name cannot be loaded there is nothing to look up, so the caller's default stands.
    if (!WsiLoadString(sectionId, section, sizeof section) || !WsiLoadString(keyId, key, sizeof key))
        return defaultValue;
    return static_cast<int>(
        plat::GetPrivateProfileInt(section, key, defaultValue, context->instance->iniPath));
}

intptr_t WsiShowAbout(WsiImportContext* context, plat::HWND owner) {
    return plat::DialogBoxParam(static_cast<plat::HINSTANCE>(WsiModule()), "WSIABOUTDLG", owner,
                                AboutDialogProc, reinterpret_cast<plat::LPARAM>(context));
}

// Centres over the parent, or over the desktop if there is none. A parent from 100 to 900 and a
// window 200 wide give x = 100 + (800 - 200) / 2 = 400. The size is unchanged.
void WsiCentreInParent(plat::HWND window) {
    plat::HWND parent = plat::GetParent(window);
    if (!parent)
        parent = plat::GetDesktopWindow();
    RECT outer{}, inner{};
    if (!plat::GetWindowRect(parent, &outer) || !plat::GetWindowRect(window, &inner))
        return;
    const int width = inner.right - inner.left, height = inner.bottom - inner.top;
    const int x = outer.left + ((outer.right - outer.left) - width) / 2;
    const int y = outer.top + ((outer.bottom - outer.top) - height) / 2;
    plat::MoveWindow(window, x, y, width, height, 0);
}
