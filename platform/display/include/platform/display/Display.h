// The presenter: with an X11 display, top-level windows are shown for real.
// Each visible top-level window gets an X window of its size (an owned
// popup an override-redirect one, so it stays where it is put); painting
// copies the window surface to it; pointer and key events, resizes and the
// close request come back as injected input, WM_SIZE and WM_CLOSE.
// Without a display nothing changes: windows stay objects in memory.
#pragma once

#include <platform/ui/Window.h>
#include <platform_display/platform_display_export.h>

namespace plat {

// Opens the display (null: the one DISPLAY names) and presents the windows
// shown from then on; false, with nothing changed, when it cannot be opened
// or its screen is not a 24-bit true-colour one.
PLATFORM_DISPLAY_API bool StartPresenter(const char* display = nullptr);
PLATFORM_DISPLAY_API void StopPresenter();
PLATFORM_DISPLAY_API bool PresenterRunning();
// Copies what was painted since the last time, then waits up to
// `milliseconds` for the display's events and feeds them in (GetMessage
// does this by itself while idle).
PLATFORM_DISPLAY_API void PumpPresenter(int milliseconds);
// The X window that shows a top-level window, 0 for none (test access).
PLATFORM_DISPLAY_API unsigned long PresentedWindow(HWND topLevel);

} // namespace plat
