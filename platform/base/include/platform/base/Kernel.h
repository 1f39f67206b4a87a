// Small kernel answers: integer scaling, the tick clock, the calendar time
// and the version of the system the libraries believe they run on.
#pragma once

#include <cstdint>

#include <platform/base/WinDef.h>
#include <platform_base/platform_base_export.h>

namespace plat {

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is
// 0 or the result does not fit 32 bits.
PLATFORM_API int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Milliseconds since the process started (wrapping at 2^32), or the manual
// clock's value while it is in use.
PLATFORM_API uint32_t GetTickCount();
// Switches to a manual clock that starts at `start` and moves only through
// AdvanceTickCount; UseRealTickCount goes back to real time.
PLATFORM_API void UseManualTickCount(uint32_t start = 0);
PLATFORM_API void AdvanceTickCount(uint32_t milliseconds);
PLATFORM_API void UseRealTickCount();
// Waits `milliseconds`: the thread sleeps on the real clock; the manual
// clock is advanced instead, and the sleep observer (when one is set) is
// told the new time, so that a test can act at a chosen moment of a wait.
PLATFORM_API void Sleep(uint32_t milliseconds);
using SleepObserver = void (*)(uint32_t now, void* context);
PLATFORM_API void SetSleepObserver(SleepObserver observer, void* context);

// A calendar date and time of day, field by field.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1 January .. 12
    WORD wDayOfWeek; // 0 Sunday .. 6
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// The current local time (the time zone of the process), or the pinned
// time while one is set.
PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
// Pins what GetLocalTime answers, so that what shows "now" can be checked;
// UseRealLocalTime goes back to the system's clock.
PLATFORM_API void UseManualLocalTime(const SYSTEMTIME& time);
PLATFORM_API void UseRealLocalTime();

// The system version: an NT-class system, 6.1 build 7601.
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
struct OSVersionInfo {
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    char servicePack[128];
};
PLATFORM_API bool GetVersionEx(OSVersionInfo& info);
// Major version in the low byte, minor in the next, the build in the high
// word (bit 31 clear: an NT-class system).
PLATFORM_API uint32_t GetVersion();

} // namespace plat
