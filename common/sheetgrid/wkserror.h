// The worksheet's reports to the host's error function (module 100, event 2)
// and the grid error codes the function table hands out.
#pragma once

#include <cstdint>

enum : uint16_t {
    kWksUserError = 0x8001,   // the operation fails; the host may ask for details
    kWksCheckFailed = 0x8003, // a failed argument check
    kWksNotice = 0x8004,      // information, the operation goes on
};

enum WksErrorCode : int {
    kWksErrInternal = 1,
    kWksErrMemory = 2,
    kWksErrArgument = 3,
    kWksErrAnswer = 4,
    kWksErrPastLastRow = 5,
    kWksErrPastLastColumn = 6,
    kWksErrCancelled = 8,
    kWksErrNoStep = 15,
    kWksErrStepFailed = 16,
    kWksErrRecordOpen = 17,
    kWksErrBusy = 19,
};

// Message ids of the component's string table.
enum : int {
    kWksMsgInternal = 10000,
    kWksMsgMemory = 10001,
    kWksMsgTooManyStyles = 10026,
    kWksMsgPastBoundary = 10028,
    kWksMsgUndoOpen = 10103,
    kWksMsgBadAnswer = 10118,
};

// Reports message `id` (a printf format from the string table, filled with the
// arguments; with id 0 the first argument is the format) with `flags`; `line`
// is the reporting line of `unit`. 1 when the host's answer was not 3 and the
// flags mark no failure (0x8001, 0x8003), else 0.
int WksReportError(const char* unit, int line, int id, int flags, ...);
// Reports the system's text for `code` with message id 0 at the place set by
// WksSetReportSource (nothing when the system has no text); returns 0.
void WksSetReportSource(const char* unit, int line);
int WksReportSystemError(int flags, unsigned long code);
// The text of a message id, or null when the table has none.
const char* WksMessageText(int id);

#define WKS_REPORT(id, flags, ...)                                                                           \
    WksReportError(__FILE_NAME__, __LINE__, (id), (flags)__VA_OPT__(, ) __VA_ARGS__)
