// Exports through drawcore's own export path: drawcore loads the processor
// from the profile, builds the request, draws, and ends the export.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <drawcore/ImaExport.h>
#include <drawcore/drawcore.h>
#include <testkit/HvoProbeFixture.h>
#include <testkit/ToolbaseHost.h>

namespace {

// The numbers are positions in the [Output Processors] section that the fixture writes, counted
// from zero: Screen is 0, Atlas BNA is 1, AutoCAD DXF is 2. Reordering those entries means
// changing these.
constexpr int kBna = 1;
constexpr int kDxf = 2;

// Gives each test a fresh profile and a started drawcore. The tests call the processors only
// through the function table dc_, and check started_ first because a constructor cannot end a test
// with a fatal assertion.
class ThroughDrawcore : public testing::Test {
protected:
    ThroughDrawcore() {
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // profile must be complete on disk before ImaInit runs.
        std::ofstream(caller_.ProfilePath())
            << "[Output Processors]\nScreen=HVSCREEN.DLL N\nAtlas BNA=BNAEXPORT.DLL F bna\n"
               "AutoCAD DXF=DXFEXPORT.DLL F dxf\n[Font Engines]\nSymbols=VYRSYM.DLL\n";
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started_ = ImaInit(&init, &dc_) == 1;
    }
    ~ThroughDrawcore() override {
        if (started_)
            dc_.TerminateInstance();
    }

    // A drawing box of 2000 by 1000 logical units on an 8 by 4 inch page
    // whose scaling box stands for the world rectangle (100, 200)-(300, 400).
    GDCHANDLE Export(const std::string& file, int processor, const char* options) {
        const hvs::tagGRECT box{0, 1000, 2000, 0};
        // The pair scales x by 200/2000 and y by 200/1000 and then adds (100, 200). Logical (1000,
        // 500) becomes (100 + 100, 200 + 100) = (200, 300). Both rectangles give left, top, right,
        // bottom with y growing upwards.
        CImaLogToWorld pair(box, hvs::tagGRECT{100, 400, 300, 200});
        CImaExportInfo info(0, box, hvs::tagGRECT{0, 0, 8, 4}, pair, options);
        return dc_.Export(file.c_str(), &info, processor, 0);
    }

    // Declared first, so it is built before dc_ is filled and still exists while the destructor
    // terminates the instance.
    testkit::CallerInstanceFixture caller_;
    IMAFNTAB dc_{};
    bool started_ = false;
};

TEST_F(ThroughDrawcore, AnAreaComesOutInWorldUnits) {
    ASSERT_TRUE(started_);
    const std::string file = (caller_.Dir().Path() / "map.bna").string();
    GDCHANDLE h = Export(file, kBna, "ForgetOptions=1");
    ASSERT_NE(h, nullptr);
    // Only a primary identifier is passed, so the second quoted field of the expected record is
    // empty.
    const HvoIdentifierRecord primary{1, "Lake1"};
    EXPECT_EQ(dc_.MetaData(h, 0, &primary), 1);
    const hvs::tagGPOINT square[4] = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    EXPECT_EQ(dc_.Polygon(h, square, 4), 1);
    // Ending the export is what moves the output from its temporary to the target name, so the
    // file can be read only after this call.
    EXPECT_EQ(dc_.DestroyGDC(h), 1);
    // Four corners are drawn but the record counts five points, because the first corner is
    // repeated to close the area.
    EXPECT_EQ(testkit::ReadWholeFile(file),
              "\"Lake1\",\"\",5\n100,200\n200,200\n200,300\n100,300\n100,200\n");
}

TEST_F(ThroughDrawcore, TheDrawingExchangeFileHasItsFrame) {
    ASSERT_TRUE(started_);
    const std::string file = (caller_.Dir().Path() / "map.dxf").string();
    GDCHANDLE h = Export(file, kDxf, "ForgetOptions=1");
    ASSERT_NE(h, nullptr);
    const hvs::tagGPOINT line[3] = {{0, 0}, {2000, 0}, {2000, 1000}};
    EXPECT_EQ(dc_.Polyline(h, line, 3), 1);
    EXPECT_EQ(dc_.DestroyGDC(h), 1);
    const std::string text = testkit::ReadWholeFile(file);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1014\n", 0), 0u);
    EXPECT_NE(text.find("LWPOLYLINE"), std::string::npos);
    // This is the last vertex: (2000, 1000) maps to (100 + 200, 200 + 200) = (300, 400).
    EXPECT_NE(text.find(" 10\n300\n 20\n400\n"), std::string::npos) << text.substr(text.find("LWPOLYLINE"));
    // The closing group is eight characters long: two blanks, 0, a newline, EOF and a newline.
    EXPECT_EQ(text.substr(text.size() - 8), "  0\nEOF\n");
}

// A point is written as the marker that the other outputs draw, in the
// marker's colour, not as a bare POINT.
TEST_F(ThroughDrawcore, APointIsDrawnAsItsMarker) {
    ASSERT_TRUE(started_);
    const std::string file = (caller_.Dir().Path() / "wells.dxf").string();
    GDCHANDLE h = Export(file, kDxf, "ForgetOptions=1");
    ASSERT_NE(h, nullptr);
    // The colour value holds red in its low byte, so 0x0000FF is pure red. In DXF that is colour
    // index 1, which the group 62 check below looks for.
    dc_.SetTextColor(h, 0x0000FF); // markers take the text's colour
    dc_.SetMarker(h, -1);
    dc_.SetMarkerSize(h, 100);
    EXPECT_EQ(dc_.Point(h, hvs::tagGPOINT{1000, 500}), 1);
    EXPECT_EQ(dc_.DestroyGDC(h), 1);
    const std::string text = testkit::ReadWholeFile(file);
    // The search starts at the ENTITIES section so that a colour or a name in an earlier section
    // cannot satisfy the checks.
    const std::string entities = text.substr(text.find("ENTITIES"));
    EXPECT_EQ(entities.find("\nPOINT\n"), std::string::npos);
    EXPECT_NE(entities.find("LWPOLYLINE"), std::string::npos) << entities;
    EXPECT_NE(entities.find(" 62\n1\n"), std::string::npos) << entities;
}

TEST_F(ThroughDrawcore, ACancelledExportLeavesNoFile) {
    ASSERT_TRUE(started_);
    const std::string file = (caller_.Dir().Path() / "map.bna").string();
    const hvs::tagGRECT box{0, 1000, 2000, 0};
    // Mapping the box onto itself leaves coordinates unchanged; this test does not look at them.
    CImaLogToWorld pair(box, box);
    CImaExportInfo info(0, box, hvs::tagGRECT{0, 0, 8, 4}, pair, "ForgetOptions=1");
    // The lambda captures nothing, so it converts to a plain function pointer. It requests
    // cancellation through the progress block each time a progress notice carries one.
    info.SetExportNotifyCallback([](_HVOCOM*, int32_t code, void* data) {
        if (code == HVO_NOTIFY_PROGRESS && data)
            static_cast<HvoProgressBlock*>(data)->progress->bCancelled = 1;
    });
    GDCHANDLE h = dc_.Export(file.c_str(), &info, kBna, 0);
    ASSERT_NE(h, nullptr);
    const hvs::tagGPOINT line[2] = {{0, 0}, {10, 10}};
    // The result is left unchecked, since the test is about the cancel state and the file
    // afterwards, not about which call first notices the cancellation.
    dc_.Polyline(h, line, 2);
    ASSERT_NE(info.GetOPCancelCheckFunction(), nullptr);
    EXPECT_EQ(info.GetOPCancelCheckFunction()(info.GetOPCommonContextHandle()), 1);
    dc_.DestroyGDC(h);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
