// The sheet commands that read and write worksheet files through filters.
#pragma once

#include "Command.h"

namespace hvsheet {

// "convert", "dump" and "formats" (args[0] names which).
int RunFileCommand(const hvhost::Args& args);

} // namespace hvsheet
