// The fixture of the dialog tests: widgetry started on an attribute file,
// an application object for the framework, and a scripted responder whose
// unscripted questions fail the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/mfc/AfxApp.h>
#include <platform/ui/DialogTemplate.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>

namespace widgetry_test {

// A few colours, a line style, and a bitmap, a vector and a hatch pattern.
inline constexpr const char* kDialogAttributes =
    "[Colors]\nBlack=0 0 0\nRed=255 0 0\nWhite=255 255 255\n"
    "[Line Styles]\nLong Dash=200 100\n"
    "[Fill Patterns]\nChecks=55 aa 55 aa 55 aa 55 aa\nDiagonal Lines=!1 1 2 0 0 250 250\nHatch=#-3\n";

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        plat::ResetInputState();
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.Init(Attributes()));
        host.Caller().Errors().Clear();
        script->OnFailure([this](const std::string& report) { failures.push_back(report); });
    }
    void TearDown() override {
        plat::CWnd::DeleteTempMap();
        EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front());
    }
    virtual std::string Attributes() const { return kDialogAttributes; }

    // The template shown last with that id.
    const plat::Shown* LastShown(unsigned templateId) const {
        const auto& record = script->Record();
        for (auto it = record.rbegin(); it != record.rend(); ++it)
            if (it->templateId == templateId)
                return &*it;
        return nullptr;
    }

    WidgetryHost host;
    std::shared_ptr<plat::ScriptResponder> script = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope{script};
    plat::CWinApp app{"hvtest"};
    std::vector<std::string> failures;
};

// The text of a dialog's control.
inline std::string ItemText(plat::HWND dialog, int id) {
    return plat::GetWindowTextString(plat::GetDlgItem(dialog, id));
}

// An in-memory template in the published layout, for test dialogs.
inline std::vector<uint8_t> TestTemplate(const plat::DialogResource& resource) {
    return plat::WriteDialogTemplate(plat::ModelFromResource(resource));
}

} // namespace widgetry_test
