// The connect page's status icons. This unit sees only the drawing layer,
// whose icon type it uses.
#pragma once

#include <platform/gdi/GdiTypes.h>

namespace fetchpatch {

// Status icons: a step running, done, waiting, failed.
inline constexpr unsigned IDI_RUNNING = 130;
inline constexpr unsigned IDI_DONE = 132;
inline constexpr unsigned IDI_WAITING = 133;
inline constexpr unsigned IDI_FAILED = 134;

// Draws one of the status icons (16 x 16, made once and kept for the run)
// centred in the box; nothing for another id.
void DrawStatusIcon(plat::HDC dc, const RECT& box, unsigned id);

} // namespace fetchpatch
