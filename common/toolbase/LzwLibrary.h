// The outside LZW image library the bitmap library falls back on when its
// codecs refuse an LZW image: the entry points toolbase calls, the loader
// that binds the library's whole table by name, and the library's result
// codes as bitmap-library results.
#pragma once

#include <platform/base/Module.h>
#include <platform/gdi/GdiTypes.h>

namespace toolbase::lzw {

// The status bar relay: called with the rows done and the rows in all;
// answers -1 to cancel, 0 to go on.
using StatusFunc = int (*)(void* user, int done, int total);

// The six entry points toolbase calls. Images are the library's ids (0 and
// above); a negative answer is one of the library's codes.
using DecompressFdFunc = int (*)(int fd, int page);
// The packed DIB of an image, owned by the library until the image is deleted.
using BitmapInfoFunc = int (*)(int image, const plat::BITMAPINFOHEADER** dib);
using DeleteBitmapFunc = int (*)(int image);
using SetStatusBarFunc = int (*)(StatusFunc relay, void* user);
using CreateHandleFunc = int (*)(const plat::BITMAPINFOHEADER* dib);
// Answers 0 on success.
using SaveBitmapFunc = int (*)(int image, const char* path, int type);

inline constexpr int kEntryCount = 87;
inline constexpr unsigned kLibraryNameId = 16600;

// Every entry point of the library, bound by name in the library's order.
struct EntryTable {
    void* entries[kEntryCount];
    DecompressFdFunc DecompressFd() const { return reinterpret_cast<DecompressFdFunc>(entries[0]); }
    BitmapInfoFunc BitmapInfo() const { return reinterpret_cast<BitmapInfoFunc>(entries[1]); }
    DeleteBitmapFunc DeleteBitmap() const { return reinterpret_cast<DeleteBitmapFunc>(entries[2]); }
    SetStatusBarFunc SetStatusBar() const { return reinterpret_cast<SetStatusBarFunc>(entries[4]); }
    CreateHandleFunc CreateHandle() const { return reinterpret_cast<CreateHandleFunc>(entries[28]); }
    SaveBitmapFunc SaveBitmap() const { return reinterpret_cast<SaveBitmapFunc>(entries[38]); }
};

// The names bound, in order.
extern const char* const kEntryNames[kEntryCount];

struct Request {
    int version; // callers pass 3
};

// Loads the library named by string 16600 of `module` and binds every entry;
// 1 on success, 0 otherwise (nothing reported). `library` receives the module.
int LoadLibraryTable(plat::ModuleHandle module, const Request& request, EntryTable& table,
                     plat::ModuleHandle& library);
void UnloadLibraryTable(plat::ModuleHandle library);

// Registers toolbase's string table (the library's file name) for `module`,
// once, until toolbase is unloaded; toolbase's start-up calls it.
void RegisterStrings(plat::ModuleHandle module);

// The library's code as a bitmap-library result.
int MapLibraryCode(int code);

// A test seam: when set, the codecs' answer for every load or save is the
// LZW refusal, so the fallback runs.
void ForceLzwRefusal(bool on);
bool LzwRefusalForced();

} // namespace toolbase::lzw
