// The seam a presenter (a real display) plugs into: it hears when top-level
// windows appear, move, change size, get painted or go, reads their
// surfaces, and takes over the idle wait of GetMessage so that its own
// events can come in as injected input.
#pragma once

#include <cstdint>
#include <functional>

#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

// Raised: brought to the foreground (SetForegroundWindow).
enum class PresenterChange { Shown, Hidden, Placed, Painted, Destroyed, Raised };

struct PresenterHooks {
    // Called on the window's thread after the change.
    std::function<void(HWND topLevel, PresenterChange change)> changed;
    // Called when GetMessage has nothing to return: waits at most
    // `milliseconds` for the display's events and feeds them in.
    std::function<void(int milliseconds)> wait;
    // Called on the thread that set the cursor when its shape changes.
    std::function<void(HCURSOR cursor)> cursor;
};

// Installs the hooks (empty ones remove them); returns the old ones.
PLATFORM_UI_API PresenterHooks SetPresenterHooks(PresenterHooks hooks);

// The pixels of a top-level window (frame included): 32 bits a pixel,
// blue, green, red and an unused byte, rows from the top, `stride` bytes
// apart. False for a window without a surface. The pointer is valid until
// the window changes size or goes.
struct SurfacePixels {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};
PLATFORM_UI_API bool GetWindowSurface(HWND topLevel, SurfacePixels& pixels);

// Whether a top-level window is an owned popup (no frame of the display's
// own, above its owner).
PLATFORM_UI_API bool IsOwnedPopup(HWND topLevel);

} // namespace plat
