// The fixture of widgetry's tests: a caller instance whose profile lists the
// screen processor and the recorder, drawcore started on it, and helpers for
// attribute files in the fixture's folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <drawcore/drawcore.h>
#include <testkit/ToolbaseHost.h>
#include <widgetry/widgetry.h>

namespace widgetry_test {

inline constexpr int kScreen = 0;
inline constexpr int kRecorder = 1;

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// drawcore started on a host profile with the screen processor and the
// recorder; widgetry's tables emptied at the start and at the end.
class WidgetryHost {
public:
    WidgetryHost() {
        WriteFile(caller_.ProfilePath(),
                  "[Output Processors]\nScreen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL F rec\n"
                  "[Font Engines]\nSymbols=VYRSYM.DLL\n");
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started_ = ImaInit(&init, &table_) == 1;
        if (!started_)
            for (const auto& c : caller_.Errors().Calls())
                ADD_FAILURE() << "drawcore: " << c.messageId << " " << c.message.value_or("");
        caller_.Errors().Clear();
        ResetGlobals();
    }
    ~WidgetryHost() {
        ResetGlobals();
        if (started_)
            table_.TerminateInstance();
    }
    WidgetryHost(const WidgetryHost&) = delete;
    WidgetryHost& operator=(const WidgetryHost&) = delete;

    bool Started() const { return started_; }
    const IMAFNTAB& T() const { return table_; }
    testkit::CallerInstanceFixture& Caller() { return caller_; }
    std::filesystem::path Path(const std::string& name) const { return caller_.Dir().Path() / name; }

    // An attribute file in the fixture's folder.
    std::string Attrib(const std::string& text, const std::string& name = "Attrib.ini") const {
        WriteFile(Path(name), text);
        return Path(name).string();
    }
    // Starts widgetry on an attribute file of that text.
    bool Init(const std::string& text) {
        return hvc::InitWidgetry(table_, Attrib(text).c_str(), "", nullptr);
    }

    // The first calls of the error function (not the detail calls).
    std::vector<uint16_t> ReportedIds() {
        std::vector<uint16_t> ids;
        for (const auto& c : caller_.Errors().Calls())
            if (!(c.flags & 0x4000))
                ids.push_back(c.messageId);
        return ids;
    }

    static void ResetGlobals() {
        hvc::HvcGlobals& g = hvc::Globals();
        g.colorTable.RemoveAll();
        g.lineStyleTable.RemoveAll();
        g.fillPatternTable.RemoveAll();
        g.logPerInch = 1000;
        g.pageUnits = 1;
        g.palette = nullptr;
        g.displayLogPerInch = plat::CSize(96, 96);
    }

private:
    testkit::CallerInstanceFixture caller_;
    IMAFNTAB table_{};
    bool started_ = false;
};

// Runs f, which must raise the framework's exception of type E (thrown by
// pointer), and frees the exception.
template <class E, class F>::testing::AssertionResult Raises(F f) {
    try {
        f();
    } catch (E* e) {
        e->Delete();
        return ::testing::AssertionSuccess();
    } catch (...) {
        return ::testing::AssertionFailure() << "another exception";
    }
    return ::testing::AssertionFailure() << "nothing raised";
}

} // namespace widgetry_test
