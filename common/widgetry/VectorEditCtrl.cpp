/*
 * Lets a user draw, select, delete and undo the line segments of a vector pattern with the mouse.
 * SetPattern unpacks a pattern record into m_Segments and GetPattern packs them again. Mouse
 * points in window pixels pass through SnapPoint and ToCanvas before they are stored or compared,
 * and m_nMode decides whether a click starts a line, ends it or selects one. An edit saves
 * m_Segments with PushUndo first, then changes it, repaints and tells the parent window. The
 * window class must be registered before a window is created from it, and InitView takes effect
 * once that window exists.
 */
#include <widgetry/VectorEditCtrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <drawcore/drawcore.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Input.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Messages.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <widgetry/widgetry.h>

#include "LibraryResources.h"

namespace hvc {

using plat::CPoint;
using plat::CWnd;

namespace {

constexpr int kHitLimit2 = 15; // squared canvas units: within 4 units
constexpr plat::COLORREF kSegmentColour = plat::RGB(0, 0, 255);
constexpr plat::COLORREF kSelectedColour = plat::RGB(255, 0, 0);
constexpr plat::COLORREF kGridColour = plat::RGB(192, 192, 192);
constexpr int kScrollMargin = 25;
constexpr unsigned kPolylineHeader = 8;
constexpr unsigned kPointBytes = 8;

bool g_registered = false;

// The menu of the canvas: one popup with the delete command.
const plat::MenuResourceItem kCanvasMenu[] = {
    {plat::MF_POPUP | plat::MF_END, 0, ""},
    {plat::MF_STRING | plat::MF_END, kVectorDeleteCommand, "删除"},
};

// A pen: the point under which lines start.
constexpr char kPenCursor[] = "##              "
                              "#.##            "
                              "#...##          "
                              " #....##        "
                              " #.....##       "
                              "  #.....##      "
                              "   ##....##     "
                              "     ##...##    "
                              "      ##...##   "
                              "       ##...##  "
                              "        ##...## "
                              "         ##..###"
                              "          ##.###"
                              "           #####"
                              "            ### "
                              "                ";

// The cursor's size leaves out the terminating zero of the string, so it covers exactly the 16
// rows of 16 characters.
const plat::ResourceEntry kVectorResources[] = {
    {plat::ResourceType::Menu, kVectorEditMenu, nullptr, kCanvasMenu, sizeof kCanvasMenu},
    {plat::ResourceType::Cursor, kVectorEditCursor, nullptr, kPenCursor, sizeof kPenCursor - 1},
};

// Copies the bytes instead of casting the pointer, so p needs no alignment. The caller makes sure
// that four bytes are there.
int32_t ReadInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The vector is not grown here; it must already reach at least four bytes past the offset.
void WriteInt32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    std::memcpy(out.data() + at, &v, 4);
}

int Clamp(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

} // namespace

void RegisterVectorEditCtrl(plat::HINSTANCE module) {
    if (g_registered)
        return;
    plat::WNDCLASS wc{};
    // CS_DBLCLKS makes Windows send WM_LBUTTONDBLCLK for the second press of a double click.
    // Without it that press would arrive as WM_LBUTTONDOWN and end a line instead of deleting one.
    // CS_GLOBALCLASS lets other modules of the process create windows of this class.
    wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW | plat::CS_DBLCLKS | plat::CS_GLOBALCLASS;
    // The class itself has default behaviour; the message map below comes into play when a
    // CVectorEditCtrl is attached to the window.
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = module;
    wc.lpszClassName = kVectorEditClass;
    if (plat::RegisterClass(&wc) == 0)
        plat::AfxThrowResourceException();
    // Set after RegisterClass has succeeded, so a call that threw leaves the flag false and the
    // next call tries again.
    g_registered = true;
}

bool VectorEditCtrlRegistered() {
    return g_registered;
}

BEGIN_MESSAGE_MAP(CVectorEditCtrl, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
ON_COMMAND(kVectorDeleteCommand, &CVectorEditCtrl::OnDeleteCommand)
END_MESSAGE_MAP()

CVectorEditCtrl::CVectorEditCtrl() = default;

CVectorEditCtrl::~CVectorEditCtrl() {
    FreeOffscreen();
}

// ---- coordinates ----

CPoint CVectorEditCtrl::ToCanvas(CPoint window) const {
    // Without a window the scroll offsets count as 0, so the conversion then just takes off the
    // margin.
    const int sx = m_hWnd ? plat::GetScrollPos(m_hWnd, plat::SB_HORZ) : 0;
    const int sy = m_hWnd ? plat::GetScrollPos(m_hWnd, plat::SB_VERT) : 0;
    return CPoint(window.x + sx - kMargin, window.y + sy - kMargin);
}

// Takes and returns window pixels, but the grid is fixed to the canvas, so the scroll position has
// to enter the calculation for snapped points to stay on grid positions of the scrolled picture.
CPoint CVectorEditCtrl::SnapPoint(CPoint p) const {
    const int scroll[2] = {m_hWnd ? plat::GetScrollPos(m_hWnd, plat::SB_HORZ) : 0,
                           m_hWnd ? plat::GetScrollPos(m_hWnd, plat::SB_VERT) : 0};
    int* axes[2] = {&p.x, &p.y};
    for (int a = 0; a < 2; ++a) {
        int& v = *axes[a];
        // The lower bound also keeps v - kMargin from going below 0, so the remainder taken next
        // is not negative.
        v = Clamp(v, kMargin, kCanvas + kMargin);
        // The modulo binds before the addition: whole grid steps of scrolling change nothing, and
        // just the rest shifts the grid in the window.
        const int r = (v + scroll[a] % kGrid - kMargin) % kGrid;
        // Rounds by truncation: a remainder of 2 gives 0.9, hence 0, and the point goes back by 2;
        // a remainder of 3 gives 1.1, hence 1, and it goes forward to the next grid position.
        if (int(r * 0.2 + 0.5) == 1)
            v += kGrid - r;
        else
            v -= r;
    }
    return p;
}

// Squared distance from the point to the nearest place on the segment, ends included. For the
// segment (0,0)-(10,0) and the point (4,3), t is 0.4, the offset becomes (0,-3) and the result 9.
// A segment of zero length skips the projection, which would divide by zero, and is measured as a
// point.
int CVectorEditCtrl::SegmentDistance2(CPoint point, const VectorSegment& s) {
    const int64_t dx = int64_t(s.x2) - s.x1, dy = int64_t(s.y2) - s.y1;
    int64_t ex = int64_t(s.x1) - point.x, ey = int64_t(s.y1) - point.y;
    if (dx != 0 || dy != 0) {
        double t = -double(dx * ex + dy * ey) / double(dx * dx + dy * dy);
        // Limits the foot of the perpendicular to the segment; beyond either end the distance is
        // that to the end point.
        t = std::clamp(t, 0.0, 1.0);
        ex += int64_t(std::trunc(t * double(dx)));
        ey += int64_t(std::trunc(t * double(dy)));
    }
    const int64_t d2 = ex * ex + ey * ey;
    // The sum is formed in 64 bits and capped, so a far segment yields a huge distance and not a
    // negative one that would win the hit test.
    return int(std::min<int64_t>(d2, INT32_MAX));
}

int CVectorEditCtrl::HitTest(CPoint p) const {
    // The point is snapped first, so distances are measured from a grid position and not from the
    // exact pixel clicked.
    const CPoint c = ToCanvas(SnapPoint(p));
    int best = -1, bestDistance = INT32_MAX;
    for (size_t i = 0; i < m_Segments.size(); ++i) {
        const int d = SegmentDistance2(c, m_Segments[i]);
        // The strict comparison lets the earlier segment win when two are equally near.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    // With a squared limit of 15, an offset of (3,2) gives 13 and hits, while (4,0) gives 16 and
    // misses. The result is an index into m_Segments, or -1.
    return best >= 0 && bestDistance <= kHitLimit2 ? best : -1;
}

// ---- the pattern ----

void CVectorEditCtrl::SetPattern(const PATITEM& item) {
    if (item.GetType() != PAT_VECTOR || item.GetDataSize() < sizeof(ImaVectorPattern) ||
        item.GetDataPtr() == nullptr)
        return;
    const auto* bytes = static_cast<const uint8_t*>(item.GetDataPtr());
    // Neither the record's own length nor the block is passed.
    const uint64_t size =
        std::min<uint64_t>(item.GetDataSize(), uint64_t(std::max<int32_t>(ReadInt32(bytes), 0)));
    // The number of polylines. Zero or a negative value skips the loop and leaves the canvas
    // empty, since the old segments are cleared regardless.
    const int32_t lines = ReadInt32(bytes + 20);
    m_Segments.clear();
    uint64_t at = sizeof(ImaVectorPattern);
    for (int32_t i = 0; i < lines && at + kPolylineHeader <= size; ++i) {
        const int32_t kind = ReadInt32(bytes + at);
        const int32_t points = ReadInt32(bytes + at + 4);
        at += kPolylineHeader;
        // A negative point count gives no usable position for the next polyline, so reading ends
        // here with the segments found so far.
        if (points < 0)
            break;
        const uint64_t available = (size - at) / kPointBytes;
        // A polyline cut off by the end of the record still yields its complete points; the check
        // after the loop then stops the reading.
        const uint64_t n = std::min<uint64_t>(uint64_t(points), available);
        // Neighbouring points are joined, so 3 points become 2 segments of the same kind, and 0 or
        // 1 point gives none.
        for (uint64_t p = 1; p < n; ++p) {
            const uint8_t* a = bytes + at + (p - 1) * kPointBytes;
            m_Segments.push_back({kind, ReadInt32(a), ReadInt32(a + 4), ReadInt32(a + 8), ReadInt32(a + 12)});
        }
        if (n < uint64_t(points))
            break;
        at += n * kPointBytes;
    }
    // An index into the former list would name a different segment or none at all.
    m_nSelected = -1;
    Repaint();
}

// Writes one polyline of two points for each segment. A polyline of 3 points that was loaded
// therefore comes back as two separate lines, and the joint point is stored twice.
PATITEM CVectorEditCtrl::GetPattern(const char* name) const {
    if (m_Segments.empty())
        return PATITEM(name, PAT_VECTOR, 0);
    const size_t n = m_Segments.size();
    // 8 bytes for kind and point count plus two points of 8 bytes make 24 bytes, so 3 segments add
    // 72 bytes to the header.
    const size_t perLine = kPolylineHeader + 2 * kPointBytes;
    // The vector starts zeroed, so header fields not written below are 0 when CalcPatternBounds
    // receives the record.
    std::vector<uint8_t> record(sizeof(ImaVectorPattern) + perLine * n);
    WriteInt32(record, 0, int32_t(record.size()));
    WriteInt32(record, 20, int32_t(n));
    size_t at = sizeof(ImaVectorPattern);
    for (const VectorSegment& s : m_Segments) {
        WriteInt32(record, at, s.kind);
        WriteInt32(record, at + 4, 2);
        WriteInt32(record, at + 8, s.x1);
        WriteInt32(record, at + 12, s.y1);
        WriteInt32(record, at + 16, s.x2);
        WriteInt32(record, at + 20, s.y2);
        at += perLine;
    }
    auto* pattern = reinterpret_cast<ImaVectorPattern*>(record.data());
    CalcPatternBounds(*pattern);
    return PATITEM(name, *pattern);
}

// ---- editing ----

void CVectorEditCtrl::SetMode(int mode) {
    m_nMode = mode;
    if (mode == kSelect && m_hWnd != nullptr) {
        // Capture brings the next click here even if it falls outside the control. Windows sends
        // no WM_SETCURSOR while the mouse is captured, so the cursor is set directly.
        SetCapture();
        plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
    }
}

void CVectorEditCtrl::Notify(plat::UINT code) {
    if (m_hWnd == nullptr)
        return;
    // The record can live on the stack because SendMessage returns after the parent has handled
    // it.
    plat::NMHDR hdr{m_hWnd, uintptr_t(GetDlgCtrlID()), code};
    plat::HWND parent = plat::GetParent(m_hWnd);
    if (parent != nullptr)
        plat::SendMessage(parent, plat::WM_NOTIFY, hdr.idFrom, plat::LPARAM(&hdr));
}

void CVectorEditCtrl::NotifyPosition() {
    if (m_hWnd == nullptr)
        return;
    // m_position is in window pixels; the parent receives canvas units, which include the scroll
    // offset.
    const CPoint c = ToCanvas(m_position);
    NMVECTORPOSITION n{{m_hWnd, uintptr_t(GetDlgCtrlID()), VEN_POSITION}, c.x, c.y};
    plat::HWND parent = plat::GetParent(m_hWnd);
    if (parent != nullptr)
        plat::SendMessage(parent, plat::WM_NOTIFY, n.hdr.idFrom, plat::LPARAM(&n));
}

// Call this before changing m_Segments, as it copies the current state. Older states move up one
// level and the oldest is lost when all are in use. The notification sent here goes out while the
// old segments are still in place, so callers notify again after their change.
void CVectorEditCtrl::PushUndo() {
    for (int level = kUndoLevels - 1; level > 0; --level)
        m_Undo[level] = m_Undo[level - 1];
    m_Undo[0] = m_Segments;
    m_nUndoCount = std::min(m_nUndoCount + 1, kUndoLevels);
    Notify(VEN_CHANGED);
}

void CVectorEditCtrl::Undo() {
    if (m_nUndoCount == 0)
        return;
    // Level 0 holds the latest saved state. The state being replaced is not kept, so an undo
    // cannot itself be undone.
    m_Segments = m_Undo[0];
    for (int level = 0; level < kUndoLevels - 1; ++level)
        m_Undo[level] = m_Undo[level + 1];
    m_Undo[kUndoLevels - 1].clear();
    --m_nUndoCount;
    // The selection may name a segment that is gone.
    if (m_nSelected >= int(m_Segments.size()))
        m_nSelected = -1;
    Notify(VEN_CHANGED);
    if (m_hWnd != nullptr)
        SetFocus();
    Repaint();
}

void CVectorEditCtrl::ClearSegments() {
    PushUndo();
    m_Segments.clear();
    m_nSelected = -1;
    Repaint();
    Notify(VEN_CHANGED);
}

void CVectorEditCtrl::DeleteSelected() {
    if (m_nSelected < 0 || m_nSelected >= int(m_Segments.size()))
        return;
    PushUndo();
    m_Segments.erase(m_Segments.begin() + m_nSelected);
    m_nSelected = -1;
    Repaint();
    if (m_hWnd != nullptr)
        SetFocus();
    Notify(VEN_CHANGED);
}

void CVectorEditCtrl::DeleteNearest() {
    // m_anchor must hold a point in window pixels: the double click and the context menu both
    // store theirs there beforehand.
    const int hit = HitTest(m_anchor);
    if (hit < 0)
        return;
    PushUndo();
    m_Segments.erase(m_Segments.begin() + hit);
    // Erasing moves later segments down by one. With segment 4 selected, deleting 2 turns the
    // selection into 3, which is still the same segment.
    if (m_nSelected == hit)
        m_nSelected = -1;
    else if (m_nSelected > hit)
        --m_nSelected;
    Repaint();
    Notify(VEN_CHANGED);
}

void CVectorEditCtrl::AddSegment(CPoint start, CPoint end) {
    PushUndo();
    // Stored in canvas units, the ends stay put when the view is scrolled afterwards.
    const CPoint a = ToCanvas(start), b = ToCanvas(end);
    if (a != b)
        m_Segments.push_back({1, a.x, a.y, b.x, b.y});
    Repaint();
    Notify(VEN_CHANGED);
}

// ---- mouse and keys ----

void CVectorEditCtrl::DrawRubberBand() {
    if (m_hWnd == nullptr)
        return;
    plat::HDC dc = plat::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    // R2_NOT inverts the pixels, so drawing the same line a second time restores what was there.
    // Erasing therefore needs m_anchor and m_lineEnd unchanged since the line was drawn.
    const int old = plat::SetROP2(dc, plat::R2_NOT);
    plat::HGDIOBJ oldPen = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
    plat::MoveToEx(dc, m_anchor.x, m_anchor.y, nullptr);
    plat::LineTo(dc, m_lineEnd.x, m_lineEnd.y);
    plat::SelectObject(dc, oldPen);
    plat::SetROP2(dc, old);
    plat::ReleaseDC(m_hWnd, dc);
}

void CVectorEditCtrl::EndDrawing() {
    // Erases the line, which is why it comes before anything that could change its end points.
    DrawRubberBand();
    m_nMode = kIdle;
    plat::ReleaseCapture();
}

void CVectorEditCtrl::OnLButtonDown(plat::UINT, CPoint point) {
    if (m_nSelected >= 0) {
        m_nSelected = -1;
        Repaint();
    }
    // The canvas takes the keys, so that Escape reaches it while drawing.
    SetFocus();
    switch (m_nMode) {
    case kIdle:
        // A line is drawn from click to click, not by dragging. Capture keeps mouse moves coming
        // between the two clicks, even from outside the window.
        SetCapture();
        m_nMode = kDrawing;
        // Both ends start equal, and LineTo leaves out its end point, so the first erase in
        // OnMouseMove has nothing to undo.
        m_anchor = m_lineEnd = SnapPoint(point);
        break;
    case kDrawing:
        EndDrawing();
        AddSegment(m_anchor, SnapPoint(point));
        break;
    case kSelect:
        // Gives back the capture that SetMode took; selecting lasts for a single click, hit or
        // miss.
        plat::ReleaseCapture();
        m_nSelected = HitTest(point);
        m_nMode = kIdle;
        Repaint();
        Notify(VEN_CHANGED);
        break;
    default:
        break;
    }
}

void CVectorEditCtrl::OnLButtonUp(plat::UINT, CPoint) {
    Default();
}

void CVectorEditCtrl::OnLButtonDblClk(plat::UINT, CPoint point) {
    // In idle mode the first press of the double click has already begun a line and taken the
    // capture. That line is dropped here without being added.
    plat::ReleaseCapture();
    m_anchor = point;
    DeleteNearest();
    m_nMode = kIdle;
}

void CVectorEditCtrl::OnMouseMove(plat::UINT, CPoint point) {
    const CPoint snapped = SnapPoint(point);
    if (m_nMode == kDrawing) {
        // The first call erases the line at its old end, the second draws it at the new one;
        // m_lineEnd has to change between them.
        DrawRubberBand();
        m_lineEnd = snapped;
        DrawRubberBand();
    }
    m_position = snapped;
    NotifyPosition();
}

plat::BOOL CVectorEditCtrl::OnSetCursor(CWnd*, plat::UINT, plat::UINT) {
    plat::HCURSOR cursor =
        m_nMode == kSelect
            ? plat::LoadCursor(nullptr, plat::IDC_CROSS)
            : plat::LoadCursor(Globals().module, reinterpret_cast<const char*>(uintptr_t(kVectorEditCursor)));
    plat::SetCursor(cursor);
    return plat::TRUE;
}

void CVectorEditCtrl::OnContextMenu(CWnd*, CPoint point) {
    // While a line is being drawn m_anchor is its start, and the menu would overwrite it.
    if (m_nMode != kIdle)
        return;
    CPoint screen = point;
    // Windows passes (-1, -1) when the menu is called up from the keyboard; it then opens near the
    // top left corner of the client area.
    if (point.x == -1 && point.y == -1) {
        screen = CPoint(5, 5);
        ClientToScreen(&screen);
    }
    // Kept in client coordinates for DeleteNearest, which runs when the menu's command arrives.
    m_anchor = screen;
    ScreenToClient(&m_anchor);
    plat::HMENU menu =
        plat::LoadMenu(Globals().module, reinterpret_cast<const char*>(uintptr_t(kVectorEditMenu)));
    if (menu == nullptr)
        return;
    if (plat::HMENU popup = plat::GetSubMenu(menu, 0))
        plat::TrackPopupMenu(popup, plat::TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    // Destroys the popup along with the menu that contains it.
    plat::DestroyMenu(menu);
}

void CVectorEditCtrl::OnDeleteCommand() {
    DeleteNearest();
}

// Escape cancels drawing or selecting and is swallowed, so that a dialog around the control does
// not close on it. In idle mode the key press goes on to the base class, while the release is
// swallowed in every mode.
plat::BOOL CVectorEditCtrl::PreTranslateMessage(plat::MSG* pMsg) {
    if (pMsg->wParam == plat::VK_ESCAPE) {
        if (pMsg->message == plat::WM_KEYUP)
            return plat::TRUE;
        if (pMsg->message == plat::WM_KEYDOWN) {
            if (m_nMode == kDrawing) {
                EndDrawing();
                return plat::TRUE;
            }
            if (m_nMode == kSelect) {
                m_nMode = kIdle;
                plat::ReleaseCapture();
                return plat::TRUE;
            }
        }
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// ---- painting ----

void CVectorEditCtrl::FreeOffscreen() {
    if (m_hOffscreen != nullptr) {
        plat::DeleteObject(m_hOffscreen);
        // Clearing the handle makes repeated calls harmless, as happens when OnDestroy is followed
        // by the destructor.
        m_hOffscreen = nullptr;
    }
}

void CVectorEditCtrl::MakeOffscreen() {
    FreeOffscreen();
    RECT r;
    GetClientRect(&r);
    // At least one pixel each way, so an empty client area still gives valid bitmap dimensions.
    m_offscreenSize = plat::CSize(std::max<int>(r.right - r.left, 1), std::max<int>(r.bottom - r.top, 1));
    plat::HDC dc = plat::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    // Made from the window's DC, because a bitmap compatible with a fresh memory DC would be
    // monochrome.
    m_hOffscreen = plat::CreateCompatibleBitmap(dc, m_offscreenSize.cx, m_offscreenSize.cy);
    plat::ReleaseDC(m_hWnd, dc);
}

void CVectorEditCtrl::InitView() {
    if (m_hWnd == nullptr)
        return;
    MakeOffscreen();
    SetScrollRanges();
}

void CVectorEditCtrl::SetScrollRanges() {
    RECT r;
    GetClientRect(&r);
    const int extent[2] = {r.right - r.left, r.bottom - r.top};
    const int bars[2] = {plat::SB_HORZ, plat::SB_VERT};
    for (int a = 0; a < 2; ++a) {
        if (extent[a] + kGrid < kCanvas) {
            // A client area 100 pixels short of the canvas, if that exceeds one grid step, gets
            // the range 0 to 125.
            plat::SetScrollRange(m_hWnd, bars[a], 0, kCanvas - extent[a] + kScrollMargin, plat::TRUE);
        } else {
            plat::ShowScrollBar(m_hWnd, bars[a], plat::FALSE);
            // ToCanvas and OnPaint read the position even when the bar is hidden, so it must go
            // back to 0.
            plat::SetScrollPos(m_hWnd, bars[a], 0, plat::FALSE);
            plat::SetScrollRange(m_hWnd, bars[a], 0, 0, plat::FALSE);
        }
    }
}

void CVectorEditCtrl::OnSize(plat::UINT, int, int) {
    // The picture is drawn off the screen at the client's size.
    if (m_hOffscreen != nullptr)
        MakeOffscreen();
}

void CVectorEditCtrl::Repaint() {
    // The background is not erased, since OnPaint covers the client area itself; erasing first
    // would flicker.
    if (m_hWnd != nullptr)
        Invalidate(plat::FALSE);
}

void CVectorEditCtrl::OnPaint() {
    plat::PAINTSTRUCT ps;
    plat::HDC dc = plat::BeginPaint(m_hWnd, &ps);
    if (m_hOffscreen == nullptr)
        MakeOffscreen();
    plat::HDC mem = plat::CreateCompatibleDC(dc);
    if (mem == nullptr || m_hOffscreen == nullptr) {
        if (mem != nullptr)
            plat::DeleteDC(mem);
        // EndPaint is needed on this path too, or Windows would keep sending WM_PAINT.
        plat::EndPaint(m_hWnd, &ps);
        return;
    }
    plat::HGDIOBJ oldBitmap = plat::SelectObject(mem, m_hOffscreen);
    const RECT all{0, 0, m_offscreenSize.cx, m_offscreenSize.cy};
    plat::FillRect(mem, &all, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));

    const int sx = plat::GetScrollPos(m_hWnd, plat::SB_HORZ), sy = plat::GetScrollPos(m_hWnd, plat::SB_VERT);
    auto toWindow = [&](int c, int scroll) {
        // Canvas units to window pixels, with zoom. At m_nZoom 200 a coordinate of 30 becomes 60
        // and then 30 again, so one unit is one pixel and this reverses ToCanvas. The integer
        // division by 100 drops fractions first.
        return int(double(c * m_nZoom / 100) * 5 * 0.1) + kMargin - scroll;
    };
    plat::HPEN blue = plat::CreatePen(plat::PS_SOLID, 1, kSegmentColour);
    plat::HPEN red = plat::CreatePen(plat::PS_SOLID, 1, kSelectedColour);
    plat::HGDIOBJ oldPen = plat::SelectObject(mem, blue);
    for (size_t i = 0; i < m_Segments.size(); ++i) {
        const VectorSegment& s = m_Segments[i];
        plat::SelectObject(mem, int(i) == m_nSelected ? red : blue);
        plat::MoveToEx(mem, toWindow(s.x1, sx), toWindow(s.y1, sy), nullptr);
        plat::LineTo(mem, toWindow(s.x2, sx), toWindow(s.y2, sy));
    }
    plat::HPEN grey = plat::CreatePen(plat::PS_SOLID, 1, kGridColour);
    plat::HBRUSH greyBrush = plat::CreateSolidBrush(kGridColour);
    plat::SelectObject(mem, grey);
    plat::HGDIOBJ oldBrush = plat::SelectObject(mem, greyBrush);
    // Drawn after the segments, so the grid dots lie on top of the lines.
    for (int gy = 0; gy <= kCanvas; gy += kGrid) {
        const int y = toWindow(gy, sy);
        if (y < -1 || y > m_offscreenSize.cy + 1)
            continue;
        for (int gx = 0; gx <= kCanvas; gx += kGrid) {
            const int x = toWindow(gx, sx);
            // Ellipse leaves out the right and bottom edge, so the dot is 3 pixels wide and
            // centred on x and y.
            if (x >= -1 && x <= m_offscreenSize.cx + 1)
                plat::Ellipse(mem, x - 1, y - 1, x + 2, y + 2);
        }
    }
    // The old objects go back first, because GDI does not delete a pen or brush properly while it
    // is selected into a DC.
    plat::SelectObject(mem, oldBrush);
    plat::SelectObject(mem, oldPen);
    plat::DeleteObject(greyBrush);
    plat::DeleteObject(grey);
    plat::DeleteObject(red);
    plat::DeleteObject(blue);
    plat::BitBlt(dc, 0, 0, m_offscreenSize.cx, m_offscreenSize.cy, mem, 0, 0, plat::SRCCOPY);
    // Frees the bitmap from this DC, so that MakeOffscreen can delete it later and the next paint
    // can select it again.
    plat::SelectObject(mem, oldBitmap);
    plat::DeleteDC(mem);
    plat::EndPaint(m_hWnd, &ps);
    // A line being drawn stays on the screen over the new picture.
    if (m_nMode == kDrawing)
        DrawRubberBand();
}

void CVectorEditCtrl::OnDestroy() {
    FreeOffscreen();
    CWnd::OnDestroy();
}

// ---- scrolling ----

void CVectorEditCtrl::Scroll(int bar, plat::UINT code, plat::UINT pos) {
    RECT r;
    GetClientRect(&r);
    const int extent = bar == plat::SB_HORZ ? r.right - r.left : r.bottom - r.top;
    int lo = 0, hi = 0;
    plat::GetScrollRange(m_hWnd, bar, &lo, &hi);
    const int old = plat::GetScrollPos(m_hWnd, bar);
    int next = old;
    switch (code) {
    case plat::SB_LINEUP:
        next -= extent / 20;
        break;
    case plat::SB_LINEDOWN:
        next += extent / 20;
        break;
    case plat::SB_PAGEUP:
        next -= extent / 5;
        break;
    case plat::SB_PAGEDOWN:
        next += extent / 5;
        break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK:
        next = int(pos);
        break;
    case plat::SB_TOP:
        next = 0;
        break;
    case plat::SB_BOTTOM:
        next = hi;
        break;
    default:
        // Other codes, such as the end of scrolling, move nothing and need no repaint.
        return;
    }
    // Steps may run past either end; a hidden bar has the range 0 to 0 and so stays at 0.
    next = Clamp(next, lo, hi);
    if (next != old) {
        plat::SetScrollPos(m_hWnd, bar, next, plat::TRUE);
        if (bar == plat::SB_HORZ)
            plat::ScrollWindow(m_hWnd, old - next, 0, nullptr, nullptr);
        else
            plat::ScrollWindow(m_hWnd, 0, old - next, nullptr, nullptr);
    }
    Repaint();
}

void CVectorEditCtrl::OnHScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar*) {
    Scroll(plat::SB_HORZ, code, pos);
    Default();
}

void CVectorEditCtrl::OnVScroll(plat::UINT code, plat::UINT pos, plat::CScrollBar*) {
    Scroll(plat::SB_VERT, code, pos);
    Default();
}

void RegisterVectorEditCtrlResources(plat::ModuleHandle module) {
    plat::RegisterResources(module, kVectorResources, std::size(kVectorResources));
}

} // namespace hvc
