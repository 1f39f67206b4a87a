// The boundary-file exporter, and through it the framework every output
// processor carries: handshake, refusals, caps, options, the metadata
// store, push and pop, cancelled and failed exports, the reference file.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <geoxform/Georef.h>
#include <geoxform/Projection.h>
#include <hvoframework/Hvo.h>
#include <platform/base/Library.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <testkit/FileFailures.h>
#include <testkit/HvoProbeFixture.h>

namespace {

using testkit::ProcessorExport;

// Googletest builds a new fixture for each TEST_F, so each test gets a ProcessorExport of its own.
struct Bna : testing::Test, ProcessorExport {
    Bna() : ProcessorExport("bnaexport", "bna") {}
};

// ---- handshake and instances ------------------------------------------------

TEST(BnaHandshake, NamesItselfAndRefusesOtherHostVersions) {
    testkit::CallerInstanceFixture caller;
    plat::ModuleHandle module = plat::LoadModule(testkit::ProcessorModulePath("bnaexport").c_str(), nullptr);
    ASSERT_NE(module, nullptr) << plat::LastLoadError();
    auto info = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(module, HVO_INFO_NAME));
    ASSERT_NE(info, nullptr);
    struct Case {
        int16_t host;
        uint16_t flags;
        int32_t result;
        const char* name;
    };
    // Request flags 3 ask for the format name and 2 for the module name. Host version 4 stands for
    // a host the module must refuse.
    const Case cases[] = {{3, 3, 1, "Atlas BNA"}, {3, 2, 1, "BNAEXPORT"}, {4, 3, 0, ""}};
    for (const Case& c : cases) {
        HvPluginInfo block{};
        block.hostVersion = c.host;
        block.requestFlags = c.flags;
        HvoFunctionTable table{};
        EXPECT_EQ(info(&block, &table), c.result) << c.host << "/" << c.flags;
        // Checked outside the branch because a refused host is still told which version the
        // plug-in has.
        EXPECT_EQ(block.pluginVersion, 3);
        EXPECT_STREQ(block.name, c.name);
        if (c.result) {
            EXPECT_EQ(block.moduleId, 139);
            EXPECT_EQ(block.capabilities, 704);
            EXPECT_EQ(block.moduleClass, 5);
            // Pins the size of the function table at 82 pointers, so a slot added or removed shows
            // up here.
            EXPECT_EQ(block.tableSize, 82 * sizeof(void*));
            EXPECT_NE(table.CreateExportODC, nullptr);
            // FillSlots sets Ellipse but has no RoundRect. The table starts zeroed, so a null here
            // means that nothing filled the slot.
            EXPECT_EQ(table.RoundRect, nullptr);
            EXPECT_NE(table.Ellipse, nullptr);
        } else {
            EXPECT_EQ(table.CreateExportODC, nullptr);
        }
    }
    HvPluginInfo block{};
    block.hostVersion = 3;
    // A null table is allowed and the call still succeeds; a null info block is refused.
    EXPECT_EQ(info(&block, nullptr), 1);
    EXPECT_EQ(info(nullptr, nullptr), 0);
    // Unloaded last, because info and the table entries point into the module.
    plat::FreeModule(module);
}

TEST_F(Bna, RefusesContextsOtherThanExports) {
    HvoFunctionTable& t = Probe().Table();
    HVOINSTANCE i = Probe().Instance();
    const IMAFNTAB* s = &Probe().Services();
    HvoFunctionTable copy{};
    EXPECT_EQ(t.CreateWindowODC(i, nullptr, s, &copy), nullptr);
    EXPECT_EQ(t.CreateBeginPaintODC(i, nullptr, s, &copy), nullptr);
    EXPECT_EQ(t.CreateMetafileODC(i, s, &copy), nullptr);
    EXPECT_EQ(t.CreatePrinterODC(i, "", "", "", nullptr, s, &copy), nullptr);
    EXPECT_EQ(t.CreateBitmapODC(i, nullptr, s, &copy), nullptr);
    // One message per context kind, in the order of the calls above, so a swapped message fails as
    // well as a lost one.
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13614, 13615, 13616, 13617, 13618}));
    // The round brackets matter: this is five entries of value 3, not the two entries 5 and 3.
    EXPECT_EQ(ReportFlags(), (std::vector<uint16_t>(5, 3)));
    EXPECT_EQ(t.OpenInstance(nullptr), nullptr);
    EXPECT_EQ(t.CreateExportODC(i, nullptr, &Probe().Request(), s, &copy), nullptr);
    // Only the last report is compared, so whether the null OpenInstance call reports something is
    // left open.
    EXPECT_EQ(Reports().back(), 13605);
}

TEST_F(Bna, RefusesANameItCannotHoldWhole) {
    // The file name alone is 304 characters. Cutting it short would write to a file nobody named,
    // so creation has to fail instead.
    const std::string longName = (Caller().Dir().Path() / (std::string(300, 'n') + ".bna")).string();
    EXPECT_EQ(Probe().Create(longName), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13612}));
}

// ---- capabilities -------------------------------------------------------------

TEST_F(Bna, AnswersTheCapabilityQueries) {
    // Query 10009 is asked three times to follow the clip: 1 without one, 0 while the polygon is
    // set, 1 again after it is removed. Query 10005 returns the metaMask of the export descriptor.
    const std::string results = Script("caps 2\ncaps 4\ncaps 8\ncaps 44\ncaps 88\ncaps 10001\ncaps 10005\n"
                                       "caps 10008\ncaps 10009\nclip 0,0 10,0 10,10\ncaps 10009\nclip none\n"
                                       "caps 10009\ncaps 77\n");
    EXPECT_EQ(results,
              "create -> odc\ncaps 2 -> 5\ncaps 4 -> 54546194\ncaps 8 -> 2147483647\ncaps 44 -> 141\n"
              "caps 88 -> 1000\ncaps 10001 -> 0\ncaps 10005 -> 3267\ncaps 10008 -> 1\n"
              "caps 10009 -> 1\nclip -> 1\ncaps 10009 -> 0\nclip -> 1\ncaps 10009 -> 1\ncaps 77 -> 0\n");
    // The single report belongs to the unknown query 77, which also answers 0.
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13620}));
}

// ---- the records ---------------------------------------------------------------

struct RecordCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* script;
    // The whole file is compared, so an extra record fails too. An empty string means a finished
    // export that wrote no record.
    const char* file;
};

// Googletest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class BnaRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(BnaRecords, AreWrittenAsGiven) {
    // The parameterised fixture holds no export, so each case creates one here.
    ProcessorExport e("bnaexport", "bna");
    EXPECT_EQ(e.Write(GetParam().script), GetParam().file);
}

// In a polypolygon line the ring sizes come first, then the points of the rings in one run: 4,3
// takes four points for the outer ring and three for the island. Identifier names are
// case-sensitive, which is why "id primary" does not replace the B set by "id Primary". Numbers
// carry sixteen significant digits, so 0.30000000000000004 is written as 0.3.
const RecordCase kRecords[] = {
    {"AreaClosed", "id Primary \"Lake1\"\npolygon 0,0 10,0 10,10",
     "\"Lake1\",\"\",4\n0,0\n10,0\n10,10\n0,0\n"},
    {"SquareGivenOpen", "polygon 0,0 10,0 10,10 0,10", "\"\",\"\",5\n0,0\n10,0\n10,10\n0,10\n0,0\n"},
    {"SquareGivenClosed", "polygon 0,0 10,0 10,10 0,10 0,0", "\"\",\"\",5\n0,0\n10,0\n10,10\n0,10\n0,0\n"},
    {"InnerRepeatOfTheStartMoves", "polygon 0,0 10,0 0,0 0,10",
     "\"\",\"\",5\n0,0\n10,0\n1E-07,0\n0,10\n0,0\n"},
    {"LineNegativeCount", "polyline 0,0 5,5", "\"\",\"\",-2\n0,0\n5,5\n"},
    {"PointWithPrimaryOnly", "id Primary \"P1\"\npoint 3,4", "\"P1\",\"\",1\n3,4\n"},
    {"EllipseCentreAndRadii", "ellipse 0 4 10 0", "\"\",\"\",2\n5,2\n5,2\n"},
    {"RectangleFivePoints", "rectangle 0 10 20 0", "\"\",\"\",5\n0,0\n0,10\n20,10\n20,0\n0,0\n"},
    {"MarkerIsAPoint", "marker 1,2", "\"\",\"\",1\n1,2\n"},
    {"NoPenNoLine", "set linestyle 5\npolyline 0,0 5,5\npolyline 1,1", ""},
    {"ShortAreaNothing", "polygon 0,0 1,1", ""},
    {"IdsLastOnlyForTheirPrimitive", "id Primary \"A\"\nid Secondary \"B\"\npoint 1,1\npoint 2,2",
     "\"A\",\"B\",1\n1,1\n\"\",\"\",1\n2,2\n"},
    {"SamePrimaryTwiceReplaces", "id Primary \"A\"\nid Primary \"B\"\nid primary \"C\"\npoint 1,1",
     "\"B\",\"\",1\n1,1\n"},
    {"IslandJoinsThroughTheStart", "polypolygon 4,3 0,0 10,0 10,10 0,10 2,2 4,2 4,4",
     "\"\",\"\",10\n0,0\n10,0\n10,10\n0,10\n0,0\n2,2\n4,2\n4,4\n2,2\n0,0\n"},
    {"IslandAtTheStartMovesApart", "polypolygon 4,3 0,0 10,0 10,10 0,10 0,0 4,2 4,4",
     "\"\",\"\",10\n0,0\n10,0\n10,10\n0,10\n0,0\n0.001,0\n4,2\n4,4\n0.001,0\n0,0\n"},
    // Rings of fewer than three points besides their closing repeat enclose
    // nothing, and a reader refuses the whole record for one of them.
    {"RingOfTwoPointsIsLeftOut", "polypolygon 4,3,3 0,0 10,0 10,10 0,10 2,2 4,2 2,2 5,5 6,5 6,6",
     "\"\",\"\",10\n0,0\n10,0\n10,10\n0,10\n0,0\n5,5\n6,5\n6,6\n5,5\n0,0\n"},
    {"OuterRingOfTwoPointsGivesWayToTheNext", "polypolygon 3,3 0,0 9,9 0,0 2,2 4,2 4,4",
     "\"\",\"\",4\n2,2\n4,2\n4,4\n2,2\n"},
    {"AreaOfTwoPointsNothing", "polygon 0,0 5,5 0,0\npolypolygon 3 0,0 5,5 0,0", ""},
    {"PointOutsideTheClipIsDropped",
     "clip 0,0 10,0 10,10 0,10\npoint 20,20\npoint 5,5\nclip none\npoint 20,20",
     "\"\",\"\",1\n5,5\n\"\",\"\",1\n20,20\n"},
    {"TextIsNotWritten", "text 1,1 10 0 0 \"ab\"", ""},
    {"NumbersInTheFileFormat", "point 1e20,0.30000000000000004\npoint -0.5,1e-5",
     "\"\",\"\",1\n1E+20,0.3\n\"\",\"\",1\n-0.5,1E-05\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BnaRecords, testing::ValuesIn(kRecords),
                         [](const testing::TestParamInfo<RecordCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Bna, QuotesInIdentifiersAreReplacedOnce) {
    // Double quotes delimit the identifiers and a line break ends the header, so neither may
    // appear inside one: quotes become apostrophes and the break a space. The two quotes and the
    // break lead to one report altogether.
    EXPECT_EQ(Write("id Primary \"say \\\"hi\\\"\"\npoint 1,1\nid Secondary \"two\\nlines\"\npoint 2,2"),
              "\"say 'hi'\",\"\",1\n1,1\n\"\",\"two lines\",1\n2,2\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13625}));
    EXPECT_EQ(ReportFlags(), (std::vector<uint16_t>{3}));
}

TEST_F(Bna, SkipsPrimitivesWithoutAFiniteCoordinate) {
    // The point after the two bad shapes is still written, so a skipped shape does not end the
    // export. Two shapes are skipped but the message appears once.
    EXPECT_EQ(Write("polyline 0,0 nan,1\npolygon 0,0 inf,0 1,1\npoint 1,1"), "\"\",\"\",1\n1,1\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13608}));
}

TEST_F(Bna, RefusesBrokenArguments) {
    // The direct calls below need a live context, and creating it by script leaves it open for
    // them.
    Script("create");
    HvoFunctionTable& t = Probe().Table();
    EXPECT_EQ(t.Polyline(Probe().Odc(), nullptr, 3), 0);
    EXPECT_EQ(t.Polygon(Probe().Odc(), nullptr, 3), 0);
    // PolyPolygon takes unsigned counts, so zero is the smallest broken one. It is refused before
    // a point is read.
    const unsigned zero = 0;
    const hvs::tagGPOINT p{1, 1};
    EXPECT_EQ(t.PolyPolygon(Probe().Odc(), &p, &zero, 1), 0);
    EXPECT_EQ(t.PolyPolygon(Probe().Odc(), &p, nullptr, 1), 0);
    // Four refused calls give four reports: unlike the message for coordinates that are not
    // finite, this one is repeated.
    EXPECT_EQ(Reports(), (std::vector<uint16_t>(4, 13604)));
    EXPECT_EQ(Script("meta 12\nid Primary \"x\" 7"), "meta 12 -> 1\nmeta 11 -> 0\n");
    // The count and the pairs must agree: 0 with a pair present and -1 are both answered 0, while
    // 0 with no pairs is accepted.
    EXPECT_EQ(Script("georef 0 1,1 2,2\ngeoref -1\ngeoref 0"), "meta 10 -> 0\nmeta 10 -> 0\nmeta 10 -> 1\n");
    // A script that names more pairs than it gives is refused before it reaches the processor.
    std::istringstream shortOfPairs("georef 3 1,1 2,2\ngeoref 1 1,1 2,2");
    std::ostringstream results, errors;
    EXPECT_EQ(Probe().RunScript(shortOfPairs, results, errors), 1);
    EXPECT_EQ(errors.str(), "line 1: georef: fewer than N pairs\n");
    // This result comes from the second line, whose single pair matches its count, so a refused
    // line does not stop the script.
    EXPECT_EQ(results.str(), "meta 10 -> 1\n");
}

// ---- scaling ---------------------------------------------------------------------

TEST_F(Bna, MapsTheScalingBoxOntoTheWorldBox) {
    // A page of 8 by 4 inches at 250 units per inch, y down from the origin.
    Script("request scale=0.25 origin=0,1000 box=0,1000,2000,0 scalebox=0,1000,2000,0 world=100,400,300,200");
    // The two corners and the centre pin down offset and scale on both axes. For the centre, x is
    // 100 + 1000/2000 * 200 = 200 and y is 200 + 500/1000 * 200 = 300.
    EXPECT_EQ(Write("point 0,0\npoint 2000,1000\npoint 1000,500"),
              "\"\",\"\",1\n100,200\n\"\",\"\",1\n300,400\n"
              "\"\",\"\",1\n200,300\n");
}

TEST_F(Bna, SavedCornersMapPageUnitsUnchanged) {
    // ScalingSourceApp=0 selects the saved corners instead of the application's boxes.
    // ForgetOptions=1 keeps the choice out of the profile.
    Script("request options=ScalingSourceApp=0,ForgetOptions=1");
    // Page (0,0)-(10,10) inches onto (0,0)-(10,10): a logical point 1000 units right of the origin is 1.
    EXPECT_EQ(Write("point 1000,-2000"), "\"\",\"\",1\n1,2\n");
}

TEST_F(Bna, RefusesAFlatRectangleWithoutMakingAFile) {
    // The lower left x is 0 by default, so an upper right x of 0 leaves the page rectangle without
    // width.
    Script("request options=ScalingSourceApp=0,APPUpperRightX=0");
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{22000}));
    // The rectangle has to be checked before the output is opened, or a refusal would leave an
    // empty file behind.
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

// ---- options ------------------------------------------------------------------

TEST_F(Bna, OptionsGoBackToTheProfileUnlessForgotten) {
    // The key is in lower case with blanks around its value, and must be recognised all the same.
    // The quotes keep the request one word despite the blanks.
    Write("request \"options=scalingsourceapp =0 ,SaveScalingInfo=1\"\npoint 1,1");
    const std::string saved = Profile();
    EXPECT_NE(saved.find("[Options,BNAEXPORT]"), std::string::npos) << saved;
    // The profile gets the key in its own spelling, not as the request typed it. The corners go in
    // as well because SaveScalingInfo is 1.
    EXPECT_NE(saved.find("ScalingSourceApp=0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("APPUpperRightX=10"), std::string::npos) << saved;
}

TEST_F(Bna, ForgetOptionsLeavesTheProfileUntouched) {
    // The temporary stream closes at the end of the statement, so the profile is on disk before
    // the export reads it.
    std::ofstream(Caller().ProfilePath()) << "[Options,BNAEXPORT]\nScalingSourceApp=1\n";
    Write("request options=ScalingSourceApp=0,SaveScalingInfo=1,ForgetOptions=1\npoint 1,1");
    // ForgetOptions wins over SaveScalingInfo=1: the value 0 from the request must not replace the
    // 1 in the file, and no corners are added.
    EXPECT_EQ(Profile(), "[Options,BNAEXPORT]\nScalingSourceApp=1\n");
}

TEST_F(Bna, AKeyInsideALongerNameIsNoKey) {
    // "SaveScalingInfoX=1" holds the key but not its '='; the profile decides.
    std::ofstream(Caller().ProfilePath()) << "[Options,BNAEXPORT]\nSaveScalingInfo=0\n";
    Write("request options=SaveScalingInfoX=1\npoint 1,1");
    // Had the longer name been taken for the key, saving would be on and the corners would appear
    // here, as they do in the test of saved options.
    EXPECT_EQ(Profile().find("APPLowerLeftX"), std::string::npos) << Profile();
}

// ---- push and pop ---------------------------------------------------------------

TEST_F(Bna, PopRestoresWhatPushSaved) {
    Script("create");
    HvoFunctionTable& t = Probe().Table();
    HVOODC odc = Probe().Odc();
    const uint8_t first[] = {1, 2, 3}, second[] = {9};
    // The fill bitmap has a length of its own. Its replacement below is shorter, so a pop that
    // restored the bytes but not the size would be noticed.
    ASSERT_EQ(t.SetFillBitmap(odc, first, 3), 1);
    Script("clip 0,0 10,0 10,10\nid Primary \"kept\"\nset linecolor 5");
    EXPECT_EQ(Script("push"), "push -> 1\n");
    ASSERT_EQ(t.SetFillBitmap(odc, second, 1), 1);
    // A second push is nested inside the first, with line colours 5, 6 and 7 marking the three
    // levels.
    Script("clip none\nid Primary \"inner\"\nset linecolor 6\npush\nset linecolor 7");
    EXPECT_EQ(Script("pop"), "pop -> 1\n");
    // The last state pushed comes back first: 7 is dropped for 6, and the next pop brings back 5.
    EXPECT_EQ(t.GetLineColor(odc), 6u);
    EXPECT_EQ(Script("pop"), "pop -> 1\n");
    EXPECT_EQ(t.GetLineColor(odc), 5u);
    uint8_t bytes[3] = {};
    // A null buffer asks for the size alone; the second call copies the bytes.
    EXPECT_EQ(t.GetFillBitmap(odc, nullptr), 3);
    EXPECT_EQ(t.GetFillBitmap(odc, bytes), 3);
    EXPECT_EQ(bytes[2], 3);
    // The 0 for query 10009 shows that the clip is back. Two pushes allow two pops, so the third
    // returns 0 and reports 13611.
    EXPECT_EQ(Script("caps 10009\npop"), "caps 10009 -> 0\npop -> 0\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13611}));
    Probe().Table().BeginPrimitive(odc); // the store kept "kept" through both pops
    Probe().Table().Point(odc, {5, 5});
    Probe().Table().EndPrimitive(odc);
    // The empty script adds nothing and just finishes the export. The point 5,5 lies on the
    // slanted edge of the restored clip triangle and is still written.
    EXPECT_EQ(Write(""), "\"kept\",\"\",1\n5,5\n");
}

// ---- ends of an export ----------------------------------------------------------

TEST_F(Bna, ACancelledExportLeavesTheEarlierFile) {
    // Both files exist beforehand, and the script sends a projection, so a cancelled export that
    // touched either of them would show.
    std::ofstream(Out()) << "earlier";
    std::ofstream(Out().string() + ".hvr") << "earlier reference";
    Script("projection 1\npoint 1,1\ncancel\npoint 2,2");
    EXPECT_EQ(Probe().Delete(), 0);
    EXPECT_EQ(testkit::ReadWholeFile(Out()), "earlier");
    EXPECT_EQ(testkit::ReadWholeFile(Out().string() + ".hvr"), "earlier reference");
    // Cancelling is the user's choice and not an error, so it produces no message.
    EXPECT_TRUE(Reports().empty());
    // Looks for leftover working files. The output's own name, out.bna, contains "out." but not
    // ".out", so it does not match.
    for (const auto& entry : std::filesystem::directory_iterator(Caller().Dir().Path()))
        EXPECT_EQ(entry.path().filename().string().find(".out"), std::string::npos) << entry.path();
}

TEST(BnaFailures, AFailedWriteLeavesTheEarlierFileAndReportsOnce) {
    // Lives outside the lambda because all runs share its folder and its error list.
    testkit::CallerInstanceFixture caller;
    const std::string out = (caller.Dir().Path() / "out.bna").string();
    std::ofstream(out) << "earlier";
    // The first lambda is one complete export, repeated with file operations failing at different
    // points, so it must not rely on what an earlier run left. The last one puts the earlier file
    // back.
    const std::vector<testkit::FileFailurePoint> tried = testkit::ForEachFileFailure(
        [&] {
            // The error list outlives a run; without this, reports of the previous failure would
            // be counted again.
            caller.Errors().Clear();
            int32_t result = 0;
            {
                // The inner scope destroys the export before the errors are read, so that messages
                // sent while it is torn down are counted too.
                ProcessorExport e(caller, "bnaexport", "bna");
                e.Probe().SetOptions("ForgetOptions=1");
                // When creation fails, result stays 0 and the run counts as failed, with the
                // opening message as its report.
                if (e.Probe().Create(out)) {
                    e.Script("polygon 0,0 10,0 10,10\npolyline 0,0 1,1");
                    result = e.Probe().Delete();
                }
            }
            std::vector<uint16_t> ids;
            for (const testkit::ErrorCall& c : caller.Errors().Calls())
                if (c.messageId != 0)
                    ids.push_back(c.messageId);
            // Opening reports its own message; anything later is one failed write.
            if (result == 1)
                EXPECT_TRUE(ids.empty());
            else
                EXPECT_TRUE(ids == std::vector<uint16_t>{13612} || ids == std::vector<uint16_t>{13613});
            return result == 1;
        },
        {out}, [&] { std::ofstream(out) << "earlier"; });
    // Guards against passing for nothing: if no failure had been tried, the checks above would
    // prove little.
    EXPECT_GE(tried.size(), 4u);
}

TEST_F(Bna, TheProjectionBeforeTheFirstPrimitiveGoesBeside) {
    // Sent through the table and not by script, so that the test knows the exact type and scale to
    // expect back.
    Geoxform::PROJDATA sent{};
    sent.Type = static_cast<Geoxform::ProjType>(1);
    sent.Scale = 1.0;
    Script("create");
    ASSERT_EQ(Probe().Table().MetaData(Probe().Odc(), 6, &sent), 1);
    // The second projection arrives after the first point and must not replace the one already
    // sent, so type 1 is expected below and not 2.
    Write("point 1,1\nprojection 2\npoint 2,2");
    Geoxform::PROJDATA read{};
    Geoxform::DatumType datum = 0;
    Geoxform::DATUM2WGS84 shift{};
    Geoxform::GEOREF georef{};
    unsigned flags = 0;
    ASSERT_TRUE(
        Geoxform::GeoxformRefFileReadEx(Out().string().c_str(), &read, &datum, &shift, &georef, &flags));
    // Both bits of the mask must be set; the other flags are left open.
    EXPECT_EQ(flags & 0x11, 0x11u);
    const int32_t readType = read.Type;
    const double readScale = read.Scale;
    EXPECT_EQ(readType, 1);
    EXPECT_EQ(readScale, 1.0);
    // Control points that the reader attached to georef are released here by the library's own
    // function.
    Geoxform::RefFreeControls(&georef);
}

TEST_F(Bna, ASpatialReferenceAfterTheFirstPrimitiveRemovesTheEarlierOne) {
    // A reference describes the drawing beside it. Once out.bna is replaced, the old one would
    // place the new drawing wrongly, so it has to go even though no new one is written.
    std::ofstream(Out().string() + ".hvr") << "earlier reference";
    Write("point 1,1\nprojection 2\npoint 2,2");
    EXPECT_FALSE(std::filesystem::exists(Out().string() + ".hvr"));
    EXPECT_TRUE(std::filesystem::exists(Out()));
}

TEST_F(Bna, AnExportWithoutPrimitivesTouchesNoReference) {
    std::ofstream(Out().string() + ".hvr") << "earlier reference";
    // A projection alone is no drawing. With no primitive written, neither a new reference nor the
    // removal of the old one is expected.
    Write("projection 1");
    EXPECT_EQ(testkit::ReadWholeFile(Out().string() + ".hvr"), "earlier reference");
}

// ---- numbers ----------------------------------------------------------------------

TEST(HvoNumbers, MatchThePrintfFormat) {
    // The list holds the smallest and largest positive doubles, a negative zero, and both sides of
    // the switch to an exponent: with sixteen digits 1e15 is written out in full, while 1e16
    // becomes 1E+16.
    const double values[] = {
        0,       10,   0.5,  -2.25, 1e20,        1e-5,   123456789012345678.0,  0.1 + 0.2,
        1.0 / 3, -0.0, 1e16, 1e15,  123.456e-10, 5e-324, 1.7976931348623157e308};
    for (double v : values) {
        char expected[64], got[64];
        std::snprintf(expected, sizeof expected, "%.16lG", v);
        // Writes no terminator, so one byte of the buffer is held back for the zero stored at
        // r.ptr.
        auto r = std::to_chars(got, got + sizeof got - 1, v, std::chars_format::general, 16);
        *r.ptr = '\0';
        // to_chars writes a small e for the exponent, where the G format has a capital one.
        for (char* p = got; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        EXPECT_STREQ(got, expected) << v;
    }
}

// Coordinates as the file carries them, on seeded random values of every
// size a drawing has and the edges of the format (ties, a value rounding up
// to the next power of ten, the ends of the plain notation), against the
// C library's own "%.16lG".
TEST_F(Bna, CoordinatesAreWrittenAsPrintfWritesThem) {
    // At the low end 1e-4 is still written as 0.0001 and the next smaller values take an exponent.
    // The two ties at the end need seventeen digits, and rounding to even makes them
    // 562949953421312.2 and 562949953421312.8.
    std::vector<double> values = {0.5,
                                  2.5,
                                  0.125,
                                  9.2,
                                  1e-4,
                                  0.0001,
                                  0.00009999999999999999,
                                  1.0000000000000002e-4,
                                  999999999999999.9,
                                  999999999999999.94,
                                  1e15,
                                  999999999999999.0,
                                  123456789012345.67,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  2.0 / 3,
                                  9999999999999998.0,
                                  4503599627370495.5,
                                  1e-5,
                                  1.5e300,
                                  -7.25,
                                  562949953421312.25, // exact ties at the sixteenth digit: to even
                                  562949953421312.75};
    // The fixed seed gives the same generator output on each run, so a difference can be
    // reproduced.
    std::mt19937_64 random(35);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    // With mantissas from 1 to 10 these powers pass both ends of the plain notation, below 1e-4
    // and from 1e16 up.
    std::uniform_int_distribution<int> power(-8, 17);
    for (int i = 0; i < 3000; ++i) {
        double v = mantissa(random) * std::pow(10.0, power(random));
        // Few digits, as typed coordinates have (a zero would go through the
        // host's transform as +0 whatever its sign: not the format's business).
        if (i % 3 == 0 && v >= 0.001)
            v = std::round(v * 1000) / 1000;
        // Every second value is negated, so the sign is tried at both ends of the range.
        values.push_back(i % 2 ? -v : v);
    }
    std::string script, expected;
    for (double v : values) {
        char typed[40], written[40];
        // Seventeen significant digits are enough to read back the same double, so the exporter
        // starts from v itself and a difference can only come from the writing.
        std::snprintf(typed, sizeof typed, "%.17g", v);
        std::snprintf(written, sizeof written, "%.16lG", v);
        // One export takes all the values, one point each, which is far quicker than an export per
        // value.
        script += std::string("point ") + typed + ",0\n";
        expected += std::string("\"\",\"\",1\n") + written + ",0\n";
    }
    // Line by line, so that a difference shows as itself.
    std::istringstream got(Write(script)), want(expected);
    std::string a, b, differences;
    int lines = 0;
    while (std::getline(want, b)) {
        // A file that ends early shows up as missing lines instead of ending the comparison.
        if (!std::getline(got, a))
            a = "(missing)";
        // The text is capped near 2000 characters, as a systematic error would otherwise list
        // thousands of lines.
        if (a != b && differences.size() < 2000)
            differences += "got " + a + ", printf " + b + "\n";
        ++lines;
    }
    // A point gives a header and a coordinate line, so the 23 fixed and 3000 random values make
    // 6046 lines.
    EXPECT_EQ(lines, 2 * int(values.size()));
    EXPECT_EQ(differences, "");
}

} // namespace

// ---- dialogs ---------------------------------------------------------------------

namespace {

using plat::respond::Click;
using plat::respond::Text;

struct BnaDialogs : testing::Test, ProcessorExport {
    BnaDialogs() : ProcessorExport("bnaexport", "bna") {
        // Problems met by the scripted answers are collected, and the tests check at their end
        // that there were none.
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
    }
    // Must stay above scope_: members are initialised in the order of declaration, and scope_
    // takes this pointer.
    std::shared_ptr<plat::ScriptResponder> script_ = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
};

TEST_F(BnaDialogs, CancelMakesNoFileAndNoMessage) {
    script_->ForName("BNAOPTIONSDLG", {Click(plat::IDCANCEL)});
    // The options dialog is shown on request only, so the flag has to be set before Create.
    Probe().Request().controlOptions |= HVO_CTL_OPTIONS_DIALOG;
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(Profile().empty());
    ASSERT_EQ(script_->Record().size(), 1u);
    // A starting text that no control has, so that a missing control 200 is told apart from an
    // empty one.
    std::string firstCorner = "<none>";
    for (const plat::ShownControl& c : script_->Record()[0].controls)
        if (c.id == 200)
            firstCorner = c.text;
    EXPECT_EQ(firstCorner, "0");
    EXPECT_TRUE(failures_.empty());
}

TEST_F(BnaDialogs, AcceptedCornersMapTheFile) {
    // Saved corners typed in: the page's first inch becomes ten file units.
    script_->ForName("BNAOPTIONSDLG",
                     {Click(102), Text(200, "0"), Text(201, "0"), Text(202, "0"), Text(203, "0"),
                      Text(204, "1"), Text(205, "-1"), Text(206, "10"), Text(207, "10"), Click(plat::IDOK)});
    Probe().Request().controlOptions |= HVO_CTL_OPTIONS_DIALOG;
    // Keeps the typed corners out of the profile.
    Probe().SetOptions("ForgetOptions=1");
    EXPECT_EQ(Write("point 1000,500"), "\"\",\"\",1\n10,5\n");
    EXPECT_TRUE(failures_.empty());
}

TEST_F(BnaDialogs, AFlatRectangleKeepsTheDialogOpen) {
    // Zero makes the page rectangle flat, so OK is refused with message 22000. The dialog stays
    // open, and the Cancel that follows is what ends it.
    script_->ForName("BNAOPTIONSDLG", {Text(204, "0"), Click(plat::IDOK), Click(plat::IDCANCEL)});
    Probe().Request().controlOptions |= HVO_CTL_OPTIONS_DIALOG;
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{22000}));
    EXPECT_TRUE(failures_.empty());
}

TEST_F(BnaDialogs, TheSystemMenuOpensTheAboutBox) {
    // Command 600 of the system menu opens the About box from inside the options dialog, so the
    // second script runs while the first is still waiting.
    script_->ForName("BNAOPTIONSDLG", {plat::respond::Call([](plat::HWND dialog) {
                                           plat::SendMessage(dialog, plat::WM_SYSCOMMAND, 600, 0);
                                       }),
                                       Click(plat::IDCANCEL)});
    script_->ForName("HVOABOUTDLG", {Click(plat::IDOK)});
    Probe().Request().controlOptions |= HVO_CTL_OPTIONS_DIALOG;
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    ASSERT_EQ(script_->Record().size(), 2u);
    // The About box comes first in the record although it opened second, because it closes before
    // the options dialog does.
    const plat::Shown& about = script_->Record()[0];
    EXPECT_EQ(about.templateName, "HVOABOUTDLG");
    std::vector<std::string> texts;
    for (const plat::ShownControl& c : about.controls)
        if (c.id == 100 || c.id == 101)
            texts.push_back(c.text);
    // The version line is a translated word followed by the processor's version, so it changes
    // whenever that number does.
    EXPECT_EQ(texts, (std::vector<std::string>{"Atlas BNA", "版本 3.00.40"}));
    // The caption shows the file name without its folder.
    EXPECT_EQ(script_->Record()[1].caption, "hvtest 输出 - out.bna");
    EXPECT_TRUE(failures_.empty());
}

TEST_F(BnaDialogs, TheStatusDialogsCancelEndsTheExport) {
    std::ofstream(Out()) << "earlier";
    Probe().Request().controlOptions |= HVO_CTL_STATUS_DIALOG;
    Probe().SetOptions("ForgetOptions=1");
    ASSERT_NE(Probe().Create(Out().string()), nullptr);
    // The context handle points at the framework's own structure, which lets the test reach the
    // status dialog's window and the cancel flag.
    auto* com = static_cast<_HVOCOM*>(Probe().Odc());
    ASSERT_NE(com->statusDialog, nullptr);
    EXPECT_EQ(Script("point 1,1"), "point -> 1\n");
    EXPECT_EQ(Probe().Notifications(), 2); // start, one progress
    // SendMessage returns after the dialog has handled the click, so the flag can be checked on
    // the next line.
    plat::SendMessage(com->statusDialog, plat::WM_COMMAND, plat::IDCANCEL, 0);
    EXPECT_EQ(com->cancelFlag, 1);
    EXPECT_EQ(Probe().Notifications(), 3); // the Cancel notification
    // From here on it must end like a scripted cancel: Delete returns 0, the earlier file is kept,
    // and nothing is reported.
    EXPECT_EQ(Probe().Delete(), 0);
    EXPECT_EQ(testkit::ReadWholeFile(Out()), "earlier");
    EXPECT_TRUE(Reports().empty());
}

} // namespace
