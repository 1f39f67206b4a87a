// The header control: column titles whose dividers the mouse drags, telling
// the parent before (HDN_BEGINTRACK may refuse), during and after.
#include "ControlKit.h"

#include <platform/base/Text.h>

#include <algorithm>

namespace plat {

namespace {

// Implements the header window class. HeaderProc gives each window a HeaderState holding the
// columns and the mouse gesture in progress, and the HDM_ messages read or change that state. A
// left press either starts a divider drag, if the parent agrees, or presses a column title when
// the control has button style. Moves and the release then go through Track, which reports to the
// parent and changes the width. Notify carries the traffic to the parent, whose non-zero answer
// vetoes a pending change.
constexpr int kGrip = 4; // pixels either side of a divider that grab it

struct Column {
    std::string text;
    // This default stands when an inserted item's mask lacks HDI_WIDTH, because Store skips fields
    // the mask does not name.
    int width = 50;
    int format = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
};

struct HeaderState {
    std::vector<Column> columns;
    // Index of the column whose right divider is being dragged, or -1. Track indexes columns with
    // it, so it must be valid when Track is called.
    int tracking = -1;
    int trackStartX = 0;
    // Width at the moment of the press. Each move is computed from this and trackStartX, not from
    // the previous move, so clamping at zero does not accumulate an error.
    int trackStartWidth = 0;
    int pressed = -1;
};

int Height(HWND hwnd) {
    return kit::FontHeight(kit::ControlFont(hwnd)) + 8;
}

// Sums the widths to the left, so the index must name an existing column. With widths 50 and 80,
// index 1 spans 50 to 130.
RECT ItemRect(const HeaderState& s, int index, int height) {
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += s.columns[size_t(i)].width;
    return {x, 0, x + s.columns[size_t(index)].width, height};
}

LRESULT Notify(HWND hwnd, UINT code, int item, HDITEM* hdi = nullptr) {
    // The structure can live on the stack because SendMessage returns after the parent has handled
    // the notification. Anything the parent writes through hdi is visible to the caller
    // afterwards.
    NMHEADER n{{hwnd, uintptr_t(GetDlgCtrlID(hwnd)), code}, item, 0, hdi};
    return SendMessage(GetParent(hwnd), WM_NOTIFY, n.hdr.idFrom, LPARAM(&n));
}

// The divider under x (the right edge of column i), or -1.
int DividerAt(const HeaderState& s, int x) {
    int edge = 0;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        edge += s.columns[i].width;
        // Both ends count: an edge at 50 is grabbed from 46 to 54. Where the zones of two dividers
        // overlap, the left column wins.
        if (x >= edge - kGrip && x <= edge + kGrip)
            return int(i);
    }
    return -1;
}

int ColumnAt(const HeaderState& s, int x) {
    int left = 0;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        // The right edge belongs to the next column, so neighbours never both match and a
        // zero-width column matches nothing.
        if (x >= left && x < left + s.columns[i].width)
            return int(i);
        left += s.columns[i].width;
    }
    return -1;
}

void Paint(HWND hwnd, HDC hdc, const HeaderState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::Fill(hdc, r, kit::kField);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    for (size_t i = 0; i < s.columns.size(); ++i) {
        RECT item = ItemRect(s, int(i), r.bottom);
        if (int(i) == s.pressed)
            kit::Fill(hdc, item, kit::kPressed);
        kit::Fill(hdc, {item.right - 1, item.top + 3, item.right, item.bottom - 3}, kit::kLightBorder);
        RECT text{item.left + 6, item.top, item.right - 6, item.bottom};
        // The low two bits of the format hold the justification. Masking them keeps flags such as
        // HDF_STRING out of the comparison.
        const int align = s.columns[i].format & 3;
        kit::Text(hdc, s.columns[i].text, text,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS |
                      (align == HDF_CENTER  ? DT_CENTER
                       : align == HDF_RIGHT ? DT_RIGHT
                                            : DT_LEFT),
                  kit::kText);
    }
    kit::Fill(hdc, {r.left, r.bottom - 1, r.right, r.bottom}, kit::kLightBorder);
    // The old font goes back in so that the device context does not keep the control's font
    // selected after painting.
    SelectObject(hdc, old);
}

// Copies just the fields named in the mask. HDI_TEXT with a null pointer leaves the old text, and
// a negative width is stored as 0.
void Store(Column& c, const HDITEM& item) {
    if ((item.mask & HDI_TEXT) && item.pszText)
        c.text = item.pszText;
    if (item.mask & HDI_WIDTH)
        c.width = std::max(0, item.cxy);
    if (item.mask & HDI_FORMAT)
        c.format = item.fmt;
    if (item.mask & HDI_LPARAM)
        c.data = item.lParam;
}

LRESULT SetItem(HWND hwnd, HeaderState& s, WPARAM index, HDITEM* item) {
    if (item == nullptr || index >= s.columns.size())
        return FALSE;
    // The parent sees the item before it is stored and may refuse with a non-zero answer. Store
    // runs afterwards on the same structure, so edits the parent makes to it take effect.
    if (Notify(hwnd, HDN_ITEMCHANGING, int(index), item))
        return FALSE;
    Store(s.columns[index], *item);
    Notify(hwnd, HDN_ITEMCHANGED, int(index), item);
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

void Track(HWND hwnd, HeaderState& s, int x, UINT code) {
    HDITEM item{};
    item.mask = HDI_WIDTH;
    // A drag from x 100 at width 50 gives 80 at x 130. At x 20 the sum is -30, which is raised to
    // 0.
    item.cxy = std::max(0, s.trackStartWidth + x - s.trackStartX);
    if (code == HDN_ENDTRACK) {
        Notify(hwnd, HDN_ENDTRACK, s.tracking, &item);
        // The final width goes through SetItem, so the parent also gets the changing and changed
        // notifications for it.
        SetItem(hwnd, s, WPARAM(s.tracking), &item);
        return;
    }
    if (Notify(hwnd, HDN_TRACK, s.tracking, &item) == 0) {
        s.columns[size_t(s.tracking)].width = item.cxy;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<HeaderState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    HeaderState* s = kit::StateOf<HeaderState>(hwnd);
    // Messages that arrive before WM_NCCREATE has made the state, or after WM_NCDESTROY has
    // deleted it, get default handling.
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<HeaderState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so erasing first would add nothing but
        // flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lParam);
        // Dividers are tested before titles, since their grip zones lie over the columns on both
        // sides.
        const int divider = DividerAt(*s, x);
        if (divider >= 0) {
            HDITEM item{};
            item.mask = HDI_WIDTH;
            item.cxy = s->columns[size_t(divider)].width;
            if (Notify(hwnd, HDN_BEGINTRACK, divider, &item))
                return 0;
            s->tracking = divider;
            s->trackStartX = x;
            // Read back after the notification, so a width the parent wrote into the item becomes
            // the drag's starting width.
            s->trackStartWidth = item.cxy;
        } else if (kit::StyleOf(hwnd) & HDS_BUTTONS) {
            s->pressed = ColumnAt(*s, x);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        // With the capture held, moves and the release reach this window even when the pointer has
        // left it.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking >= 0)
            Track(hwnd, *s, GET_X_LPARAM(lParam), HDN_TRACK);
        return 0;
    case WM_LBUTTONUP: {
        // Releasing the capture sends WM_CAPTURECHANGED, which forgets the
        // drag: take what it was first.
        const int tracking = s->tracking, pressed = s->pressed;
        s->tracking = s->pressed = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (tracking >= 0) {
            // Track takes the column from the state, so the saved index is put back for this one
            // call.
            s->tracking = tracking;
            Track(hwnd, *s, GET_X_LPARAM(lParam), HDN_ENDTRACK);
            s->tracking = -1;
        } else if (pressed >= 0) {
            InvalidateRect(hwnd, nullptr, FALSE);
            // A click counts if the button comes up over the column it went down on. Sliding off
            // first cancels it.
            if (ColumnAt(*s, GET_X_LPARAM(lParam)) == pressed)
                Notify(hwnd, HDN_ITEMCLICK, pressed);
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const int divider = DividerAt(*s, GET_X_LPARAM(lParam));
        if (divider >= 0)
            Notify(hwnd, HDN_DIVIDERDBLCLICK, divider);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // If another window takes the capture, the gesture is dropped here, and a later button-up
        // finds both indices at -1 and notifies nobody.
        s->tracking = -1;
        s->pressed = -1;
        return 0;
    case HDM_GETITEMCOUNT:
        return LRESULT(s->columns.size());
    case HDM_INSERTITEM: {
        const auto* item = reinterpret_cast<const HDITEM*>(lParam);
        if (item == nullptr || s->columns.size() >= 10000)
            return -1;
        Column c;
        Store(c, *item);
        // A position past the end appends: with 3 columns, 99 becomes 3. A negative one turns into
        // a huge unsigned value and appends too.
        const size_t at = std::min(size_t(wParam), s->columns.size());
        s->columns.insert(s->columns.begin() + long(at), c);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(at);
    }
    case HDM_DELETEITEM:
        if (wParam >= s->columns.size())
            return FALSE;
        s->columns.erase(s->columns.begin() + long(wParam));
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case HDM_GETITEM: {
        auto* item = reinterpret_cast<HDITEM*>(lParam);
        if (item == nullptr || wParam >= s->columns.size())
            return FALSE;
        const Column& c = s->columns[wParam];
        if (item->mask & HDI_WIDTH)
            item->cxy = c.width;
        // Text needs a buffer and a positive size from the caller. Without them it is skipped, and
        // the call still returns TRUE.
        if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0)
            CopyTruncated(item->pszText, size_t(item->cchTextMax), c.text.c_str());
        if (item->mask & HDI_FORMAT)
            item->fmt = c.format;
        if (item->mask & HDI_LPARAM)
            item->lParam = c.data;
        return TRUE;
    }
    case HDM_SETITEM:
        return SetItem(hwnd, *s, wParam, reinterpret_cast<HDITEM*>(lParam));
    case HDM_GETITEMRECT:
        if (lParam == 0 || wParam >= s->columns.size())
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(*s, int(wParam), Height(hwnd));
        return TRUE;
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr)
            return FALSE;
        RECT& area = *layout->prc;
        const int height = Height(hwnd);
        *layout->pwpos = {hwnd, nullptr, area.left, area.top, area.right - area.left, height, 0};
        // The position above was taken from the old top, so this must come after it. With a top of
        // 10 and a height of 24, the header sits at 10 and the remaining area starts at 34.
        area.top += height;
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterHeader() {
    RegisterControlClass(WC_HEADER, HeaderProc);
}
} // namespace kit

} // namespace plat
