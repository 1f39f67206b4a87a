// The drawing class: each member performs the client-table operation of its
// name on the object's handle. An operation missing from the table (a part
// of the library not built in) answers as a failure.
#include <drawcore/GDC.h>
#include <drawcore/ImaBitmap.h>

#include <platform/gdi/GdiTypes.h>

#include "Internal.h"

namespace {

// ImaInit copies the same StaticTable() into a client's own table, so the class and a client
// calling through its copy start from the same slots.
const IMAFNTAB& Ops() {
    return drawcore::StaticTable();
}

// Calls a table slot, or answers `missing` when the slot is empty.
template <class R, class... P, class... A> R Call(R (*slot)(P...), R missing, A... args) {
    // R is deduced from the slot and from `missing`, and the two must agree exactly: 0 fits an
    // int32_t slot, 0u a uint32_t slot and 0.0 a double slot, while a mismatched literal does not
    // compile. The arguments arrive here by value, so members pass an address wherever the slot
    // has to fill something in.
    return slot ? slot(args...) : missing;
}

// For slots without a result. An empty slot is skipped silently, so the caller cannot learn that
// nothing happened.
template <class... P, class... A> void CallVoid(void (*slot)(P...), A... args) {
    if (slot)
        slot(args...);
}

// Eval's formats: input and output kinds.
enum : int32_t {
    // The input kind is 0, 1 or 2, and 16 is added when the output is world points instead of
    // integer POINTs: world in and world out gives 1 + 16 = 17. The slot receives untyped
    // pointers, so this number is what tells it which point records lie behind them.
    EVAL_LOG_TO_LOG = 0,
    EVAL_WORLD_TO_LOG = 1,
    EVAL_WORLD3_TO_LOG = 2,
    EVAL_LOG_TO_WORLD = 16,
    EVAL_WORLD_TO_WORLD = 17,
    EVAL_WORLD3_TO_WORLD = 18
};

// Views a rectangle as an array of two points, one corner and the opposite one, without copying.
// This relies on the four coordinates lying in x, y, x, y order exactly as two consecutive points
// do; changing the layout of either record breaks the rectangle forms of Eval.
const hvs::tagGPOINT* Corners(const hvs::tagGRECT& r) {
    return reinterpret_cast<const hvs::tagGPOINT*>(&r);
}
// Writable, so that a result can land straight in the caller's RECT. The same layout rule ties
// RECT to two consecutive POINTs.
POINT* Corners(RECT& r) {
    return reinterpret_cast<POINT*>(&r);
}

} // namespace

// An object starts without a handle, and the members forward that null as it is. The clipping and
// path slots, for example, refuse it in CheckGDC, which reports an internal error, so SetHGDC has
// to come before any real work.
CGDC::CGDC() : m_hGDC(nullptr) {}

// The object owns whatever handle it holds at this point and destroys it. A handle that has to
// outlive the object must first be taken out with SetHGDC(nullptr).
CGDC::~CGDC() {
    if (m_hGDC)
        Call(Ops().DestroyGDC, 0, m_hGDC);
    m_hGDC = nullptr;
}

// Lends the handle without giving up ownership: if it is destroyed elsewhere, the object must be
// told through SetHGDC, or the destructor passes a dead handle to DestroyGDC.
_GDC* CGDC::GetHGDC() const {
    return m_hGDC;
}
// Only replaces the pointer. The handle held before is not destroyed, so fetch it with GetHGDC
// first if it still has to be released; the new one is destroyed together with the object.
void CGDC::SetHGDC(_GDC* gdc) {
    m_hGDC = gdc;
}
// The slot answers void*, and the null needs a cast to that same type for the deduction in Call to
// succeed. The outer cast then gives the pointer its device-context type.
plat::HDC__* CGDC::GetAssociatedDC() const {
    return static_cast<plat::HDC__*>(Call(Ops().GetAssociatedDC, static_cast<void*>(nullptr), m_hGDC));
}
int CGDC::GetGDCType() const {
    return Call(Ops().GetGDCType, 0, m_hGDC);
}
// The offset becomes unsigned for the table, so -1 arrives there as 4294967295. The slot's int32_t
// answer is returned whole and not reduced to success or failure.
int32_t CGDC::SetGDCLong(int offset, int32_t value) {
    return Call(Ops().SetGDCLong, 0, m_hGDC, static_cast<uint32_t>(offset), value);
}
// An answer of 0 stands for a stored zero as well as for an empty slot, and the caller cannot tell
// the two apart.
int32_t CGDC::GetGDCLong(int offset) const {
    return Call(Ops().GetGDCLong, 0, m_hGDC, static_cast<uint32_t>(offset));
}
// The slot answers a signed number; a negative one wraps in the conversion, -1 becoming
// 4294967295.
unsigned CGDC::GetOutputCaps(int index) const {
    return static_cast<unsigned>(Call(Ops().GetOutputCaps, 0, m_hGDC, index));
}
bool CGDC::MetaData(IMAMDTYPE kind, const void* data) {
    return Call(Ops().MetaData, 0, m_hGDC, static_cast<int32_t>(kind), data) != 0;
}
// It can be const because m_hGDC itself does not change, only the state behind it. PopGDC is not
// const, so code that has to restore the state needs a writable object.
bool CGDC::PushGDC() const {
    return Call(Ops().PushGDC, 0, m_hGDC) != 0;
}
bool CGDC::PopGDC() {
    return Call(Ops().PopGDC, 0, m_hGDC) != 0;
}

// ---- clipping and paths -----------------------------------------------------

bool CGDC::SetClipRect(const hvs::tagGRECT* rect) {
    // A null rect removes the clip rectangle and counts as success.
    return Call(Ops().SetClipRect, 0, m_hGDC, rect) != 0;
}
// Also answers false when no clip rectangle is set, and rect then keeps its old contents.
// Otherwise it receives the corners in the order in which they were set, not the ordered form the
// clipper uses.
bool CGDC::GetClipRect(hvs::tagGRECT& rect) const {
    return Call(Ops().GetClipRect, 0, m_hGDC, &rect) != 0;
}
// The reference leaves no way to pass null, so an empty polygon is how to drop the clip polygon
// from here: the core stores it, and IsClipPolygonActive does not count a polygon without
// contours.
bool CGDC::SetClipPolygon(const CImaPolygon& polygon) {
    return Call(Ops().SetClipPolygon, 0, m_hGDC, &polygon) != 0;
}
// Unlike GetClipRect, this succeeds when nothing was set and then delivers an empty polygon.
bool CGDC::GetClipPolygon(CImaPolygon& polygon) const {
    return Call(Ops().GetClipPolygon, 0, m_hGDC, &polygon) != 0;
}
// Discards the path recorded before. The order to keep is BeginPath, the drawing, EndPath and then
// GetPathPolygon.
bool CGDC::BeginPath() {
    return Call(Ops().BeginPath, 0, m_hGDC) != 0;
}
void CGDC::EndPath() {
    CallVoid(Ops().EndPath, m_hGDC);
}
// Fails while the path is still open or when none was begun. Reading copies the polygon and leaves
// the stored one in place, so it can be read again until the next BeginPath.
bool CGDC::GetPathPolygon(CImaPolygon& polygon) const {
    return Call(Ops().GetPathPolygon, 0, m_hGDC, &polygon) != 0;
}

// ---- transformation -----------------------------------------------------------

void CGDC::GetCTM(hvs::tagGMAT3& m) const {
    // With an empty slot m stays untouched and no result says so; a caller that must cope with
    // this should initialise m beforehand.
    CallVoid(Ops().GetCTM, m_hGDC, &m);
}
// The matrix type selects the slot, SetCTM3 here and SetCTM2 in the overload below. The mode goes
// through unchecked in both.
bool CGDC::SetCTM(const hvs::tagGMAT3& m, int mode) {
    return Call(Ops().SetCTM3, 0, m_hGDC, &m, mode) != 0;
}
bool CGDC::SetCTM(const hvs::tagGMAT2& m, int mode) {
    return Call(Ops().SetCTM2, 0, m_hGDC, &m, mode) != 0;
}
bool CGDC::PushCTM() const {
    return Call(Ops().PushCTM, 0, m_hGDC) != 0;
}
bool CGDC::PopCTM() {
    return Call(Ops().PopCTM, 0, m_hGDC) != 0;
}
// Passes just two corners, hence the count of 2, and does not reorder the result. A transformation
// that mirrors x therefore gives back swapped left and right, and under a rotation the result is
// not the bounding box.
bool CGDC::Eval(const hvs::tagGRECT& in, hvs::tagGRECT& out) const {
    return Eval(Corners(in), reinterpret_cast<hvs::tagGPOINT*>(&out), 2);
}
// Corners(out) is a POINT*, which selects the overload from world to logical points; the results
// are written directly into out.
bool CGDC::Eval(const hvs::tagGRECT& in, RECT& out) const {
    return Eval(Corners(in), Corners(out), 2);
}
// The six pointer overloads differ only in the format constant, which has to match the argument
// types. Both pointers lose their type on the way to the slot, so a wrong constant would still
// compile and make the slot misread the points. Both arrays need room for count entries.
bool CGDC::Eval(const hvs::tagGPOINT3* in, hvs::tagGPOINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_WORLD3_TO_WORLD}) != 0;
}
bool CGDC::Eval(const hvs::tagGPOINT3* in, POINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_WORLD3_TO_LOG}) != 0;
}
bool CGDC::Eval(const hvs::tagGPOINT* in, hvs::tagGPOINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_WORLD_TO_WORLD}) != 0;
}
bool CGDC::Eval(const hvs::tagGPOINT* in, POINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_WORLD_TO_LOG}) != 0;
}
bool CGDC::Eval(const POINT* in, hvs::tagGPOINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_LOG_TO_WORLD}) != 0;
}
bool CGDC::Eval(const POINT* in, POINT* out, int count) const {
    return Call(Ops().Eval, 0, m_hGDC, static_cast<const void*>(in), static_cast<void*>(out), count,
                int32_t{EVAL_LOG_TO_LOG}) != 0;
}
bool CGDC::SetMapMode(int mode) {
    return Call(Ops().SetMapMode, 0, m_hGDC, mode) != 0;
}
int CGDC::GetMapMode() const {
    return Call(Ops().GetMapMode, 0, m_hGDC);
}
// The table takes writable points for what it only reads; copies keep the
// caller's constant.
bool CGDC::SetWindow(const POINT* origin, const POINT* extent) {
    // An absent origin or extent reaches the slot as null. The zeroed local is not passed in its
    // place, so leaving one out does not turn into setting it to (0, 0).
    POINT o = origin ? *origin : POINT{}, e = extent ? *extent : POINT{};
    return Call(Ops().SetWindow, 0, m_hGDC, origin ? &o : nullptr, extent ? &e : nullptr) != 0;
}
bool CGDC::GetWindow(POINT* origin, POINT* extent) const {
    return Call(Ops().GetWindow, 0, m_hGDC, origin, extent) != 0;
}
bool CGDC::SetViewport(const POINT* origin, const POINT* extent) {
    POINT o = origin ? *origin : POINT{}, e = extent ? *extent : POINT{};
    return Call(Ops().SetViewport, 0, m_hGDC, origin ? &o : nullptr, extent ? &e : nullptr) != 0;
}
bool CGDC::GetViewport(POINT* origin, POINT* extent) const {
    return Call(Ops().GetViewport, 0, m_hGDC, origin, extent) != 0;
}
bool CGDC::LogToDev(const RECT& in, RECT& out) const {
    // The copy also allows in and out to be the same rectangle, since the slot then reads from
    // storage of its own.
    RECT copy = in;
    return Call(Ops().LogToDev, 0, m_hGDC, Corners(copy), Corners(out), int32_t{2}) != 0;
}
// Unlike the RECT form, this makes no copy of the points. Only their constness is dropped for the
// table's signature, so the slot has to leave its input alone.
bool CGDC::LogToDev(const POINT* in, POINT* out, int count) const {
    return Call(Ops().LogToDev, 0, m_hGDC, const_cast<POINT*>(in), out, count) != 0;
}
bool CGDC::DevToLog(const RECT& in, RECT& out) const {
    RECT copy = in;
    return Call(Ops().DevToLog, 0, m_hGDC, Corners(copy), Corners(out), int32_t{2}) != 0;
}
bool CGDC::DevToLog(const POINT* in, POINT* out, int count) const {
    return Call(Ops().DevToLog, 0, m_hGDC, const_cast<POINT*>(in), out, count) != 0;
}

// ---- lines and areas ------------------------------------------------------------

bool CGDC::Polyline(const hvs::tagGPOINT* points, int count) const {
    return Call(Ops().Polyline, 0, m_hGDC, points, count) != 0;
}
bool CGDC::PolylineLog(const POINT* points, int count) const {
    return Call(Ops().PolylineLog, 0, m_hGDC, points, count) != 0;
}
bool CGDC::PolyPolyline(const hvs::tagGPOINT* points, const unsigned* counts, int lines) const {
    return Call(Ops().PolyPolyline, 0, m_hGDC, points, counts, lines) != 0;
}
bool CGDC::PolyPolylineLog(const POINT* points, const unsigned* counts, int lines) const {
    return Call(Ops().PolyPolylineLog, 0, m_hGDC, points, counts, lines) != 0;
}
// Both forms of Line end in a two-point array handed to Polyline, so they depend on the Polyline
// slot and fail when that one is empty.
bool CGDC::Line(const hvs::tagGPOINT& from, const hvs::tagGPOINT& to) const {
    return Line(from.x, from.y, to.x, to.y);
}
bool CGDC::Line(double x1, double y1, double x2, double y2) const {
    const hvs::tagGPOINT points[2] = {{x1, y1}, {x2, y2}};
    return Polyline(points, 2);
}
bool CGDC::Polyline3(const hvs::tagGPOINT3* points, int count) const {
    return Call(Ops().Polyline3, 0, m_hGDC, points, count) != 0;
}
bool CGDC::BezPolylineLog(const POINT* points, int count) const {
    return Call(Ops().BezPolylineLog, 0, m_hGDC, points, count) != 0;
}
bool CGDC::BezPolyline(const hvs::tagGPOINT* points, int count) const {
    return Call(Ops().BezPolyline, 0, m_hGDC, points, count) != 0;
}
bool CGDC::PolygonLog(const POINT* points, int count) const {
    return Call(Ops().PolygonLog, 0, m_hGDC, points, count) != 0;
}
bool CGDC::Polygon(const hvs::tagGPOINT* points, int count) const {
    return Call(Ops().Polygon, 0, m_hGDC, points, count) != 0;
}
bool CGDC::Polygon3(const hvs::tagGPOINT3* points, int count) const {
    return Call(Ops().Polygon3, 0, m_hGDC, points, count) != 0;
}
bool CGDC::PolyPolygon(const hvs::tagGPOINT* points, const unsigned* counts, int contours) const {
    return Call(Ops().PolyPolygon, 0, m_hGDC, points, counts, contours) != 0;
}
bool CGDC::PolyPolygonLog(const POINT* points, const unsigned* counts, int contours) const {
    return Call(Ops().PolyPolygonLog, 0, m_hGDC, points, counts, contours) != 0;
}
bool CGDC::PolyPolygon3(const hvs::tagGPOINT3* points, const unsigned* counts, int contours) const {
    return Call(Ops().PolyPolygon3, 0, m_hGDC, points, counts, contours) != 0;
}
bool CGDC::PolyPolygonDecomposed(const hvs::tagGPOINT* points, const unsigned* counts, int contours) const {
    return Call(Ops().PolyPolygonDecomposed, 0, m_hGDC, points, counts, contours) != 0;
}
bool CGDC::BezPolygonLog(const POINT* points, int count) const {
    return Call(Ops().BezPolygonLog, 0, m_hGDC, points, count) != 0;
}
bool CGDC::BezPolygon(const hvs::tagGPOINT* points, int count) const {
    return Call(Ops().BezPolygon, 0, m_hGDC, points, count) != 0;
}
// The point form and the four-number form both end in the tagGRECT form, which alone calls the
// table. The corners are not sorted on the way: (5, 0) and (1, 3) arrive as {5, 0, 1, 3}.
bool CGDC::Rectangle(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) const {
    return Rectangle(a.x, a.y, b.x, b.y);
}
bool CGDC::Rectangle(double x1, double y1, double x2, double y2) const {
    return Rectangle(hvs::tagGRECT{x1, y1, x2, y2});
}
bool CGDC::Rectangle(const hvs::tagGRECT& rect) const {
    return Call(Ops().Rectangle, 0, m_hGDC, &rect) != 0;
}
bool CGDC::Ellipse(const hvs::tagGPOINT& a, const hvs::tagGPOINT& b) const {
    return Ellipse(a.x, a.y, b.x, b.y);
}
// The braces fill the record by position, so its members must stay in x1, y1, x2, y2 order; the
// same holds for Rectangle.
bool CGDC::Ellipse(double x1, double y1, double x2, double y2) const {
    return Ellipse(hvs::tagGRECT{x1, y1, x2, y2});
}
bool CGDC::Ellipse(const hvs::tagGRECT& rect) const {
    return Call(Ops().Ellipse, 0, m_hGDC, &rect) != 0;
}
bool CGDC::RoundRect(const hvs::tagGRECT& rect, const hvs::tagGPOINT& corner) const {
    return Call(Ops().RoundRect, 0, m_hGDC, &rect, &corner) != 0;
}
bool CGDC::Pie(const hvs::tagGRECT& rect, const hvs::tagGPOINT& start, const hvs::tagGPOINT& end) const {
    return Call(Ops().Pie, 0, m_hGDC, &rect, &start, &end) != 0;
}

bool CGDC::DrawDIB(const hvs::tagGRECT& rect, const IMADIB& dib) const {
    return Call(Ops().DrawDIB, 0, m_hGDC, &rect, &dib) != 0;
}
// The bitmap is not const, because the slot is given a writable pointer to the caller's own
// object.
bool CGDC::DrawHVBitmap(const hvs::tagGRECT& rect, IMABITMAP& bitmap) const {
    return Call(Ops().DrawHVBitmap, 0, m_hGDC, &rect, &bitmap) != 0;
}
// Metafiles have no client-table slot: the class reaches drawcore directly.
bool CGDC::WinEnhMetafile(plat::HENHMETAFILE__* metafile, const hvs::tagGRECT& rect, hvs::GRect& bounds) {
    // As this does not go through Call, there is no answer for an empty slot; success and the
    // contents of bounds depend on the drawcore function alone.
    return drawcore::WinEnhMetafile(m_hGDC, metafile, &rect, &bounds) != 0;
}
bool CGDC::WinMetafile(plat::HMETAFILE__* metafile, const hvs::tagGRECT& rect, hvs::GRect& bounds) {
    return drawcore::WinMetafile(m_hGDC, metafile, &rect, &bounds) != 0;
}

// ---- markers and text ---------------------------------------------------------------

bool CGDC::PolyMarker(const hvs::tagGPOINT* centres, int count) const {
    return Call(Ops().PolyMarker, 0, m_hGDC, centres, count) != 0;
}
// The centre goes through the table by value, whereas TextOut and TextOut3 pass the address of
// their position.
bool CGDC::Point(hvs::tagGPOINT centre) const {
    return Call(Ops().Point, 0, m_hGDC, centre) != 0;
}
bool CGDC::TextOut(const hvs::tagGPOINT& at, const char* text) const {
    return Call(Ops().TextOut, 0, m_hGDC, &at, text) != 0;
}
// The position is a reference and must exist, but direction is a plain pointer and a null is
// forwarded as it is.
bool CGDC::TextOut3(const hvs::tagGPOINT3& at, const hvs::tagGPOINT3* direction, const char* text) const {
    return Call(Ops().TextOut3, 0, m_hGDC, &at, direction, text) != 0;
}

// ---- line and fill attributes ------------------------------------------------------

bool CGDC::SetLineColor(uint32_t colour) {
    return Call(Ops().SetLineColor, 0, m_hGDC, colour) != 0;
}
// The 0u is needed because a plain 0 would deduce int and clash with the slot's uint32_t. A colour
// of 0 may therefore also mean that the slot is empty.
uint32_t CGDC::GetLineColor() const {
    return Call(Ops().GetLineColor, 0u, m_hGDC);
}
bool CGDC::SetLineBkColor(uint32_t colour) {
    return Call(Ops().SetLineBkColor, 0, m_hGDC, colour) != 0;
}
uint32_t CGDC::GetLineBkColor() const {
    return Call(Ops().GetLineBkColor, 0u, m_hGDC);
}
bool CGDC::SetLineBkMode(int mode) {
    return Call(Ops().SetLineBkMode, 0, m_hGDC, mode) != 0;
}
int CGDC::GetLineBkMode() const {
    return Call(Ops().GetLineBkMode, 0, m_hGDC);
}
bool CGDC::SetLineStyle(int style) {
    return Call(Ops().SetLineStyle, 0, m_hGDC, style) != 0;
}
int CGDC::GetLineStyle() const {
    return Call(Ops().GetLineStyle, 0, m_hGDC);
}
bool CGDC::SetLineWidth(int width) {
    return Call(Ops().SetLineWidth, 0, m_hGDC, width) != 0;
}
int CGDC::GetLineWidth() const {
    return Call(Ops().GetLineWidth, 0, m_hGDC);
}
bool CGDC::SetLineScale(double scale) {
    return Call(Ops().SetLineScale, 0, m_hGDC, scale) != 0;
}
// An empty slot answers 0.0, so a caller that divides by the scale has to test it first. The other
// getters that return a double behave the same way.
double CGDC::GetLineScale() const {
    return Call(Ops().GetLineScale, 0.0, m_hGDC);
}
bool CGDC::SetLineEndStyle(int end, int style) {
    return Call(Ops().SetLineEndStyle, 0, m_hGDC, end, style) != 0;
}
int CGDC::GetLineEndStyle(int end) const {
    return Call(Ops().GetLineEndStyle, 0, m_hGDC, end);
}
bool CGDC::SetLineEndScale(double scale) {
    return Call(Ops().SetLineEndScale, 0, m_hGDC, scale) != 0;
}
double CGDC::GetLineEndScale() const {
    return Call(Ops().GetLineEndScale, 0.0, m_hGDC);
}
bool CGDC::SetFillColor(uint32_t colour) {
    return Call(Ops().SetFillColor, 0, m_hGDC, colour) != 0;
}
uint32_t CGDC::GetFillColor() const {
    return Call(Ops().GetFillColor, 0u, m_hGDC);
}
bool CGDC::SetFillBkColor(uint32_t colour) {
    return Call(Ops().SetFillBkColor, 0, m_hGDC, colour) != 0;
}
uint32_t CGDC::GetFillBkColor() const {
    return Call(Ops().GetFillBkColor, 0u, m_hGDC);
}
bool CGDC::SetFillBkMode(int mode) {
    return Call(Ops().SetFillBkMode, 0, m_hGDC, mode) != 0;
}
int CGDC::GetFillBkMode() const {
    return Call(Ops().GetFillBkMode, 0, m_hGDC);
}
bool CGDC::SetFillStyle(int style) {
    return Call(Ops().SetFillStyle, 0, m_hGDC, style) != 0;
}
int CGDC::GetFillStyle() const {
    return Call(Ops().GetFillStyle, 0, m_hGDC);
}
// A BITMAPINFO is declared with a single colour entry, so its type does not tell how long the
// block behind the reference is; that is why length goes along.
bool CGDC::SetFillBitmap(const plat::BITMAPINFO& dib, int length) {
    return Call(Ops().SetFillBitmap, 0, m_hGDC, static_cast<const void*>(&dib), length) != 0;
}
// No size is passed, so the caller must place dib at the start of a block large enough for what
// the slot writes. An empty slot answers 0 and writes nothing.
unsigned CGDC::GetFillBitmap(plat::BITMAPINFO& dib) const {
    return static_cast<unsigned>(Call(Ops().GetFillBitmap, 0, m_hGDC, static_cast<void*>(&dib)));
}
bool CGDC::SetFillPatternOrg(const POINT& origin) {
    return Call(Ops().SetFillPatternOrg, 0, m_hGDC, &origin) != 0;
}
bool CGDC::GetFillPatternOrg(POINT& origin) const {
    return Call(Ops().GetFillPatternOrg, 0, m_hGDC, &origin) != 0;
}
bool CGDC::SetFillVectorPatternScale(double scale) {
    return Call(Ops().SetFillVectorPatternScale, 0, m_hGDC, scale) != 0;
}
double CGDC::GetFillVectorPatternScale() const {
    return Call(Ops().GetFillVectorPatternScale, 0.0, m_hGDC);
}
bool CGDC::SetFillVectorLineScale(double scale) {
    return Call(Ops().SetFillVectorLineScale, 0, m_hGDC, scale) != 0;
}
double CGDC::GetFillVectorLineScale() const {
    return Call(Ops().GetFillVectorLineScale, 0.0, m_hGDC);
}
bool CGDC::SetFillVectorPatternOrg(const POINT& origin) {
    return Call(Ops().SetFillVectorPatternOrg, 0, m_hGDC, &origin) != 0;
}
bool CGDC::GetFillVectorPatternOrg(POINT& origin) const {
    return Call(Ops().GetFillVectorPatternOrg, 0, m_hGDC, &origin) != 0;
}

// ---- marker and text attributes -------------------------------------------------------

bool CGDC::SetMarker(int code) {
    return Call(Ops().SetMarker, 0, m_hGDC, code) != 0;
}
int CGDC::GetMarker() const {
    return Call(Ops().GetMarker, 0, m_hGDC);
}
bool CGDC::SetMarkerSize(double size) {
    return Call(Ops().SetMarkerSize, 0, m_hGDC, size) != 0;
}
double CGDC::GetMarkerSize() const {
    return Call(Ops().GetMarkerSize, 0.0, m_hGDC);
}
bool CGDC::SetMarkerSizingMethod(int method) {
    return Call(Ops().SetMarkerSizingMethod, 0, m_hGDC, method) != 0;
}
int CGDC::GetMarkerSizingMethod() const {
    return Call(Ops().GetMarkerSizingMethod, 0, m_hGDC);
}
bool CGDC::SetTextColor(uint32_t colour) {
    return Call(Ops().SetTextColor, 0, m_hGDC, colour) != 0;
}
uint32_t CGDC::GetTextColor() const {
    return Call(Ops().GetTextColor, 0u, m_hGDC);
}
bool CGDC::SetTextFace(const char* face) {
    return Call(Ops().SetTextFace, 0, m_hGDC, face) != 0;
}
// The slot is not told how large face is, so the buffer must have room for the longest name it can
// deliver. The int answer is returned as it is, and with an empty slot it is 0 and face stays
// unwritten.
int CGDC::GetTextFace(char* face) const {
    return Call(Ops().GetTextFace, 0, m_hGDC, face);
}
bool CGDC::SetTextAttributes(int attributes) {
    return Call(Ops().SetTextAttributes, 0, m_hGDC, attributes) != 0;
}
int CGDC::GetTextAttributes() const {
    return Call(Ops().GetTextAttributes, 0, m_hGDC);
}
bool CGDC::SetTextPitchAndFamily(int value) {
    return Call(Ops().SetTextPitchAndFamily, 0, m_hGDC, value) != 0;
}
int CGDC::GetTextPitchAndFamily() const {
    return Call(Ops().GetTextPitchAndFamily, 0, m_hGDC);
}
bool CGDC::SetTextHeight(double height) {
    return Call(Ops().SetTextHeight, 0, m_hGDC, height) != 0;
}
double CGDC::GetTextHeight() const {
    return Call(Ops().GetTextHeight, 0.0, m_hGDC);
}
bool CGDC::SetTextAlignment(int alignment) {
    return Call(Ops().SetTextAlignment, 0, m_hGDC, alignment) != 0;
}
int CGDC::GetTextAlignment() const {
    return Call(Ops().GetTextAlignment, 0, m_hGDC);
}
// With an empty slot metrics keeps its old contents, so read it only after a true answer. The same
// goes for the extent, bounds and glyph queries below.
bool CGDC::GetTextMetrics(_IMAMETRICS& metrics) const {
    return Call(Ops().GetTextMetrics, 0, m_hGDC, &metrics) != 0;
}
bool CGDC::SetTextOptions(unsigned options) {
    return Call(Ops().SetTextOptions, 0, m_hGDC, static_cast<uint32_t>(options)) != 0;
}
unsigned CGDC::GetTextOptions() const {
    return Call(Ops().GetTextOptions, 0u, m_hGDC);
}
bool CGDC::GetTextExtent(const char* text, hvs::tagGPOINT& extent) const {
    return Call(Ops().GetTextExtent, 0, m_hGDC, text, &extent) != 0;
}
bool CGDC::GetTextBounds(const char* text, hvs::tagGRECT& bounds) const {
    return Call(Ops().GetTextBounds, 0, m_hGDC, text, &bounds) != 0;
}
// The code keeps 32 bits on its way to the slot, so a value above 0xFFFF such as 0x1F600 is not
// cut.
bool CGDC::GetGlyphMetrics(unsigned code, _IMAGLYPHMETRICS& metrics) const {
    return Call(Ops().GetGlyphMetrics, 0, m_hGDC, static_cast<uint32_t>(code), &metrics) != 0;
}

// ---- math text ------------------------------------------------------------------------------

bool CGDC::MTXTextOut(const hvs::tagGPOINT& anchor, const char* text, const hvs::tagGRECT* rect) const {
    // The anchor must exist, while rect may be null and is forwarded that way.
    return Call(Ops().MTXTextOut, 0, m_hGDC, &anchor, text, rect) != 0;
}
bool CGDC::MTXGetTextExtent(const char* text, hvs::tagGPOINT& extent) const {
    return Call(Ops().MTXGetTextExtent, 0, m_hGDC, text, &extent) != 0;
}
// A null for runs is forwarded to the slot. No length goes with it, so an array given here must
// hold as many entries as the slot writes for this text.
bool CGDC::MTXGetTextBounds(const char* text, hvs::tagGRECT& bounds, hvs::tagGRECT* runs) const {
    return Call(Ops().MTXGetTextBounds, 0, m_hGDC, text, &bounds, runs) != 0;
}
// The slot writes an int32_t directly into the caller's int, which requires int to be 32 bits
// wide. When the slot is empty, count is not written.
bool CGDC::MTXGetSubStringCount(const char* text, int* count) const {
    return Call(Ops().MTXGetSubStringCount, 0, m_hGDC, text, reinterpret_cast<int32_t*>(count)) != 0;
}
// Here the count comes before the array, the reverse of the point calls; stops must hold at least
// count entries.
bool CGDC::MTXSetTabStops(int count, double* stops) {
    return Call(Ops().MTXSetTabStops, 0, m_hGDC, count, stops) != 0;
}
