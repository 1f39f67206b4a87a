// A module that counts its load-time calls and keeps the handle it was
// attached as.
#include "Counter.h"

#include <platform/base/ModuleEntry.h>

namespace {
plat::ModuleHandle g_self = nullptr;
} // namespace

HV_MODULE_ATTACH(module) {
    g_self = module;
    RaiseCount("HV_COUNTING_ATTACHES");
    return true;
}

HV_MODULE_DETACH(module) {
    if (module == g_self)
        RaiseCount("HV_COUNTING_DETACHES");
}

extern "C" __attribute__((visibility("default"))) plat::ModuleHandle CountingAttachedAs() {
    return g_self;
}
