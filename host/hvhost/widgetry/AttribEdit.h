// hvhost attrib edit: widgetry's attribute dialogs on a bundle's text form,
// answered by a --script of dialog actions.
#pragma once

#include "Command.h"

namespace hvhost::widgetry {

// args: "edit", the kind, the text, [--attrib FILE] [--script FILE].
int RunAttribEdit(const Args& args);

} // namespace hvhost::widgetry
