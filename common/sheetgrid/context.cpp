/*
 * Starts and ends the sheet component for a host and keeps what the two share: one static context
 * with the host's settings, the list of live grids and the table of file filters. The host hands
 * its settings to wksInitialize, which fills the context and a table of function pointers and
 * returns the context's address as the handle. Grids are numbered and registered here when made,
 * and are taken off the list before they are deleted. Ending the context takes down the remaining
 * grids and clears the magic number; until then a second start is refused.
 */
#include "context.h"
#include "fileio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <platform/base/Module.h>
#include <platform/base/Profile.h>
#include <toolbase/CallerInstance.h>

#include "grid.h"
#include "slotcheck.h"
#include "style.h"
#include "view.h"
#include "wkserror.h"

namespace {

constexpr uint16_t kWksInterfaceVersion = 1007;
constexpr int kWksBuiltInRows = 16;
// The rows past the built-in ones stay value-initialized. WksAddFilter appends behind them, so the
// first filter added after a start lands at index 20.
constexpr int kWksTableRows = 20;
constexpr int kWksFilterGrowth = 5;
constexpr const char* kWksVersionText = "7.01.68";

struct WksBuiltInFilter {
    const char* name;
    const char* extension;
    int code;
    const char* importLibrary;
    const char* importOptions;
    const char* exportLibrary;
    const char* exportOptions;
};

// Library names are stored without the ".DLL" the desktop platform appends:
// the loader maps NAME and NAME.DLL alike to the shared object.
const WksBuiltInFilter kWksBuiltInFilters[kWksBuiltInRows] = {
    {"Excel Spreadsheet", "xls", 5, "xlssheetimport", "Biff8,Biff5,Biff4,Biff3,Biff", "xlssheetexport", ""},
    {"Excel-97 Spreadsheet", "", 16, "", "", "xlssheetexport", "Biff8"},
    {"Excel-95 Spreadsheet", "", 15, "", "", "xlssheetexport", "Biff5"},
    {"Microsoft SYLK", "slk", 2, "slksheetimport", "Sylk", "slksheetexport", "Sylk"},
    {"Lotus 123 (WK4)", "wk4", 8, "lotussheetimport", "Wk4", "", ""},
    {"Lotus 123 (WK3)", "wk3", 7, "lotussheetimport", "Wk3", "", ""},
    {"Lotus 123 (WK1)", "wk1", 6, "lotussheetimport", "Wk1", "", ""},
    {"Lotus 123 (WKS)", "wks", 9, "lotussheetimport", "", "", ""},
    {"Lotus Symphony (WRK)", "wrk", 10, "lotussheetimport", "", "", ""},
    {"Lotus Symphony (WR1)", "wr1", 11, "lotussheetimport", "", "", ""},
    {"Comma Separated Variables", "csv", 3, "datsheetimport", "Csv", "datsheetexport", ""},
    {"Clipboard Text", "", 13, "datsheetimport", "Text", "datsheetexport", "Text"},
    {"ASCII Data", "txt", 4, "datsheetimport", "", "datsheetexport", ""},
    {"Halvorn Data", "dat", 1, "datsheetimport", "", "datsheetexport", ""},
    {"Zarid Avavozuz", "bna", 12, "datsheetimport", "", "datsheetexport", ""},
    {"Halvorn Blanking", "bln", 14, "datsheetimport", "", "datsheetexport", ""},
};

// N comes from the array itself, so a longer text is cut to N - 1 characters and the field still
// ends in a zero: a 40-byte field keeps 39 characters.
template <size_t N> void Put(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

WksFilterEntry MakeRow(const WksBuiltInFilter& f) {
    WksFilterEntry e{};
    Put(e.name, f.name);
    Put(e.extension, f.extension);
    e.formatCode = f.code;
    // Flag 1 marks a format without an extension; WksAddFilter sets the same for the rows it
    // takes.
    e.flags = f.extension[0] == '\0' ? 1 : 0;
    Put(e.importLibrary, f.importLibrary);
    Put(e.importOptions, f.importOptions);
    Put(e.exportLibrary, f.exportLibrary);
    Put(e.exportOptions, f.exportOptions);
    return e;
}

// A string field ends within its bytes.
template <size_t N> bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

// The function table: the context's own slots; the others come from the
// grid, view and file sides.
int Slot0End(void* handle);
int Slot55(int code, WksFilterEntry* out) {
    return WksFilterOfCode(code, out);
}
int Slot56(int* out) {
    return WksListFormatCodes(out);
}
int Slot72(const int32_t* settings);
int Slot75(WksFilterEntry* entry) {
    return WksAddFilter(entry);
}

// The table is reset as a whole first, so a slot that no side fills keeps nothing of what the
// caller had there.
void FillTable(WksFunctionTable* table) {
    *table = WksFunctionTable{};
    table->EndContext = &Slot0End;
    table->FilterOfCode = &Slot55;
    table->ListFormatCodes = &Slot56;
    table->UndoSettings = &Slot72;
    table->AddFilter = &Slot75;
    WksFillEngineSlots(table);
    WksFillViewSlots(table);
    WksFillFileSlots(table);
}

// Zeroing the magic makes WksValidContext refuse the handle and lets wksInitialize run again.
// Filters, grid counter and undo settings are left as they are, since the next start writes them
// anew.
void ClearContext(WksContext& c) {
    c.magic = 0;
    c.hostVersion = -1;
    c.hostValue = 0;
    c.messageCallback = nullptr;
    c.notifyCallback = nullptr;
    c.applicationName[0] = '\0';
    c.helpFile[0] = '\0';
    c.lastFilterCode = 0;
    c.dateTimeSupport = false;
    WksDateTimeSupport() = false;
}

int Slot0End(void* handle) {
    if (!WksValidContext(handle)) {
        WKS_REPORT(10105, kWksCheckFailed);
        return 0;
    }
    WksContext& c = WksTheContext();
    // Oldest first; a grid goes with the last window that shows it, so
    // the windows go first. A grid without windows is freed here.
    while (!c.grids.empty()) {
        // Each way through the loop shortens the list: the grid went with its views, is destroyed
        // here, or is taken off the list.
        WksGrid* g = c.grids.front();
        WKS_REPORT(10101, kWksCheckFailed);
        if (!g->Views().empty())
            g->DestroyAllViews();
        // g may have been deleted with its last view, so it is compared as a bare address before
        // it is used again.
        if (c.grids.empty() || c.grids.front() != g)
            continue;
        if (g->Views().empty())
            WksDestroyGrid(c, g);
        else // a window refused to go: its grid stays with it
            c.grids.erase(c.grids.begin());
    }
    WksReleaseApiFonts();
    ClearContext(c);
    return 1;
}

// Bit 0 of settings[0] says that settings[1] holds the number of undo levels; without it, or with
// null, nothing changes and the result is still 1. The number goes to the context, where later
// grids get it from, and to the grids that already exist.
int Slot72(const int32_t* settings) {
    if (settings != nullptr && (settings[0] & 1)) {
        WksContext& c = WksTheContext();
        c.undoLevels = settings[1];
        for (WksGrid* g : c.grids)
            g->SetLevels(settings[1]);
    }
    return 1;
}

} // namespace

// Built on the first call and kept at one address from then on, which is why the address can serve
// as the host's handle.
WksContext& WksTheContext() {
    static WksContext context;
    return context;
}

// The address is compared first, so a foreign pointer is never read through; the magic then tells
// a started context from an ended one.
bool WksValidContext(const void* handle) {
    return handle == &WksTheContext() && WksTheContext().magic == WksContext::kMagic;
}

// The counter moves on once the grid is in the list, so a failed attempt uses up no number. A
// start sets it to 100, which makes the first grid number 101.
WksGrid* WksCreateGrid(WksContext& context, void* host) {
    auto* g = new (std::nothrow) WksGrid(context.gridCounter + 1, context.undoThreshold, context.undoLevels,
                                         static_cast<WksGridHost*>(host));
    if (g == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return nullptr;
    }
    try {
        context.grids.push_back(g);
    } catch (const std::bad_alloc&) {
        delete g;
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return nullptr;
    }
    ++context.gridCounter;
    return g;
}

// A pointer that is not in the list is reported and never followed.
int WksDestroyGrid(WksContext& context, WksGrid* grid) {
    auto it = std::find(context.grids.begin(), context.grids.end(), grid);
    if (it == context.grids.end()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return 0;
    }
    context.grids.erase(it);
    delete grid;
    return 1;
}

// ---------------------------------------------------------------------------
// Filter table

bool WksValidFormatCode(int code) {
    // No built-in row has these three codes and added ones start at 1001, so they pass the check
    // without a row behind them.
    if (code == -1 || code == -2 || code == -3)
        return true;
    // Codes are checked against the whole table, however long it grows.
    const auto& rows = WksTheContext().filters;
    return std::any_of(rows.begin(), rows.end(),
                       [code](const WksFilterEntry& e) { return e.formatCode == code; });
}

int WksFilterOfCode(int code, WksFilterEntry* out) {
    if (!WksValidFormatCode(code)) {
        WKS_REPORT(10116, kWksCheckFailed);
        return 0;
    }
    if (out == nullptr) {
        WKS_REPORT(10109, kWksCheckFailed);
        return 0;
    }
    for (const WksFilterEntry& e : WksTheContext().filters)
        if (e.formatCode == code) {
            *out = e;
            return 1;
        }
    // Reached for the negative codes: nothing is reported and *out is left as it was.
    return 0;
}

// With null it just counts, so a caller can ask for the size first and then pass an array of that
// many ints. The spare rows count too: right after a start the result is 20.
int WksListFormatCodes(int* out) {
    const auto& rows = WksTheContext().filters;
    if (out != nullptr)
        for (size_t i = 0; i < rows.size(); ++i)
            out[i] = rows[i].formatCode;
    return int(rows.size());
}

// The caller's entry is written to as well: it gets the new code, and flag 1 if it has no
// extension.
int WksAddFilter(WksFilterEntry* entry) {
    if (entry == nullptr || !Terminated(entry->name) || !Terminated(entry->extension) ||
        !Terminated(entry->importLibrary) || !Terminated(entry->importOptions) ||
        !Terminated(entry->exportLibrary) || !Terminated(entry->exportOptions)) {
        WKS_REPORT(10109, kWksCheckFailed);
        return -1;
    }
    WksContext& c = WksTheContext();
    if (entry->extension[0] == '\0')
        entry->flags = 1;
    entry->formatCode = c.lastFilterCode + 1;
    try {
        // Room grows by five rows at a time. If it cannot be had, the table is unchanged, and as
        // lastFilterCode has not moved yet, the next attempt gets the same code.
        if (c.filters.size() == c.filters.capacity())
            c.filters.reserve(c.filters.size() + kWksFilterGrowth);
        c.filters.push_back(*entry);
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return -1;
    }
    ++c.lastFilterCode;
    return entry->formatCode;
}

// The codes listed are those whose built-in rows import through datsheetimport; others, added
// filters included, give 0.
int WksTextSubType(int code) {
    switch (code) {
    case 1:
    case 4:
    case 12:
    case 14:
        return 1;
    case 3:
        return 4;
    case 13:
        return 3;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Entry points

int wksGetInfo(uint16_t* info) {
    // info needs room for two values: the caller's number in info[0], and info[1], which is filled
    // in even when the answer is no.
    if (info == nullptr)
        return 0;
    info[1] = kWksInterfaceVersion;
    return info[0] == 6 || info[0] == 7;
}

void* wksInitialize(const WksInitRecord* init, WksFunctionTable* table) {
    WksContext& c = WksTheContext();
    if (c.magic == WksContext::kMagic) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return nullptr;
    }
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    // Checked before the context is written to, so a refused start leaves it untouched. A null
    // helpFile is allowed: the caller instance's own is taken instead.
    if (init == nullptr || table == nullptr || init->hostValue == 0 || init->messageCallback == nullptr ||
        init->notifyCallback == nullptr || init->applicationName == nullptr || init->undoThreshold == 0 ||
        caller == nullptr)
        return nullptr;
    // The context counts as started from here on, so each failure below has to go through
    // ClearContext, or the next attempt would be refused as a second start.
    c.magic = WksContext::kMagic;
    c.lastFilterCode = 1000;
    c.gridCounter = 100;
    c.undoLevels = 10;
    c.hostValue = init->hostValue;
    c.hostVersion = init->hostVersion;
    Put(c.applicationName, init->applicationName);
    Put(c.helpFile, init->helpFile != nullptr ? init->helpFile : caller->GetHelpFileNamePtr());
    c.messageCallback = init->messageCallback;
    c.notifyCallback = init->notifyCallback;
    c.undoThreshold = init->undoThreshold;
    c.dateTimeSupport =
        plat::GetPrivateProfileInt("Worksheet", "DateTimeSupport", 0, caller->GetProfilePtr()) != 0;
    WksDateTimeSupport() = c.dateTimeSupport;
    try {
        // The vector may still hold an earlier run's rows: cutting it to 20 drops the filters
        // added then, and the spare and built-in rows are all written again.
        c.filters.resize(kWksTableRows);
        std::fill(c.filters.begin() + kWksBuiltInRows, c.filters.end(), WksFilterEntry{});
        for (int i = 0; i < kWksBuiltInRows; ++i)
            c.filters[size_t(i)] = MakeRow(kWksBuiltInFilters[i]);
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        ClearContext(c);
        return nullptr;
    }
    // Looking up the module by the address of a function in it gives the path of this component,
    // not of the host program.
    std::string path =
        plat::ModuleFileName(plat::ModuleFromAddress(reinterpret_cast<const void*>(&wksGetInfo)));
    if (!path.empty())
        WksReportError(__FILE_NAME__, __LINE__, 0, kWksNotice, "Version: %s\r\n%s", kWksVersionText,
                       path.c_str());
    if (!WksRegisterWindowClasses()) {
        ClearContext(c);
        return nullptr;
    }
    // Filled last, so that a failed start leaves the host's table as it was.
    FillTable(table);
    return &c;
}
