#include "InternalError.h"

#include "Messages.h"

#include <platform/MessageBox.h>
#include <platform/Text.h>

#include <string>

namespace formix {

namespace {

constexpr size_t kMaxModuleName = 255;

// The part of a path after its last separator.
std::string FileNameOf(const std::string& path) {
    size_t cut = path.find_last_of(":\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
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
