// Helpers every part of the update wizard uses: its boxes, the internal
// error, file-name parts, byte counts as text, the command line and the
// title font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <platform/mfc/Afx.h>
#include <platform/mfc/AfxApp.h>
#include <platform/mfc/AfxDlg.h>
#include <platform/mfc/AfxGdi.h>
#include <platform/mfc/AfxWin.h>

namespace fetchpatch {

// The name that titles the boxes and is the agent of the transfers: the
// program file's base name.
const std::string& AppName();
void SetAppName(std::string name);

// Removes pending keyboard messages, beeps and shows the text (formatted
// printf-style, at most 512 bytes) as a task-modal warning box titled with
// the application name. Always false, so a caller can return it.
bool WarningBox(plat::HWND owner, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The box "Internal Error\nFile %s, Line %d" naming the source unit and line,
// then the current operation is abandoned with a user exception.
[[noreturn]] void InternalError(const char* file, int line);
#define FETCHPATCH_INTERNAL_ERROR() ::fetchpatch::InternalError(__FILE__, __LINE__)

// The part of a path or URL after the last '/', ':' or '\'.
std::string FileNamePart(std::string_view path);

// 1234567 as "1,234,567".
std::string NumberText(uint64_t value);

// bytes x 100 / total rounded half up in 64 bits (the progress bar's
// position), clamped to 0..100; 0 for a total of 0.
int ProgressPercent(uint64_t bytes, uint64_t total);

// A package's argument text split at blanks, double quotes grouping (and
// dropped); nothing here is ever given to a shell.
std::vector<std::string> SplitArguments(std::string_view text);

// The configuration path of the command line: an argument starting with "-i"
// (with case) or exactly "/i" takes the next argument. Answers false for "-i"
// without a following argument. `given` tells whether the option was there.
bool ConfigFromArguments(const std::vector<std::string>& args, std::string& path, bool& given,
                         std::vector<std::string>* rest = nullptr);

// Text for a box: bytes below 0x20 (line ends aside) and DEL shown as '?',
// so that a hostile name cannot draw its own lines.
std::string Printable(std::string_view text);

// printf into a std::string, cut at `limit` bytes on a UTF-8 boundary.
std::string Format(size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The font of a dialog control replaced by a copy 1.5 times as high, bold.
void SetTitleFont(plat::CWnd* control, plat::CFont& font);

} // namespace fetchpatch
