// Error reporting and progress inside the library. Every reporting site sets
// the reporting location first; the macros below do both in one step.
#pragma once

#include <cstdarg>

#include <meshcore/Callback.h>

namespace grd {

// Message ids of the library's string table.
enum : int {
    kErrInternal = 25001,
    kErrNoMemory = 25002,
    kErrCannotFind = 25003,
    kErrCannotOpen = 25004,
    kErrCannotRead = 25005,
    kErrCannotWrite = 25006,
    kErrNotValidFile = 25007,
    kErrGridMemory = 25008,
    kErrBadFormatLine = 25055,
    kErrCannotClose = 25060,
    kErrCannotDelete = 25061,
    kErrReadFailed = 25062,
    kErrWriteFailed = 25063,
    kErrSeekFailed = 25064,
};

inline constexpr int kMaxMessageBytes = 511;

// The reporting location: the source file name and line of the report that follows.
void SetReportLocation(const char* sourceFile, int line);

// Reports `id` (printf-style arguments) as an error and returns false. id -1
// is the internal error 25001; id 0 takes the text itself as its first argument.
bool ReportError(int id, ...);
// Reports like ReportError, then throws the stored id as an int.
[[noreturn]] void ThrowError(int id, ...);
// Reports `id` as a question; 1 means go on, anything else stop.
unsigned int AskQuestion(int id, ...);
// The common body of the three; returns the answer of the callback or box.
unsigned int FormatAndNotify(bool question, int id, va_list args);

// The installed callback, null when none.
GrdCallback CurrentCallback();

// The scoped progress report: the constructor sends message 3, the destructor 8.
class CProgress {
public:
    explicit CProgress(const char* caption, int flags = 3, int hostParam = 300);
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    void SetText(const char* caption);
    unsigned int Start();
    bool Continue();
    bool SetFraction(double fraction);
    bool SetProgress(int i, int n);

    unsigned int Handle() const { return handle; }

private:
    unsigned int handle;
};

} // namespace grd

#define GRD_HERE() ::grd::SetReportLocation(__FILE_NAME__, __LINE__)
// Each expands to one expression that sets the location and reports.
#define GRD_REPORT_ERROR(...) (GRD_HERE(), ::grd::ReportError(__VA_ARGS__))
#define GRD_THROW_ERROR(...) (GRD_HERE(), ::grd::ThrowError(__VA_ARGS__))
#define GRD_ASK_QUESTION(...) (GRD_HERE(), ::grd::AskQuestion(__VA_ARGS__))
// An internal consistency check: the host receives the thrown int 25001.
#define GRD_ASSERT(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            GRD_HERE();                                                                                      \
            ::grd::ThrowError(-1);                                                                           \
        }                                                                                                    \
    } while (0)
