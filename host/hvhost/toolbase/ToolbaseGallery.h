// The gallery's pictures of toolbase's windows: each class in its notable
// states, the message boxes, both progress dialogs, a credits roll and a
// folded dialog.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <platform/ui/Window.h>

namespace hvhost {

// Writes one picture to `path`; false with the reason in `error`.
using ToolbasePictureMaker = std::function<bool(const std::string& path, std::string& error)>;

// The pictures by name (without the "toolbase/" folder).
std::vector<std::pair<std::string, ToolbasePictureMaker>> ToolbasePictures();

// Registers toolbase's window classes in hvhost's module and its progress
// dialogs among hvhost's resources (once).
void RegisterToolbaseWindows();

// A parent's side of the drawing requests: palette cells drawn as their
// numbers, owner-drawn button faces as the button's text. True when the
// message was one of them.
bool DrawChildRequest(plat::HWND parent, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

} // namespace hvhost
