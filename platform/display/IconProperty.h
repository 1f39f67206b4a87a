// A window's icon as the window manager's icon property (_NET_WM_ICON)
// wants it: width, height, then ARGB pixels row by row from the top, opaque
// where the icon's mask is clear; empty for no icon or one that cannot be
// read. A monochrome icon's mask is twice its height, the AND half above
// the XOR half. Apart from the presenter, which cannot see the drawing
// layer's icon header beside the window layer's (their cursor types differ).
#pragma once

#include <vector>

namespace plat {
struct HICON__;
} // namespace plat

namespace plat::display {

std::vector<unsigned long> IconProperty(HICON__* icon);

} // namespace plat::display
