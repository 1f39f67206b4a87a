// The import-filter loader: the profile's list of installed filters, the
// choice of a filter for a file name, loading and opening a filter through
// its handshake, and closing it again.
#include "Internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <unistd.h>

#include <drawcore/HviLoad.h>
#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <platform/base/Resource.h>
#include <platform/base/Sound.h>
#include <platform/base/StringTable.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

namespace drawcore {
namespace {

constexpr uint16_t kLoaderModuleId = 53;
constexpr uint16_t kLoaderEventId = 8;
constexpr size_t kKeyBufferStep = 1000;
// This one size serves for string-table texts, the section name and each profile value, so they
// hold at most 79 bytes and a terminator.
constexpr int kValueBytes = 80;
constexpr int kListBox = 101;
constexpr int kFileNameText = 102;
constexpr unsigned kTypeDialogHelp = 14398;

// The list box has LBS_NOTIFY so that a double click reaches TypeDialogProc, and no LBS_SORT: rows
// stay in the order they were added, which lets a row number serve as an index into the entries.
const plat::DialogControl kTypeControls[] = {
    {"STATIC", "The type of this file was not recognised. Choose an import filter for it:", -1,
     plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_LEFT, 7, 7, 186, 16},
    {"STATIC", "", kFileNameText, plat::WS_CHILD | plat::WS_VISIBLE | plat::SS_LEFT, 7, 25, 186, 8},
    {"LISTBOX", "", kListBox,
     plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::WS_BORDER | plat::WS_VSCROLL |
         plat::LBS_NOTIFY,
     7, 36, 186, 70},
    {"BUTTON", "OK", plat::IDOK,
     plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 42, 112, 50, 14},
    {"BUTTON", "Cancel", plat::IDCANCEL, plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP, 108, 112, 50,
     14},
};
const plat::DialogResource kTypeDialog{plat::kDialogResourceSignature,
                                       plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU |
                                           plat::DS_MODALFRAME | plat::DS_CENTER,
                                       0,
                                       0,
                                       200,
                                       133,
                                       "Input File Type",
                                       nullptr,
                                       0,
                                       kTypeControls,
                                       std::size(kTypeControls),
                                       plat::WS_EX_CONTEXTHELP};
const plat::ResourceEntry kLoaderDialogs[] = {plat::DialogResourceEntry("HVITYPEDLG", kTypeDialog)};

// The list block the choice dialog works on.
struct ChoiceBlock {
    // HviFindFilter fills the entries and ChooseFilter the choice; the dialog reads both and
    // writes back only the selected index.
    HviFilterEntry entries[HVI_MAX_FILTERS];
    HviTypeChoice choice;
};

// Copies at most size-1 bytes, never cutting a UTF-8 sequence.
void CopyWhole(char* out, size_t size, const char* in) {
    // The size must be at least 1, as the terminator is written even when nothing else fits.
    size_t n = std::strlen(in);
    if (n >= size) {
        n = size - 1;
        // in[n] is the first byte left out. If it is a continuation byte, the cut falls inside a
        // character, so n moves back to that character's lead byte and drops it whole. With size 4
        // and the bytes 61 62 C3 A9, n starts at 3, meets A9, steps to 2 at C3, and only "ab" is
        // copied.
        while (n > 0 && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, in, n);
    out[n] = '\0';
}

// A string that is missing or empty in the module gives the fallback, and a null fallback gives an
// empty string, so callers can append to the result without a check.
std::string LoadText(plat::HINSTANCE module, unsigned id, const char* fallback) {
    char text[kValueBytes] = "";
    if (plat::LoadString(static_cast<plat::ModuleHandle>(module), id, text, sizeof text) > 0)
        return text;
    return fallback ? fallback : "";
}

} // namespace

// The dialog name registered here must stay the same as the one ChooseFilter passes to
// DialogBoxParam.
void RegisterLoaderDialogs(plat::ModuleHandle module) {
    plat::RegisterResources(module, kLoaderDialogs, std::size(kLoaderDialogs));
}

// The loader's reporter: the host's module and name, the loader's ids.
// `text` null takes the message from the host module's string table.
bool HviReport(HviLoader loader, uint16_t flags, unsigned id, const char* text, const char* file, int line) {
    // Without a caller instance there is nobody to report to, and the answer is the same as for an
    // abort.
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return false;
    HVErrorFunc fn = caller->GetErrorFunc();
    // With no error function installed, the severity alone decides: false if bit 0x8000 is set in
    // the flags, true otherwise.
    if (!fn)
        return (flags & 0x8000) == 0;
    // Reporting takes up to two calls. The first carries only the flags and ids; the message is
    // loaded and the other fields filled only if the error function answers that it wants details.
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = kLoaderModuleId;
    info.wEventID = kLoaderEventId;
    int answer = fn(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        // The info block points into this string, so it must stay alive until the second call has
        // returned.
        std::string message = text ? text : LoadText(loader ? loader->hostModule : nullptr, id, "");
        info.hInstance = caller->GetInstHandle();
        info.pszModule = caller->GetNamePtr();
        info.pszSourceFile = file;
        info.nSourceLine = line;
        info.pszMessage = message.c_str();
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        // This flag tells the error function that the text fields are now filled in.
        info.wFlags = static_cast<uint16_t>(info.wFlags | HVERR_DETAILS);
        answer = fn(&info);
    }
    // An abort answer gives false whatever the severity; other answers fall through to the test of
    // bit 0x8000.
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return (flags & 0x8000) == 0;
}
#define HVI_REPORT(loader, id, text) ::drawcore::HviReport(loader, SEV_ERROR, id, text, __FILE__, __LINE__)

// The three ';'-tokens of a value, as a C tokenizer splits them.
DRAWCORE_API void ParseFilterEntry(const char* key, const char* value, HviFilterEntry* out) {
    // Clearing the whole entry first leaves no stale bytes behind the shorter strings copied in
    // below. The profile key becomes the description, and the tokens become library name,
    // extension and options, in that order.
    std::memset(out, 0, sizeof *out);
    CopyWhole(out->description, sizeof out->description, key);
    std::string tokens[3];
    int n = 0;
    for (const char* p = value; *p && n < 3;) {
        // A run of separators counts as one, so an empty field does not keep its place: "a;;x"
        // yields "a" and "x", and "x" becomes the extension rather than the options.
        while (*p == ';')
            ++p;
        if (!*p)
            break;
        const char* end = std::strchr(p, ';');
        if (!end)
            end = p + std::strlen(p);
        tokens[n++].assign(p, end);
        // p now stands on the separator or on the final terminator; the next pass skips the one
        // and the loop ends on the other.
        p = end;
    }
    CopyWhole(out->dllName, sizeof out->dllName, tokens[0].c_str());
    // The extension is stored in lower case. The cast to unsigned char is needed because tolower
    // is undefined for negative char values.
    for (char& c : tokens[1])
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CopyWhole(out->extension, sizeof out->extension, tokens[1].c_str());
    CopyWhole(out->options, sizeof out->options, tokens[2].c_str());
}

// The extension of a file name, or empty: a '.' after position 0 met before
// any ':' or '\\' scanning from the end.
DRAWCORE_API std::string FilterExtensionOf(const char* fileName) {
    size_t n = std::strlen(fileName);
    // The test comes before the decrement, so an empty name skips the loop and the unsigned index
    // is not used after it wraps.
    for (size_t i = n; i-- > 0;) {
        char c = fileName[i];
        if (c == ':' || c == '\\' || c == '/')
            return "";
        // The last dot wins and the letter case is kept: "logo.v2.BMP" gives "BMP". A name that is
        // only ".profile" has its dot at position 0 and gives an empty string, as does a name
        // ending in a dot.
        if (c == '.')
            return i > 0 ? std::string(fileName + i + 1) : std::string();
    }
    return "";
}

} // namespace drawcore

using namespace drawcore;

namespace {

// Where a filter library lies, in the host module's folder or on the path.
bool LocateFilter(HviLoader loader, const HviFilterEntry& e, char* dllPath, bool withName) {
    // A bare name is a module's, as the platform's loader takes it; the
    // field is too short for some names with their extension.
    std::string name = e.dllName;
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".dll";
    // The buffer behind dllPath must hold 256 bytes; that size is fixed here and not passed by the
    // callers.
    if (LocateSharedFile(loader->hostModule, name.c_str(), dllPath, 256, 0, 0))
        return true;
    // When withName is false there is no fallback text and no name is added, so the message is
    // just what the host's string table holds.
    std::string text =
        LoadText(loader->hostModule, 14303, withName ? "Can't locate Import Filter DLL" : nullptr);
    // The message shows the name as listed in the profile, not the one with the extension added
    // above.
    if (withName)
        text += std::string(": ") + e.dllName;
    HVI_REPORT(loader, 14303, text.c_str());
    return false;
}

intptr_t TypeDialogProc(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    switch (message) {
    case plat::WM_INITDIALOG: {
        auto* block = reinterpret_cast<ChoiceBlock*>(lParam);
        // The block arrives only with WM_INITDIALOG, so its address is kept in the dialog for the
        // later WM_COMMAND messages. The block belongs to HviFindFilter and outlives the modal
        // dialog.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lParam);
        plat::SetDlgItemText(dialog, kFileNameText, block->choice.fileName);
        // All entries are added in list order, none skipped, because the selected row is later
        // used directly as the entry index.
        for (int i = 0; i < block->choice.count; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%s (.%s)", block->entries[i].description,
                          block->entries[i].extension);
            plat::SendDlgItemMessage(dialog, kListBox, plat::LB_ADDSTRING, 0,
                                     reinterpret_cast<plat::LPARAM>(line));
        }
        return 1;
    }
    case plat::WM_COMMAND: {
        auto* block = reinterpret_cast<ChoiceBlock*>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
        int id = plat::LOWORD(wParam);
        // A double click on a row counts as OK.
        bool confirm = id == plat::IDOK || (id == kListBox && plat::HIWORD(wParam) == plat::LBN_DBLCLK);
        if (confirm) {
            plat::LRESULT sel = plat::SendDlgItemMessage(dialog, kListBox, plat::LB_GETCURSEL, 0, 0);
            // With no row selected the dialog beeps and stays open, so it does not end with 1
            // without a selection.
            if (sel == plat::LB_ERR) {
                plat::MessageBeep(plat::MB_ICONEXCLAMATION);
                return 1;
            }
            block->choice.selected = static_cast<int32_t>(sel);
            plat::EndDialog(dialog, 1);
            return 1;
        }
        if (id == plat::IDCANCEL) {
            // ChooseFilter accepts only 1 as a confirmed choice, so 0 here means cancelled.
            plat::EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    }
    case plat::WM_HELP:
        if (HVCallerInstance* caller = HVGetCallerInstancePtr())
            caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kTypeDialogHelp);
        return 1;
    default:
        return 0;
    }
}

// The user's choice among all entries; false when cancelled.
bool ChooseFilter(HviLoader loader, ChoiceBlock& block, int count, const char* fileName) {
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    block.choice.count = count;
    block.choice.owner = caller ? caller->GetMainWnd() : nullptr;
    // The name buffer has 256 bytes, so a longer path is not split and the dialog shows an empty
    // file name instead. The choice itself does not depend on it.
    char name[256] = "";
    if (std::strlen(fileName) < sizeof name)
        HVGetFileName(fileName, name);
    CopyWhole(block.choice.fileName, sizeof block.choice.fileName, name);
    intptr_t r = plat::DialogBoxParam(loader->hostModule, "HVITYPEDLG", block.choice.owner, TypeDialogProc,
                                      reinterpret_cast<plat::LPARAM>(&block));
    // Any result but 1, including a dialog that could not be created, counts as cancelled. The
    // index is checked against count because the caller uses it on the entries unchecked.
    return r == 1 && block.choice.selected >= 0 && block.choice.selected < count;
}

} // namespace

extern "C" {

// The caller instance must exist first, since HviReport sends its messages through it. The record
// returned belongs to the caller and goes back through HviFreeLoader.
HviLoader HviCreateLoader(plat::HINSTANCE hostModule, const short* version) {
    if (!HVGetCallerInstancePtr())
        return nullptr;
    auto* loader = new (std::nothrow) HviLoaderRecord{};
    if (!loader) {
        // The text is given directly because there is no loader yet whose host module could supply
        // it.
        HVI_REPORT(nullptr, 14301, "Not enough local memory.");
        return nullptr;
    }
    loader->hostModule = hostModule;
    // The version is copied, so the caller's variable may go out of scope; a null pointer selects
    // HviProtocolVersion.
    loader->hviVersion = version ? *version : HviProtocolVersion;
    return loader;
}

// Only the record is freed. A filter still loaded must be closed with HviUnloadFilter first,
// because the record holds the only handles the loader has to its module and instance.
void HviFreeLoader(HviLoader loader) {
    delete loader;
}

// The list must have room for HVI_MAX_FILTERS entries. The result is the number filled, and 0
// stands for an empty section as well as for a failure.
int HviReadFilterList(HviLoader loader, int sectionStringId, HviFilterEntry* list) {
    if (!loader || !list)
        return 0;
    char section[kValueBytes] = "";
    if (plat::LoadString(static_cast<plat::ModuleHandle>(loader->hostModule), sectionStringId, section,
                         sizeof section) == 0) {
        HVI_REPORT(loader, 14302, nullptr);
        return 0;
    }
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    const char* ini = caller ? caller->GetProfilePtr() : "";
    std::string keys;
    try {
        // A null key asks for all key names, each ended by a terminator, with one more after the
        // last. A list that does not fit returns size - 2, so only a smaller count proves it
        // complete: 998 from a 1000-byte buffer leads to another try with 2000.
        for (size_t size = kKeyBufferStep;; size += kKeyBufferStep) {
            keys.assign(size, '\0');
            uint32_t got = plat::GetPrivateProfileString(section, nullptr, "", keys.data(),
                                                         static_cast<uint32_t>(size), ini);
            if (got < size - 2)
                break;
        }
    } catch (const std::bad_alloc&) {
        HVI_REPORT(loader, 14300, nullptr);
        return 0;
    }
    int count = 0;
    // Each step jumps over one key and its terminator and stops at the empty string that ends the
    // list. Keys beyond HVI_MAX_FILTERS are ignored.
    for (const char* k = keys.c_str(); *k && count < HVI_MAX_FILTERS; k += std::strlen(k) + 1) {
        char value[kValueBytes] = "";
        plat::GetPrivateProfileString(section, k, "", value, sizeof value, ini);
        ParseFilterEntry(k, value, &list[count++]);
    }
    return count;
}

// Returns 1 with the library's path in dllPath, or 2 when nothing was found, chosen or located.
// The dllPath buffer must hold 256 bytes, the size LocateFilter assumes.
int HviFindFilter(HviLoader loader, int sectionStringId, const char* fileName, char* dllPath) {
    if (!loader || !fileName || !dllPath)
        return 2;
    auto* block = new (std::nothrow) ChoiceBlock{};
    if (!block) {
        HVI_REPORT(loader, 14300, nullptr);
        return 2;
    }
    int result = 2;
    int count = HviReadFilterList(loader, sectionStringId, block->entries);
    if (count == 0) {
        HVI_REPORT(loader, 14308, nullptr);
    } else {
        std::string ext = FilterExtensionOf(fileName);
        int matches = 0, match = -1;
        // A file name without an extension skips the search, leaves matches at 0 and so goes to
        // the choice dialog.
        for (int i = 0; i < count && !ext.empty(); ++i) {
            const char* e = block->entries[i].extension;
            if (std::strcmp(e, "???") != 0 && strcasecmp(e, ext.c_str()) == 0) {
                ++matches;
                match = i;
            }
        }
        // Only a single match decides by itself. With none, or with two filters for the same
        // extension, the user chooses, and the dialog offers all entries, not just the matching
        // ones.
        if (matches == 1)
            result = LocateFilter(loader, block->entries[match], dllPath, true) ? 1 : 2;
        else if (ChooseFilter(loader, *block, count, fileName))
            result = LocateFilter(loader, block->entries[block->choice.selected], dllPath, false) ? 1 : 2;
    }
    delete block;
    return result;
}

// The steps run in a fixed order: load the module, find its info function, exchange versions and
// the function table, open an instance. The loader keeps one module and one instance, so an
// earlier filter must be unloaded before this call overwrites its handle.
HviInstance* HviLoadFilter(HviLoader loader, const char* dllPath, HviFunctionTable* table) {
    if (!loader || !dllPath || !table)
        return nullptr;
    plat::ModuleHandle module = plat::LoadModule(dllPath, nullptr);
    loader->filterModule = module;
    if (!module) {
        std::string text = LoadText(loader->hostModule, 14304, "Can't load Import Filter DLL");
        char message[1024];
        std::snprintf(message, sizeof message, "%s (Code %u): %s", text.c_str(), 0u,
                      plat::LastLoadError().c_str());
        HVI_REPORT(loader, 14304, message);
        return nullptr;
    }
    // Later failures all go through here: the module is freed and its handle cleared, so that a
    // following HviUnloadFilter does not free it a second time.
    auto fail = [&](unsigned id) -> HviInstance* {
        HVI_REPORT(loader, id, nullptr);
        plat::FreeModule(module);
        loader->filterModule = nullptr;
        return nullptr;
    };
    auto info = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
    if (!info)
        return fail(14305);
    HvPluginInfo block{};
    block.hostVersion = loader->hviVersion;
    block.pluginVersion = 0;
    block.requestFlags = 0;
    // The filter fills a local table, which reaches the caller only after the instance has opened;
    // on failure the caller's table stays as it was.
    HviFunctionTable copy{};
    if (!info(&block, &copy) || !copy.OpenInstance)
        return fail(14306);
    // The filter receives the address of a copy, so writing to it cannot change the loader's own
    // version.
    int16_t version = loader->hviVersion;
    HviInstance* instance = copy.OpenInstance(&version);
    if (!instance)
        return fail(14307);
    *table = copy;
    loader->instance = instance;
    return instance;
}

void HviUnloadFilter(HviLoader loader, const HviFunctionTable* table) {
    if (!loader)
        return;
    // The instance is closed before the module is freed, because CloseInstance is code inside that
    // module. Both fields are then cleared, which makes a second call harmless.
    if (loader->instance && table && table->CloseInstance)
        table->CloseInstance(loader->instance);
    loader->instance = nullptr;
    if (loader->filterModule)
        plat::FreeModule(static_cast<plat::ModuleHandle>(loader->filterModule));
    loader->filterModule = nullptr;
}

} // extern "C"

// ---- the open dialogs ------------------------------------------------------------

namespace {

constexpr unsigned kOpenDialogHelp = 14399;
// The hook flag belongs to the common set because RunOpenDialog installs a hook in each case; the
// template flag is taken out again for the explorer style.
constexpr plat::DWORD kOpenFlags = plat::OFN_HIDEREADONLY | plat::OFN_SHOWHELP | plat::OFN_ENABLEHOOK |
                                   plat::OFN_ENABLETEMPLATE | plat::OFN_PATHMUSTEXIST |
                                   plat::OFN_FILEMUSTEXIST;
// HviGetOpenFileNameList tries the large buffer first and falls back to the small one when memory
// is short.
constexpr size_t kListBufferBytes = 250000;
constexpr size_t kSmallListBufferBytes = 25000;

void CentreOver(plat::HWND window, plat::HWND over) {
    RECT w{}, o{};
    if (!over || !plat::GetWindowRect(window, &w) || !plat::GetWindowRect(over, &o))
        return;
    // Half the difference in width is added to the left edge: over a window from 100 to 900, a
    // dialog 200 wide lands at 100 + (800 - 200) / 2 = 400. A dialog wider than the other window
    // sticks out equally on both sides.
    int x = o.left + ((o.right - o.left) - (w.right - w.left)) / 2;
    int y = o.top + ((o.bottom - o.top) - (w.bottom - w.top)) / 2;
    plat::SetWindowPos(window, nullptr, x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

void OpenDialogHelp(plat::HWND dialog) {
    if (HVCallerInstance* caller = HVGetCallerInstancePtr())
        caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT, kOpenDialogHelp);
}

void KeepLoader(plat::HWND dialog, plat::LPARAM lParam) {
    auto* ofn = reinterpret_cast<const plat::OPENFILENAME*>(lParam);
    // For an open dialog, the lParam of WM_INITDIALOG is the OPENFILENAME block, whose lCustData
    // carries the loader set by RunOpenDialog.
    plat::SetWindowLongPtr(dialog, plat::GWLP_USERDATA, ofn ? ofn->lCustData : 0);
}

uintptr_t OldStyleHook(plat::HWND dialog, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        KeepLoader(dialog, lParam);
        CentreOver(dialog, plat::GetParent(dialog));
        return 1;
    }
    if (message == plat::WM_COMMAND && plat::LOWORD(wParam) == plat::pshHelp) {
        OpenDialogHelp(dialog);
        return 1;
    }
    // Returning 0 leaves the message to the dialog's own handling.
    return 0;
}

// The explorer-style hook is a child of the dialog: the whole dialog is its parent.
uintptr_t ExplorerHook(plat::HWND child, plat::UINT message, plat::WPARAM, plat::LPARAM lParam) {
    if (message == plat::WM_INITDIALOG) {
        KeepLoader(child, lParam);
        plat::HWND dialog = plat::GetParent(child);
        // The parent is the dialog that has to move, and its own parent is the window to centre
        // over.
        CentreOver(dialog, dialog ? plat::GetParent(dialog) : nullptr);
        return 1;
    }
    if (message == plat::WM_NOTIFY && lParam &&
        reinterpret_cast<const plat::NMHDR*>(lParam)->code == plat::CDN_HELP) {
        OpenDialogHelp(child);
        return 1;
    }
    return 0;
}

// The type list: every recognised type, each listed filter, then all files;
// '|' stands for the terminators until the end.
std::string FilterText(const HviFilterEntry* list, int count) {
    // The text is built as pairs of label and pattern. Entries for bmp and pcx start it with "All
    // Recognized Types|*.bmp;*.pcx|", followed by one pair for each.
    std::string text = "All Recognized Types|";
    bool any = false;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].extension, "???") != 0) {
            text += std::string("*.") + list[i].extension + ";";
            any = true;
        }
    if (any)
        text.back() = '|';
    else
        text += "*.*|";
    for (int i = 0; i < count; ++i)
        if (std::strcmp(list[i].extension, "???") != 0)
            text += std::string(list[i].description) + " (*." + list[i].extension + ")|*." +
                    list[i].extension + "|";
    text += "All Types (*.*)|*.*|";
    // Each '|' becomes a terminator, so the text ends with one, and the string's own terminator
    // behind it gives the double one that closes the list.
    for (char& c : text)
        if (c == '|')
            c = '\0';
    return text;
}

// Filter 1 unless the suggested extension names a listed filter.
int PreselectedFilter(const HviFilterEntry* list, int count, const std::string& ext) {
    int position = 0;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(list[i].extension, "???") == 0)
            continue;
        if (!ext.empty() && strcasecmp(list[i].extension, ext.c_str()) == 0)
            return position + 2;
        ++position;
    }
    return 1;
}

int DialogFailure(HviLoader loader) {
    plat::DWORD code = plat::CommDlgExtendedError();
    // Code 0 means that the user cancelled, so nothing is reported.
    if (code == 0)
        return HVI_OPEN_NONE;
    if (code == plat::CDERR_MEMALLOCFAILURE)
        return HVI_OPEN_NO_MEMORY;
    if (code == plat::FNERR_BUFFERTOOSMALL)
        return HVI_OPEN_BUFFER_TOO_SMALL;
    // The loaded text is used as a printf format with the error code as its only argument, so it
    // must keep the one %X of the fallback.
    std::string format =
        LoadText(loader->hostModule, 14309, "HVILOAD_ERR_COMMDLG LoadString Failure cderr= %X");
    char text[160];
    std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(code));
    HviReport(loader, 3, 14309, text, __FILE__, __LINE__);
    return HVI_OPEN_NONE;
}

int RunOpenDialog(HviLoader loader, int sectionStringId, const char* title, HviOpenHook hook, int templateId,
                  char* buffer, int bufferSize, bool multiple) {
    // At least two bytes are needed, because the old-style path below writes two terminators at
    // the end of the buffer.
    if (!loader || !buffer || bufferSize < 2)
        return HVI_OPEN_NONE;
    // On entry the buffer holds the suggested path. It is copied because the same buffer is then
    // rewritten with the bare name for the dialog.
    std::string suggested = buffer;
    char folder[256] = "";
    if (suggested.size() < sizeof folder)
        HVGetFilePath(suggested.c_str(), folder);
    if (!folder[0] && !::getcwd(folder, sizeof folder))
        folder[0] = '\0';
    char name[256] = "";
    if (suggested.size() < sizeof name)
        HVGetFileName(suggested.c_str(), name);
    // The extension must be read before HVDropFileExt removes it. "logo.bmp" leaves "logo" as the
    // proposed name, while "bmp" picks the filter and serves as default extension.
    std::string ext = FilterExtensionOf(name);
    HVDropFileExt(name);
    CopyWhole(buffer, static_cast<size_t>(bufferSize), name);

    auto* list = new (std::nothrow) HviFilterEntry[HVI_MAX_FILTERS]{};
    if (!list) {
        HVI_REPORT(loader, 14300, nullptr);
        return HVI_OPEN_NONE;
    }
    int count = HviReadFilterList(loader, sectionStringId, list);
    if (count == 0) {
        HVI_REPORT(loader, 14308, nullptr);
        delete[] list;
        return HVI_OPEN_NONE;
    }
    std::string filters = FilterText(list, count);
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    // The block points into filters, folder, ext and the buffer, so these must stay alive and
    // unchanged until GetOpenFileName returns.
    plat::OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = caller ? caller->GetMainWnd() : nullptr;
    ofn.hInstance = loader->hostModule;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = static_cast<plat::DWORD>(PreselectedFilter(list, count, ext));
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = static_cast<plat::DWORD>(bufferSize);
    ofn.lpstrInitialDir = folder;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = ext.c_str();
    ofn.lCustData = reinterpret_cast<plat::LPARAM>(loader);
    ofn.Flags = kOpenFlags;
    ofn.lpfnHook = OldStyleHook;
    ofn.lpTemplateName = "HVIFILEOPENORD";
    bool explorer = HVExplorerDlgsPossible() != 0;
    if (explorer) {
        ofn.lpfnHook = ExplorerHook;
        ofn.Flags = (ofn.Flags & ~plat::OFN_ENABLETEMPLATE) | plat::OFN_EXPLORER;
        ofn.lpTemplateName = nullptr;
    }
    // A caller's hook replaces the built-in one and brings its own template. This must follow the
    // explorer block, which would otherwise clear the template flag again.
    if (hook) {
        ofn.lpfnHook = hook;
        ofn.Flags |= plat::OFN_ENABLETEMPLATE;
        ofn.lpTemplateName = plat::MAKEINTRESOURCE(static_cast<unsigned>(templateId));
    }
    if (multiple) {
        ofn.Flags |= plat::OFN_ALLOWMULTISELECT;
        // The special template for several files applies only to the old-style dialog with the
        // built-in hook.
        if (!explorer && !hook)
            ofn.lpTemplateName = "HVIMULTIFILEOPENORD";
    }
    int result = HVI_OPEN_OK;
    if (plat::GetOpenFileName(&ofn)) {
        // The old-style dialog separates several names with spaces, the explorer style with
        // terminators. Turning the spaces into terminators gives both the same form: a folder
        // followed by the names. The two bytes set first make sure the loop stops inside the
        // buffer.
        if (!explorer) {
            buffer[bufferSize - 1] = buffer[bufferSize - 2] = '\0';
            if (multiple)
                for (char* p = buffer; *p; ++p)
                    if (*p == ' ')
                        *p = '\0';
        }
    } else {
        result = DialogFailure(loader);
    }
    delete[] list;
    return result;
}

} // namespace

extern "C" {

int HviGetOpenFileName(HviLoader loader, int sectionStringId, const char* title, HviOpenHook hook,
                       int templateId, char* buffer, int bufferSize) {
    return RunOpenDialog(loader, sectionStringId, title, hook, templateId, buffer, bufferSize, false);
}

int HviGetOpenFileNames(HviLoader loader, int sectionStringId, const char* title, HviOpenHook hook,
                        int templateId, char* buffer, int bufferSize) {
    return RunOpenDialog(loader, sectionStringId, title, hook, templateId, buffer, bufferSize, true);
}

} // extern "C"

// The vector brings in the suggested path and takes back the chosen names, separated by
// terminators and closed by two. If the dialog gives no selection, it keeps the caller's text.
int HviGetOpenFileNameList(HviLoader loader, int sectionStringId, const char* title, HviOpenHook hook,
                           int templateId, std::vector<uint8_t>* files) {
    if (!files)
        return HVI_OPEN_NONE;
    size_t size = kListBufferBytes;
    char* work = new (std::nothrow) char[size]();
    if (!work) {
        size = kSmallListBufferBytes;
        work = new (std::nothrow) char[size]();
        if (!work)
            return HVI_OPEN_NO_MEMORY;
    }
    // The caller's text, cut so that two terminators still fit.
    size_t keep = std::min(files->size(), size - 2);
    if (keep > 0)
        std::memcpy(work, files->data(), keep);
    work[keep] = '\0';
    int result =
        RunOpenDialog(loader, sectionStringId, title, hook, templateId, work, static_cast<int>(size), true);
    if (result == HVI_OPEN_OK) {
        size_t end = 0;
        // The scan stops at the first of two adjacent terminators, and end + 2 bytes are copied so
        // that both are kept: "a", 0, "b", 0, 0 stops at 3 and copies 5 bytes.
        while (end + 1 < size && !(work[end] == '\0' && work[end + 1] == '\0'))
            ++end;
        // No double terminator in the whole buffer means that the list has no proper end, so
        // nothing is handed back.
        if (end + 1 >= size) {
            result = HVI_OPEN_NO_MEMORY;
        } else {
            try {
                files->assign(work, work + end + 2);
            } catch (const std::bad_alloc&) {
                result = HVI_OPEN_NO_MEMORY;
            }
        }
    }
    delete[] work;
    return result;
}

// ---- a host's filter ----------------------------------------------------------

namespace drawcore {

// A failed allocation does not throw here; it leaves loader_ or table_ null, and the methods that
// need them test for that.
ImportFilter::ImportFilter() {
    const short version = HviProtocolVersion;
    loader_ = HviCreateLoader(LibraryModule(), &version);
    table_ = new (std::nothrow) HviFunctionTable{};
}

ImportFilter::~ImportFilter() {
    // The filter is closed while the loader and the table still exist, since closing needs the
    // module and instance from one and CloseInstance from the other.
    if (loader_ && table_)
        HviUnloadFilter(loader_, table_);
    HviFreeLoader(loader_);
    delete table_;
}

std::vector<HviFilterEntry> ImportFilter::List() {
    // HviReadFilterList may write up to HVI_MAX_FILTERS entries, so the vector starts at that size
    // and is cut to the number read.
    std::vector<HviFilterEntry> entries(HVI_MAX_FILTERS);
    const int n = loader_ ? HviReadFilterList(loader_, HVI_STR_FILTER_SECTION, entries.data()) : 0;
    entries.resize(static_cast<size_t>(std::max(n, 0)));
    return entries;
}

std::string ImportFilter::Find(const char* fileName) {
    char path[256] = "";
    return loader_ && HviFindFilter(loader_, HVI_STR_FILTER_SECTION, fileName, path) == 1 ? std::string(path)
                                                                                          : std::string();
}

// Looks up a library by name without the profile or the extension match. An empty result means
// either no name was given or, after a report, that it was not found.
std::string ImportFilter::Locate(const char* dllName) {
    if (!loader_ || !dllName || !*dllName)
        return {};
    std::string name = dllName;
    if (name.find('.') == std::string::npos)
        name += ".dll";
    char path[256] = "";
    if (LocateSharedFile(loader_->hostModule, name.c_str(), path, sizeof path, 0, 0))
        return path;
    std::string text = LoadText(loader_->hostModule, 14303, "Can't locate Import Filter DLL");
    text += std::string(": ") + dllName;
    HVI_REPORT(loader_, 14303, text.c_str());
    return {};
}

bool ImportFilter::Load(const char* dllPath) {
    // One object holds one filter: after a successful load further calls are refused, while a
    // failed one leaves instance_ null and may be tried again.
    if (!loader_ || !table_ || instance_)
        return false;
    instance_ = HviLoadFilter(loader_, dllPath, table_);
    return instance_ != nullptr;
}

// Works only while a filter module is loaded. The info function is called again with a request
// flag, and its answer is read from the block's name field.
std::string ImportFilter::Name(uint32_t request) const {
    if (!loader_ || !loader_->filterModule)
        return {};
    auto info = reinterpret_cast<HviInfoFunction>(
        plat::GetProcAddress(static_cast<plat::ModuleHandle>(loader_->filterModule), HVI_INFO_NAME));
    if (!info)
        return {};
    HvPluginInfo block{};
    block.hostVersion = loader_->hviVersion;
    block.requestFlags = static_cast<uint16_t>(request);
    // The info function also takes a table, so it gets a throwaway one and table_ stays untouched.
    HviFunctionTable scratch{};
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly.
    return info(&block, &scratch) ? std::string(block.name, strnlen(block.name, sizeof block.name))
                                  : std::string();
}

std::string ImportFilter::ShortName() const {
    return Name(HVPLUGIN_REQUEST_SHORT_NAME);
}

std::string ImportFilter::Description() const {
    return Name(HVPLUGIN_REQUEST_DESCRIPTION);
}

} // namespace drawcore
