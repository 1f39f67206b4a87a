// What happens when the library is loaded: it records its module handle and
// installs its delay-load hooks.
#include "Module.h"

#include <platform/base/Library.h>

namespace toolbase {

namespace {
const plat::ModuleHandle g_module = PLAT_THIS_MODULE();

[[maybe_unused]] const bool g_hooksInstalled = (plat::SetDelayLoadHooks(g_module), true);
} // namespace

plat::ModuleHandle LibraryModule() {
    return g_module ? g_module : PLAT_THIS_MODULE();
}

} // namespace toolbase
