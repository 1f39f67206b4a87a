/*
 * Starts the libraries a widgetry command needs and stops them again. Start writes a temporary
 * profile, hands it to toolbase with PrintError as error function, then starts drawcore and
 * finally widgetry on the table drawcore filled in. Each stage needs the one before it, and two
 * flags record how far it got, so the destructor undoes just that much in reverse order.
 */
#include "Session.h"

#include <cstdio>
#include <fstream>

#include <toolbase/CallerInstance.h>
#include <widgetry/widgetry.h>

namespace hvhost::widgetry {
namespace {

constexpr const char* kProfileText = "[Output Processors]\nScreen=HVSCREEN.DLL N\n"
                                     "[Font Engines]\nFreeType=VYRFT.DLL\nSymbols=VYRSYM.DLL\n";

// Holds the pointer, not a copy, so the name given to Start has to live as long as errors may be
// printed.
const char* g_command = "hvhost";

// The libraries' errors on stderr; notices are not shown.
int PrintError(const _HVERRINFO* info) {
    if (info->wFlags == 0x8004)
        return 0;
    // The first call carries no message text; this answer has the library call again with it.
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::fprintf(stderr, "hvhost %s: %s\n", g_command, info->pszMessage ? info->pszMessage : "");
    return 0;
}

} // namespace

Session::~Session() {
    if (started_)
        t_.TerminateInstance();
    if (initialised_)
        TOOLBASETerminate();
}

bool Session::Start(const char* command, const std::string& attributeFile, std::string& error) {
    g_command = command;
    if (!profile_.Create(error, "hvwidgetry", ".ini"))
        return false;
    profile_.Close();
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // toolbase gets the path.
    std::ofstream(profile_.Path()) << kProfileText;
    _HVCALLERINFO caller{nullptr, "hvhost", profile_.Path().c_str(), PrintError, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    initialised_ = true;
    IMAINITINFO init{IMA_INTERFACE_VERSION};
    started_ = ImaInit(&init, &t_) == 1;
    if (!started_) {
        error = "drawcore did not start";
        return false;
    }
    if (!hvc::InitWidgetry(t_, attributeFile.empty() ? nullptr : attributeFile.c_str(), nullptr, nullptr)) {
        // An empty error tells the command to fail without printing a second message.
        error.clear(); // the library has said why
        return false;
    }
    return true;
}

bool MakeEmptyAttributeFile(plat::TempFile& file, std::string& error) {
    if (!file.Create(error, "hvattrib", ".ini"))
        return false;
    file.Close();
    return true;
}

} // namespace hvhost::widgetry
