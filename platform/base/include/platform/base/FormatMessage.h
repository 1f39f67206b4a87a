// Message texts: the system's English texts for its error codes, and the
// insert sequences (%1 .. %99, %n, %0, ...) of caller-given message strings.
#pragma once

#include <cstdarg>

#include <platform/base/WinDef.h>
#include <platform_base/platform_base_export.h>

namespace plat {

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x0100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x0200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x0400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x0800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x00FF;

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD MAKELANGID(WORD primary, WORD sub) {
    return WORD((sub << 10) | primary);
}

// Formats a message into buffer[size] and returns its length in bytes (not
// counting the terminator), or 0 with the thread's last error set:
// - the text comes from FORMAT_MESSAGE_FROM_STRING (source is the text) or
//   FORMAT_MESSAGE_FROM_SYSTEM (messageId is an error code, or that code
//   wrapped as an HRESULT of the platform's own facility). Modules carry no
//   message tables, so FORMAT_MESSAGE_FROM_HMODULE alone finds nothing
//   (ERROR_RESOURCE_TYPE_NOT_FOUND); with FROM_SYSTEM the system's table
//   answers. An unknown code gives ERROR_MR_MID_NOT_FOUND; a language other
//   than neutral or English ERROR_RESOURCE_LANG_NOT_FOUND.
// - %1 .. %99 take arguments[n - 1] of a FORMAT_MESSAGE_ARGUMENT_ARRAY (an
//   array of pointer-sized values, passed as va_list*), as a string or with
//   the printf conversion given as %n!fmt! (d i u x X o c s, with h, l and
//   I32 meaning 32 bits, ll, I64 and I 64 bits); FORMAT_MESSAGE_IGNORE_INSERTS
//   leaves them as written. A plain va_list is not read (ERROR_INVALID_PARAMETER
//   when an insert needs it). %0 ends the text without a line end, %n is
//   "\r\n", %r "\r", %t a tab, and % before any other character gives it;
//   a line end in the text comes out as "\r\n". The width byte of the
//   flags is ignored: lines are never wrapped.
// - without FORMAT_MESSAGE_ALLOCATE_BUFFER a text that does not fit buffer
//   gives ERROR_INSUFFICIENT_BUFFER and nothing is written; with it, buffer
//   is really a char** that receives a block of LocalAlloc (at least size
//   bytes) that the caller releases with LocalFree.
PLATFORM_API DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                                 char* buffer, DWORD size, va_list* arguments);

// The system's text for an error code, with its closing "\r\n"; null for a
// code without one.
PLATFORM_API const char* SystemErrorText(DWORD code);

} // namespace plat
