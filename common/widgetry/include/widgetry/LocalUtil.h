// Error reporting to the host (module 104, event 2) and the small string,
// archive and file-name helpers the library's units share.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxString.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

inline constexpr uint16_t kUserError = 0x8001;
inline constexpr uint16_t kInternalError = 0xA001;

// Message ids of the library's string table.
enum : uint16_t {
    kMsgCannotWrite = 17833,
    kMsgNotFound = 17834,
    kMsgInternal = 17836,
    kMsgIllegalNumber = 17837,
    kMsgCannotCreateGDC = 17846,
    kMsgSectionTooLarge = 17871,
    kMsgFirstLineName = 17876,
    kMsgFirstPatternName = 17882,
    kMsgDefaultSymbols = 17890,
    kMsgSampleText = 17891,
};

// The reporting unit and line of the next report.
WIDGETRY_API void SetErrorSource(const char* unit, int line);
// Reports a user error; always false.
WIDGETRY_API bool SignalError(unsigned short flags, unsigned short messageId, ...);
// Reports, then throws CUserException.
[[noreturn]] WIDGETRY_API void SignalInternalError(unsigned short flags, unsigned short messageId, ...);
// A user error about a dialog control, which gets the focus (an edit's text
// selected); always false.
WIDGETRY_API bool SignalControlError(plat::HWND dialog, int controlId, unsigned short messageId, ...);

// The 16-bit length, then the characters.
WIDGETRY_API void WriteArchiveString(plat::CArchive& ar, const char* text);
// Keeps at most size - 1 bytes (never half a UTF-8 sequence), skips the rest.
WIDGETRY_API void ReadArchiveString(plat::CArchive& ar, char* buffer, int size);
// A string of the library's table in one shared buffer; empty when missing.
WIDGETRY_API const char* LoadResString(unsigned id);
// At most size bytes, the last of them always a terminator (size 0: nothing).
WIDGETRY_API void SafeStrCopy(char* destination, const char* source, int size);
WIDGETRY_API const char* FindFileExtension(const char* path);
WIDGETRY_API void SetFileExtension(plat::CString& path, const char* extension, bool replace);
inline int MidPoint(int a, int b) {
    return (a + b + 1) / 2;
}

// The length of the longest prefix of text[0, size) that ends on a UTF-8
// character boundary.
WIDGETRY_API int Utf8Fit(const char* text, int size);

} // namespace hvc

#define HVC_SOURCE(unit) ::hvc::SetErrorSource((unit), __LINE__)
#define HVC_INTERNAL(unit)                                                                                   \
    (HVC_SOURCE(unit), ::hvc::SignalInternalError(::hvc::kInternalError, ::hvc::kMsgInternal))
