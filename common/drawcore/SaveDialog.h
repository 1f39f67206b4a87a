// The export's Save-As dialog on the windowing layer.
#pragma once

#include <string>

struct _IMAEXPFILE;

namespace drawcore {

struct ImaInstance;

// Shows the Save-As dialog for `file` with the export's file types; 1 when a
// name was accepted (then in file->fileName, its processor chosen), 0 when
// cancelled, the dialog's error code negated otherwise.
int RunExportSaveDialog(ImaInstance* inst, _IMAEXPFILE* file, const char* title, const std::string& filter,
                        int filterIndex, const std::string& folder, const std::string& extension);

} // namespace drawcore
