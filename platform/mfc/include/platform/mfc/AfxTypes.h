// The integer, text and position types the framework classes take, with the
// desktop platform's names and LP64 widths.
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/base/Handles.h>
#include <platform/base/WinDef.h>
#include <platform/gdi/GdiTypes.h>

#include <platform_mfc/platform_mfc_export.h>

namespace plat {

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using CHAR = char;
using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using DATE = double;
using SIZE_T = size_t;

// A place in a list or map; only the container that handed it out reads it.
struct __POSITION {};
using POSITION = __POSITION*;

} // namespace plat
