// Message boxes and questions. There is no screen: every box is answered by
// the responder the host installs. The default responder prints the title and
// text to stderr and answers with the box's default button.
#pragma once

#include <functional>
#include <string>

#include <platform_base/platform_base_export.h>

namespace plat {

// Button sets (low four bits of the style).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
// Default button.
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;
// Modality.
inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    const void* owner; // the owner window, null for none
    std::string text;
    std::string caption;
    unsigned style;
};

using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// Installs a responder (an empty one restores the default) and returns the
// one it replaces.
PLATFORM_API MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Shows a box through the installed responder and returns its answer.
PLATFORM_API int MessageBox(const void* owner, const char* text, const char* caption, unsigned style);

// The answer of the box's default button.
PLATFORM_API int DefaultButtonAnswer(unsigned style);

} // namespace plat
