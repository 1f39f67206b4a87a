// Opening the shared help file for the host.
#include "Module.h"

#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

#include <platform/base/Help.h>

namespace {

struct HelpCommand {
    unsigned command;
    bool passData;     // the caller's data goes through
    bool emptyKeyword; // the data is an empty keyword string
};

// By HELPCMD: the WinHelp and the HTML Help command.
const HelpCommand kWinHelp[] = {
    {3, false, false}, {3, false, false}, {4, false, false},
    {12, true, false}, {10, true, false}, {1, true, false},
};
const HelpCommand kHtmlHelp[] = {
    {1, false, false}, {2, false, true},  {1, false, false},
    {17, true, false}, {16, true, false}, {15, true, false},
};

uintptr_t DataOf(const HelpCommand& c, unsigned int data) {
    static const char kEmptyKeyword[] = "";
    if (c.emptyKeyword)
        return reinterpret_cast<uintptr_t>(kEmptyKeyword);
    return c.passData ? uintptr_t(data) : 0;
}

} // namespace

void HVCallerInstance::InvokeHelp(plat::HWND hwnd, HELPCMD cmd, unsigned int data) {
    char path[256];
    if (!LocateSharedFile(nullptr, GetHelpFileNamePtr(), path, 255, 0, 0))
        return;
    if (hwnd == nullptr)
        hwnd = m_hMainWnd;
    if (cmd < 0 || cmd > HELPCMD_CONTEXT)
        return;
    if (m_helpType == HELPTYPE_WINHELP) {
        const HelpCommand& c = kWinHelp[cmd];
        plat::WinHelp(hwnd, path, c.command, DataOf(c, data));
    } else if (m_helpType == HELPTYPE_HTMLHELP) {
        const HelpCommand& c = kHtmlHelp[cmd];
        plat::HtmlHelp(hwnd, path, c.command, DataOf(c, data));
    } else {
        TOOLBASE_RAISE(HVException::INTERNAL_INCONSISTENCY);
    }
}
