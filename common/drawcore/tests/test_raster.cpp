// Drawing through the screen processor into a memory bitmap, and the
// polygon class against reference areas from Shapely.
#include "DrawcoreTest.h"

#include <cmath>
#include <filesystem>
#include <map>

#include <drawcore/Fonts.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

using namespace drawcore_test;

namespace {

// ---- reference polygons ---------------------------------------------------

struct Polygons {
    // Keyed by the name before the colon in polygons.txt, which the area file uses for its
    // operands. Tests look names up with at(), so an unknown name throws instead of yielding an
    // empty polygon.
    std::map<std::string, CImaPolygon> byName;
};

// Contours are split at '|', points at ',' and coordinates at white space. "0 0,4 0,0 4|1 1,2 1,1
// 2" becomes six points in one flat array with the counts {3, 3}, the layout the polygon
// constructor takes.
CImaPolygon ParsePolygon(const std::string& body) {
    std::vector<hvs::tagGPOINT> points;
    std::vector<unsigned> counts;
    std::stringstream contours(body);
    for (std::string contour; std::getline(contours, contour, '|');) {
        std::stringstream pts(contour);
        unsigned n = 0;
        for (std::string p; std::getline(pts, p, ',');) {
            std::stringstream xy(p);
            hvs::tagGPOINT g{};
            xy >> g.x >> g.y;
            points.push_back(g);
            ++n;
        }
        // One count is stored for each contour, so the counts add up to the number of points.
        counts.push_back(n);
    }
    return CImaPolygon(points.data(), counts.data(), static_cast<unsigned>(counts.size()));
}

// The file is parsed on the first call and the result shared by all later ones. Callers get const
// references and must copy a polygon before changing it. If the file cannot be opened, the map
// stays empty and the lookups throw.
const Polygons& ReferencePolygons() {
    static const Polygons polygons = [] {
        Polygons p;
        std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/polygons.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            // A line "star:0 0,1 0,0 1" is stored under "star", and everything after the colon
            // goes to ParsePolygon.
            size_t colon = line.find(':');
            p.byName.emplace(line.substr(0, colon), ParsePolygon(line.substr(colon + 1)));
        }
        return p;
    }();
    return polygons;
}

// One row of reference values: two polygon names, the area of each, and the areas of the four set
// operations. The difference is a minus b, so the order of the names matters.
struct AreaReference {
    std::string a, b;
    double areaA, areaB, intersection, unite, difference, exclusive;
};

// This runs while GoogleTest registers the cases, before any test body or fixture exists, so it
// handles nothing but strings and numbers. The polygons themselves are looked up later, inside the
// tests.
std::vector<AreaReference> ReadAreas() {
    std::vector<AreaReference> refs;
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/polygon_areas.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream s(line);
        AreaReference r;
        // The extraction order is the column order of the file; a new column has to be added at
        // the same place in both.
        s >> r.a >> r.b >> r.areaA >> r.areaB >> r.intersection >> r.unite >> r.difference >> r.exclusive;
        refs.push_back(r);
    }
    return refs;
}

void PrintTo(const AreaReference& r, std::ostream* os) {
    *os << r.a << " with " << r.b;
}

// The area as the sum of the triangles of its strips.
double AreaOf(const CImaPolygon& p) {
    // Decompose hands over triangle strips, in which each vertex from the third on forms a
    // triangle with the two before it. The strip (0,0), (4,0), (0,4) adds |4 * 4 - 0 * 0| / 2 = 8.
    double area = 0;
    auto add = [](const hvs::tagGPOINT* s, unsigned n, unsigned long user) -> int {
        // The callback captures nothing, so the running sum reaches it as an address in the user
        // value. That needs an unsigned long as wide as a pointer.
        double& sum = *reinterpret_cast<double*>(user);
        // The turning direction alternates along a strip, so without the absolute value
        // neighbouring triangles would cancel out. A strip of fewer than three points adds
        // nothing.
        for (unsigned i = 2; i < n; ++i)
            sum += std::fabs((s[i - 1].x - s[i - 2].x) * (s[i].y - s[i - 2].y) -
                             (s[i].x - s[i - 2].x) * (s[i - 1].y - s[i - 2].y)) /
                   2;
        // A nonzero result asks for the next strip; zero would end the decomposition early.
        return 1;
    };
    // EXPECT is needed here because ASSERT returns without a value and cannot be used in a
    // function returning double.
    EXPECT_TRUE(p.Decompose(add, reinterpret_cast<unsigned long>(&area)));
    return area;
}

class DrawcorePolygonAreas : public ::testing::TestWithParam<AreaReference> {
protected:
    Host host{StandardProcessors()};
};

TEST_P(DrawcorePolygonAreas, SetOperationsMatchShapely) {
    const AreaReference& r = GetParam();
    const CImaPolygon& a = ReferencePolygons().byName.at(r.a);
    const CImaPolygon& b = ReferencePolygons().byName.at(r.b);
    // The tolerance is relative for areas above 1 and absolute below: 5000 may be off by 0.005,
    // and an expected area of 0 by 1e-6.
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, want)); };
    near(AreaOf(a), r.areaA);
    // Each operation replaces x with its result, so x is set back to a before the next one and the
    // shared reference polygon stays unchanged.
    CImaPolygon x = a;
    ASSERT_TRUE(x.Intersection(b));
    near(AreaOf(x), r.intersection);
    x = a;
    ASSERT_TRUE(x.Union(b));
    near(AreaOf(x), r.unite);
    x = a;
    ASSERT_TRUE(x.Difference(b));
    near(AreaOf(x), r.difference);
    x = a;
    ASSERT_TRUE(x.XOR(b));
    near(AreaOf(x), r.exclusive);
}

// The pair of names becomes the test name, so names in the data file may use just letters, digits
// and underscores, and no pair may appear twice.
INSTANTIATE_TEST_SUITE_P(Shapely, DrawcorePolygonAreas, ::testing::ValuesIn(ReadAreas()),
                         [](const auto& info) { return info.param.a + "_" + info.param.b; });

TEST(DrawcorePolygon, ContoursAndEmptyOperands) {
    // No Host is needed here; this fixture alone records the error reports that are read further
    // down.
    testkit::CallerInstanceFixture caller;
    RECT r{0, 0, 10, 5};
    CImaPolygon p(r);
    EXPECT_EQ(p.GetNumContours(), 1u);
    EXPECT_EQ(p.GetContourVertexCount(0), 4u);
    hvs::tagGRECT corners{};
    EXPECT_TRUE(p.IsRectangle(&corners));
    EXPECT_EQ(corners.right, 10);
    EXPECT_EQ(corners.bottom, 5);
    // The last point repeats the first and is dropped on construction, which leaves three
    // vertices. Passing true to GetPolyPolygon below puts the closing point back, so the count
    // there is 4.
    hvs::tagGPOINT closed[4] = {{0, 0}, {4, 0}, {0, 4}, {0, 0}};
    CImaPolygon tri(closed, 4);
    EXPECT_EQ(tri.GetTotalVertexCount(), 3u);
    std::vector<hvs::tagGPOINT> pts;
    std::vector<unsigned> counts;
    ASSERT_TRUE(tri.GetPolyPolygon(pts, counts, true));
    EXPECT_EQ(counts, std::vector<unsigned>{4});
    hvs::tagGPOINT two[6] = {{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}, {5, 6}};
    unsigned c[2] = {3, 3};
    CImaPolygon pair(two, c, 2);
    // With a null buffer the call just returns the number of points, 9 for two triangles of three
    // vertices each. The cast selects the overload.
    EXPECT_EQ(pair.GetPolygon(static_cast<hvs::tagGPOINT*>(nullptr)), 9u);
    // The polygon has contours 0 and 1, so index 5 gives 0 and a report. Reading the first
    // recorded call also shows that nothing earlier in the test reported.
    EXPECT_EQ(pair.GetContourVertexCount(5), 0u);
    EXPECT_EQ(caller.Errors().Calls().at(0).messageId, 10803);
    CImaPolygon empty, a = tri;
    ASSERT_TRUE(a.Intersection(empty));
    EXPECT_EQ(a.GetNumContours(), 0u);
    a = tri;
    // The polygon is its own operand here, so the operation must not overwrite its input while
    // still reading it.
    ASSERT_TRUE(a.Union(a));
    EXPECT_EQ(a.GetNumContours(), 1u);
    // The expected 8 is the area of tri, 4 * 4 / 2, although the left operand is empty.
    ASSERT_TRUE(empty.Difference(tri));
    EXPECT_NEAR(AreaOf(empty), 8, 1e-12);
    int calls = 0;
    // Returning 0 on the first strip must end the walk and make Decompose return false. With two
    // separate triangles in pair, a single call shows that it really stopped.
    auto stop = [](const hvs::tagGPOINT*, unsigned, unsigned long user) -> int {
        ++*reinterpret_cast<int*>(user);
        return 0;
    };
    EXPECT_FALSE(pair.Decompose(stop, reinterpret_cast<unsigned long>(&calls)));
    EXPECT_EQ(calls, 1);
}

// ---- pixels through the screen processor ----------------------------------

// A white 24-bit bitmap drawn through drawcore on processor 0.
class Canvas {
public:
    // The bitmap is selected into the device context of a handle compatible with the screen, so
    // what drawcore draws on that handle can be read back. The reference to dc is kept, so the
    // Drawcore must outlive the canvas.
    Canvas(const Drawcore& dc, int width, int height) : dc_(dc) {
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
        // Rows of a 24-bit bitmap are padded to a multiple of four bytes: 50 pixels take 150 bytes
        // and a stride of 152, while 200 pixels take exactly 600. A stride without the padding
        // would leave the last rows uncleared.
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        std::memset(bits, 0xFF, stride * static_cast<size_t>(height));
        plat::SelectObject(Dc(), bitmap_);
    }
    // The handles go first, because GDI does not delete a bitmap that is still selected into a
    // device context.
    ~Canvas() {
        dc_->DestroyGDC(gdc_);
        dc_->DestroyGDC(screen_);
        plat::DeleteObject(bitmap_);
    }
    GDCHANDLE H() const { return gdc_; }
    plat::HDC Dc() const { return static_cast<plat::HDC>(dc_->GetAssociatedDC(gdc_)); }
    // The match is exact, so pixels blended with the background at smooth edges are not counted.
    int Count(uint32_t colour) const {
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(Dc(), pixels, size);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // The pictures are there to look at and are not compared, but failing to write one fails the
    // test.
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

// No font engines are loaded here; the tests that need a real face build their own Host with
// kAllEngines.
class DrawcorePixels : public ::testing::Test {
protected:
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

// Colours hold red in the lowest byte and blue in the third.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

TEST_F(DrawcorePixels, SolidRectangleWithoutOutlineCoversItsPixels) {
    Canvas canvas(dc, 200, 100);
    ASSERT_NE(canvas.H(), nullptr);
    dc->SetFillColor(canvas.H(), kRed);
    dc->SetFillStyle(canvas.H(), 1);
    // Line style 5 draws no outline. With an outline in another colour, edge pixels would be
    // missing from the red count below.
    dc->SetLineStyle(canvas.H(), 5);
    hvs::tagGRECT r{10, 10, 110, 60};
    EXPECT_EQ(dc->Rectangle(canvas.H(), &r), 1);
    // The rectangle covers 110 - 10 = 100 columns and 60 - 10 = 50 rows, so the right and bottom
    // edges themselves are not painted.
    EXPECT_EQ(canvas.Count(kRed), 5000);
    canvas.Save("rectangle.png");
}

// An area the clip rectangle cuts keeps its outline where the area's own
// edge runs and gets none along the rectangle: a polygon, a polypolygon and
// an ellipse, each cut at y = 40.
TEST_F(DrawcorePixels, CutAreasAreOutlinedAlongTheirOwnEdgesOnly) {
    constexpr uint32_t kBlack = 0x000000;
    // Each shape gets a new canvas, so ink from one cannot satisfy or spoil the checks of the
    // next.
    for (const char* shape : {"polygon", "polypolygon", "ellipse"}) {
        Canvas canvas(dc, 100, 100);
        GDCHANDLE h = canvas.H();
        dc->SetFillColor(h, kRed);
        dc->SetFillStyle(h, 1);
        dc->SetLineColor(h, kBlack);
        // All three shapes span y = 10 to 90, so the clip removes their top and leaves the bottom
        // edge at 90 whole.
        const hvs::tagGRECT clip{0, 40, 100, 100};
        dc->SetClipRect(h, &clip);
        const hvs::tagGPOINT square[4] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
        const unsigned counts[1] = {4};
        const hvs::tagGRECT box{10, 10, 90, 90};
        if (std::string(shape) == "polygon")
            EXPECT_EQ(dc->Polygon(h, square, 4), 1);
        else if (std::string(shape) == "polypolygon")
            EXPECT_EQ(dc->PolyPolygon(h, square, counts, 1), 1);
        else
            EXPECT_EQ(dc->Ellipse(h, &box), 1);
        int blackOnTheCut = 0;
        // Columns 30 to 69 lie well inside each shape at this height. Even the ellipse reaches
        // about 38 pixels to either side of x = 50 there, so its own edge is not met.
        for (int x = 30; x < 70; ++x)
            blackOnTheCut += plat::GetPixel(canvas.Dc(), x, 40) == kBlack;
        EXPECT_EQ(blackOnTheCut, 0) << shape;
        // Red just below the cut shows that the shape was drawn, without which the check for no
        // black would pass on an empty canvas.
        EXPECT_EQ(plat::GetPixel(canvas.Dc(), 50, 41), kRed) << shape;
        bool edge = false;
        // A few rows around y = 90 are searched, so the test does not depend on how the line is
        // rounded to pixels.
        for (int y = 88; y <= 91; ++y)
            edge = edge || plat::GetPixel(canvas.Dc(), 50, y) == kBlack;
        EXPECT_TRUE(edge) << shape << ": its own edge keeps its line";
    }
}

TEST_F(DrawcorePixels, ClippedFillsMatchShapely) {
    for (const AreaReference& r : ReadAreas()) {
        Canvas canvas(dc, 520, 520);
        GDCHANDLE h = canvas.H();
        // The matrix is a plain translation by 60 and 120 and applies to the points of b when they
        // are drawn.
        hvs::tagGMAT2 shift{1, 0, 0, 1, 60, 120}; // every shape inside the bitmap
        dc->SetCTM2(h, &shift, 3);
        const CImaPolygon& a = ReferencePolygons().byName.at(r.a);
        const CImaPolygon& b = ReferencePolygons().byName.at(r.b);
        std::vector<hvs::tagGPOINT> clipPoints;
        std::vector<unsigned> clipCounts;
        ASSERT_TRUE(a.GetPolyPolygon(clipPoints, clipCounts, false));
        // The clip points are moved by hand by the same 60 and 120 that the matrix adds to b. If
        // just one of them were moved, the two shapes would no longer overlap as in the reference.
        for (auto& p : clipPoints)
            p = {p.x + 60, p.y + 120};
        CImaPolygon clip(clipPoints.data(), clipCounts.data(), static_cast<unsigned>(clipCounts.size()));
        dc->SetClipPolygon(h, &clip);
        dc->SetFillColor(h, kBlue);
        dc->SetFillStyle(h, 1);
        dc->SetLineStyle(h, 5);
        std::vector<hvs::tagGPOINT> points;
        std::vector<unsigned> counts;
        ASSERT_TRUE(b.GetPolyPolygon(points, counts, false));
        EXPECT_EQ(dc->PolyPolygon(h, points.data(), counts.data(), static_cast<int>(counts.size())), 1);
        int covered = canvas.Count(kBlue);
        // At one unit to a pixel, the number of painted pixels approximates the area. The
        // allowance is 1% plus 60 pixels for the edges, so an area of 10000 may be off by 160.
        EXPECT_NEAR(covered, r.intersection, 0.01 * r.intersection + 60) << r.a << " clips " << r.b;
        if (r.a == "star" && r.b == "square_hole")
            canvas.Save("clipped_fill.png");
    }
}

TEST_F(DrawcorePixels, SimulatedHatchAndDashesDraw) {
    Canvas canvas(dc, 400, 300);
    GDCHANDLE h = canvas.H();
    dc->SetLogicalResolution(100);
    dc->SetHatchSimulation(1);
    dc->SetFillColor(h, kBlue);
    // Style 7 is a hatch, and with simulation switched on it is drawn as lines.
    dc->SetFillStyle(h, 7);
    hvs::tagGPOINT tri[3] = {{20, 20}, {380, 60}, {150, 280}};
    EXPECT_EQ(dc->Polygon(h, tri, 3), 1);
    int hatched = canvas.Count(kBlue);
    // The triangle's area is (360 * 260 - 40 * 130) / 2 = 44200 pixels, so a solid fill would land
    // far above the upper limit of 20000, and the lower limit catches a hatch that was not drawn.
    EXPECT_GT(hatched, 1000);
    EXPECT_LT(hatched, 20000) << "lines, not a solid fill";
    const double dashes[2] = {12, 6};
    // RegisterLineStyle returns the number under which the dash pattern is known, and that number
    // is then used like a built-in style.
    dc->SetLineStyle(h, dc->RegisterLineStyle(dashes, 2));
    dc->SetLineColor(h, kRed);
    dc->SetLineEndStyle(h, 1, 2);
    dc->SetLineEndScale(h, 0.2);
    hvs::tagGPOINT line[3] = {{20, 290}, {200, 200}, {390, 290}};
    EXPECT_EQ(dc->Polyline(h, line, 3), 1);
    // The two segments are about 201 and 210 pixels long, so the limit leaves room for the gaps
    // between dashes.
    EXPECT_GT(canvas.Count(kRed), 200);
    canvas.Save("hatch_dashes.png");
}

// Markers smaller than a pixel still show: each is one pixel at its centre,
// whether a vector shape or a glyph of the text face.
TEST_F(DrawcorePixels, SubPixelMarkersPaintOnePixel) {
    // The negative code picks a vector shape and the letter a glyph, so both ways of drawing a
    // marker are covered.
    for (int code : {-12, int('A')}) {
        Canvas canvas(dc, 40, 30);
        GDCHANDLE h = canvas.H();
        dc->SetTextColor(h, kRed);
        dc->SetMarker(h, code);
        dc->SetMarkerSize(h, 0.5);
        const hvs::tagGPOINT centres[2] = {{10, 10}, {25, 20}};
        EXPECT_EQ(dc->PolyMarker(h, centres, 2), 1) << code;
        // Two centres give exactly two red pixels: a marker that vanished or spread over its
        // neighbours would change the count.
        EXPECT_EQ(canvas.Count(kRed), 2) << code;
        EXPECT_EQ(plat::GetPixel(canvas.Dc(), 25, 20), kRed) << code;
    }
}

// A glyph marker drawn in pixels covers its glyph's box: an "H" of Arial at
// a cell height of 40 pixels is filled between its stems and inside its box.
TEST(DrawcorePixelsText, GlyphMarkersFillTheirGlyph) {
    Host host(StandardProcessors() + kAllEngines);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    Canvas canvas(dc, 60, 60);
    GDCHANDLE h = canvas.H();
    dc->SetTextFace(h, "Arial");
    dc->SetTextColor(h, kBlue);
    dc->SetMarker(h, 'H');
    dc->SetMarkerSize(h, 30);
    const hvs::tagGPOINT centre{30, 30};
    EXPECT_EQ(dc->PolyMarker(h, &centre, 1), 1);
    const int painted = canvas.Count(kBlue);
    // The limits bracket a plausible letter: more than a few stray pixels, yet under half of the
    // 30 by 30 square, 450, which a filled box would exceed.
    EXPECT_GT(painted, 150);
    EXPECT_LT(painted, 30 * 30 / 2);
    EXPECT_EQ(plat::GetPixel(canvas.Dc(), 30, 30), kBlue) << "the bar of the H";
    // Ten pixels above the centre lies over the bar and between the stems, so it must stay white.
    EXPECT_EQ(plat::GetPixel(canvas.Dc(), 30, 20), 0xFFFFFFu) << "between its stems";
    EXPECT_EQ(plat::GetPixel(canvas.Dc(), 5, 5), 0xFFFFFFu);
    canvas.Save("glyph_marker.png");
}

// A page mapped with y up by the processor's mapping (as hvhost draw --box
// maps its world): letters stand upright and a turn of 30 degrees
// anticlockwise rises to the right, as on a page mapped with y down.
TEST(DrawcorePixelsText, AMappingWithYUpKeepsTextUprightAndItsTurn) {
    Host host(StandardProcessors() + kAllEngines);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    Canvas canvas(dc, 200, 200);
    GDCHANDLE h = canvas.H();
    // With the viewport starting at 200 and its height negative, device y is 200 - y: page height
    // 140 falls on row 60 and page height 40 on row 160.
    POINT windowOrigin{0, 0}, windowExtent{200, 200}, viewportOrigin{0, 200}, viewportExtent{200, -200};
    // The mode is set before the extents, because GDI ignores window and viewport extents in its
    // fixed mapping modes.
    dc->SetMapMode(h, plat::MM_ANISOTROPIC);
    dc->SetWindow(h, &windowOrigin, &windowExtent);
    dc->SetViewport(h, &viewportOrigin, &viewportExtent);
    dc->SetTextFace(h, "Arial");
    dc->SetTextColor(h, kBlue);
    dc->SetTextHeight(h, 60);
    dc->SetTextAlignment(h, 258);
    const hvs::tagGPOINT at{10, 140}; // the baseline 60 pixels from the top
    ASSERT_TRUE(dc->TextOut(h, &at, "L"));
    // Rows of the L's foot lie just above its baseline, its stem above them.
    auto inkInRows = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += plat::GetSurfacePixel(canvas.Dc(), x, y) == kBlue;
        return n;
    };
    // Both boxes are ten rows high and equally wide. The foot of the L is much wider than its
    // stem, so a letter standing on its head would reverse the comparison.
    EXPECT_GT(inkInRows(10, 60, 50, 60), 2 * inkInRows(10, 60, 15, 25)) << "the foot of the L at the bottom";
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const hvs::tagGPOINT3 origin{20, 40, 0};
    // The first axis is the writing direction and the second the upward direction of the letters,
    // both in page units with y up: about (0.87, 0.5) and (-0.5, 0.87).
    const hvs::tagGPOINT3 axes[2] = {{c, s, 0}, {-s, c, 0}};
    dc->SetTextHeight(h, 20);
    ASSERT_TRUE(dc->TextOut3(h, &origin, axes, "Turned text"));
    // The baseline starts at device (20, 160): rising, the ink lies above it.
    EXPECT_GT(inkInRows(60, 200, 70, 160), 4 * inkInRows(60, 200, 160, 200)) << "turned anticlockwise";
    canvas.Save("text_y_up.png");
}

// Labels through the screen processor's positioned text and through glyph
// bitmaps, held byte for byte to the pictures in data/text_pixels.txt:
// level and turned, ideographs the face lacks, bars, a clip rectangle and
// a clip polygon, over a background of many colours. The digests were
// written by this program with HV_WRITE_TEXT_PIXELS=1 in the environment
// (it then rewrites the file instead of comparing); each picture is saved
// under drawcore_pictures/ to look at.
struct LabelCase {
    // Name and options are filled in by LabelCases; a case sets just the fields that differ from
    // these defaults. Designated initialisers must follow the order of declaration here.
    std::string name = {};
    uint32_t options = 0x80; // 0xC080: glyph bitmaps below 128 pixels
    double height = 16;
    double degrees = 0;
    const char* text = "Well 1234 Contour";
    int attributes = 0;
    bool clipRect = false;
    bool clipPolygon = false;
    double x = 30, y = 70; // where the text starts on the page
};

// The digest covers the whole picture, so changing either size changes each stored digest.
constexpr int kLabelWidth = 200, kLabelHeight = 120;

// Ten labels are made for each of the two text options, twenty in all. A name such as
// "PositionedLevel16" is both the key in the digest file and part of the picture's file name, so
// renaming a label means rewriting the file.
std::vector<LabelCase> LabelCases() {
    // The two ideographs are written as UTF-8 bytes, three to each, so the text does not depend on
    // the encoding of the source.
    const char* cjk = "Map \xE4\xB8\xAD\xE6\x96\x87 text";
    std::vector<LabelCase> c;
    for (uint32_t options : {0x80u, 0xC080u}) {
        const std::string mode = options == 0x80 ? "Positioned" : "Bitmaps";
        auto add = [&](const char* name, LabelCase l) {
            l.name = mode + name;
            l.options = options;
            c.push_back(l);
        };
        add("Level16", {});
        add("Level40", {.height = 40, .text = "Qgy 8"});
        add("Turn30", {.degrees = 30});
        // The turned labels start elsewhere so that they stay on the picture: at 90 degrees the
        // text runs upward from near the bottom, at 200 degrees it runs leftward from near the
        // right edge.
        add("Turn90", {.degrees = 90, .x = 80, .y = 115});
        add("Turn200", {.degrees = 200, .x = 185, .y = 40});
        add("Cjk", {.text = cjk});
        add("CjkTurn30", {.degrees = 30, .text = cjk});
        add("Bars", {.height = 20, .attributes = VYR_UNDERLINED | VYR_STRUCKOUT});
        add("ClipRect", {.height = 24, .clipRect = true});
        add("ClipPolygon", {.height = 24, .clipPolygon = true});
    }
    return c;
}

// Takes the low three bytes of each pixel, lowest first, and leaves out the top byte. The product
// wraps at 64 bits, which unsigned arithmetic defines. The stored digests depend on both constants
// and on the byte order.
uint64_t Fnv(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int b = 0; b < 3; ++b)
            h = (h ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
    return h;
}

// Maps label names to their digests as text. Lines starting with '#' are skipped, among them the
// heading the test itself writes. If a name occurs twice the later line wins.
std::map<std::string, std::string> LabelDigests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/text_pixels.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, digest;
        fields >> name >> digest;
        digests[name] = digest;
    }
    return digests;
}

TEST(DrawcorePixelsText, LabelsDrawThePicturesTheyDrewBefore) {
    Host host(StandardProcessors() + kAllEngines);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    // Setting the variable is enough to switch to writing; its value is not looked at, so even "0"
    // rewrites the file.
    const bool write = std::getenv("HV_WRITE_TEXT_PIXELS") != nullptr;
    const std::map<std::string, std::string> expected = LabelDigests();
    std::ostringstream out;
    out << "# name digest: FNV-1a of the pixels' bytes, blue green red, " << kLabelWidth << " x "
        << kLabelHeight
        << " (drawcore_tests LabelsDrawThePicturesTheyDrewBefore with HV_WRITE_TEXT_PIXELS=1)\n";
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        Canvas canvas(dc, kLabelWidth, kLabelHeight);
        // The background follows from the position alone, so it is the same on each run: the pixel
        // at (10, 5) has red 70, green 65 and blue 255 - 45 = 210. Text painted with a plain
        // background box behind it would change the digest.
        for (int y = 0; y < kLabelHeight; ++y)
            for (int x = 0; x < kLabelWidth; ++x)
                plat::SetPixel(canvas.Dc(), x, y,
                               plat::RGB((x * 7) & 255, (y * 11 + x) & 255, 255 - ((x + y) * 3 & 255)));
        GDCHANDLE h = canvas.H();
        dc->SetTextFace(h, "Arial");
        dc->SetTextColor(h, 0x802010);
        dc->SetTextHeight(h, c.height);
        dc->SetTextOptions(h, c.options);
        // The bars are added to the attributes already there, so weight and charset keep their
        // values.
        if (c.attributes)
            dc->SetTextAttributes(h, dc->GetTextAttributes(h) | c.attributes);
        // Both kinds of clip are set before any turn is applied, in the coordinates of the
        // unturned page.
        if (c.clipRect) {
            const hvs::tagGRECT r{20, 40, 150, 80};
            dc->SetClipRect(h, &r);
        }
        if (c.clipPolygon) {
            const hvs::tagGPOINT p[5] = {{20, 50}, {170, 62}, {150, 95}, {40, 80}, {20, 50}};
            const unsigned n = 5;
            CImaPolygon polygon(p, &n, 1);
            dc->SetClipPolygon(h, &polygon);
        }
        // Turned anticlockwise on the page (y down) about where it starts.
        hvs::tagGPOINT at{c.x, c.y};
        if (c.degrees != 0) {
            const double a = c.degrees * M_PI / 180;
            // The last two entries carry the start point. At 90 degrees the matrix is {0, -1, 1,
            // 0, 80, 115}, and one unit along the text goes from (80, 115) to (80, 114), which is
            // upward.
            const hvs::tagGMAT2 turn{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), c.x, c.y};
            dc->SetCTM2(h, &turn, 3);
            // The matrix already moves the origin to the start point, so keeping the old
            // coordinates would apply them a second time.
            at = {0, 0};
        }
        EXPECT_TRUE(dc->TextOut(h, &at, c.text));
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(canvas.Dc(), pixels, size);
        const std::string digest = [&] {
            // Sixteen hexadecimal digits and the terminating zero. Leading zeros are kept so that
            // equal values give equal strings.
            char s[17];
            std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(Fnv(pixels)));
            return std::string(s);
        }();
        // The picture is saved before the comparison, so a mismatch leaves something to look at.
        canvas.Save("label_" + c.name + ".png");
        out << c.name << ' ' << digest << '\n';
        if (write)
            continue;
        auto found = expected.find(c.name);
        // A label without a digest ends the whole test, since there is nothing to compare with. A
        // wrong digest is merely noted, so the remaining labels are still checked.
        ASSERT_NE(found, expected.end()) << "no digest for " << c.name;
        EXPECT_EQ(digest, found->second) << "see drawcore_pictures/label_" << c.name << ".png";
    }
    // The file is replaced in one go after the loop, once the lines of all labels have been
    // collected. The temporary stream is closed at the end of the statement.
    if (write)
        std::ofstream(std::string(HV_TEST_DATA_DIR) + "/text_pixels.txt") << out.str();
}

} // namespace
