// The import-filter loader, drawing through a filter and metafiles: the
// filter list as the profile gives it, the choice of a filter, what the
// scripted test filter's objects become on the recorder, and metafiles
// played natively or taken apart by a filter.
#include "DrawcoreTest.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include <drawcore/GDC.h>
#include <drawcore/HviLoad.h>
#include <hviframework/HviProtocol.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Responder.h>

#include "Internal.h"
#include "Scene.h"

using namespace drawcore_test;

namespace {

// ---- the filter list ----------------------------------------------------------------

struct EntryCase {
    // The case's name, which becomes the last part of the test's name; key and value are the two
    // sides of one profile line, and the four fields after them are what the split must give.
    const char* name;
    const char* key;
    const char* value;
    const char* description;
    const char* dll;
    const char* extension;
    const char* options;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// EntryCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreFilterEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DrawcoreFilterEntry, SplitsAsATokenizerDoes) {
    const EntryCase& c = GetParam();
    HviFilterEntry e;
    // The key is the description; the value is split at semicolons into DLL name, extension and
    // options, in that order.
    drawcore::ParseFilterEntry(c.key, c.value, &e);
    EXPECT_STREQ(e.description, c.description);
    EXPECT_STREQ(e.dllName, c.dll);
    EXPECT_STREQ(e.extension, c.extension);
    EXPECT_STREQ(e.options, c.options);
}

// Runs of semicolons count as one separator, so "lib.dll;;opt" gives "opt" as the extension and
// leaves the options empty. Extensions come out in lower case and are cut to 4 bytes ("EXTENSION"
// becomes "exte"), DLL names to 14, descriptions to 39. A three-byte character is never split: 13
// of them fill the 39 bytes exactly, but after "ab" only 12 fit (2 + 36 = 38), since the
// thirteenth would end at byte 41.
INSTANTIATE_TEST_SUITE_P(
    Entries, DrawcoreFilterEntry,
    ::testing::Values(EntryCase{"ThreeFields", "Metafile", "emfimport.dll;EMF;Defaults=1", "Metafile",
                                "emfimport.dll", "emf", "Defaults=1"},
                      EntryCase{"EmptyFieldShiftsTheNext", "Lib", "lib.dll;;opt", "Lib", "lib.dll", "opt",
                                ""},
                      EntryCase{"MissingFieldsAreEmpty", "Only", "only.dll", "Only", "only.dll", "", ""},
                      EntryCase{"LongTokensAreCut", "A description of more than thirty-nine bytes in all",
                                "averyverylongfilter.dll;EXTENSION;o",
                                "A description of more than thirty-nine ", "averyverylongf", "exte", "o"},
                      EntryCase{"CutsKeepUtf8Whole", "元文件元文件元文件元文件元文件元文件", "x.dll;emf",
                                "元文件元文件元文件元文件元", "x.dll", "emf", ""},
                      EntryCase{"CutInsideACharacterDropsIt", "ab元文件元文件元文件元文件元文件元文件",
                                "x.dll;emf", "ab元文件元文件元文件元文件", "x.dll", "emf", ""}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// A dot counts only inside the last path component and only after at least one character, so
// "dir.x\file" and ".emf" have no extension. Backslash, slash and colon all end a directory or
// drive part. Unlike the list entries, the result keeps its case: "a.b.WMF" gives "WMF".
TEST(DrawcoreFilterExtension, ComesFromTheLastDotOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"drawing.emf", "emf"}, {"a.b.WMF", "WMF"},        {"noext", ""}, {".emf", ""}, {"dir.x\\file", ""},
        {"c:file", ""},         {"dir.d/file.emf", "emf"},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(drawcore::FilterExtensionOf(name), ext) << name;
}

// ---- a host whose profile lists the test filter ------------------------------------

plat::HINSTANCE DrawcoreModule() {
    // Any function that lives in drawcore would do here; its address is only used to find the
    // module that holds it, which the loader is then created with.
    return plat::ModuleFromAddress(reinterpret_cast<const void*>(&ImaInit));
}

// The entries go in as the last section of the text, so each must be a full
// "description=dll;extension;options" line with its own newline.
std::string Filters(const std::string& entries) {
    return StandardProcessors() + "[HV Import Filters]\n" + entries;
}

// Both entries name the same filter and leave the options empty, so the option text that Import()
// finds in the filter's log does not come from these lines.
const std::string kTestFilters = "Test EMF=hvtestfilter;emf;\nTest WMF=hvtestfilter;wmf;\n";

// Sets up a host and drawcore for one test and points the test filter's log at a temporary file.
// The filter runs out of the test's sight, so the number of lines in that log is how the tests
// count its runs.
class LoaderHost {
public:
    // The recorder lines come before the section header and so stay outside the filter's options,
    // while filterOptions follows the Log line and lands inside them. Both need to end in a
    // newline when given. FilterLog() may be called before host is built because it reads no
    // member.
    explicit LoaderHost(const std::string& entries, const std::string& recorder = "",
                        const std::string& filterOptions = "")
        : host(Filters(entries),
               recorder + "[Options,HVTESTFILTER]\nLog=" + FilterLog() + "\n" + filterOptions),
          dc(host) {}
    std::string FilterLog() const { return (std::filesystem::temp_directory_path() / LogName()).string(); }
    // Reads the log afresh on each call, one entry per line. If the file is not there, because the
    // filter never ran, the list is empty rather than an error.
    std::vector<std::string> FilterRuns() const {
        std::ifstream in(FilterLog());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The body runs before the members are destroyed, so the log goes while drawcore and the host
    // still exist.
    ~LoaderHost() { std::filesystem::remove(FilterLog()); }

    // Declared before dc because dc is built from it and must be destroyed first.
    Host host;
    Drawcore dc;

private:
    // Works only while a test is running: outside one, current_test_info() is null.
    static std::string LogName() {
        return "hvtestfilter_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }
};

// The profile holds 51 entries, numbered 0 to 50. The count returned must be 50, and the last slot
// used, index 49, must hold "Filter 49", which shows that the entries keep the profile's order and
// that the surplus one is dropped from the end.
TEST(DrawcoreFilterLoader, ReadsAtMostFiftyEntries) {
    std::string entries;
    for (int i = 0; i < 51; ++i)
        entries +=
            "Filter " + std::to_string(i) + "=f" + std::to_string(i) + ".dll;x" + std::to_string(i) + "\n";
    LoaderHost h(entries);
    short version = 5;
    HviLoader loader = HviCreateLoader(DrawcoreModule(), &version);
    ASSERT_NE(loader, nullptr);
    std::vector<HviFilterEntry> list(HVI_MAX_FILTERS);
    EXPECT_EQ(HviReadFilterList(loader, HVI_STR_FILTER_SECTION, list.data()), 50);
    EXPECT_STREQ(list[49].description, "Filter 49");
    EXPECT_STREQ(list[49].extension, "x49");
    HviFreeLoader(loader);
}

// Declared ahead because Find() uses it before its definition.
std::vector<uint16_t> Reported(const Host& host);

// What one filter search left behind. A result of 1 means that a filter was located; 2 covers both
// a cancelled dialog and a DLL that could not be found, so the tests tell these two apart by the
// reported ids.
struct FindResult {
    int result;
    std::string path;
    std::vector<uint16_t> reported;
    std::vector<plat::Shown> shown;
    std::vector<std::string> messages; // the loader's detail texts
};

// Runs one complete search in a host of its own, so nothing reported or shown carries over between
// calls. The dialog actions are used only if the type dialog comes up; when they are left empty no
// script is set for it, and the shown list tells whether one appeared.
FindResult Find(const std::string& entries, const char* file,
                std::vector<plat::ResponderAction> dialog = {}) {
    LoaderHost h(entries);
    // Gives error boxes an answer, so a search that fails does not wait for a user.
    h.host.Caller().Errors().DefaultAnswer(1);
    auto script = std::make_shared<plat::ScriptResponder>();
    if (!dialog.empty())
        script->ForName("HVITYPEDLG", dialog);
    plat::ScopedResponder scoped(script);
    short version = 5;
    HviLoader loader = HviCreateLoader(DrawcoreModule(), &version);
    char path[256] = "";
    FindResult r;
    r.result = HviFindFilter(loader, HVI_STR_FILTER_SECTION, file, path);
    r.path = path;
    r.reported = Reported(h.host);
    // Keeps only the calls that carry this flag and module number, so that texts from elsewhere in
    // the host do not mix with the loader's. A call without a text still counts, as an empty
    // string.
    for (const auto& c : h.host.Caller().Errors().Calls())
        if ((c.flags & 0x4000) && c.moduleId == 53)
            r.messages.push_back(c.message.value_or(""));
    r.shown = script->Record();
    HviFreeLoader(loader);
    return r;
}

// What was reported, without the notice drawcore gives at its start.
std::vector<uint16_t> Reported(const Host& host) {
    // Zero is the id of that notice, so real reports are all those that are not zero, in the order
    // they came.
    std::vector<uint16_t> ids;
    for (uint16_t id : host.ReportedIds())
        if (id != 0)
            ids.push_back(id);
    return ids;
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size is checked first because the subtraction would wrap round for a string shorter than
    // the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The upper-case name shows that the match ignores case, and the path shows that the entry
// "hvtestfilter", written without suffix, is resolved to a shared library's file name.
TEST(DrawcoreFilterLoader, OneMatchingEntryIsLocatedWithoutADialog) {
    for (const char* file : {"c:\\maps\\drawing.emf", "DRAWING.EMF"}) {
        FindResult r = Find(kTestFilters, file);
        EXPECT_EQ(r.result, 1) << file;
        EXPECT_TRUE(EndsWith(r.path, "/hvtestfilter.so")) << r.path;
        EXPECT_TRUE(r.shown.empty());
    }
}

TEST(DrawcoreFilterLoader, TwoMatchesBringTheDialogAndCancelIsSilent) {
    // "emf" and "EMF" both match "a.emf", so the choice is left to the user. The third entry is
    // listed too, although its extension is not emf.
    FindResult r = Find("First=hvtestfilter;emf\nSecond=other.dll;EMF\nNone=none.dll;???\n", "a.emf",
                        {plat::respond::Click(plat::IDCANCEL)});
    EXPECT_EQ(r.result, 2);
    EXPECT_TRUE(r.reported.empty());
    ASSERT_EQ(r.shown.size(), 1u);
    const plat::ShownControl* list = r.shown[0].Control(101);
    ASSERT_NE(list, nullptr);
    // The question marks are escaped because two of them followed by a closing parenthesis form a
    // trigraph, which a compiler that honours trigraphs would turn into a bracket.
    EXPECT_EQ(list->items, (std::vector<std::string>{"First (.emf)", "Second (.emf)", "None (.\?\?\?)"}));
    EXPECT_EQ(r.shown[0].Control(102)->text, "a.emf");
}

TEST(DrawcoreFilterLoader, TheChosenEntryIsLocated) {
    // A file name without an extension matches nothing and so brings the dialog. The first entry's
    // DLL does not exist, so a result of 1 can only come from the entry that was selected.
    FindResult r = Find("First=missing.dll;emf\nSecond=hvtestfilter;emf\n", "noextension",
                        {plat::respond::Select(101, "Second (.emf)"), plat::respond::Click(plat::IDOK)});
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(EndsWith(r.path, "/hvtestfilter.so")) << r.path;
}

TEST(DrawcoreFilterLoader, FailuresAreReported) {
    // With no entries at all the search reports 14308. With an entry whose DLL is missing it
    // reports 14303 instead, and the detail text names the DLL as the profile has it.
    EXPECT_EQ(Find("", "a.emf").reported, (std::vector<uint16_t>{14308}));
    FindResult missing = Find("Gone=gone.dll;emf\n", "a.emf");
    EXPECT_EQ(missing.result, 2);
    EXPECT_EQ(missing.reported, (std::vector<uint16_t>{14303}));
    EXPECT_EQ(missing.messages, (std::vector<std::string>{"Cannot locate the import filter DLL: gone.dll"}));
}

// Takes a loader through its whole order of calls: create, find, load, unload, then two loads that
// fail, then free. After the unload and after the failures the module must be null again, so that
// the same loader can go on being used.
TEST(DrawcoreFilterLoader, LoadsOpensAndUnloads) {
    LoaderHost h(kTestFilters);
    short version = 5;
    HviLoader loader = HviCreateLoader(DrawcoreModule(), &version);
    char path[256] = "";
    ASSERT_EQ(HviFindFilter(loader, HVI_STR_FILTER_SECTION, "x.wmf", path), 1);
    HviFunctionTable table{};
    ASSERT_NE(HviLoadFilter(loader, path, &table), nullptr);
    EXPECT_NE(loader->filterModule, nullptr);
    EXPECT_NE(loader->instance, nullptr);
    HviUnloadFilter(loader, &table);
    EXPECT_EQ(loader->filterModule, nullptr);
    // A path that cannot be opened gives 14304; a library that loads but is not an import filter
    // gives 14305. The ids are looked up with Contains because the host's list keeps growing
    // through the test.
    EXPECT_EQ(HviLoadFilter(loader, "/nonexistent/filter.so", &table), nullptr);
    EXPECT_TRUE(Contains(h.host.ReportedIds(), 14304));
    // A real library from the build, needed so that the loading itself succeeds and only the check
    // for a filter's functions can fail.
    std::string notAFilter = std::string(HV_BUILD_DIR) + "/lib/hvrecord.so";
    EXPECT_EQ(HviLoadFilter(loader, notAFilter.c_str(), &table), nullptr);
    EXPECT_TRUE(Contains(h.host.ReportedIds(), 14305));
    EXPECT_EQ(loader->filterModule, nullptr);
    HviFreeLoader(loader);
}

TEST(DrawcoreFilterLoader, OpenDialogListsTheFiltersAndPreselectsTheSuggestedType) {
    LoaderHost h(kTestFilters + "Other=other.dll;???\n");
    auto script = std::make_shared<plat::ScriptResponder>();
    // The host's own profile serves as the file to pick, so no extra file has to be made.
    std::string chosen = h.host.Caller().ProfilePath().string();
    // The two scripts are used up in order: the first dialog is cancelled, the second gets the
    // path typed in and is confirmed. Swapping the two calls below would break the test.
    script->Then({plat::respond::Click(plat::IDCANCEL)});
    script->Then({plat::respond::Text(plat::edt1, chosen), plat::respond::Click(plat::IDOK)});
    plat::ScopedResponder scoped(script);
    short version = 5;
    HviLoader loader = HviCreateLoader(DrawcoreModule(), &version);
    // The suggested name ends in ".WMF", which has to preselect "Test WMF" at index 2 of the list,
    // whatever the case of the letters.
    char buffer[512] = "/somewhere/picture.WMF";
    EXPECT_EQ(HviGetOpenFileName(loader, HVI_STR_FILTER_SECTION, "Import", nullptr, 0, buffer, sizeof buffer),
              2);
    ASSERT_EQ(script->Record().size(), 1u);
    const plat::ShownControl* types = script->Record()[0].Control(plat::cmb1);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->items, (std::vector<std::string>{"All Recognized Types", "Test EMF (*.emf)",
                                                      "Test WMF (*.wmf)", "All Types (*.*)"}));
    EXPECT_EQ(types->selection, 2);
    std::vector<uint8_t> files;
    EXPECT_EQ(HviGetOpenFileNameList(loader, HVI_STR_FILTER_SECTION, nullptr, nullptr, 0, &files), 1);
    // The list ends with two zero bytes, one for the last name and one for the list, so the buffer
    // must hold at least two bytes before its end is looked at.
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[files.size() - 1], 0);
    EXPECT_EQ(files[files.size() - 2], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(files.data())), chosen);
    HviFreeLoader(loader);
}

// ---- drawing through the test filter -----------------------------------------------

bool IsDrawing(const std::string& line) {
    static const char* const kSlots[] = {"44 ", "46 ", "48 ", "50 ", "51 ", "54 ", "55 ",
                                         "58 ", "59 ", "61 ", "63 ", "64 ", "70 ", "71 "};
    for (const char* s : kSlots)
        if (line.rfind(s, 0) == 0)
            return true;
    return false;
}

// What one import did: drawn holds the recorder's drawing lines in order, filterRuns the measuring
// passes plus the drawing pass, and source the rectangle after the call, whether it was given or
// measured.
struct ImportRun {
    int32_t result = 0;
    hvs::GRect source;
    std::vector<std::string> drawn;
    std::vector<uint16_t> reported;
    size_t filterRuns = 0;
    bool ctmKept = false;
};

// Imports a script through the test filter onto the recorder and collects the outcome. Rectangles
// are left, top, right, bottom with y upwards, so the default destination runs from (10, 10) to
// (210, 210). The hook runs before the log is cleared and before the CTM is read, so what it sets
// up is part of the starting state and not of the result.
ImportRun Import(const std::string& script, hvs::GRect source, hvs::tagGRECT dest = {10, 210, 210, 10},
                 const char* extension = "EMF", std::function<void(const IMAFNTAB&, GDCHANDLE)> before = {}) {
    LoaderHost h(kTestFilters, "Caps10003=1\n");
    GDCHANDLE g = h.dc->CreateWindowGDC(nullptr, kRecorder, 0);
    if (before)
        before(h.dc.T(), g);
    hvs::tagGMAT3 ctmBefore{}, ctmAfter{};
    h.dc->GetCTM(g, &ctmBefore);
    h.host.ClearLog();
    std::string data = "HVTSCRIPT\n" + script;
    ImportRun r;
    r.source = source;
    r.result = drawcore::DrawThroughImportFilter(g, extension, data.data(), static_cast<int>(data.size()),
                                                 &dest, &r.source);
    h.dc->GetCTM(g, &ctmAfter);
    // Compared byte by byte: the matrix has to be put back exactly, not recomputed to nearly the
    // same values.
    r.ctmKept = std::memcmp(&ctmBefore, &ctmAfter, sizeof ctmAfter) == 0;
    for (const std::string& line : h.host.Log())
        if (IsDrawing(line))
            r.drawn.push_back(line);
    r.reported = Reported(h.host);
    r.filterRuns = h.FilterRuns().size();
    // Every pass, measuring or drawing, must hand the filter the same options and the whole data,
    // header line included.
    for (const std::string& run : h.FilterRuns())
        EXPECT_EQ(run, "options=ForgetOptions=1,Defaults=1 size=" + std::to_string(data.size()));
    h.dc->DestroyGDC(g);
    return r;
}

// A rectangle marked as unknown, which asks the import to measure the drawing first.
hvs::GRect Bogus() {
    hvs::GRect r;
    r.SetBogus();
    return r;
}

// The source is 100 units wide and high and the destination 200, so each point is doubled and
// moved by 10: (100, 100) becomes (210, 210). With the source known, the filter runs once.
TEST(DrawcoreImport, AGivenSourceIsMappedOntoTheDestination) {
    ImportRun r = Import("curve pts=0,0,100,0,100,100\n", hvs::GRect(0, 100, 100, 0));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.filterRuns, 1u) << "no bounds passes";
    EXPECT_EQ(r.source, hvs::GRect(0, 100, 100, 0));
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"44 Polyline n=3 10,10 210,10 210,210 -> 1"}));
    EXPECT_TRUE(r.ctmKept);
}

TEST(DrawcoreImport, TwoPassesMeasureAnUnknownSource) {
    // The first two curves have no height or no width, yet they still pull the bounds to the
    // origin; the third takes them to 300. Onto a destination of 600 by 300, x is then doubled and
    // y kept, so (200, 200) is drawn at (400, 200). Two measuring passes and one drawing pass make
    // three runs.
    ImportRun r = Import("curve pts=0,0,100,0\ncurve pts=0,0,0,50\ncurve pts=200,200,300,300\n", Bogus(),
                         {0, 300, 600, 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.filterRuns, 3u);
    EXPECT_EQ(r.source, hvs::GRect(0, 300, 300, 0));
    ASSERT_EQ(r.drawn.size(), 3u);
    EXPECT_EQ(r.drawn[2], "44 Polyline n=2 400,200 600,300 -> 1");
    EXPECT_TRUE(r.ctmKept);
}

TEST(DrawcoreImport, LineWidthWidensTheMeasuredSource) {
    // A line of width 10 reaches 5 units to each side, so bounds of 0 to 100 become -5 to 105.
    ImportRun r = Import("curve flags=8 line=0,0,0,0,10 pts=0,0,100,100\n", Bogus());
    EXPECT_EQ(r.source, hvs::GRect(-5, 105, 105, -5));
}

TEST(DrawcoreImport, RotatedRectangleTurnsAboutItsCentreAndLeavesTheCtm) {
    ImportRun r =
        Import("rect box=0,0,100,40 rot=0.5235987755982988\n", hvs::GRect(0, 100, 100, 0), {0, 100, 100, 0});
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.drawn.size(), 1u);
    // The corner (0, 0) turned by -30 degrees about (50, 20).
    double x = 50 + (-50) * std::cos(-0.5235987755982988) - (-20) * std::sin(-0.5235987755982988);
    EXPECT_NE(r.drawn[0].find(std::to_string(x).substr(0, 6)), std::string::npos) << r.drawn[0];
    EXPECT_TRUE(r.ctmKept);
}

TEST(DrawcoreImport, ObjectsThatDrawNothingLetTheImportGoOn) {
    // The arc's box has no width, and the objects after it give no drawing line either. The curve
    // comes last so that its line proves the import got past them all.
    ImportRun r = Import("arc box=10,10,10,50 radials=0,0,1,1\nlayer\nselect\nmetafile\n13\n"
                         "curve pts=0,0,1,1\n",
                         hvs::GRect(0, 100, 100, 0), {0, 100, 100, 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.drawn, (std::vector<std::string>{"44 Polyline n=2 0,0 1,1 -> 1"}));
}

TEST(DrawcoreImport, ShapesDrawThroughDrawcore) {
    // Flag 8 goes with line= and 16 with fill=, so the pie's 24 asks for both. Each of the four
    // objects must give one drawing line; an area with two contours still counts as one.
    ImportRun r =
        Import("ellipse flags=16 fill=255,0,0,0,0,0,1,1 box=10,10,50,30\n"
               "pie flags=24 line=0,0,0,0,0 fill=0,255,0,0,0,0,1,1 box=0,0,40,40 radials=40,20,20,40\n"
               "area flags=16 fill=0,0,255,0,0,0,1,1 contours=3,3 pts=0,0,10,0,0,10,50,50,60,50,50,60\n"
               "point pts=5,5\n",
               hvs::GRect(0, 100, 100, 0), {0, 100, 100, 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.drawn.size(), 4u);
}

TEST(DrawcoreImport, ADashListLongerThanLineStylesHoldIsDrawnSolid) {
    ImportRun r =
        Import("curve flags=8 line=0,0,0,-1,0,1,1,1,1,1,1,1,1,1,1,1 pts=0,0,1,1\ncurve pts=0,0,2,2\n",
               hvs::GRect(0, 100, 100, 0), {0, 100, 100, 0});
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.drawn.size(), 2u) << "neither the line nor what follows is lost";
}

// Each registered line style stays in drawcore, so a list that was registered anew at each use
// would make the table grow with every import. Here the same dash list is used four times over two
// imports.
TEST(DrawcoreImport, ARepeatedDashListRegistersOnce) {
    LoaderHost h(kTestFilters, "Caps10003=1\n");
    GDCHANDLE g = h.dc->CreateWindowGDC(nullptr, kRecorder, 0);
    std::string data = "HVTSCRIPT\ncurve flags=8 line=0,0,0,-1,0,10,5,2 pts=0,0,100,0\n"
                       "curve flags=8 line=0,0,0,-1,0,10,5,2 pts=0,10,100,10\n";
    hvs::tagGRECT dest{0, 100, 100, 0};
    hvs::GRect source(0, 100, 100, 0);
    EXPECT_EQ(drawcore::DrawThroughImportFilter(g, "emf", data.data(), static_cast<int>(data.size()), &dest,
                                                &source),
              1);
    // The style count after the first import and after the second.
    ImaLineStyleRecord rec{};
    // The return value is the number of styles, whatever the id asked for; this call is made for
    // that number alone.
    int32_t styles = h.dc->GetLineStyleInfo(&rec, 0);
    EXPECT_EQ(drawcore::DrawThroughImportFilter(g, "emf", data.data(), static_cast<int>(data.size()), &dest,
                                                &source),
              1);
    // The id asked for is that of the last style, 1000 if one is registered. An unchanged count
    // shows that the second import added none, and the record found there holds the three dashes
    // 10, 5 and 2.
    EXPECT_EQ(h.dc->GetLineStyleInfo(&rec, 999 + styles), styles);
    EXPECT_EQ(rec.count, 3);
    h.dc->DestroyGDC(g);
}

// One script that must make the import fail. With measure set the source is unknown, so the
// failure comes while the bounds are being taken. reported lists ids that must be among those
// reported; an empty list checks none.
struct FailCase {
    const char* name;
    std::string script;
    bool measure;
    std::vector<uint16_t> reported;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreImportFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(DrawcoreImportFailure, EndsTheImportWithFailure) {
    const FailCase& c = GetParam();
    hvs::GRect given(0, 100, 100, 0);
    ImportRun r = Import(c.script, c.measure ? Bogus() : given);
    EXPECT_EQ(r.result, 0);
    if (!c.measure) {
        // Checked only for a given source, since a measured one starts out as unknown.
        EXPECT_EQ(r.source, given) << "not written on failure";
    }
    for (uint16_t id : c.reported)
        EXPECT_TRUE(Contains(r.reported, id)) << id;
    EXPECT_TRUE(r.ctmKept);
}

// The two alignment cases each spoil one byte: 0x105 has 5 in the low one, 0x402 has 4 in the high
// one. In the contour case only the second count is negative, so checking the first alone would
// not be enough. The last case draws nothing, so there are no bounds to map from.
INSTANTIATE_TEST_SUITE_P(
    Failures, DrawcoreImportFailure,
    ::testing::Values(
        FailCase{"TextAlignmentLowByte5", "text at=0,0 height=10 align=0x105 text=Hi\n", true, {10803}},
        FailCase{"TextAlignmentHighByte4", "text at=0,0 height=10 align=0x402 text=Hi\n", true, {10803}},
        FailCase{"NegativeCurveCount", "curve count=-1 pts=0,0,1,1\n", false, {10803}},
        FailCase{"NegativeContourCount", "area contours=3,-2 pts=0,0,1,0,0,1\n", false, {10803}},
        FailCase{"NotThisFormat", "header result=5\n", false, {}},
        FailCase{"NothingToMeasure", "layer\n", true, {}}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(DrawcoreImport, AnExtensionWithoutFilterIsRefused) {
    auto script = std::make_shared<plat::ScriptResponder>();
    // No entry matches "XYZ", so the type dialog comes up and has to be cancelled. The loader
    // reports nothing for a cancel, as a test above shows, so the one id expected here is the
    // import's own.
    script->ForName("HVITYPEDLG", {plat::respond::Click(plat::IDCANCEL)});
    plat::ScopedResponder scoped(script);
    ImportRun r = Import("curve pts=0,0,1,1\n", hvs::GRect(0, 100, 100, 0), {0, 100, 100, 0}, "XYZ");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.reported, (std::vector<uint16_t>{10803}));
}

// ---- metafiles --------------------------------------------------------------------------

plat::HENHMETAFILE SmallEnhMetafile() {
    RECT frame{0, 0, 2000, 1000};
    plat::HDC dc = plat::CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    plat::Rectangle(dc, 10, 10, 60, 40);
    return plat::CloseEnhMetaFile(dc);
}

// The same rectangle as an old-style metafile, which has no frame. The caller deletes it, with the
// call for its own kind.
plat::HMETAFILE SmallMetafile() {
    plat::HDC dc = plat::CreateMetaFile(nullptr);
    plat::Rectangle(dc, 10, 10, 60, 40);
    return plat::CloseMetaFile(dc);
}

struct PlayRun {
    int32_t result = 0;
    std::vector<std::string> log; // drawing and clip lines
    size_t filterRuns = 0;
    hvs::GRect source;
};

// The settings under which the recorder is handed metafiles whole. The cases further down start
// from these and take away one condition at a time; 3072 is 2048 + 1024, and one of them leaves
// only 1024.
constexpr const char* kPlaysNatively = "Caps10003=1\nCaps10013=3072\nCaps10015=0\n";

// Plays a small metafile of either kind and records which way it went. The filter gets real
// metafile bytes here and no script, so its Script option names a file with the curve to draw. A
// polyline in the log therefore means the filter ran, as the metafile itself holds a rectangle.
PlayRun Play(bool enhanced, const std::string& recorder,
             std::function<void(const IMAFNTAB&, GDCHANDLE)> before = {},
             hvs::GRect source = hvs::GRect(0, 100, 100, 0)) {
    std::filesystem::path script = std::filesystem::temp_directory_path() /
                                   ("hvtestfilter_script_" + std::to_string(::getpid()) + ".txt");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // filter can read it.
    std::ofstream(script) << "curve pts=0,0,100,100\n";
    LoaderHost h(kTestFilters, recorder, "Script=" + script.string() + "\n");
    GDCHANDLE g = h.dc->CreateWindowGDC(nullptr, kRecorder, 0);
    if (before)
        before(h.dc.T(), g);
    h.host.ClearLog();
    CGDC cgdc;
    cgdc.SetHGDC(g);
    hvs::tagGRECT dest{0, 0, 100, 50};
    PlayRun r;
    r.source = source;
    if (enhanced) {
        plat::HENHMETAFILE m = SmallEnhMetafile();
        // r.source is passed to be written as well as read: an unknown source comes back measured.
        r.result = cgdc.WinEnhMetafile(m, dest, r.source);
        plat::DeleteEnhMetaFile(m);
    } else {
        plat::HMETAFILE m = SmallMetafile();
        r.result = cgdc.WinMetafile(m, dest, r.source);
        plat::DeleteMetaFile(m);
    }
    for (const std::string& line : h.host.Log())
        if (IsDrawing(line) || line.rfind("65 ", 0) == 0)
            r.log.push_back(line);
    r.filterRuns = h.FilterRuns().size();
    // Detached first, so that the wrapper does not hold a handle that has been destroyed when it
    // goes out of scope.
    cgdc.SetHGDC(nullptr);
    h.dc->DestroyGDC(g);
    std::filesystem::remove(script);
    return r;
}

TEST(DrawcoreMetafiles, AProcessorThatPlaysThemGetsTheHandleWithinTheDestinationClip) {
    PlayRun r = Play(true, kPlaysNatively);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.filterRuns, 0u);
    // The order matters: clip to the destination's four corners, play, then take the clip away
    // again. Without the last step later drawing would stay cut to the metafile's box.
    EXPECT_EQ(r.log, (std::vector<std::string>{"65 SetClipPolygon 1 counts=4 n=4 0,0 100,0 100,50 0,50 -> 1",
                                               "70 PlayEnhMetafile 0,0 100,50 -> 1",
                                               "65 SetClipPolygon 0 counts= n=0 -> 1"}));
}

TEST(DrawcoreMetafiles, WhatTheProcessorCannotPlayGoesThroughTheFilter) {
    const std::pair<const char*, std::function<PlayRun()>> cases[] = {
        {"rotated",
         [] {
             return Play(true, kPlaysNatively, [](auto& t, auto h) {
                 // A tenth of a degree in radians: even a turn this small must keep the metafile
                 // from being played natively.
                 double a = 0.001745329252;
                 hvs::tagGMAT2 m{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
                 t.SetCTM2(h, &m, 3);
             });
         }},
        {"in a path", [] { return Play(true, kPlaysNatively, [](auto& t, auto h) { t.BeginPath(h); }); }},
        {"no play slot", [] { return Play(false, std::string(kPlaysNatively) + "Null=71\n"); }},
        {"clip without the kind's bit",
         [] {
             return Play(false, "Caps10003=1\nCaps10013=1024\n", [](auto& t, auto h) {
                 // This clip encloses the whole destination, 0 to 100 by 0 to 50, so it would cut
                 // nothing off; that a clip is set at all is what counts.
                 hvs::tagGPOINT sq[4] = {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}};
                 CImaPolygon clip(sq, 4);
                 t.SetClipPolygon(h, &clip);
             });
         }},
        {"processor wants no handles",
         [] { return Play(true, "Caps10003=1\nCaps10013=3072\nCaps10015=1\n"); }},
    };
    for (const auto& [name, run] : cases) {
        PlayRun r = run();
        EXPECT_EQ(r.result, 1) << name;
        EXPECT_EQ(r.filterRuns, 1u) << name;
        bool drewCurve = false;
        for (const std::string& line : r.log) {
            // Of the lines kept in the log, only those of the two play slots, 70 and 71, begin
            // with a 7, so this shows that the handle was not passed on.
            EXPECT_EQ(line.rfind("7", 0), std::string::npos) << name << ": " << line;
            drewCurve = drewCurve || line.rfind("44 ", 0) == 0 || line.rfind("63 ", 0) == 0;
        }
        // A path takes what is drawn into it.
        EXPECT_EQ(drewCurve, std::string(name) != "in a path") << name;
    }
}

TEST(DrawcoreMetafiles, AnEmptySourceComesBackMeasured) {
    PlayRun r = Play(true, "Caps10003=1\n", {}, Bogus());
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.filterRuns, 3u);
    // The bounds are those of the curve the filter drew, 0 to 100 both ways, and not the
    // metafile's own frame.
    EXPECT_EQ(r.source, hvs::GRect(0, 100, 100, 0));
}

TEST(DrawcoreMetafiles, ANullHandleIsRefused) {
    Host host(StandardProcessors());
    Drawcore dc(host);
    GDCHANDLE g = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    hvs::tagGRECT dest{0, 0, 10, 10};
    hvs::GRect source;
    // The first call has a valid drawing handle and no metafile, the second has neither. Both must
    // return 0.
    EXPECT_EQ(drawcore::WinEnhMetafile(g, nullptr, &dest, &source), 0);
    EXPECT_EQ(drawcore::WinMetafile(nullptr, nullptr, &dest, &source), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
    dc->DestroyGDC(g);
}

// ---- the import filters' own fixtures on processor 0 ------------------------------------------

class MetafileCanvas {
public:
    MetafileCanvas(const Drawcore& dc, int width, int height) : dc_(dc) {
        screen_ = dc->CreateWindowGDC(nullptr, kScreen, 0);
        gdc_ = dc->CreateCompatibleGDC(screen_, kScreen, 0);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap_ = plat::CreateDIBSection(nullptr, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        // Rows of a DIB are padded to a multiple of four bytes: a width of 5 takes 15 bytes and is
        // rounded up to 16. Leaving out the padding would leave the last rows unfilled.
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        // All bytes 0xFF make every pixel white, which is what Inked() takes as untouched.
        std::memset(bits, 0xFF, stride * static_cast<size_t>(height));
        plat::SelectObject(Dc(), bitmap_);
    }
    ~MetafileCanvas() {
        // The GDC goes before the bitmap because the bitmap is still selected into its DC, and GDI
        // does not delete a selected bitmap.
        dc_->DestroyGDC(gdc_);
        dc_->DestroyGDC(screen_);
        plat::DeleteObject(bitmap_);
    }
    GDCHANDLE H() const { return gdc_; }
    plat::HDC Dc() const { return static_cast<plat::HDC>(dc_->GetAssociatedDC(gdc_)); }
    // Pixels that are not white, inside and outside a box.
    std::pair<int, int> Inked(const RECT& box) const {
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(Dc(), pixels, size);
        int in = 0, out = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                if (pixels[static_cast<size_t>(y * size.width + x)] != 0xFFFFFF)
                    ++(x >= box.left && x < box.right && y >= box.top && y < box.bottom ? in : out);
        return {in, out};
    }
    // Leaves the picture in the build directory for a person to look at. No picture is compared,
    // but failing to write it fails the test.
    void Save(const std::string& name) const {
        std::filesystem::create_directories(std::string(HV_BUILD_DIR) + "/drawcore_pictures");
        std::string error;
        EXPECT_TRUE(plat::SaveDCAsPng(Dc(), std::string(HV_BUILD_DIR) + "/drawcore_pictures/" + name, error))
            << error;
    }

private:
    const Drawcore& dc_;
    GDCHANDLE screen_ = nullptr;
    GDCHANDLE gdc_ = nullptr;
    plat::HBITMAP bitmap_ = nullptr;
};

// Borrows the test data of the import filters, found relative to this library's own data
// directory.
std::string FilterFixture(const char* filter, const char* file) {
    return std::string(HV_TEST_DATA_DIR) + "/../../../importfilters/" + filter + "/tests/data/" + file;
}

struct FixtureCase {
    const char* name;
    bool enhanced;
    double angle; // of the CTM: a turn sends the metafile through its filter
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMetafileFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DrawcoreMetafileFixtures, DrawWithinTheDestinationAndGiveTheClipBack) {
    const FixtureCase& c = GetParam();
    Host host(Filters("Metafile=emfimport.dll;emf\nWindows Metafile=wmfimport.dll;wmf\n"));
    Drawcore dc(host);
    MetafileCanvas canvas(dc, 400, 300);
    GDCHANDLE h = canvas.H();
    // Turns about the origin and then moves it to (200, 150), the middle of the canvas. The
    // destination is centred on the origin, so it turns in place.
    hvs::tagGMAT2 m{std::cos(c.angle), std::sin(c.angle), -std::sin(c.angle), std::cos(c.angle), 200, 150};
    dc->SetCTM2(h, &m, 3);
    CGDC cgdc;
    cgdc.SetHGDC(h);
    hvs::tagGRECT dest{-150, -100, 150, 100};
    hvs::GRect source;
    // The source is left unknown, so its size has to come from the metafile.
    source.SetBogus();
    bool ok = false;
    if (c.enhanced) {
        plat::HENHMETAFILE mf = plat::GetEnhMetaFile(FilterFixture("emfimport", "drawing.emf").c_str());
        ASSERT_NE(mf, nullptr);
        ok = cgdc.WinEnhMetafile(mf, dest, source);
        plat::DeleteEnhMetaFile(mf);
    } else {
        plat::HMETAFILE mf = plat::GetMetaFile(FilterFixture("wmfimport", "drawing.wmf").c_str());
        ASSERT_NE(mf, nullptr);
        ok = cgdc.WinMetafile(mf, dest, source);
        plat::DeleteMetaFile(mf);
    }
    cgdc.SetHGDC(nullptr);
    EXPECT_TRUE(ok);
    CImaPolygon after;
    dc->GetClipPolygon(h, &after);
    EXPECT_EQ(after.GetNumContours(), 0u) << "the clip is given back";
    // The bounding box of the destination turned by up to 10 degrees about (200, 150).
    auto [in, out] = canvas.Inked(RECT{34, 25, 366, 275});
    // Guards against an empty canvas, which would pass the check for ink outside.
    EXPECT_GT(in, 300);
    EXPECT_EQ(out, 0);
    canvas.Save(std::string("metafile_") + c.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DrawcoreMetafileFixtures,
                         ::testing::Values(FixtureCase{"EnhancedNative", true, 0},
                                           FixtureCase{"EnhancedThroughTheFilter", true, 0.1745},
                                           FixtureCase{"OldStyleNative", false, 0},
                                           FixtureCase{"OldStyleThroughTheFilter", false, 0.1745}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             // GoogleTest accepts only letters, digits and the like here and wants
                             // each name once, so the names in the table must have no spaces.
                             return std::string(info.param.name);
                         });

// ---- hvhost draw's file calls, on processor 0 -------------------------------------------------

struct SceneFileCase {
    const char* call;
    const char* filter; // whose fixture
    const char* file;
};

void PrintTo(const SceneFileCase& c, std::ostream* os) {
    *os << c.call;
}

class DrawcoreSceneFiles : public ::testing::TestWithParam<SceneFileCase> {};

// Each call draws its file inside its destination box and nowhere else.
TEST_P(DrawcoreSceneFiles, DrawTheFileIntoItsBox) {
    const SceneFileCase& c = GetParam();
    Host host(Filters("Metafile=emfimport.dll;emf\nWindows Metafile=wmfimport.dll;wmf\n"));
    Drawcore dc(host);
    MetafileCanvas canvas(dc, 400, 300);
    const std::string file = FilterFixture(c.filter, c.file);
    // Import takes the extension and the file before the box, the other calls take the box first.
    // The file name is quoted so that a path with spaces stays one word.
    const std::string text = std::string(c.call) == "Import"
                                 ? "Import emf \"" + file + "\" 50 40 350 260\n"
                                 : std::string(c.call) + " 50 40 350 260 \"" + file + "\"\n";
    std::vector<hvhost::draw::SceneCall> calls;
    std::string error;
    ASSERT_TRUE(hvhost::draw::ReadScene(text, calls, error)) << error;
    EXPECT_TRUE(hvhost::draw::RunScene(dc.T(), canvas.H(), calls, error)) << error;
    canvas.Save(std::string("scene_") + c.call + ".png");
    // Within a pixel: a glyph's rows round onto the pixel past its bounds.
    auto [in, out] = canvas.Inked(RECT{49, 39, 351, 261});
    EXPECT_GT(in, 300);
    EXPECT_EQ(out, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, DrawcoreSceneFiles,
                         ::testing::Values(SceneFileCase{"DrawDIB", "bmpimport", "small.bmp"},
                                           SceneFileCase{"DrawHVBitmap", "bmpimport", "photo.png"},
                                           SceneFileCase{"WinEnhMetafile", "emfimport", "drawing.emf"},
                                           SceneFileCase{"WinMetafile", "wmfimport", "drawing.wmf"},
                                           SceneFileCase{"Import", "emfimport", "drawing.emf"}),
                         [](const ::testing::TestParamInfo<SceneFileCase>& info) {
                             return std::string(info.param.call);
                         });

// A colour image drawn smaller keeps rows of its own: the fixture's red falls
// and its blue rises from top to bottom, row by row, with no band of rows
// mixed darker.
TEST(DrawcoreSceneFiles, ShrunkImagesKeepTheirColours) {
    Host host(StandardProcessors());
    Drawcore dc(host);
    MetafileCanvas canvas(dc, 320, 240);
    std::vector<hvhost::draw::SceneCall> calls;
    std::string error;
    const std::string text = "DrawHVBitmap 0 0 320 240 \"" + FilterFixture("bmpimport", "photo.png") + "\"\n";
    ASSERT_TRUE(hvhost::draw::ReadScene(text, calls, error)) << error;
    ASSERT_TRUE(hvhost::draw::RunScene(dc.T(), canvas.H(), calls, error)) << error;
    std::vector<uint32_t> pixels;
    plat::SurfaceSize size;
    plat::ReadSurface(canvas.Dc(), pixels, size);
    ASSERT_EQ(size.height, 240);
    for (int y = 1; y < size.height; ++y) {
        // Column 160 is the middle of the 320. Red is the low byte of a pixel and blue the third.
        // Equal neighbours are allowed, since a small step can vanish in rounding, but a single
        // row going the wrong way fails.
        const uint32_t above = pixels[size_t((y - 1) * size.width + 160)];
        const uint32_t here = pixels[size_t(y * size.width + 160)];
        EXPECT_LE(here & 0xFF, above & 0xFF) << "red at row " << y;
        EXPECT_GE((here >> 16) & 0xFF, (above >> 16) & 0xFF) << "blue at row " << y;
    }
}

// A file call names a regular file that is there, else the scene is refused
// at its line; a file that is no image fails the drawing at its line.
TEST(DrawcoreSceneFiles, FileProblemsNameTheLine) {
    const std::string dir = std::string(HV_TEST_DATA_DIR);
    const std::string notImage = FilterFixture("emfimport", "drawing.emf");
    // These are all refused while the scene is read, before anything is drawn. The text is
    // searched for instead of compared whole, because the message for the directory also contains
    // its path. The blank first line in the second case shows that empty lines are counted.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"DrawDIB 0 0 10 10 \"\"\n", "line 1: DrawDIB: an empty file name"},
        {"\nWinMetafile 0 0 10 10 /nowhere/x.wmf\n", "line 2: WinMetafile: cannot read '/nowhere/x.wmf'"},
        {"DrawHVBitmap 0 0 10 10 \"" + dir + "\"\n", "is not a regular file"},
        {"Import emf 0 0 10 10\n", "line 1: Import: expected an extension, a file and x1 y1 x2 y2"},
        {"DrawDIB 0 0 10 \"" + notImage + "\"\n", "line 1: DrawDIB: expected x1 y1 x2 y2 and a file"},
    };
    for (const auto& c : cases) {
        std::vector<hvhost::draw::SceneCall> calls;
        std::string error;
        EXPECT_FALSE(hvhost::draw::ReadScene(c.text, calls, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    Host host(StandardProcessors());
    Drawcore dc(host);
    MetafileCanvas canvas(dc, 40, 30);
    std::vector<hvhost::draw::SceneCall> calls;
    std::string error;
    // An existing file with a correct call, so reading succeeds and the failure comes only when
    // drawing. The call again stands after a blank line, so the line number must survive from
    // reading to running.
    ASSERT_TRUE(hvhost::draw::ReadScene("\nDrawDIB 0 0 10 10 \"" + notImage + "\"\n", calls, error)) << error;
    EXPECT_FALSE(hvhost::draw::RunScene(dc.T(), canvas.H(), calls, error));
    EXPECT_EQ(error, "line 2: DrawDIB failed");
}

} // namespace
