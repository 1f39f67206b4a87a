// The load-time entry points of a plug-in module. The loader (LoadModule,
// LoadLibrary) calls the module's attach function right after the module is
// mapped and before it hands the module to anyone; an attach that answers
// false (or throws) refuses the load: the module is unmapped again and the
// load fails with ERROR_DLL_INIT_FAILED. The detach function runs once,
// before the module's last unload. Both are optional. Set-up that can fail
// belongs in attach, never in static constructors.
//
//     HV_MODULE_ATTACH(module) {
//         g_module = module;
//         return RegisterMyClasses();
//     }
//     HV_MODULE_DETACH(module) { UnregisterMyClasses(); }
#pragma once

#include <platform/base/Module.h>

// The names the loader looks up.
#define HV_MODULE_ATTACH_NAME "HvModuleAttach"
#define HV_MODULE_DETACH_NAME "HvModuleDetach"

namespace plat {
using ModuleAttachFunction = bool (*)(ModuleHandle module);
using ModuleDetachFunction = void (*)(ModuleHandle module);
} // namespace plat

#define HV_MODULE_ATTACH(module)                                                                             \
    extern "C" __attribute__((visibility("default"))) bool HvModuleAttach(::plat::ModuleHandle module)
#define HV_MODULE_DETACH(module)                                                                             \
    extern "C" __attribute__((visibility("default"))) void HvModuleDetach(::plat::ModuleHandle module)
