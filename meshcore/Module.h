// The library's own module handle, kept from load time (it finds the string table).
#pragma once

#include <platform/base/Module.h>

namespace grd {
plat::ModuleHandle LibraryModule();
}
