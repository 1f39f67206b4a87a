// Loading a worksheet import filter for one run: the library, its handshake
// and its instance, and the loader's reports to the host.
#include <cstdio>
#include <cstring>
#include <new>

#include <platform/base/Library.h>
#include <toolbase/CallerInstance.h>

#include "fileio.h"
#include "wkserror.h"

namespace {

constexpr uint16_t kWsiLoaderModuleId = 50;
constexpr uint16_t kWsiLoaderClass = 8;

enum : int {
    kWsiMsgNoLibrary = 12904,
    kWsiMsgNoInfo = 12905,
    kWsiMsgIncompatible = 12906,
    kWsiMsgNoInstance = 12907,
};

// The array size comes from the argument's type, so only true arrays fit, not pointers. The text
// is cut to N - 1 characters and always terminated: a field of 4 holds "abc" of "abcdef". Null
// gives an empty text.
template <size_t N> void PutCut(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text != nullptr ? text : "");
}

// Clearing the handle makes a second call do nothing.
void FreeLibraryOf(WsiLoader* loader) {
    if (loader->library != nullptr)
        plat::FreeModule(loader->library);
    loader->library = nullptr;
}

// Ends a failed handshake: reports, unloads the library and gives the null handle that
// WsiOpenFilter returns directly.
WsiHandle Refuse(WsiLoader* loader, int messageId) {
    WsiReportLoaderError(loader, __FILE_NAME__, __LINE__, messageId, nullptr, kWksUserError);
    FreeLibraryOf(loader);
    return nullptr;
}

} // namespace

// The two texts are copied into the loader, so the caller's strings may go afterwards. The library
// and instance are not touched here; WsiOpenFilter sets them.
void WsiFillLoader(WsiLoader* loader, const WsiLoaderParams& params) {
    loader->module = params.module;
    loader->version = params.version;
    loader->hostValue = params.hostValue;
    PutCut(loader->applicationName, params.applicationName);
    PutCut(loader->profilePath, params.profilePath);
    loader->messageCallback = params.messageCallback;
    loader->owner = params.owner;
}

// Gives null when memory runs out, without throwing. The caller owns the loader and gives it back
// with WsiFreeLoader.
WsiLoader* WsiCreateLoader(const WsiLoaderParams& params) {
    WsiLoader* loader = new (std::nothrow) WsiLoader;
    if (loader != nullptr)
        WsiFillLoader(loader, params);
    return loader;
}

// On success the library and the instance stay in the loader until WsiCloseFilter. On each failure
// the host gets a report, the result is null and no library stays loaded. The entries in `table`
// point into the library, so they must not be called once it is unloaded.
WsiHandle WsiOpenFilter(WsiLoader* loader, const char* libraryPath, WsiFunctionTable* table) {
    loader->library = plat::LoadModule(libraryPath, loader->module);
    if (loader->library == nullptr) {
        WsiReportLoaderError(loader, __FILE_NAME__, __LINE__, kWsiMsgNoLibrary, nullptr, kWksUserError);
        return nullptr;
    }
    auto info = reinterpret_cast<WsiInfoFunction>(plat::GetProcAddress(loader->library, WSI_INFO_NAME));
    if (info == nullptr)
        return Refuse(loader, kWsiMsgNoInfo);
    HvPluginInfo block{};
    block.hostVersion = 7;
    // Zeroing first makes an entry the filter leaves out read as null. Create and Destroy are
    // demanded here; any other entry may still be null and needs a test before use.
    std::memset(table, 0, sizeof *table);
    if (!info(&block, table) || table->Create == nullptr || table->Destroy == nullptr)
        return Refuse(loader, kWsiMsgIncompatible);
    HvPluginOpenParams open{};
    open.version = 7;
    open.hostModule = reinterpret_cast<plat::HINSTANCE>(intptr_t(loader->hostValue));
    open.appName = loader->applicationName;
    open.iniPath = loader->profilePath;
    open.messageCallback = loader->messageCallback;
    open.ownerWindow = loader->owner;
    loader->instance = table->Create(&open);
    if (loader->instance == nullptr)
        return Refuse(loader, kWsiMsgNoInstance);
    return loader->instance;
}

// The instance must go before the library, because Destroy is code inside it. The loader itself
// lives on and can open a filter again.
void WsiCloseFilter(WsiLoader* loader, WsiFunctionTable* table) {
    if (loader->instance != nullptr && table->Destroy != nullptr)
        table->Destroy(loader->instance);
    loader->instance = nullptr;
    FreeLibraryOf(loader);
}

// Frees only the loader object and does not close a filter, so WsiCloseFilter comes first.
void WsiFreeLoader(WsiLoader* loader) {
    delete loader;
}

// Gives 0 for a failure whatever the host answers. Other reports give 1, even when there is no
// loader or callback, unless the host aborts. As with WksReportError, the text is sent only in a
// second call, after the host asks for details.
int WsiReportLoaderError(WsiLoader* loader, const char* sourceUnit, int line, int messageId, const char* text,
                         uint16_t flags) {
    bool failure = (flags & HVERR_FAILURE) != 0;
    if (loader == nullptr || loader->messageCallback == nullptr)
        return failure ? 0 : 1;
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = uint16_t(messageId);
    info.wModuleID = kWsiLoaderModuleId;
    info.wEventID = kWsiLoaderClass;
    int answer = loader->messageCallback(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        // A text from the caller takes precedence over the table's; an unknown id ends as an empty
        // message, not as null.
        const char* message = text != nullptr ? text : WksMessageText(messageId);
        HVCallerInstance* caller = HVGetCallerInstancePtr();
        info.wFlags = uint16_t(flags | HVERR_DETAILS);
        info.hInstance = reinterpret_cast<plat::HINSTANCE>(intptr_t(loader->hostValue));
        info.pszModule = loader->applicationName;
        info.pszSourceFile = sourceUnit;
        info.nSourceLine = line;
        info.pszMessage = message != nullptr ? message : "";
        info.pszHelpFile = caller != nullptr ? caller->GetHelpFileNamePtr() : nullptr;
        answer = loader->messageCallback(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return 0;
    return failure ? 0 : 1;
}
