// Fonts and text: the type manager's start and font table, realisation and
// measurement against FreeType's own numbers, and the way text reaches the
// recording processor in each output mode.
#include "DrawcoreTest.h"
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <drawcore/Fonts.h>
#include <platform/base/Library.h>
#include <platform/gdi/Gdi.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace drawcore_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
struct LeakIgnored {
    LeakIgnored() { __lsan_disable(); }
    ~LeakIgnored() { __lsan_enable(); }
};
#else
struct LeakIgnored {};
#endif

std::string DataPath(const std::string& name) {
    return std::string(HV_TEST_DATA_DIR) + "/" + name;
}

struct TextReference {
    std::string face, text;
    int upem = 0, advances = 0, firstBearing = 0, lastRightBearing = 0;
};

std::vector<TextReference> TextReferences() {
    std::ifstream in(DataPath("font_reference.txt"));
    std::vector<TextReference> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("text|", 0) != 0)
            continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string part; std::getline(s, part, '|');)
            f.push_back(part);
        rows.push_back({f[1], f[2], std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
    }
    return rows;
}

std::string Profile(const std::string& engines = kAllEngines) {
    return StandardProcessors() + engines;
}

// A recorder handle with the given recorder options, drawcore started.
struct RecorderText {
    // The recorder draws text only when it says so (caps 10008 0).
    explicit RecorderText(const std::string& options, const std::string& engines = kAllEngines)
        : host(Profile(engines),
               options.find("Caps10008") == std::string::npos ? "Caps10008=0\n" + options : options),
          dc(host) {
        if (dc.Started())
            gdc = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    }
    ~RecorderText() {
        if (gdc)
            dc->DestroyGDC(gdc);
    }
    std::vector<std::string> Lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const auto& l : host.Log())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    Host host;
    Drawcore dc;
    GDCHANDLE gdc = nullptr;
};

// Each font names the engine that serves it as the profile lists the
// engine's file; a short buffer gets what fits.
TEST(TypeManager, EachFontNamesItsEngine) {
    Host host(Profile());
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    const int count = dc->GetFontCount();
    int freeType = 0, strokes = 0;
    for (int i = 0; i < count; ++i) {
        _IMAFONTINFO f{};
        ASSERT_TRUE(dc->GetFontInfo(i, &f));
        char engine[32] = {};
        ASSERT_GT(ImaGetFontEngine(i, engine, sizeof engine), 0) << i;
        const bool stroke = (f.attributes & VYR_STROKES) != 0;
        EXPECT_STREQ(engine, stroke ? "VYRSYM.DLL" : "VYRFT.DLL") << f.face;
        ++(stroke ? strokes : freeType);
    }
    EXPECT_GT(freeType, 0);
    EXPECT_GT(strokes, 0);
    char cut[4] = "xyz";
    EXPECT_EQ(ImaGetFontEngine(0, cut, sizeof cut), 3);
    EXPECT_STREQ(cut, "VYR");
    EXPECT_EQ(ImaGetFontEngine(count, cut, sizeof cut), -1);
    EXPECT_EQ(ImaGetFontEngine(-1, cut, sizeof cut), -1);
    EXPECT_EQ(ImaGetFontEngine(0, nullptr, 8), -1);
}

TEST(TypeManager, DefaultRequestPicksTheRegularArial) {
    Host host(Profile());
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    const int count = dc->GetFontCount();
    ASSERT_GT(count, 4);
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    char face[40] = {};
    EXPECT_EQ(dc->GetTextFace(h, face), 5);
    EXPECT_STREQ(face, "Arial");
    _IMAMETRICS m{};
    ASSERT_TRUE(dc->GetTextMetrics(h, &m));
    EXPECT_EQ(m.unitsPerHeight, 2048); // Liberation Sans
    bool symbol = false, stroke = false;
    for (int i = 0; i < count; ++i) {
        _IMAFONTINFO info{};
        ASSERT_TRUE(dc->GetFontInfo(i, &info));
        EXPECT_EQ(info.index, i);
        symbol = symbol || (std::string(info.face) == "Symbol" && ((info.attributes >> 8) & 7) == 2);
        stroke = stroke || (std::string(info.face) == "HV DEFAULT" && (info.attributes & VYR_STROKES));
    }
    EXPECT_TRUE(symbol);
    EXPECT_TRUE(stroke);
    _IMAFONTINFO none{};
    EXPECT_FALSE(dc->GetFontInfo(count, &none));
    EXPECT_TRUE(Contains(host.ReportedIds(), 10854));
    dc->DestroyGDC(h);
}

struct StartCase {
    const char* name;
    std::string engines;
    bool starts;
    uint16_t reported; // 0: none of the type manager's
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class TypeManagerStart : public testing::TestWithParam<StartCase> {};

TEST_P(TypeManagerStart, FollowsTheEngineSection) {
    const StartCase& c = GetParam();
    Host host(StandardProcessors() + c.engines);
    Drawcore dc(host);
    EXPECT_EQ(dc.Started(), c.starts);
    const auto ids = host.ReportedIds();
    if (c.reported) {
        EXPECT_TRUE(Contains(ids, c.reported));
    }
    for (uint16_t id : {10847, 10848, 10849, 10850, 10852}) {
        if (id != c.reported) {
            EXPECT_FALSE(Contains(ids, id)) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypeManagerStart,
    testing::Values(StartCase{"PercentKeysIgnored", "[Font Engines]\n%Old=NOSUCH.DLL\nSymbols=VYRSYM.DLL\n",
                              true, 0},
                    StartCase{"MissingEngineWarned", "[Font Engines]\nGone=NOSUCH.DLL\nSymbols=VYRSYM.DLL\n",
                              true, 10847},
                    StartCase{"EngineWithoutEntryFailsTheStart",
                              "[Font Engines]\nSymbols=VYRSYM.DLL\nWrong=HVRECORD.DLL\n", false, 10807}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypeManager, LeftoverContextsAreReportedAndTheirHandlesStaySafe) {
    Host host(Profile(kStrokeEngine));
    GDCHANDLE h = nullptr;
    IMAFNTAB t{};
    {
        // A handle alive at the stop keeps its processor instance, which
        // nothing frees any more; the leak checker is told so.
        LeakIgnored ignored;
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        ASSERT_EQ(ImaInit(&init, &t), 1);
        h = t.CreateWindowGDC(nullptr, kScreen, 0);
        ASSERT_NE(h, nullptr);
        hvs::tagGPOINT extent{};
        ASSERT_TRUE(t.GetTextExtent(h, "abc", &extent));
        ASSERT_TRUE(t.PushGDC(h));
        t.TerminateInstance();
    }
    const auto ids = host.ReportedIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 10853), 2);
    // The handle outlives the instance; destroying it now touches no context.
    t.DestroyGDC(h);
}

void PrintTo(const TextReference& r, std::ostream* os) {
    *os << r.face << " " << r.text;
}

class Measurement : public testing::TestWithParam<TextReference> {};

TEST_P(Measurement, AgreesWithFreeType) {
    const TextReference& r = GetParam();
    RecorderText rt("");
    ASSERT_NE(rt.gdc, nullptr);
    const double h = 100;
    // Without the default's pitch and family the face decides.
    rt.dc->SetTextPitchAndFamily(rt.gdc, 0);
    rt.dc->SetTextFace(rt.gdc, r.face.c_str());
    rt.dc->SetTextHeight(rt.gdc, h);
    hvs::tagGPOINT extent{};
    ASSERT_TRUE(rt.dc->GetTextExtent(rt.gdc, r.text.c_str(), &extent));
    const double s = h / r.upem;
    EXPECT_NEAR(extent.x, r.advances * s, 1e-9);
    hvs::tagGRECT bounds{};
    ASSERT_TRUE(rt.dc->GetTextBounds(rt.gdc, r.text.c_str(), &bounds));
    EXPECT_NEAR(bounds.left, std::min(0, r.firstBearing) * s, 1e-9);
    EXPECT_NEAR(bounds.right, (r.advances - std::min(0, r.lastRightBearing)) * s, 1e-9);
    EXPECT_LT(bounds.top, 0);
    EXPECT_GT(bounds.bottom, 0);
}

INSTANTIATE_TEST_SUITE_P(Reference, Measurement, testing::ValuesIn(TextReferences()), [](const auto& info) {
    std::string name = "Font" + std::to_string(info.index);
    for (char c : info.param.text)
        if (std::isalpha(static_cast<unsigned char>(c)))
            name += c;
    return name;
});

TEST(TextState, SettersMarkOnlyWhatChanged) {
    RecorderText rt("");
    ASSERT_NE(rt.gdc, nullptr);
    rt.dc->SetTextFace(rt.gdc, "Times New Roman");
    _IMAMETRICS m{};
    ASSERT_TRUE(rt.dc->GetTextMetrics(rt.gdc, &m));
    rt.gdc->faceChanged = 0;
    rt.gdc->textDirty = 0;
    rt.dc->SetTextFace(rt.gdc, "times new ROMAN");
    EXPECT_EQ(rt.gdc->faceChanged, 0);
    rt.dc->SetTextHeight(rt.gdc, rt.dc->GetTextHeight(rt.gdc));
    EXPECT_EQ(rt.gdc->textDirty, 0);
    rt.dc->SetTextHeight(rt.gdc, rt.dc->GetTextHeight(rt.gdc) + 1e-9);
    EXPECT_EQ(rt.gdc->textDirty, 1);
    EXPECT_EQ(rt.gdc->faceChanged, 0);
    // A long face is cut at 31 bytes, never inside a character.
    std::string longFace(29, 'a');
    longFace += "中";
    rt.dc->SetTextFace(rt.gdc, longFace.c_str());
    char face[40] = {};
    EXPECT_EQ(rt.dc->GetTextFace(rt.gdc, face), 29);
}

struct ModeCase {
    const char* name;
    std::string options;
    const char* transform; // "", "mirror"
    double height;
    const char* expectSlot; // the line prefix that must appear
    const char* absentSlot;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputMode : public testing::TestWithParam<ModeCase> {};

TEST_P(OutputMode, ReachesTheProcessorAsChosen) {
    const ModeCase& c = GetParam();
    RecorderText rt(c.options);
    ASSERT_NE(rt.gdc, nullptr);
    if (std::string(c.transform) == "mirror") {
        hvs::tagGMAT2 m{1, 0, 0, -1, 0, 0};
        rt.dc->SetCTM2(rt.gdc, &m, 3);
    }
    rt.dc->SetTextHeight(rt.gdc, c.height);
    rt.host.ClearLog();
    hvs::tagGPOINT at{100, 200};
    EXPECT_TRUE(rt.dc->TextOut(rt.gdc, &at, "Hi"));
    EXPECT_FALSE(rt.Lines(c.expectSlot).empty()) << c.expectSlot;
    EXPECT_TRUE(rt.Lines(c.absentSlot).empty()) << c.absentSlot;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputMode,
    testing::Values(ModeCase{"Positioned", "Capabilities=1025\n", "", 100, "53 ", "52 "},
                    ModeCase{"Native", "Caps10001=1\n", "", 100, "54 ", "53 "},
                    ModeCase{"MirroredGoesToOutlines", "Capabilities=1025\nCaps10001=1\n", "mirror", 100,
                             "48 ", "53 "},
                    ModeCase{"BitmapsBelowTheThreshold", "Caps10012=1\n", "", 40, "52 ", "54 "},
                    ModeCase{"OutlinesAboveTheThreshold", "Caps10012=1\n", "", 400, "48 ", "52 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextOut, PositionedTextSendsAnOffsetPerByte) {
    RecorderText rt("Capabilities=1025\n");
    ASSERT_NE(rt.gdc, nullptr);
    rt.dc->SetTextPitchAndFamily(rt.gdc, 0);
    rt.dc->SetTextFace(rt.gdc, "宋体");
    rt.host.ClearLog();
    hvs::tagGPOINT at{0, 0};
    ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "中文"));
    const auto lines = rt.Lines("53 ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"中文\" 6 face=\"宋体\" attributes=0x91"), std::string::npos) << lines[0];
    // The first character's offset on its first byte, zeros elsewhere.
    const auto dx = lines[0].substr(lines[0].find("dx="));
    EXPECT_EQ(std::count(dx.begin(), dx.begin() + dx.find(" dy="), ' '), 5);
    EXPECT_NE(dx.find(" 0 0 0 0 0 dy="), std::string::npos) << dx;
}

TEST(TextOut, InAPathTheGlyphOutlinesAreRecorded) {
    // The processor could draw it and says it draws no text itself.
    RecorderText rt("Capabilities=1025\nCaps10008=1\n");
    ASSERT_NE(rt.gdc, nullptr);
    rt.dc->SetTextHeight(rt.gdc, 100);
    ASSERT_TRUE(rt.dc->BeginPath(rt.gdc));
    rt.host.ClearLog();
    hvs::tagGPOINT at{0, 0};
    EXPECT_TRUE(rt.dc->TextOut(rt.gdc, &at, "Ho"));
    rt.dc->EndPath(rt.gdc);
    EXPECT_TRUE(rt.Lines("53 ").empty());
    CImaPolygon path;
    ASSERT_TRUE(rt.dc->GetPathPolygon(rt.gdc, &path));
    EXPECT_EQ(path.GetNumContours(), 3); // the H and both rings of the o
}

TEST(TextOut, GlyphBitmapsPaintTheFillColourThroughTheMask) {
    RecorderText rt("Caps10012=1\n");
    ASSERT_NE(rt.gdc, nullptr);
    rt.dc->SetTextHeight(rt.gdc, 40);
    rt.host.ClearLog();
    hvs::tagGPOINT at{0, 0};
    ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "Hi"));
    // One bitmap for the whole text, its glyphs laid where each would go.
    const auto glyphs = rt.Lines("52 ");
    ASSERT_EQ(glyphs.size(), 1u);
    for (const auto& g : glyphs)
        EXPECT_NE(g.find("0x00E20746"), std::string::npos) << g;
}

// The platform's advance of `text` in a face at 2048 pixels per em.
double PlatformAdvance(const char* face, const char* text) {
    plat::LOGFONT lf{};
    lf.lfHeight = -2048;
    lf.lfWeight = 400;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HFONT font = plat::CreateFontIndirect(&lf);
    plat::HGDIOBJ old = plat::SelectObject(dc, font);
    SIZE size{};
    plat::GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
    plat::SelectObject(dc, old);
    plat::DeleteObject(font);
    plat::DeleteDC(dc);
    return size.cx;
}

// The width of the ink of `text`'s outlines and its advance.
std::pair<double, double> OutlineInkAndAdvance(RecorderText& rt, const char* text) {
    hvs::tagGPOINT extent{};
    if (!rt.dc->GetTextExtent(rt.gdc, text, &extent) || !rt.dc->BeginPath(rt.gdc))
        return {0, 0};
    hvs::tagGPOINT at{0, 0};
    rt.dc->TextOut(rt.gdc, &at, text);
    rt.dc->EndPath(rt.gdc);
    CImaPolygon path;
    std::vector<hvs::tagGPOINT> points;
    if (!rt.dc->GetPathPolygon(rt.gdc, &path) || path.GetPolygon(points) <= 0)
        return {0, extent.x};
    double left = 1e9, right = -1e9;
    for (const auto& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    return {right - left, extent.x};
}

// Under the default pitch and family "宋体" picks the Arial stand-in, which
// has no 中: the glyph comes from the face the platform's text stands in
// with, and its advance and outline are that face's, so the next character
// starts where 中 ends.
TEST(TextOut, ACharacterTheFaceLacksIsAdvancedByTheFaceThatDrawsIt) {
    {
        RecorderText rt("Capabilities=1025\nCaps10008=1\n");
        ASSERT_NE(rt.gdc, nullptr);
        rt.dc->SetTextFace(rt.gdc, "宋体");
        rt.dc->SetTextHeight(rt.gdc, 100);
        hvs::tagGPOINT zhong{}, a{};
        ASSERT_TRUE(rt.dc->GetTextExtent(rt.gdc, "中", &zhong));
        ASSERT_TRUE(rt.dc->GetTextExtent(rt.gdc, "A", &a));
        const double drawn = PlatformAdvance("Arial", "中") / PlatformAdvance("Arial", "A");
        EXPECT_NEAR(zhong.x / a.x, drawn, 0.01 * drawn);

        // Its outline against its advance is as in the stand-in face itself.
        const auto [ink, advance] = OutlineInkAndAdvance(rt, "中");
        rt.dc->SetTextPitchAndFamily(rt.gdc, 0);
        rt.dc->SetTextFace(rt.gdc, "宋体");
        const auto [ownInk, ownAdvance] = OutlineInkAndAdvance(rt, "中");
        ASSERT_GT(advance, 0);
        ASSERT_GT(ownAdvance, 0);
        EXPECT_NEAR(ink / advance, ownInk / ownAdvance, 0.01);
    }

    // So is its bitmap, rendered at the matched font's em size.
    RecorderText bitmaps("Caps10012=1\n");
    ASSERT_NE(bitmaps.gdc, nullptr);
    const auto bitmapWidth = [&](int pitchAndFamily, double& advance) {
        bitmaps.dc->SetTextPitchAndFamily(bitmaps.gdc, pitchAndFamily);
        bitmaps.dc->SetTextFace(bitmaps.gdc, "宋体");
        bitmaps.dc->SetTextHeight(bitmaps.gdc, 40);
        hvs::tagGPOINT extent{}, at{0, 0};
        bitmaps.dc->GetTextExtent(bitmaps.gdc, "中", &extent);
        advance = extent.x;
        bitmaps.host.ClearLog();
        bitmaps.dc->TextOut(bitmaps.gdc, &at, "中");
        const auto lines = bitmaps.Lines("52 ");
        const size_t size = lines.empty() ? std::string::npos : lines[0].find("size=");
        return size == std::string::npos ? 0.0 : std::atof(lines[0].c_str() + size + 5);
    };
    double standInAdvance = 0, faceAdvance = 0;
    const double standIn = bitmapWidth(0x22, standInAdvance);
    const double own = bitmapWidth(0, faceAdvance);
    ASSERT_GT(standIn, 0);
    ASSERT_GT(own, 0);
    EXPECT_NEAR(standIn / standInAdvance, own / faceAdvance, 2.0 / standInAdvance);
}

struct BarCase {
    const char* name;
    int attributes;
    std::string options;
    bool bar;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class Bars : public testing::TestWithParam<BarCase> {};

TEST_P(Bars, DrawnOnlyWhereNeitherFontNorProcessorDoes) {
    const BarCase& c = GetParam();
    RecorderText rt(c.options);
    ASSERT_NE(rt.gdc, nullptr);
    rt.dc->SetTextAttributes(rt.gdc, c.attributes);
    rt.dc->SetTextHeight(rt.gdc, 100);
    rt.host.ClearLog();
    hvs::tagGPOINT at{0, 0};
    ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "Hi"));
    // The glyphs go as poly-polygons; a bar is a line or, this thick, one polygon.
    EXPECT_EQ(!rt.Lines("44 ").empty() || !rt.Lines("46 ").empty(), c.bar);
}

INSTANTIATE_TEST_SUITE_P(Table, Bars,
                         testing::Values(BarCase{"UnderlineDrawnWhenAsked", 0xC124, "Caps10011=0\n", true},
                                         BarCase{"ProcessorDrawsUnderline", 0xC124, "Caps10011=1\n", false},
                                         BarCase{"StrikeoutDrawnWhenAsked", 0xC144, "Caps10010=0\n", true},
                                         BarCase{"NoBarWithoutTheBit", 0xC104, "Caps10010=0\nCaps10011=0\n",
                                                 false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextOut, StrokeFontsDrawLinesAndEmptyTextDrawsNothing) {
    RecorderText rt("");
    ASSERT_NE(rt.gdc, nullptr);
    // Stroke sets are charset 2: a request for any charset reaches them by name.
    rt.dc->SetTextAttributes(rt.gdc, 0xC004);
    rt.dc->SetTextPitchAndFamily(rt.gdc, 0);
    rt.dc->SetTextFace(rt.gdc, "HV DEFAULT");
    rt.dc->SetTextHeight(rt.gdc, 100);
    rt.host.ClearLog();
    hvs::tagGPOINT at{0, 0};
    ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, ""));
    EXPECT_TRUE(rt.Lines("44 ").empty());
    ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "A"));
    EXPECT_EQ(rt.Lines("44 ").size(), 3u); // the three strokes of the capital A
}

TEST(TextOut, BadInputFailsCleanly) {
    RecorderText rt("Capabilities=1025\n");
    ASSERT_NE(rt.gdc, nullptr);
    hvs::tagGPOINT at{0, 0};
    // A lone continuation byte and a truncated sequence stand for themselves.
    EXPECT_TRUE(rt.dc->TextOut(rt.gdc, &at, "\x80\xE4\xB8"));
    _IMAGLYPHMETRICS g{};
    EXPECT_FALSE(rt.dc->GetGlyphMetrics(rt.gdc, 0x10000, &g));
    EXPECT_TRUE(Contains(rt.host.ReportedIds(), 10854));
    const hvs::tagGPOINT3 o{0, 0, 0};
    const hvs::tagGPOINT3 parallel[2] = {{1, 0, 0}, {2, 0, 0}};
    EXPECT_FALSE(rt.dc->TextOut3(rt.gdc, &o, parallel, "x"));
    EXPECT_EQ(rt.dc->TextOut(nullptr, &at, "x"), 0);
    EXPECT_EQ(rt.dc->GetTextHeight(nullptr), 1.0);
}

} // namespace

namespace {

constexpr const char* kTestEngine = "[Font Engines]\nTest=VYRTEST.DLL\n";

int TestEngineRenders() {
    // The engine beside drawcore, the copy drawcore loaded.
    plat::ModuleHandle m =
        plat::LoadModule("VYRTEST.DLL", plat::ModuleFromAddress(reinterpret_cast<const void*>(&ImaInit)));
    auto count = reinterpret_cast<int (*)()>(plat::GetProcAddress(m, "VyrTestRenders"));
    const int n = count ? count() : -1;
    plat::FreeModule(m);
    return n;
}

TEST(GlyphCache, ASecondDrawOfAGlyphComesFromTheCache) {
    for (const char* mode : {"Caps10012=1\n", ""}) { // bitmaps, then outlines
        RecorderText rt(mode, kTestEngine);
        ASSERT_NE(rt.gdc, nullptr);
        rt.dc->SetTextHeight(rt.gdc, 40);
        const int before = TestEngineRenders();
        hvs::tagGPOINT at{0, 0};
        ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "AA"));
        ASSERT_TRUE(rt.dc->TextOut(rt.gdc, &at, "A"));
        EXPECT_EQ(TestEngineRenders() - before, 1) << mode;
        // A bitmap for each text, an outline for each glyph.
        EXPECT_EQ(rt.Lines(*mode ? "52 " : "48 ").size(), *mode ? 2u : 3u) << mode;
    }
}

TEST(TypeManager, ARefusingEngineFailsTheStartAndRecordCountsAreNotTrusted) {
    {
        Host host(StandardProcessors() + kTestEngine + "[Options,VYRTEST]\nRefuse=1\n");
        Drawcore dc(host);
        EXPECT_FALSE(dc.Started());
        EXPECT_TRUE(Contains(host.ReportedIds(), 10850));
    }
    Host host(StandardProcessors() + kTestEngine + "[Options,VYRTEST]\nOversize=1\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    EXPECT_EQ(dc->GetFontCount(), 1);
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    hvs::tagGPOINT extent{};
    EXPECT_TRUE(dc->GetTextExtent(h, "ab", &extent));
    dc->DestroyGDC(h);
}

struct MarkerCase {
    const char* name;
    std::string overrides;
    int code;
    int method;
    double spanX, spanY;
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.name;
}

class GlyphMarker : public testing::TestWithParam<MarkerCase> {};

// The x and y spans of the points of the recorded polygons.
void Spans(const std::vector<std::string>& lines, double& sx, double& sy) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (const auto& l : lines) {
        std::stringstream s(l.substr(0, l.find(" ->")));
        for (std::string w; s >> w;) {
            const auto comma = w.find(',');
            if (comma == std::string::npos || w.find('=') != std::string::npos)
                continue;
            const double x = std::stod(w.substr(0, comma)), y = std::stod(w.substr(comma + 1));
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    sx = x1 - x0;
    sy = y1 - y0;
}

TEST_P(GlyphMarker, ScalesTheGlyphBoxToTheMarker) {
    const MarkerCase& c = GetParam();
    Host host(StandardProcessors() + kTestEngine + "[DRAWCORE]\n" + c.overrides, "Caps10008=0\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    h->markerSize = 2.0;
    h->markerSizingMethod = c.method;
    host.ClearLog();
    const hvs::tagGPOINT centre{10, 20};
    EXPECT_EQ(drawcore::DrawGlyphMarkers(h, c.code, &centre, 1), 1);
    double sx = 0, sy = 0;
    Spans(
        [&] {
            std::vector<std::string> polygons;
            for (const auto& l : host.Log())
                if (l.rfind("46 ", 0) == 0)
                    polygons.push_back(l);
            return polygons;
        }(),
        sx, sy);
    EXPECT_NEAR(sx, c.spanX, 1e-9);
    EXPECT_NEAR(sy, c.spanY, 1e-9);
    dc->DestroyGDC(h);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlyphMarker,
    testing::Values(
        // A 200 x 100 box at size 2 under the first method: 2 wide, 1 high.
        MarkerCase{"WideBoxFitsItsLongerSide", "", 'B', 1, 2.0, 1.0},
        // The profile's w and h stand for the glyph's: the outline keeps its
        // own points, scaled by the corrected box.
        MarkerCase{"OverrideOfTheCode", "Test Box:Metrics:66 = 400\n", 'B', 1, 1.0, 0.5},
        MarkerCase{"OverrideOfEveryCode", "Test Box:Metrics:-1 = 100 50\n", 'B', 1, 4.0, 2.0},
        MarkerCase{"CodeEntryBeforeTheFaceEntry", "Test Box:Metrics:-1 = 100 50\nTest Box:Metrics:66 = 400\n",
                   'B', 1, 1.0, 0.5},
        // The second method makes the cell height (1200) the marker size.
        MarkerCase{"CellHeightMethod", "", 'B', 2, 2.0 / 1200 * 200, 2.0 / 1200 * 100}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct DeviceGlyphCase {
    const char* name;
    int method;
    double size;
    hvs::tagGMAT2 ctm;
};

void PrintTo(const DeviceGlyphCase& c, std::ostream* os) {
    *os << c.name;
}

// The polygons and polylines one glyph marker at (10, 20) leaves on the
// recorder, drawn in world coordinates or, where the output has device
// coordinates, straight in pixels.
std::vector<std::string> GlyphMarkerTrace(const DeviceGlyphCase& c, bool device,
                                          const std::string& overrides = "") {
    Host host(StandardProcessors() + kTestEngine + (overrides.empty() ? "" : "[DRAWCORE]\n" + overrides),
              device ? "Caps10008=0\nCaps10012=1\n" : "Caps10008=0\n");
    Drawcore dc(host);
    EXPECT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    EXPECT_NE(h, nullptr);
    if (!h)
        return {};
    dc->SetCTM2(h, &c.ctm, 3);
    h->markerSize = c.size;
    h->markerSizingMethod = c.method;
    host.ClearLog();
    const hvs::tagGPOINT centre{10, 20};
    EXPECT_EQ(drawcore::DrawGlyphMarkers(h, 'B', &centre, 1), 1);
    dc->DestroyGDC(h);
    std::vector<std::string> out;
    for (const auto& l : host.Log())
        if (l.rfind("44 ", 0) == 0 || l.rfind("46 ", 0) == 0 || l.rfind("48 ", 0) == 0)
            out.push_back(l);
    return out;
}

class DeviceGlyphMarker : public testing::TestWithParam<DeviceGlyphCase> {};

// Where the box lands on whole pixels, drawing in pixels gives what drawing
// in world coordinates does, mirrored the same way by the same transformation.
TEST_P(DeviceGlyphMarker, LandsWhereWorldDrawingDoes) {
    const DeviceGlyphCase& c = GetParam();
    const std::vector<std::string> world = GlyphMarkerTrace(c, false);
    ASSERT_EQ(world.size(), 1u);
    EXPECT_EQ(GlyphMarkerTrace(c, true), world);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceGlyphMarker,
                         testing::Values(DeviceGlyphCase{"Identity", 1, 20, {1, 0, 0, 1, 0, 0}},
                                         DeviceGlyphCase{"Scaled", 1, 10, {2, 0, 0, 4, 4, 6}},
                                         DeviceGlyphCase{"YUpAfterAShift", 1, 20, {1, 0, 0, -1, 0, 500}},
                                         DeviceGlyphCase{"MirroredX", 1, 20, {-1, 0, 0, 1, 300, 0}},
                                         // The second method: the cell height (1200) is the size.
                                         DeviceGlyphCase{"CellHeightMethod", 2, 1200, {1, 0, 0, -1, 0, 500}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceGlyphMarkers, PixelsRoundEachPointAndSubPixelGlyphsAreDots) {
    // 0.1 pixels per glyph unit at size 2.0 and scale 10: the 200 x 100 box
    // is 20 x 10 pixels around the centre's pixel.
    EXPECT_EQ(GlyphMarkerTrace({"Box", 1, 2.0, {10, 0, 0, 10, 0, 0}}, true),
              std::vector<std::string>{"46 Polygon n=4 90,205 110,205 110,195 90,195 -> 1"});
    EXPECT_EQ(GlyphMarkerTrace({"Dot", 1, 0.5, {1, 0, 0, 1, 0, 0}}, true),
              std::vector<std::string>{"44 Polyline n=2 10,20 10,20 -> 1"});
}

// Boxes a profile entry makes flat, inside out or huge draw without a fault:
// every point is a number, held within the pixel range.
TEST(DeviceGlyphMarkers, BadBoxesFromTheProfileStayBounded) {
    for (const char* value : {"0 -50", "-200 100", "2147483647 2147483647 -2147483648 -2147483648", "0 0"})
        for (int method : {1, 2}) {
            const auto trace = GlyphMarkerTrace({"Bad", method, 20, {1, 0, 0, 1, 0, 0}}, true,
                                                std::string("Test Box:Metrics:66 = ") + value + "\n");
            for (const auto& line : trace) {
                EXPECT_EQ(line.find("nan"), std::string::npos) << value << ": " << line;
                EXPECT_EQ(line.find("inf"), std::string::npos) << value << ": " << line;
            }
        }
}

} // namespace
