// The clipboard of the process: formats with data blocks that the
// clipboard owns once set, registered formats, and delayed rendering.
#pragma once

#include <platform/base/GlobalMemory.h>
#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_SYLK = 4;
inline constexpr UINT CF_DIF = 5;
inline constexpr UINT CF_TIFF = 6;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_PALETTE = 9;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_ENHMETAFILE = 14;
inline constexpr UINT CF_LOCALE = 16;

using HANDLE = void*;

// Fails while another window (or thread) has it open.
PLATFORM_UI_API BOOL OpenClipboard(HWND owner);
PLATFORM_UI_API BOOL CloseClipboard();
// Frees the data the clipboard holds (WM_DESTROYCLIPBOARD to the owner
// before) and makes the opener the owner.
PLATFORM_UI_API BOOL EmptyClipboard();
// The clipboard owns `data` from now on: an HGLOBAL block, or for
// CF_BITMAP and CF_PALETTE a drawing object. Null data promises the format
// on request (WM_RENDERFORMAT to the owner). Returns the data, null on
// failure (data not taken).
PLATFORM_UI_API HANDLE SetClipboardData(UINT format, HANDLE data);
PLATFORM_UI_API HANDLE GetClipboardData(UINT format);
PLATFORM_UI_API BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_UI_API int CountClipboardFormats();
// The format after `format` (0 for the first), 0 at the end.
PLATFORM_UI_API UINT EnumClipboardFormats(UINT format);
// Formats of names, from 0xC000 up; names ignore case.
PLATFORM_UI_API UINT RegisterClipboardFormat(const char* name);
PLATFORM_UI_API int GetClipboardFormatName(UINT format, char* out, int size);
PLATFORM_UI_API HWND GetClipboardOwner();
PLATFORM_UI_API HWND GetOpenClipboardWindow();

// How the clipboard frees the data of a format that is neither a memory
// block nor a drawing object (a metafile handle, say).
using ClipboardDataDeleter = void (*)(HANDLE);
PLATFORM_UI_API void SetClipboardDataDeleter(UINT format, ClipboardDataDeleter deleter);

} // namespace plat
