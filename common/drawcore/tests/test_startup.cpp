// Start-up and shut-down of the instance, the processor list of the
// profile, processor loading, and the drawing handle's own operations.
#include "DrawcoreTest.h"
#include "Internal.h"

#include <cstring>

using namespace drawcore_test;

namespace {

// A client of version 2 is refused, yet the structure still receives the library's version; the
// field starts at 0, so the 3 must have been written by the call.
TEST(DrawcoreStart, InfoAgreesOnVersionThree) {
    IMAINFO info{2, 0};
    EXPECT_EQ(ImaGetInfo(&info), 0);
    EXPECT_EQ(info.drawcoreVersion, 3);
    info.clientVersion = 3;
    EXPECT_EQ(ImaGetInfo(&info), 1);
}

TEST(DrawcoreStart, StartsOnTheScreenProcessorWithBannerAndDefaults) {
    Host host(StandardProcessors());
    host.Caller().Errors().DefaultAnswer(1); // ask for every report's details
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    const auto& calls = host.Caller().Errors().Calls();
    // Guards the indexing below; the exact count is checked further down, after the contents.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0x8004);
    EXPECT_EQ(calls[0].messageId, 0);
    EXPECT_EQ(calls[0].moduleId, 104);
    ASSERT_TRUE(calls[1].message.has_value());
    EXPECT_EQ(calls[1].message->rfind("Version: 3.00.154\r\n", 0), 0u);
    EXPECT_NE(calls[1].message->find("drawcore"), std::string::npos);
    EXPECT_EQ(calls[1].module.value_or(""), "DRAWCORE");
    EXPECT_EQ(calls.size(), 2u) << "no report besides the banner";
    EXPECT_EQ(dc->GetLogicalResolution(), 1000);
    EXPECT_EQ(dc->GetOutputProcessorCount(), 2);
    // With no buffer the call only answers a number: for -1 the count of patterns. Six agrees with
    // the ids 1000 to 1005, after which registered patterns begin.
    EXPECT_EQ(dc->GetFillPattern(nullptr, -1), 6);
    EXPECT_EQ(dc->GetFillPattern(nullptr, 1000), 408);
    EXPECT_EQ(dc->GetFillPattern(nullptr, 1005), 1512);
}

TEST(DrawcoreStart, RecorderAsNativeProcessorStarts) {
    Host host("[Output Processors]\nRecorder=HVRECORD.DLL N rec\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    EXPECT_EQ(dc->GetLogicalResolution(), 1000);
    // The start-up probe: a window context for no window, made and deleted
    // (its text state asks for the resolution on the way).
    auto log = host.Log(true);
    std::erase_if(log, [](const std::string& l) { return l.rfind("13 GetOutputCaps", 0) == 0; });
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "0 OpenInstance \"hvtest\" -> 1");
    EXPECT_EQ(log[1], "3 CreateWindowODC null -> odc");
    EXPECT_EQ(log[2], "10 DeleteODC -> 1");
}

// The second start gets a table of its own, so that dc keeps calling through the one filled by the
// first start.
TEST(DrawcoreStart, SecondInitInOneProcessFails) {
    Host host(StandardProcessors());
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    IMAFNTAB other{};
    IMAINITINFO init{3};
    EXPECT_EQ(ImaInit(&init, &other), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
    EXPECT_EQ(dc->GetOutputProcessorCount(), 2) << "the first instance stays valid";
}

// Calls ImaInit directly because it ends the instance midway. A resolution of 0 leaves the value
// at 1000. After the end, the query falls back to 1000 instead of the 600 set before, and both it
// and the second TerminateInstance report 10803, which gives the two ids.
TEST(DrawcoreStart, TerminateThenQueriesReportAndDefault) {
    Host host(StandardProcessors());
    IMAFNTAB t{};
    IMAINITINFO init{3};
    ASSERT_EQ(ImaInit(&init, &t), 1);
    t.SetLogicalResolution(0);
    EXPECT_EQ(t.GetLogicalResolution(), 1000);
    t.SetLogicalResolution(600);
    EXPECT_EQ(t.GetLogicalResolution(), 600);
    EXPECT_EQ(t.TerminateInstance(), 1);
    host.Caller().Errors().Clear();
    EXPECT_EQ(t.GetLogicalResolution(), 1000);
    EXPECT_EQ(t.TerminateInstance(), 0);
    EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{10803, 10803}));
}

// The hook is a plain function without arguments, so the id it returns has to live at file scope.
// Changing it makes the next call appear to come from another process.
int32_t g_fakePid = 1;
int32_t FakePid() {
    return g_fakePid;
}

// Instances are found by process id, so one table t serves all ten pretended processes. Ids 1 to
// 10 each get an instance, and the eleventh is refused with 10800.
TEST(DrawcoreStart, TenProcessesFillTheInstanceTable) {
    Host host(StandardProcessors());
    drawcore::SetProcessIdFunction(FakePid);
    IMAFNTAB t{};
    IMAINITINFO init{3};
    for (g_fakePid = 1; g_fakePid <= 10; ++g_fakePid)
        ASSERT_EQ(ImaInit(&init, &t), 1) << g_fakePid;
    // Drops what the ten successful starts reported, so that the refusal's report stands alone.
    host.Caller().Errors().Clear();
    g_fakePid = 11;
    EXPECT_EQ(ImaInit(&init, &t), 0);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{10800});
    // Each instance can only be ended under the id that started it, so the hook must stay in place
    // until this loop is done.
    for (g_fakePid = 1; g_fakePid <= 10; ++g_fakePid)
        EXPECT_EQ(t.TerminateInstance(), 1);
    drawcore::SetProcessIdFunction(nullptr);
}

int g_screenBits = 4;
bool FakeScreen(int* bits, int* planes) {
    *bits = g_screenBits;
    *planes = 1;
    return true;
}

struct ScreenCase {
    int bits;
    bool starts;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.bits << " bits";
}

class DrawcoreScreen : public ::testing::TestWithParam<ScreenCase> {};

// Sixteen colours at 4 bits are refused with report 10822, while 16 bits pass. Screen depth is
// only looked at during the start, so the hook is removed straight after ImaInit, before an
// expectation can fail.
TEST_P(DrawcoreScreen, NeedsAtLeast256Colours) {
    Host host(StandardProcessors());
    g_screenBits = GetParam().bits;
    drawcore::SetScreenFormatFunction(FakeScreen);
    IMAFNTAB t{};
    IMAINITINFO init{3};
    int started = ImaInit(&init, &t);
    drawcore::SetScreenFormatFunction(nullptr);
    EXPECT_EQ(started == 1, GetParam().starts);
    EXPECT_EQ(Contains(host.ReportedIds(), 10822), !GetParam().starts);
    if (started)
        t.TerminateInstance();
    // Holds on both paths: a refused start must clean up after itself, and a successful one has
    // just been terminated.
    EXPECT_EQ(drawcore::ImaFindInstance(), nullptr) << "nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(Depths, DrawcoreScreen,
                         ::testing::Values(ScreenCase{4, false}, ScreenCase{16, true}),
                         [](const auto& info) { return "Bits" + std::to_string(info.param.bits); });

// ---- the processor list ---------------------------------------------------

struct ListCase {
    const char* name;
    std::string section;
    std::string options;
    bool starts;
    std::vector<uint16_t> reports;  // beside the banner
    std::vector<std::string> order; // names by index, when it starts
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreProcessorList : public ::testing::TestWithParam<ListCase> {};

// One Screen entry and fifty Rec entries make 51 keys, one more than the list holds. The start
// still succeeds with 50 entries and report 10819.
std::string FiftyOneKeys() {
    std::string s = "Screen=HVSCREEN.DLL N\n";
    for (int i = 1; i <= 50; ++i)
        s += "Rec" + std::to_string(i) + "=HVRECORD.DLL F r" + std::to_string(i) + "\n";
    return s;
}

TEST_P(DrawcoreProcessorList, ReadsTheSection) {
    const ListCase& c = GetParam();
    Host host("[Output Processors]\n" + c.section, c.options);
    Drawcore dc(host);
    EXPECT_EQ(dc.Started(), c.starts);
    std::vector<uint16_t> ids = host.ReportedIds();
    // The banner is reported with id 0 and is dropped only when it comes first, as a refused start
    // may have none. An id 0 anywhere else stays in the list and fails the comparison.
    if (!ids.empty() && ids[0] == 0)
        ids.erase(ids.begin());
    EXPECT_EQ(ids, c.reports);
    if (!dc.Started())
        return;
    drawcore::ImaInstance* inst = drawcore::ImaFindInstance();
    ASSERT_NE(inst, nullptr);
    // An order of more than two names stands for a full list of 50. The two empty names of
    // FiftyOneKeys serve only to make it longer than two; they are not compared, since the loop
    // stops after two entries.
    ASSERT_EQ(inst->processorCount, static_cast<int>(c.order.size() > 2 ? 50 : c.order.size()));
    for (size_t i = 0; i < std::min<size_t>(c.order.size(), 2); ++i)
        EXPECT_STREQ(inst->processors[i].pub.name, c.order[i].c_str());
}

// A bad flag, an empty value or an empty section refuses the start with one report. Having no
// native entry, or two, is reported but still starts in the listed order. A native library that
// cannot be used refuses the start with its own report followed by two of 10803, and the order of
// the ids counts.
INSTANTIATE_TEST_SUITE_P(
    Sections, DrawcoreProcessorList,
    ::testing::Values(
        ListCase{"NativeSecondMovesFirst",
                 "Recorder=HVRECORD.DLL F rec\nScreen=HVSCREEN.DLL N\n",
                 "",
                 true,
                 {},
                 {"Screen", "Recorder"}},
        ListCase{"LowerCaseFlags",
                 "Screen=HVSCREEN.DLL n\nRecorder=HVRECORD.DLL d\n",
                 "",
                 true,
                 {},
                 {"Screen", "Recorder"}},
        ListCase{"BadFlag", "Screen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL Xfile\n", "", false, {10812}, {}},
        ListCase{"EmptyValue", "Screen=HVSCREEN.DLL N\nRecorder=\n", "", false, {10812}, {}},
        ListCase{"NoKeys", "", "", false, {10820}, {}},
        ListCase{"FiftyOneKeys", FiftyOneKeys(), "", true, {10819}, {"Screen", "Rec1", "", ""}},
        ListCase{"NoNative",
                 "Screen=HVSCREEN.DLL\nRecorder=HVRECORD.DLL\n",
                 "",
                 true,
                 {10810},
                 {"Screen", "Recorder"}},
        ListCase{"TwoNative",
                 "Screen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL N\n",
                 "",
                 true,
                 {10811},
                 {"Screen", "Recorder"}},
        ListCase{"NativeNotNative",
                 "Recorder=HVRECORD.DLL N\n",
                 "Capabilities=0\n",
                 false,
                 {10809, 10803, 10803},
                 {}},
        ListCase{"MissingLibrary", "Screen=NOSUCH.DLL N\n", "", false, {10805, 10803, 10803}, {}},
        ListCase{"ForeignLibrary", "Screen=libtoolbase.so N\n", "", false, {10808, 10803, 10803}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawcoreProcessorList, PositionsAndExtensionsOfEntries) {
    Host host(
        "[Output Processors]\nRecorder=HVRECORD.DLL F REC\nScreen=HVSCREEN.DLL N\nPlain=HVRECORD.DLL\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    drawcore::ImaInstance* inst = drawcore::ImaFindInstance();
    EXPECT_EQ(inst->processors[0].pub.listPosition, 1);
    EXPECT_EQ(inst->processors[1].pub.listPosition, 0);
    EXPECT_STREQ(inst->processors[1].pub.extension, "rec");
    EXPECT_STREQ(inst->processors[2].pub.extension, "???");
    EXPECT_EQ(inst->processors[2].flags, 0u);
    HvoProcessorInfo info{};
    EXPECT_EQ(dc->GetOutputProcessorInfo(1, &info), 1);
    EXPECT_EQ(info.info.pluginVersion, 3);
    EXPECT_EQ(info.info.moduleClass, 5);
    // The size is 82 pointers, counted in sizeof(void*) so that it does not depend on the pointer
    // width.
    EXPECT_EQ(info.info.tableSize, 82 * sizeof(void*));
    EXPECT_STREQ(info.entry.name, "Recorder");
    EXPECT_EQ(info.entry.listPosition, 0);
    EXPECT_EQ(inst->processors[1].module, nullptr) << "slot 2 releases its load";
}

// The cut also removes the flag and the extension behind the long name, and an entry without a
// flag is accepted. A processor that is not native is not loaded at the start, so the missing
// library shows only when a handle is created on index 1, as report 10805.
TEST(DrawcoreProcessorList, OverlongValueIsCut) {
    std::string library(400, 'L');
    Host host("[Output Processors]\nScreen=HVSCREEN.DLL N\nLong=" + library + " F x\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    drawcore::ImaInstance* inst = drawcore::ImaFindInstance();
    EXPECT_EQ(std::strlen(inst->processors[1].pub.library), 255u);
    EXPECT_EQ(dc->CreateWindowGDC(nullptr, 1, 0), nullptr);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10805));
}

// ---- handles --------------------------------------------------------------

class DrawcoreHandle : public ::testing::Test {
protected:
    // The order matters: host is built before dc, which takes it in its constructor, and is
    // destroyed after it.
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

// 62823 extra bytes is the largest size accepted. The word at 62821 fills the last two bytes,
// 62821 and 62822, and lies at an odd offset. One byte more gives a null handle and no report.
TEST_F(DrawcoreHandle, ExtraBytesBelowTheLimit) {
    GDCHANDLE big = dc->CreateWindowGDC(nullptr, kScreen, 62823);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(dc->SetGDCWord(big, 62821, 7), 0);
    EXPECT_EQ(dc->GetGDCWord(big, 62821), 7);
    dc->DestroyGDC(big);
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->CreateWindowGDC(nullptr, kScreen, 62824), nullptr);
    EXPECT_TRUE(host.ReportedIds().empty());
}

struct ExtraCase {
    uint32_t offset;
    bool ok;
};

void PrintTo(const ExtraCase& c, std::ostream* os) {
    *os << "offset " << c.offset;
}

// DrawcoreHandle is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DrawcoreExtraBytes : public DrawcoreHandle, public ::testing::WithParamInterface<ExtraCase> {};

// With 8 extra bytes a 4-byte value fits up to offset 4, covering bytes 4 to 7; offset 5 would
// need byte 8. The offset 0xFFFFFFFE plus 4 wraps to 2 in 32 bits, so a range check by plain
// addition would let it through. SetGDCLong returns 0 whether it stores or refuses, so the value
// read back and the reports tell the two apart.
TEST_P(DrawcoreExtraBytes, LongAccessStaysInside) {
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kScreen, 8);
    ASSERT_NE(h, nullptr);
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->SetGDCLong(h, GetParam().offset, 0x12345678), 0);
    EXPECT_EQ(dc->GetGDCLong(h, GetParam().offset), GetParam().ok ? 0x12345678 : 0);
    EXPECT_EQ(host.ReportedIds().empty(), GetParam().ok);
    dc->DestroyGDC(h);
}

INSTANTIATE_TEST_SUITE_P(Offsets, DrawcoreExtraBytes,
                         ::testing::Values(ExtraCase{0, true}, ExtraCase{4, true}, ExtraCase{5, false},
                                           ExtraCase{8, false}, ExtraCase{0xFFFFFFFEu, false}),
                         [](const auto& info) { return "Offset" + std::to_string(info.param.offset); });

TEST_F(DrawcoreHandle, UnbalancedPushesAreReportedAtDestroy) {
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 4);
    ASSERT_NE(h, nullptr);
    dc->SetGDCLong(h, 0, 5);
    ASSERT_EQ(dc->PushGDC(h), 1);
    ASSERT_EQ(dc->PushGDC(h), 1);
    dc->SetGDCLong(h, 0, 9);
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->DestroyGDC(h), 1);
    // Taken before the next call, whose refusal could add a report. The two ids of 0 match the two
    // pushes left open, and the handle is destroyed all the same.
    auto ids = host.ReportedIds();
    EXPECT_EQ(ids, (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(dc->GetGDCType(h), 0) << "a destroyed handle is refused";
}

// The clip rectangle returns to a, with right edge 10, while the long keeps the 2 written after
// the push. A pop without a matching push returns 0, and setting a null rectangle removes the
// clip, after which GetClipRect returns 0.
TEST_F(DrawcoreHandle, PopRestoresClipRectAndKeepsExtraBytes) {
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 4);
    hvs::tagGRECT a{0, 0, 10, 10}, b{5, 5, 6, 6}, out{};
    dc->SetClipRect(h, &a);
    dc->SetGDCLong(h, 0, 1);
    ASSERT_EQ(dc->PushGDC(h), 1);
    dc->SetClipRect(h, &b);
    dc->SetGDCLong(h, 0, 2);
    ASSERT_EQ(dc->PopGDC(h), 1);
    ASSERT_EQ(dc->GetClipRect(h, &out), 1);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(dc->GetGDCLong(h, 0), 2) << "extra bytes live apart from the saved state";
    EXPECT_EQ(dc->PopGDC(h), 0);
    dc->SetClipRect(h, nullptr);
    EXPECT_EQ(dc->GetClipRect(h, &out), 0);
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreHandle, KindsAndCreateGDC) {
    struct Paint {
        void* dc;
    } paint{nullptr};
    GDCHANDLE p = dc->CreateBeginPaintGDC(&paint, kRecorder, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dc->GetGDCType(p), 1);
    dc->DestroyGDC(p);
    // The handle keeps the kind 6 it was created with, but the processor's CreateODC receives 2,
    // as the log line below shows.
    GDCHANDLE g = dc->CreateGDC(reinterpret_cast<void*>(1), 6, kRecorder, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(dc->GetGDCType(g), 6);
    dc->DestroyGDC(g);
    auto log = host.Log(true);
    EXPECT_NE(std::find(log.begin(), log.end(), "57 CreateODC 2 -> odc"), log.end());
    // Clears earlier reports, so that the 10803 for the null handle is the only one left.
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->GetGDCType(nullptr), 0);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{10803});
}

// The first handle opens the processor's instance and the second reuses it. Destroying a must
// leave it open for b; only the last handle closes it.
TEST_F(DrawcoreHandle, TwoHandlesShareOneProcessorInstance) {
    GDCHANDLE a = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    GDCHANDLE b = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    dc->DestroyGDC(a);
    auto log = host.Log(true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "0 OpenInstance \"hvtest\" -> 1"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "1 CloseInstance"), 0);
    dc->DestroyGDC(b);
    log = host.Log(true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "1 CloseInstance"), 1);
}

TEST_F(DrawcoreHandle, PatchedTableCopyAnswersForItsHandleOnly) {
    GDCHANDLE a = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    GDCHANDLE b = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    // The lambda captures nothing, so it converts to the function pointer in the table. Calls go
    // through the table held by the handle, so a answers 77 while b still gets the recorder's own
    // 5.
    a->table.GetOutputCaps = [](HVOODC, int32_t) -> int32_t { return 77; };
    EXPECT_EQ(dc->GetOutputCaps(a, 2), 77);
    EXPECT_EQ(dc->GetOutputCaps(b, 2), 5);
    dc->DestroyGDC(a);
    dc->DestroyGDC(b);
}

} // namespace
