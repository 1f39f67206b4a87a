// The sheet commands that read and write worksheet files through filters.
#pragma once

#include <string>

#include "Command.h"
#include "SheetSession.h"

namespace hvsheet {

// "convert", "dump" and "formats" (args[0] names which).
int RunFileCommand(const hvhost::Args& args);

// What the file commands do, for the other sheet commands: the notification
// callback they start the worksheet with (progress, Ctrl-C, the export's
// questions); IN read into the session's window at A1 through the import
// filter of format F (a code or table extension; by default IN's
// extension); the used range written to OUT through the export filter of
// OUT's extension, through the filter's replacing write. Each
// returns the command's exit status after saying what failed.
int FileNotify(void* host, int code, void* data);
int ImportSheetFile(Session& s, const std::string& in, const std::string& from);
// Before any work: OUT may be replaced and is not IN under any name.
int CheckSheetOutput(const std::string& in, const std::string& out);
bool CanExportSheetFile(const Session& s, const std::string& out);
int ExportSheetFile(Session& s, const std::string& out);

} // namespace hvsheet
