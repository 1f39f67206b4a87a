/*
 * Reports a failed consistency check in a modal-style box, cutting both the module's path and the
 * source path down to file names before formatting them with the line number.
 */
#include "InternalError.h"

#include "Messages.h"

#include <platform/base/MessageBox.h>
#include <platform/base/Text.h>
#include <toolbase/FileUtil.h>

#include <string>
#include <vector>

namespace formix {

namespace {

constexpr size_t kMaxModuleName = 255;

// The file-name part of a path, as toolbase cuts it.
std::string FileNameOf(const std::string& path) {
    // One char longer than the path, so a path that is nothing but a file name still fits with its
    // terminating NUL.
    std::vector<char> name(path.size() + 1);
    HVGetFileName(path.c_str(), name.data());
    return name.data();
}

} // namespace

void ReportInternalError(const char* sourceFile, int line) {
    std::string module = FileNameOf(plat::ModuleFileName(LibraryModule()));
    plat::Utf8Truncate(module, kMaxModuleName);
    std::string text = plat::Format("Internal error\r\nModule: %s, File: %s (line %d)", module.c_str(),
                                    FileNameOf(sourceFile).c_str(), line);
    plat::MessageBox(nullptr, text.c_str(), "Error", plat::MB_OK);
}

} // namespace formix
