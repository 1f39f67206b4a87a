// The options dialog, answered by a scripted responder: it shows only when
// the request asks and ShowOptionDialog is set, Cancel ends the run with 2,
// and its check box decides how the metafile is delivered.
#include <gtest/gtest.h>

#include <memory>

#include "EmfWriter.h"
#include "RecordingHost.h"

#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>

namespace {

using emftest::EmfWriter;
using hvitest::RecordingHost;

class Script : public plat::Responder {
public:
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

struct DialogCase {
    const char* name;
    const char* options;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    std::vector<plat::ResponderAction> (*actions)();
    int32_t result;
    size_t shown;
    HviObjectKind second; // the object after the header
    friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

class OptionsDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(OptionsDialog, AnswersDecideTheRun) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    auto script = std::make_shared<Script>(GetParam().actions());
    auto previous = plat::SetResponder(script);
    EmfWriter w;
    w.Simple(plat::emr::kRectangle, {0, 0, 1, 1});
    const std::vector<uint8_t> bytes = w.Finish();
    const std::string path = caller.Dir().Write("d.emf", std::string(bytes.begin(), bytes.end())).string();
    const int32_t result = host.ImportFile(path, 3 | HviRequestFlag::OptionsDialog, GetParam().options);
    // Put back before the checks, because a failing ASSERT leaves the function at once.
    plat::SetResponder(previous);
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(script->captions.size(), GetParam().shown);
    if (GetParam().shown) {
        // The title from the dialog resource has gained the name of the input file.
        EXPECT_EQ(script->captions[0], "增强图元文件选项 - d.emf");
    }
    if (result == 1) {
        ASSERT_GE(host.objects.size(), 2u);
        EXPECT_EQ(host.objects[1].Kind(), GetParam().second);
    } else {
        // A cancelled run stops before even the header is delivered.
        EXPECT_TRUE(host.objects.empty());
    }
}

// Cancelled delivers no objects, so its last field is not looked at. The buttons are given by id:
// 1 is OK, 2 Cancel, 501 the defaults button.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsDialog,
    ::testing::Values(
        DialogCase{"NotAskedFor", "ForgetOptions=1", [] { return std::vector<plat::ResponderAction>{}; }, 1,
                   0, HviObjectKind::Rectangle},
        DialogCase{"Cancelled", "ShowOptionDialog=1", [] { return std::vector{plat::respond::Click(2)}; }, 2,
                   1, HviObjectKind::Rectangle},
        DialogCase{"BreakApartCleared", "ShowOptionDialog=1,ForgetOptions=1",
                   [] {
                       return std::vector{plat::respond::Check(500, 0), plat::respond::Click(1)};
                   },
                   1, 1, HviObjectKind::Metafile},
        DialogCase{"DefaultsRestored", "ShowOptionDialog=1,BreakApart=0",
                   [] {
                       // The run starts with the bit cleared by BreakApart=0, so a rectangle can
                       // come out only if the defaults button set it again.
                       return std::vector{plat::respond::Click(501), plat::respond::Click(1)};
                   },
                   1, 1, HviObjectKind::Rectangle}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
