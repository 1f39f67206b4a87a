// The drawing class: its virtual members in their order, the overloads that
// lead to other virtual members, and the ownership of its handle.
#include "DrawcoreTest.h"

#include <cstddef>
#include <cstring>

#include <drawcore/GDC.h>

using namespace drawcore_test;

namespace {

// The virtual-table index a pointer to a virtual member encodes (one more
// than the byte offset in the common C++ ABI); -1 for a non-virtual one.
template <class M> std::ptrdiff_t VirtualIndex(M member) {
    // Mirrors how that ABI stores a pointer to member: a function address or encoded table offset,
    // then an adjustment of the object pointer. With 8-byte pointers, a stored value of 17 means
    // offset 16 and thus index 2.
    struct {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    } raw;
    // Stops the build where member pointers have another size. It checks only the size, not the
    // meaning of the two words.
    static_assert(sizeof member == sizeof raw);
    // Copying the bytes avoids reading the member pointer through an unrelated type, which the
    // language does not allow.
    std::memcpy(&raw, &member, sizeof raw);
    // The low bit marks a virtual member. A plain function address is expected to be even, so a
    // member that has lost its virtual yields -1 and matches no slot.
    return (raw.ptr & 1) ? (raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)) : -1;
}

// vslot is the expected place in the order, counted from 1, and index is the place read from the
// compiled class. The member text only labels a failure.
struct VirtualCase {
    const char* member;
    int vslot;
    std::ptrdiff_t index;
};

// Works only for a name with a single overload, since otherwise the address of the member would be
// ambiguous.
#define VSLOT(n, member)                                                                                     \
    VirtualCase {                                                                                            \
#member, n, VirtualIndex(&CGDC::member)                                                              \
    }
// The cast picks one overload by its full signature. Commas in the signature do not split the
// macro argument because they stand inside parentheses. The label joins name and signature, so a
// failure tells the overloads apart.
#define VSLOT_AS(n, member, type)                                                                            \
    VirtualCase {                                                                                            \
#member " " #type, n, VirtualIndex(static_cast <type>(&CGDC::member))                                \
    }

using hvs::tagGMAT2;
using hvs::tagGMAT3;
using hvs::tagGPOINT;
using hvs::tagGPOINT3;
using hvs::tagGRECT;

// The destructor takes the table's first two entries (complete and
// deleting), so member k of the order sits at index k + 1.
TEST(DrawcoreGdcClass, VirtualMembersStandInTheirOrder) {
    // Callers compiled against the class reach a virtual member by its index alone. Inserting,
    // removing or moving one shifts those after it, and an old caller would then run the wrong
    // member. GetHGDC, number 1, must therefore sit at index 2, and MTXSetTabStops, number 137, at
    // index 138.
    const VirtualCase cases[] = {
        VSLOT(1, GetHGDC),
        VSLOT(2, SetHGDC),
        VSLOT(3, GetAssociatedDC),
        VSLOT(4, GetGDCType),
        VSLOT(5, SetGDCLong),
        VSLOT(6, GetGDCLong),
        VSLOT(7, GetOutputCaps),
        VSLOT(8, MetaData),
        VSLOT(9, PushGDC),
        VSLOT(10, PopGDC),
        VSLOT(11, SetClipRect),
        VSLOT(12, GetClipRect),
        VSLOT(13, SetClipPolygon),
        VSLOT(14, GetClipPolygon),
        VSLOT(15, BeginPath),
        VSLOT(16, EndPath),
        VSLOT(17, GetPathPolygon),
        VSLOT(18, GetCTM),
        VSLOT_AS(19, SetCTM, bool(CGDC::*)(const tagGMAT3&, int)),
        VSLOT_AS(20, SetCTM, bool(CGDC::*)(const tagGMAT2&, int)),
        VSLOT(21, PushCTM),
        VSLOT(22, PopCTM),
        VSLOT_AS(23, Eval, bool(CGDC::*)(const tagGRECT&, tagGRECT&) const),
        VSLOT_AS(24, Eval, bool(CGDC::*)(const tagGRECT&, RECT&) const),
        VSLOT_AS(25, Eval, bool(CGDC::*)(const tagGPOINT3*, tagGPOINT*, int) const),
        VSLOT_AS(26, Eval, bool(CGDC::*)(const tagGPOINT3*, POINT*, int) const),
        VSLOT_AS(27, Eval, bool(CGDC::*)(const tagGPOINT*, tagGPOINT*, int) const),
        VSLOT_AS(28, Eval, bool(CGDC::*)(const tagGPOINT*, POINT*, int) const),
        VSLOT_AS(29, Eval, bool(CGDC::*)(const POINT*, tagGPOINT*, int) const),
        VSLOT_AS(30, Eval, bool(CGDC::*)(const POINT*, POINT*, int) const),
        VSLOT(31, SetMapMode),
        VSLOT(32, GetMapMode),
        VSLOT(33, SetWindow),
        VSLOT(34, GetWindow),
        VSLOT(35, SetViewport),
        VSLOT(36, GetViewport),
        VSLOT_AS(37, LogToDev, bool(CGDC::*)(const RECT&, RECT&) const),
        VSLOT_AS(38, LogToDev, bool(CGDC::*)(const POINT*, POINT*, int) const),
        VSLOT_AS(39, DevToLog, bool(CGDC::*)(const RECT&, RECT&) const),
        VSLOT_AS(40, DevToLog, bool(CGDC::*)(const POINT*, POINT*, int) const),
        VSLOT(41, Polyline),
        VSLOT(42, PolylineLog),
        VSLOT(43, PolyPolyline),
        VSLOT(44, PolyPolylineLog),
        VSLOT_AS(45, Line, bool(CGDC::*)(const tagGPOINT&, const tagGPOINT&) const),
        VSLOT_AS(46, Line, bool(CGDC::*)(double, double, double, double) const),
        VSLOT(47, Polyline3),
        VSLOT(48, BezPolylineLog),
        VSLOT(49, BezPolyline),
        VSLOT(50, PolygonLog),
        VSLOT(51, Polygon),
        VSLOT(52, Polygon3),
        VSLOT(53, PolyPolygon),
        VSLOT(54, PolyPolygonLog),
        VSLOT(55, PolyPolygon3),
        VSLOT(56, PolyPolygonDecomposed),
        VSLOT(57, BezPolygonLog),
        VSLOT(58, BezPolygon),
        VSLOT_AS(59, Rectangle, bool(CGDC::*)(const tagGPOINT&, const tagGPOINT&) const),
        VSLOT_AS(60, Rectangle, bool(CGDC::*)(double, double, double, double) const),
        VSLOT_AS(61, Rectangle, bool(CGDC::*)(const tagGRECT&) const),
        VSLOT_AS(62, Ellipse, bool(CGDC::*)(const tagGPOINT&, const tagGPOINT&) const),
        VSLOT_AS(63, Ellipse, bool(CGDC::*)(double, double, double, double) const),
        VSLOT_AS(64, Ellipse, bool(CGDC::*)(const tagGRECT&) const),
        VSLOT(65, RoundRect),
        VSLOT(66, Pie),
        VSLOT(67, DrawDIB),
        VSLOT(68, DrawHVBitmap),
        VSLOT(69, PolyMarker),
        VSLOT(70, Point),
        VSLOT(71, TextOut),
        VSLOT(72, TextOut3),
        VSLOT(73, WinEnhMetafile),
        VSLOT(74, WinMetafile),
        VSLOT(75, SetLineColor),
        VSLOT(76, GetLineColor),
        VSLOT(77, SetLineBkColor),
        VSLOT(78, GetLineBkColor),
        VSLOT(79, SetLineBkMode),
        VSLOT(80, GetLineBkMode),
        VSLOT(81, SetLineStyle),
        VSLOT(82, GetLineStyle),
        VSLOT(83, SetLineWidth),
        VSLOT(84, GetLineWidth),
        VSLOT(85, SetLineScale),
        VSLOT(86, GetLineScale),
        VSLOT(87, SetLineEndStyle),
        VSLOT(88, GetLineEndStyle),
        VSLOT(89, SetLineEndScale),
        VSLOT(90, GetLineEndScale),
        VSLOT(91, SetFillColor),
        VSLOT(92, GetFillColor),
        VSLOT(93, SetFillBkColor),
        VSLOT(94, GetFillBkColor),
        VSLOT(95, SetFillBkMode),
        VSLOT(96, GetFillBkMode),
        VSLOT(97, SetFillStyle),
        VSLOT(98, GetFillStyle),
        VSLOT(99, SetFillBitmap),
        VSLOT(100, GetFillBitmap),
        VSLOT(101, SetFillPatternOrg),
        VSLOT(102, GetFillPatternOrg),
        VSLOT(103, SetFillVectorPatternScale),
        VSLOT(104, GetFillVectorPatternScale),
        VSLOT(105, SetFillVectorLineScale),
        VSLOT(106, GetFillVectorLineScale),
        VSLOT(107, SetFillVectorPatternOrg),
        VSLOT(108, GetFillVectorPatternOrg),
        VSLOT(109, SetMarker),
        VSLOT(110, GetMarker),
        VSLOT(111, SetMarkerSize),
        VSLOT(112, GetMarkerSize),
        VSLOT(113, SetMarkerSizingMethod),
        VSLOT(114, GetMarkerSizingMethod),
        VSLOT(115, SetTextColor),
        VSLOT(116, GetTextColor),
        VSLOT(117, SetTextFace),
        VSLOT(118, GetTextFace),
        VSLOT(119, SetTextAttributes),
        VSLOT(120, GetTextAttributes),
        VSLOT(121, SetTextPitchAndFamily),
        VSLOT(122, GetTextPitchAndFamily),
        VSLOT(123, SetTextHeight),
        VSLOT(124, GetTextHeight),
        VSLOT(125, SetTextAlignment),
        VSLOT(126, GetTextAlignment),
        VSLOT(127, GetTextMetrics),
        VSLOT(128, SetTextOptions),
        VSLOT(129, GetTextOptions),
        VSLOT(130, GetTextExtent),
        VSLOT(131, GetTextBounds),
        VSLOT(132, GetGlyphMetrics),
        VSLOT(133, MTXTextOut),
        VSLOT(134, MTXGetTextExtent),
        VSLOT(135, MTXGetTextBounds),
        VSLOT(136, MTXGetSubStringCount),
        VSLOT(137, MTXSetTabStops),
    };
    // Guards the list itself: the loop checks only the entries that are present, so a deleted line
    // would otherwise pass unnoticed.
    ASSERT_EQ(std::size(cases), 137u);
    for (const VirtualCase& c : cases)
        EXPECT_EQ(c.index, c.vslot + 1) << c.member;
}

// Records what reaches the overridden members.
class TracingGdc : public CGDC {
public:
    using CGDC::Ellipse;
    using CGDC::Rectangle;
    // Returns true without calling the base class, so no handle is needed and the record shows
    // only where the call arrived.
    bool Polyline(const tagGPOINT* points, int count) const override {
        calls.push_back("Polyline " + Points(points, count));
        return true;
    }
    // Overriding one overload hides the others of the same name, which is why the class has using
    // declarations for Rectangle and Ellipse. Without them the two-point and four-number calls
    // would not compile.
    bool Rectangle(const tagGRECT& r) const override {
        // Reads the rectangle as two points in a row, which relies on its four doubles lying in
        // the order x, y, x, y.
        calls.push_back("Rectangle " + Points(reinterpret_cast<const tagGPOINT*>(&r), 2));
        return true;
    }
    bool Ellipse(double x1, double y1, double x2, double y2) const override {
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // while Points reads it.
        calls.push_back("Ellipse4 " + Points(std::vector<tagGPOINT>{{x1, y1}, {x2, y2}}.data(), 2));
        return true;
    }
    // Separates points with a space and coordinates with a comma, as in "1,2 3,4". A count of zero
    // gives an empty string.
    static std::string Points(const tagGPOINT* p, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += (i ? " " : "") + Number(p[i].x) + "," + Number(p[i].y);
        return s;
    }
    // Stream formatting drops trailing zeros, so 10.0 becomes "10" and the expected texts stay
    // short. It keeps six significant digits, enough for the small whole numbers used here.
    static std::string Number(double v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }
    // Mutable because the overrides are const and still have to record their calls.
    mutable std::vector<std::string> calls;
};

// The call takes the object by const reference, so each overload under test must be a const
// member. reached is the one line the override must record.
struct OverloadCase {
    const char* name;
    std::function<bool(const TracingGdc&)> call;
    std::string reached;
};

void PrintTo(const OverloadCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreGdcOverload : public ::testing::TestWithParam<OverloadCase> {};

// The object is given no handle. Comparing with a list of one entry demands that the override is
// reached exactly once and that no other traced member is reached on the way.
TEST_P(DrawcoreGdcOverload, ReachesTheOverride) {
    TracingGdc gdc;
    EXPECT_TRUE(GetParam().call(gdc));
    EXPECT_EQ(gdc.calls, std::vector<std::string>{GetParam().reached});
}

// Both forms of Line end in Polyline with two points, and both other forms of Rectangle end in the
// tagGRECT overload. Overriding those targets is therefore enough to intercept each of these
// calls.
INSTANTIATE_TEST_SUITE_P(
    Overloads, DrawcoreGdcOverload,
    ::testing::Values(OverloadCase{"LineOfFourNumbers", [](auto& g) { return g.Line(0, 0, 10, 10); },
                                   "Polyline 0,0 10,10"},
                      OverloadCase{"LineOfTwoPoints",
                                   [](auto& g) {
                                       return g.Line({1, 2}, {3, 4});
                                   },
                                   "Polyline 1,2 3,4"},
                      OverloadCase{"RectangleOfTwoPoints",
                                   [](auto& g) {
                                       return g.Rectangle({1, 2}, {3, 4});
                                   },
                                   "Rectangle 1,2 3,4"},
                      OverloadCase{"RectangleOfFourNumbers", [](auto& g) { return g.Rectangle(5, 6, 7, 8); },
                                   "Rectangle 5,6 7,8"},
                      OverloadCase{"EllipseOfTwoPoints",
                                   [](auto& g) {
                                       // Ellipse differs from Rectangle here: the two-point form
                                       // leads to the four-number member, not to the one taking a
                                       // tagGRECT.
                                       return g.Ellipse({1, 2}, {3, 4});
                                   },
                                   "Ellipse4 1,2 3,4"}),
    [](const ::testing::TestParamInfo<OverloadCase>& info) { return std::string(info.param.name); });

class DrawcoreGdcHandle : public ::testing::Test {
protected:
    // The CGDC objects are locals of the test bodies, so they are destroyed while the Drawcore and
    // the host still exist. The tests that check destruction depend on this.
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

// The object destroys the handle it holds at its end, but replacing a handle does not destroy the
// earlier one. The first handle stays with the test, which has to free it itself.
TEST_F(DrawcoreGdcHandle, OnlyTheAttachedHandleIsDestroyed) {
    ASSERT_TRUE(dc.Started());
    GDCHANDLE first = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    GDCHANDLE second = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    {
        CGDC gdc;
        gdc.SetHGDC(first);
        gdc.SetHGDC(second);
        EXPECT_EQ(gdc.GetHGDC(), second);
    }
    // The first handle is queried before the second. The query on the destroyed handle reports
    // 10803, so in the other order the check that nothing was reported yet would fail.
    EXPECT_EQ(dc->GetGDCType(first), IMAGDC_WINDOW);
    EXPECT_FALSE(Contains(host.ReportedIds(), 10803));
    EXPECT_EQ(dc->GetGDCType(second), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
    dc->DestroyGDC(first);
}

// Two saves and no PopGDC leave two levels open when the object ends, and each must give its own
// message.
TEST_F(DrawcoreGdcHandle, UnbalancedSavesAreReportedAtDestruction) {
    ASSERT_TRUE(dc.Started());
    {
        CGDC gdc;
        gdc.SetHGDC(dc->CreateWindowGDC(nullptr, kRecorder, 0));
        EXPECT_TRUE(gdc.PushGDC());
        EXPECT_TRUE(gdc.PushGDC());
        // Clears earlier messages while the object still exists, so the list checked below holds
        // only what its destruction reports.
        host.Caller().Errors().Clear();
    }
    // "GDC not popped", a message of its own text (id 0), once a save.
    EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{0, 0}));
}

// Setters and drawing calls return false, and a getter returns zero. Zero alone does not look like
// an error, so the reported id is what tells the caller that the handle is absent.
TEST_F(DrawcoreGdcHandle, WithoutAHandleEveryCallReportsAndFails) {
    ASSERT_TRUE(dc.Started());
    CGDC gdc;
    const tagGPOINT line[2] = {{0, 0}, {1, 1}};
    EXPECT_FALSE(gdc.Polyline(line, 2));
    EXPECT_FALSE(gdc.SetLineColor(0xFF));
    EXPECT_FALSE(gdc.SetMarker(-3));
    EXPECT_EQ(gdc.GetMarkerSize(), 0.0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
}

TEST_F(DrawcoreGdcHandle, RectangleEvaluatesToRoundedCorners) {
    ASSERT_TRUE(dc.Started());
    CGDC gdc;
    gdc.SetHGDC(dc->CreateWindowGDC(nullptr, kRecorder, 0));
    // Scales by 2 and then adds 0.3, chosen so that the results fall on both sides of a half: 1.2
    // becomes 2.7, 2.2 becomes 4.7, 3.4 becomes 7.1 and 4.4 becomes 9.1.
    hvs::tagGMAT2 m{2, 0, 0, 2, 0.3, 0.3};
    ASSERT_TRUE(gdc.SetCTM(m, 3));
    RECT out{};
    ASSERT_TRUE(gdc.Eval(tagGRECT{1.2, 2.2, 3.4, 4.4}, out));
    // The integer overload rounds to the nearest whole number: 2.7 to 3 and 4.7 to 5, where
    // cutting off would give 2 and 4, and 7.1 to 7 and 9.1 to 9, where rounding up would give 8
    // and 10.
    EXPECT_EQ(out.left, 3);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 7);
    EXPECT_EQ(out.bottom, 9);
    tagGRECT world{};
    ASSERT_TRUE(gdc.Eval(tagGRECT{1.2, 2.2, 3.4, 4.4}, world));
    // The overload with double results must not round, so the right edge stays 3.4 * 2 + 0.3 =
    // 7.1. The comparison allows for the tiny error of floating-point arithmetic.
    EXPECT_DOUBLE_EQ(world.right, 7.1);
}

} // namespace
