// The import-filter loader: reads the host profile's list of installed
// import filters, picks one for a file name by its extension (asking the
// user when the extension does not settle it), loads the filter library,
// agrees on the protocol version and opens an instance. One loader serves
// one import: HviCreateLoader, HviFindFilter, HviLoadFilter, the import
// calls, HviUnloadFilter, HviFreeLoader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <drawcore/drawcore_export.h>
#include <platform/base/Handles.h>

struct HviFunctionTable;
struct HviInstance;

struct HviLoaderRecord {
    plat::HINSTANCE hostModule; // whose strings and dialog templates the loader uses
    int16_t hviVersion;         // the protocol version the host speaks
    plat::HINSTANCE filterModule;
    HviInstance* instance;
};
using HviLoader = HviLoaderRecord*;

// One key of the filter list: field widths include the terminator.
struct HviFilterEntry {
    char description[40];
    char dllName[15];
    char extension[5]; // lower case; "???" when the filter has none
    char options[80];
};
static_assert(sizeof(HviFilterEntry) == 140);

inline constexpr int HVI_MAX_FILTERS = 50;

// What the filter-choice dialog is given and answers.
struct HviTypeChoice {
    int32_t selected; // out: the chosen entry
    int32_t count;
    plat::HWND owner;
    char fileName[256];
};

// Results of the open dialogs.
inline constexpr int HVI_OPEN_OK = 1;
inline constexpr int HVI_OPEN_NONE = 2;
inline constexpr int HVI_OPEN_BUFFER_TOO_SMALL = 3;
inline constexpr int HVI_OPEN_NO_MEMORY = 4;

inline constexpr int HVI_STR_FILTER_SECTION = 14202; // "HV Import Filters"

using HviOpenHook = uintptr_t (*)(plat::HWND, unsigned, uintptr_t, intptr_t);

extern "C" {
DRAWCORE_API HviLoader HviCreateLoader(plat::HINSTANCE hostModule, const short* version);
DRAWCORE_API void HviFreeLoader(HviLoader loader);
DRAWCORE_API int HviReadFilterList(HviLoader loader, int sectionStringId, HviFilterEntry* list);
DRAWCORE_API int HviFindFilter(HviLoader loader, int sectionStringId, const char* fileName, char* dllPath);
DRAWCORE_API HviInstance* HviLoadFilter(HviLoader loader, const char* dllPath, HviFunctionTable* table);
DRAWCORE_API void HviUnloadFilter(HviLoader loader, const HviFunctionTable* table);
DRAWCORE_API int HviGetOpenFileName(HviLoader loader, int sectionStringId, const char* title,
                                    HviOpenHook hook, int templateId, char* buffer, int bufferSize);
DRAWCORE_API int HviGetOpenFileNames(HviLoader loader, int sectionStringId, const char* title,
                                     HviOpenHook hook, int templateId, char* buffer, int bufferSize);
}
// Multiple selection into a growable array: the text up to and including
// its double terminator.
DRAWCORE_API int HviGetOpenFileNameList(HviLoader loader, int sectionStringId, const char* title,
                                        HviOpenHook hook, int templateId, std::vector<uint8_t>* files);

namespace drawcore {

// A filter loaded through the loader for a host that runs its own imports:
// the loader is drawcore's (its string table names the profile section),
// the profile the caller instance's.
class DRAWCORE_API ImportFilter {
public:
    ImportFilter();
    ~ImportFilter();
    ImportFilter(const ImportFilter&) = delete;
    ImportFilter& operator=(const ImportFilter&) = delete;

    // False when no loader could be made (toolbase is not initialised).
    bool Ready() const { return loader_ != nullptr && table_ != nullptr; }
    // The full path of the filter for a file name (HviFindFilter: by its
    // extension, else the user's choice); "" when there is none.
    std::string Find(const char* fileName);
    // The entries of the profile's "HV Import Filters" section.
    std::vector<HviFilterEntry> List();
    // The full path of a filter library named by the list or the user, in
    // drawcore's folder or on the path; "" (reported) when it is not there.
    std::string Locate(const char* dllName);
    // Loads the library and opens an instance (HviLoadFilter); false when
    // the loader reported why.
    bool Load(const char* dllPath);
    // The filter's short name and description from its handshake.
    std::string ShortName() const;
    std::string Description() const;

    HviFunctionTable& Table() { return *table_; }
    HviInstance* Instance() const { return instance_; }

private:
    std::string Name(uint32_t request) const;
    HviLoader loader_ = nullptr;
    HviFunctionTable* table_ = nullptr;
    HviInstance* instance_ = nullptr;
};

} // namespace drawcore
