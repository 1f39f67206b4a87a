// A module whose load-time set-up fails.
#include "Counter.h"

#include <platform/base/ModuleEntry.h>

HV_MODULE_ATTACH(module) {
    (void)module;
    RaiseCount("HV_REFUSING_ATTACHES");
    return false;
}

HV_MODULE_DETACH(module) {
    (void)module;
    RaiseCount("HV_REFUSING_DETACHES");
}
