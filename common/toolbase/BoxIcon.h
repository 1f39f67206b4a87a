// The message box's icon drawing, kept apart from the window headers: the
// drawing layer's icon calls live in a header of their own.
#pragma once

#include <platform/gdi/GdiTypes.h>

namespace plat {
struct HICON__;
}

namespace toolbase {

// The icon's size in pixels (the default icon size when it cannot be read).
SIZE IconExtent(plat::HICON__* icon);
void PaintIcon(plat::HDC dc, int x, int y, plat::HICON__* icon);

} // namespace toolbase
