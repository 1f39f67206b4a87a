// The framework through a real filter loaded by platform/base's loader: the
// handshake, instances, the run template's order, delivery, cancels and
// reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "RecordingHost.h"

#include <geoxform/Georef.h>
#include <hviframework/HviFramework.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

// Drives the test filter through its exported functions, as a host program does. The handshake and
// instance tests call the function table by hand, while the Run tests write a small input file,
// import it through RecordingHost and compare the result code with the objects and status calls it
// kept. An instance opens only while a caller instance exists, so the fixture that provides one
// normally comes before the host. That fixture also collects the error reports and message boxes
// which several tests examine.
constexpr const char* kFilter = "hvitestfilter";

std::string WriteInput(const testkit::TempDir& dir, const std::string& body, const char* name = "in.hvt") {
    return dir.Write(name, body).string();
}

// Gives five deliveries when nothing interferes: header 0, point 1, curve 2, point 3 and end
// marker 4. The indexes and sizes in the Run tests rest on this.
const char* kThreeObjects = "HVITEST\npoint 1 2\ncurve 0 0 1 1 2 0\npoint 5 6\n";

struct HandshakeCase {
    const char* name;
    int16_t hostVersion;
    uint16_t requestFlags;
    bool withTable;
    int32_t result;
    const char* nameText; // what info.name holds afterwards

    friend void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }
};

class Handshake : public ::testing::TestWithParam<HandshakeCase> {};

// The host has already shaken hands once while it was built; this is a second handshake with a
// block of the test's own. The name is filled in beforehand to show whether the filter wrote to
// it.
TEST_P(Handshake, AnswersAsTheKindSays) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host(kFilter);
    ASSERT_NE(host.Info(), nullptr);
    const HandshakeCase& c = GetParam();
    HvPluginInfo info{};
    info.hostVersion = c.hostVersion;
    info.requestFlags = c.requestFlags;
    std::strcpy(info.name, "host's text");
    HviFunctionTable table{};
    EXPECT_EQ(host.Info()(&info, c.withTable ? &table : nullptr), c.result);
    // Checked outside the condition below, since a refused host is told the filter's version too.
    EXPECT_EQ(info.pluginVersion, 5);
    EXPECT_STREQ(info.name, c.nameText);
    if (c.result) {
        EXPECT_EQ(info.moduleClass, 6);
        EXPECT_EQ(info.tableSize, 21 * sizeof(void*));
        // Without a table to fill, the local one stays zeroed, and the handshake still succeeds.
        EXPECT_EQ(table.OpenInstance != nullptr, c.withTable);
        EXPECT_EQ(table.Reserved[0], nullptr);
    }
}

// Flag 2 asks for the short name and flag 1 for the description; with both set, as 3, the
// description is what remains in the name. Versions 4 and 6 are refused alike and leave the name
// untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, Handshake,
    ::testing::Values(HandshakeCase{"NoStrings", 5, 0, true, 1, "host's text"},
                      HandshakeCase{"ShortName", 5, 2, true, 1, "HVITEST"},
                      HandshakeCase{"BothGiveDescription", 5, 3, true, 1, "Framework test filter"},
                      HandshakeCase{"IdentityOnly", 5, 1, false, 1, "Framework test filter"},
                      HandshakeCase{"OlderHost", 4, 3, true, 0, "host's text"},
                      HandshakeCase{"NewerHost", 6, 0, true, 0, "host's text"}),
    [](const auto& info) { return std::string(info.param.name); });

// The filter picks its strings while its static data is set up, so the variable has to be there
// before the load. It is removed straight afterwards so that later tests load the filter with its
// full strings.
TEST(Loading, WithoutTheShortNameTheLoadIsRefused) {
    ::setenv("HVITEST_NO_SHORT_NAME", "1", 1);
    plat::ModuleHandle module = plat::LoadModule(
        kFilter, plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
    ::unsetenv("HVITEST_NO_SHORT_NAME");
    // An expectation rather than an assertion, so that a module which did load is still freed
    // below.
    EXPECT_EQ(module, nullptr);
    if (module)
        plat::FreeModule(module);
}

TEST(Instances, OpenNeedsTheCallerInstance) {
    RecordingHost host(kFilter); // no caller instance yet
    EXPECT_EQ(host.Instance(), nullptr);
    ASSERT_NE(host.Table().OpenInstance, nullptr);
    // Destroyed before the host, which does no harm here: the host has no instance left to close.
    testkit::CallerInstanceFixture caller;
    // A caller instance alone is not enough; the version must be passed as well.
    EXPECT_EQ(host.Table().OpenInstance(nullptr), nullptr);
    const int16_t version = 5;
    HviInstance* instance = host.Table().OpenInstance(&version);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->magic, 20041);
    EXPECT_EQ(instance->moduleId, 1);
    EXPECT_STREQ(instance->appName, "hvtest");
    EXPECT_EQ(host.Table().CloseInstance(instance), 1);
    // The version note went out when the instance opened.
    ASSERT_FALSE(caller.Errors().Calls().empty());
    EXPECT_EQ(caller.Errors().Calls().front().flags, 4);
}

// The host's own instance is the first. Opening and closing a second leaves one open and the class
// registered; closing the first removes the class, and the next instance brings it back.
TEST(Instances, TheGaugeClassLivesWhileInstancesAreOpen) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host(kFilter);
    ASSERT_TRUE(host.Loaded());
    plat::WNDCLASS wc{};
    const int16_t version = 5;
    HviInstance* second = host.Table().OpenInstance(&version);
    host.Table().CloseInstance(second);
    EXPECT_TRUE(plat::GetClassInfo(host.Module(), "HV_Gauge", &wc)) << "one instance is still open";
    // Taken from the host, which would otherwise close it a second time when it is destroyed.
    host.Table().CloseInstance(host.TakeInstance());
    EXPECT_FALSE(plat::GetClassInfo(host.Module(), "HV_Gauge", &wc));
    HviInstance* again = host.Table().OpenInstance(&version);
    EXPECT_TRUE(plat::GetClassInfo(host.Module(), "HV_Gauge", &wc))
        << "registered again for the new instance";
    host.Table().CloseInstance(again);
}

TEST(Instances, ABadHandleIsWarnedAbout) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host(kFilter);
    // Starts with 1234 where an open instance shows 20041 as its magic.
    uint16_t notAnInstance[64] = {1234};
    HviFunctionTable callbacks = host.Callbacks();
    HviImportRequest request{3, 0, "x", &callbacks, &host, nullptr};
    EXPECT_EQ(host.Table().ImportFile(reinterpret_cast<HviInstance*>(notAnInstance), &request), 6);
    EXPECT_EQ(host.Table().CloseInstance(nullptr), 0);
    // One box for each of the two calls above.
    ASSERT_EQ(caller.Boxes().Boxes().size(), 2u);
    EXPECT_EQ(caller.Boxes().Boxes()[0].text, "非法输入滤波器实例句柄");
    EXPECT_EQ(caller.Boxes().Boxes()[0].caption, "Error");
}

// Members are built in order and destroyed in reverse, so the caller instance is there before the
// host opens its instance and until after it is closed.
class Run : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{kFilter};
};

TEST_F(Run, DeliversHeaderObjectsAndEndMarker) {
    ASSERT_TRUE(host.Loaded());
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), kThreeObjects)), 1);
    ASSERT_EQ(host.objects.size(), 5u);
    EXPECT_EQ(host.objects[0].Kind(), HviObjectKind::Header);
    EXPECT_EQ(host.objects[1].Kind(), HviObjectKind::Point);
    EXPECT_EQ(host.objects[2].points, (std::vector<double>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(host.objects[4].Kind(), HviObjectKind::EndOfObjects);
    // The marker's position is the length of the input, 46 bytes, which shows that the pass read
    // to the end.
    EXPECT_EQ(host.objects[4].object.inputPosition, std::strlen(kThreeObjects));
    // Start of the pass, one report per line and one after it, then the end.
    ASSERT_GE(host.statuses.size(), 3u);
    EXPECT_EQ(host.statuses.back().stage, 4);
    EXPECT_DOUBLE_EQ(host.statuses[host.statuses.size() - 2].fraction, 1.0);
}

TEST_F(Run, ANullRequestIsReported) {
    EXPECT_EQ(host.Table().ImportFile(host.Instance(), nullptr), 14112);
    EXPECT_EQ(host.Table().ImportMemory(host.Instance(), nullptr, "x", 1), 14112);
    int reports = 0;
    // Other reports, such as the version note from opening the instance, may be in the list, so
    // only this message is counted.
    for (const auto& call : caller.Errors().Calls())
        if (call.messageId == 14112) {
            EXPECT_EQ(call.flags & 0x8001, 0x8001);
            ++reports;
        }
    EXPECT_EQ(reports, 2);
}

TEST_F(Run, AMissingFileIsSilent) {
    // Drops the version note, which would make the check for silence fail.
    caller.Errors().Clear();
    EXPECT_EQ(host.ImportFile((caller.Dir() / "absent.hvt").string()), 7);
    EXPECT_TRUE(caller.Errors().Calls().empty());
    EXPECT_TRUE(host.objects.empty());
}

// The filter leaves its pass as soon as the header is refused, so the header is the only object,
// yet the closing status call still comes once.
TEST_F(Run, ARefusedHeaderEndsTheRunWithoutEndMarker) {
    host.refuseAt = 0;
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), kThreeObjects)), 4);
    ASSERT_EQ(host.objects.size(), 1u);
    int finals = 0;
    for (const auto& s : host.statuses)
        finals += s.stage == 4;
    EXPECT_EQ(finals, 1);
}

// The first progress report follows the first point, whose delivery has already succeeded. The
// loop therefore reads on, the curve still reaches the receiver, and only then does the cancel end
// the pass: header, point and curve make 3.
TEST_F(Run, ACancelAtAProgressStepLetsTheNextObjectThrough) {
    host.cancelAtProgress = 0; // after the first point
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), kThreeObjects)), 3);
    ASSERT_EQ(host.objects.size(), 3u);
    EXPECT_EQ(host.objects[2].Kind(), HviObjectKind::Curve);
}

TEST_F(Run, ANullReceiverDropsEveryObject) {
    host.nullSlot5 = true;
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), kThreeObjects)), 1);
    EXPECT_TRUE(host.objects.empty());
}

// The first line of the file decides: 5 for a foreign file, 1 for one of the filter's own. Not
// even a header is sent.
TEST_F(Run, ATestOnlyRunDeliversNothing) {
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), "NOTOURS\npoint 1 2\n"), 1), 5);
    EXPECT_EQ(host.ImportFile(WriteInput(caller.Dir(), kThreeObjects), 1), 1);
    EXPECT_TRUE(host.objects.empty());
}

TEST_F(Run, OnlyFileInputsCarryReferenceInformation) {
    const std::string path = WriteInput(caller.Dir(), kThreeObjects);
    Geoxform::PROJDATA proj{};
    proj.Type = Geoxform::ProjType(0);
    // The reference file belongs to this path, so the import below must use the same one.
    ASSERT_TRUE(Geoxform::GeoxformRefFileWriteEx(path.c_str(), &proj, 244, nullptr, nullptr));
    EXPECT_EQ(host.ImportFile(path), 1);
    ASSERT_FALSE(host.objects.empty());
    EXPECT_NE(host.objects[0].object.headerFlags & HVIHDR_PROJECTION, 0);
    // Makes objects[0] the header of the second run.
    host.Clear();
    EXPECT_EQ(host.ImportMemory(kThreeObjects, uint32_t(std::strlen(kThreeObjects))), 1);
    ASSERT_FALSE(host.objects.empty());
    EXPECT_EQ(host.objects[0].object.headerFlags, 0);
}

TEST_F(Run, CancelInTheStatusDialogCancelsTheRun) {
    // The status callback posts the dialog's Cancel; the filter's message
    // pump delivers it before the next object.
    struct Clicker {
        static int32_t Status(HviImportContext* context, void*, int32_t, HviStatusBlock* status) {
            // The dialog may not be there, so its handle is checked before anything is posted to
            // it.
            if (status->stage == 3 && context->statusDialog != nullptr)
                plat::PostMessage(context->statusDialog, plat::WM_COMMAND, plat::IDCANCEL, 0);
            return 0;
        }
    };
    const std::string path = WriteInput(caller.Dir(), kThreeObjects);
    HviFunctionTable callbacks = host.Callbacks();
    // Takes the place of the host's own status callback for this run only, so no status calls are
    // recorded; objects still are.
    callbacks.Status = &Clicker::Status;
    // Both extra flags matter: one brings up the dialog that receives the Cancel, the other lets
    // the pump deliver the posted message.
    HviImportRequest request{3 | HviRequestFlag::StatusDialog | HviRequestFlag::PumpMessages,
                             0,
                             path.c_str(),
                             &callbacks,
                             &host,
                             nullptr};
    EXPECT_EQ(host.Table().ImportFile(host.Instance(), &request), 3);
    EXPECT_LT(host.objects.size(), 5u);
}

} // namespace
