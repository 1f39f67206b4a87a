// The handle types the system passes around. A module handle is the load
// address of a shared object; the other handles point at objects of the
// platform layer that only it looks inside.
#pragma once

#include <cstdint>

#include <platform/base/Module.h>

namespace plat {

using HINSTANCE = ModuleHandle;
using HMODULE = ModuleHandle;

// Windows belong to the windowing layer; here they are only names.
struct WindowObject;
using HWND = WindowObject*;

class Menu;
using HMENU = Menu*;

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

using ATOM = uint16_t;

} // namespace plat
