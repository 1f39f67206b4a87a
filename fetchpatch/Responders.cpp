/*
 * Turns each page or box that is shown into a list of actions, either clicking through by itself
 * or leaving the answer to the user.
 */
#include "Responders.h"

#include "Dialogs.h"
#include "Resources.h"

#include <platform/ui/PropSheet.h>
#include <platform/ui/Window.h>

#include <cstdio>

namespace fetchpatch {

using namespace plat;

std::vector<ResponderAction> YesResponder::Respond(const Shown& shown) {
    if (shown.kind == ShownKind::Wizard) {
        switch (shown.templateId) {
        case IDD_WELCOME:
        case IDD_GETUPDATE:
            return {respond::Click(ID_WIZNEXT)};
        case IDD_INSTALL:
            return {respond::Click(ID_WIZFINISH)};
        default:
            return {}; // the connect page goes on by itself
        }
    }
    std::fprintf(stderr, "%s\n", DescribeShown(shown).c_str());
    // The end of the run is requested first; the box itself is still answered by the default
    // actions below.
    if (shown.kind == ShownKind::MessageBox && shown.text.find("needs to be shut down") != std::string::npos)
        if (WizardDriver* driver = ActiveDriver())
            driver->RequestEnd();
    return DefaultActions(shown);
}

std::vector<ResponderAction> InteractiveResponder::Respond(const Shown& shown) {
    if (shown.kind == ShownKind::Wizard && shown.templateId != 0)
        return {}; // a page: the user's clicks come through the display
    // Keeps the box open by handling messages until its window is gone or hidden. That test comes
    // before WaitMessage, which would otherwise sleep on after the closing click.
    return {respond::Call([](HWND window) {
        for (;;) {
            PumpModalMessages(window);
            if (!IsWindow(window) || !IsWindowVisible(window))
                return;
            WaitMessage();
        }
    })};
}

} // namespace fetchpatch
