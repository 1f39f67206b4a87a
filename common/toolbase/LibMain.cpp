// What happens when the library starts: the first use of its module handle
// installs its delay-load hooks and registers its string table.
#include "LzwLibrary.h"
#include "Module.h"

#include <platform/base/Library.h>

namespace toolbase {

plat::ModuleHandle LibraryModule() {
    static const plat::ModuleHandle module = [] {
        plat::ModuleHandle self = PLAT_THIS_MODULE();
        plat::SetDelayLoadHooks(self);
        lzw::RegisterStrings(self);
        return self;
    }();
    return module;
}

} // namespace toolbase
