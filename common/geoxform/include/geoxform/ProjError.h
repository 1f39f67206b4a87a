// Error reports to the host and the optional diagnostic log of the library.
//
// The log is switched on when the environment variable GEOXFORMLOG exists at
// load time (its value does not matter). It is appended to geoxform.log in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state), created with
// mode 0600; a symbolic link in its place is not followed.
#pragma once

#include <geoxform/Projection.h>

namespace Geoxform {

inline constexpr unsigned short kGeoxformModuleId = 133;
inline constexpr unsigned short kGeoxformEventId = 2;

GEOXFORM_API bool ProjReportError(const char* source, int line, int messageId, const char* text);
GEOXFORM_API bool ProjAssertFailed(const char* source, int line);

GEOXFORM_API void ProjLogInit(bool on, const char* fileName);
GEOXFORM_API bool ProjLogEnabled();
GEOXFORM_API int ProjLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
GEOXFORM_API void ProjLogWrite(const char* text);
GEOXFORM_API void ProjLogDumpProjData(const PROJDATA* data);

// The path the log goes to when switched on by the environment.
GEOXFORM_API const char* ProjLogDefaultPath();

} // namespace Geoxform
