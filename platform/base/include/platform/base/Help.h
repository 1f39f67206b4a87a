// Help requests. There is no help viewer here: WinHelp and HtmlHelp hand the
// request to the handler the host installs; the default handler keeps the
// last request and shows nothing. A handler that starts a viewer must do so
// with an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <platform/base/Handles.h>
#include <platform_base/platform_base_export.h>

namespace plat {

enum class HelpViewer { WinHelp, HtmlHelp };

struct HelpRequest {
    HelpViewer viewer;
    HWND owner;
    std::string file;
    unsigned command;
    uintptr_t data;
};

using HelpHandler = std::function<bool(const HelpRequest&)>;

// Installs a handler (an empty one restores the default); returns the old one.
PLATFORM_API HelpHandler SetHelpHandler(HelpHandler handler);

PLATFORM_API bool WinHelp(HWND owner, const char* file, unsigned command, uintptr_t data);
PLATFORM_API bool HtmlHelp(HWND owner, const char* file, unsigned command, uintptr_t data);

// The last request the default handler saw (false when none).
PLATFORM_API bool LastHelpRequest(HelpRequest& out);

} // namespace plat
