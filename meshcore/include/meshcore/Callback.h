// The one channel between the gridding library and its host: errors,
// questions and progress reports all go through the callback the host installs.
#pragma once

#include <meshcore/meshcore_export.h>

namespace grd {

// message: 1 error, 2 question, 3 begin a progress report, 4 change its
// caption, 5 start of a phase, 6 poll for cancel, 7 progress fraction, 8 end
// of the report. handle: 0 for 1 to 3, the report's handle (the answer to 3)
// for 4 to 8. data lives for the duration of the call.
using GrdCallback = unsigned int (*)(unsigned int message, unsigned int handle, const void* data);

enum GrdMessage : unsigned int {
    kGrdError = 1,
    kGrdQuestion = 2,
    kGrdBegin = 3,
    kGrdText = 4,
    kGrdStart = 5,
    kGrdPoll = 6,
    kGrdFraction = 7,
    kGrdEnd = 8,
};

// The data of messages 1 and 2.
struct GrdErrorInfo {
    unsigned int code;      // the message id used (25001 for -1, 0 for a literal text)
    const char* sourceFile; // where the report was raised
    int line;
    const char* text; // the formatted message, at most 511 bytes
};

// The data of message 3.
struct GrdProgressInfo {
    const char* caption;
    int flags;     // chosen by the operation, meaningful to the host only
    int hostParam; // always 300
};

// Installs the callback (null removes it); returns the one it replaces.
MESHCORE_API GrdCallback SetGrdCallback(GrdCallback callback);

// The id of the most recent report (error or question); reading clears it.
MESHCORE_API unsigned int GetLastError();

} // namespace grd
