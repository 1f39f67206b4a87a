// What the tests of the framework's windows share: a scripted responder
// whose failures fail the test, fresh input state, and a clean slate of
// windows afterwards.
#pragma once

#include <platform/mfc/AfxDoc.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mfctest {

// The control with `id` as it was shown; a control that is not there fails
// the test and reads as an empty one.
inline const plat::ShownControl& ControlOf(const plat::Shown& shown, int id) {
    for (const plat::ShownControl& c : shown.controls)
        if (c.id == id)
            return c;
    ADD_FAILURE() << "no control " << id;
    static const plat::ShownControl none;
    return none;
}

class MfcUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ResetInputState();
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
    }
    void TearDown() override {
        plat::CWnd::DeleteTempMap();
        EXPECT_TRUE(failures_.empty()) << (failures_.empty() ? "" : failures_.front());
    }

    // What was shown of a kind, in order.
    std::vector<plat::Shown> ShownOf(plat::ShownKind kind) const {
        std::vector<plat::Shown> out;
        for (const plat::Shown& s : script_->Record())
            if (s.kind == kind)
                out.push_back(s);
        return out;
    }

    std::shared_ptr<plat::ScriptResponder> script_ = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
};

} // namespace mfctest
