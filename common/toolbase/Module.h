// toolbase's own module state and its raise step.
#pragma once

#include <platform/base/Module.h>
#include <toolbase/Error.h>

namespace toolbase {

// toolbase's module handle, recorded when the library is loaded.
plat::ModuleHandle LibraryModule();

inline constexpr const char* kModuleName = "TOOLBASE";
inline constexpr unsigned short kModuleId = 147;
inline constexpr unsigned short kExceptionEventId = 16;

} // namespace toolbase

// Raises an HVException of toolbase, recording where.
#define TOOLBASE_RAISE(type)                                                                                 \
    (HVLockErrorSourceInfo(__FILE_NAME__, __LINE__),                                                         \
     HVRaiseLockedException((type), ::toolbase::kModuleName, ::toolbase::kModuleId,                          \
                            ::toolbase::kExceptionEventId))
