// Checks of dialog templates as a person sees them laid out.
#pragma once

#include <string>
#include <vector>

#include <platform/base/Module.h>
#include <platform/ui/DialogTemplate.h>

namespace testkit {

// The pairs of visible controls of a template whose rectangles overlap, one
// description each. A group box or a frame holds the controls that lie
// wholly inside it; a control across its edge overlaps it. A drop-down combo
// box counts only its closed height; controls that share an edge do not
// overlap, nor do controls in the very same place (alternatives the dialog
// shows one at a time) or an up-down control its buddy places.
std::vector<std::string> OverlappingControls(const plat::DialogTemplateModel& dialog);

// The overlaps of every dialog template `module` has registered, each
// prefixed with the template's name or id.
std::vector<std::string> OverlapsInModule(plat::ModuleHandle module);

} // namespace testkit
