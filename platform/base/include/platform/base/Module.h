// Module handles: the identity of a loaded shared object (or of the program).
#pragma once

#include <string>

#include <platform_base/platform_base_export.h>

namespace plat {

// A module handle is the load address of the shared object; null means none.
using ModuleHandle = void*;

// The module that holds the given code or data address.
PLATFORM_API ModuleHandle ModuleFromAddress(const void* address);

// The file name of a module (empty when the handle is unknown).
PLATFORM_API std::string ModuleFileName(ModuleHandle module);

} // namespace plat

namespace {
// One byte per translation unit; its address lies inside the module the unit
// is linked into.
[[maybe_unused]] const char plat_module_anchor = 0;
} // namespace

// The handle of the module this line is compiled into.
#define PLAT_THIS_MODULE() ::plat::ModuleFromAddress(&plat_module_anchor)
