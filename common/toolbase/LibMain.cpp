// What happens when the library is loaded: it records its module handle.
#include "Module.h"

namespace toolbase {

namespace {
const plat::ModuleHandle g_module = PLAT_THIS_MODULE();
} // namespace

plat::ModuleHandle LibraryModule() {
    return g_module ? g_module : PLAT_THIS_MODULE();
}

} // namespace toolbase
