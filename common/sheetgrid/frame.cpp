// The frame and draw window procedures, the component's window classes and
// resources.
#include <algorithm>
#include <cstring>
#include <new>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

#include "context.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// Frame state bits in extra word 4.
constexpr intptr_t kFrameUnusable = 1;
// Set for the whole life of the frame. Together with a cleared kFrameUnusable it says that a view
// ought to be attached, which is how FrameProc tells a lost view from a window still being built
// or torn down.
constexpr intptr_t kFrameCreated = 2;
// A byte offset into the 16 extra bytes that the frame class reserves; the view pointer occupies
// offset 0.
constexpr int kFrameStateWord = 8;

// The component's pictures: 16 x 16, one character a pixel ('#' black,
// '.' white, ' ' transparent).
constexpr char kSheetCursor[] = "##              "
                                "#.#             "
                                "#..#            "
                                "#...#           "
                                "#....#          "
                                "#.....#         "
                                "#......#        "
                                "#.......#       "
                                "#....#####      "
                                "#..#..#         "
                                "#.# #..#        "
                                "##  #..#        "
                                "     #..#       "
                                "     #..#       "
                                "      ##        "
                                "                ";
constexpr char kColumnBorderCursor[] = "       ##       "
                                       "       ##       "
                                       "       ##       "
                                       "   #   ##   #   "
                                       "  ##   ##   ##  "
                                       " ############## "
                                       "################"
                                       " ############## "
                                       "  ##   ##   ##  "
                                       "   #   ##   #   "
                                       "       ##       "
                                       "       ##       "
                                       "       ##       "
                                       "                "
                                       "                "
                                       "                ";
constexpr char kRowBorderCursor[] = "       #        "
                                    "      ###       "
                                    "     #####      "
                                    "    #######     "
                                    "       #        "
                                    "       #        "
                                    "################"
                                    "################"
                                    "       #        "
                                    "       #        "
                                    "    #######     "
                                    "     #####      "
                                    "      ###       "
                                    "       #        "
                                    "                "
                                    "                ";
constexpr char kHiddenColumnCursor[] = "      #  #      "
                                       "      #  #      "
                                       "      #  #      "
                                       "   #  #  #  #   "
                                       "  ##  #  #  ##  "
                                       " ############## "
                                       "################"
                                       " ############## "
                                       "  ##  #  #  ##  "
                                       "   #  #  #  #   "
                                       "      #  #      "
                                       "      #  #      "
                                       "      #  #      "
                                       "                "
                                       "                "
                                       "                ";
constexpr char kHiddenRowCursor[] = "       #        "
                                    "      ###       "
                                    "     #####      "
                                    "    #######     "
                                    "       #        "
                                    "################"
                                    "                "
                                    "################"
                                    "       #        "
                                    "    #######     "
                                    "     #####      "
                                    "      ###       "
                                    "       #        "
                                    "                "
                                    "                "
                                    "                ";
constexpr char kSheetIcon[] = "################"
                              "#..#..#..#..#..#"
                              "################"
                              "#..#..#..#..#..#"
                              "#..#..#..#..#..#"
                              "################"
                              "#..#..#..#..#..#"
                              "#..#..#..#..#..#"
                              "################"
                              "#..#..#..#..#..#"
                              "#..#..#..#..#..#"
                              "################"
                              "#..#..#..#..#..#"
                              "#..#..#..#..#..#"
                              "################"
                              "                ";

// Subtracting 1 from each size leaves out the string's terminating zero, so exactly 16 * 16 = 256
// picture characters are registered.
const ResourceEntry kWksResources[] = {
    {ResourceType::Icon, kWksIcon, nullptr, kSheetIcon, sizeof kSheetIcon - 1},
    {ResourceType::Cursor, kWksCursorSheet, nullptr, kSheetCursor, sizeof kSheetCursor - 1},
    {ResourceType::Cursor, kWksCursorColumnBorder, nullptr, kColumnBorderCursor,
     sizeof kColumnBorderCursor - 1},
    {ResourceType::Cursor, kWksCursorRowBorder, nullptr, kRowBorderCursor, sizeof kRowBorderCursor - 1},
    {ResourceType::Cursor, kWksCursorHiddenColumn, nullptr, kHiddenColumnCursor,
     sizeof kHiddenColumnCursor - 1},
    {ResourceType::Cursor, kWksCursorHiddenRow, nullptr, kHiddenRowCursor, sizeof kHiddenRowCursor - 1},
};

// The draw window stores nothing of its own, so its view is looked up through the parent frame.
// The result is null when there is no parent or the frame has no view.
WksView* ViewOfDraw(HWND draw) {
    HWND parent = GetParent(draw);
    return parent != nullptr ? WksView::FromFrame(parent) : nullptr;
}

// Sends a copy of the help data in which the control is replaced by the named window, leaving the
// sender's structure untouched. Without a receiver or data nothing is sent.
void PassHelp(HWND to, HWND named, LPARAM lParam) {
    if (to == nullptr || lParam == 0)
        return;
    HELPINFO info = *reinterpret_cast<const HELPINFO*>(lParam);
    info.iCtrlId = GetDlgCtrlID(named);
    info.hItemHandle = named;
    SendMessage(to, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Builds the grid and the view and ties them to the frame. Each failure gives back what was made
// before it and returns FALSE, which makes the window's creation fail.
LRESULT FrameNcCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The frame starts out unusable, so messages that arrive before the view is stored are not
    // reported as an internal error.
    SetWindowLongPtr(hwnd, kFrameStateWord, kFrameCreated | kFrameUnusable);
    DWORD style = DWORD(GetWindowLong(hwnd, GWL_STYLE));
    DWORD bars = style & (WS_VSCROLL | WS_HSCROLL);
    // The scroll bar styles are taken off before default processing sees them, so the system adds
    // no bars of its own to the frame. The wish for them survives in bars and becomes view flags
    // below.
    SetWindowLong(hwnd, GWL_STYLE, LONG(style & ~(WS_VSCROLL | WS_HSCROLL)));
    if (!DefWindowProc(hwnd, WM_NCCREATE, wParam, lParam))
        return FALSE;
    if (!WksValidContext(&WksTheContext())) {
        WKS_REPORT(10105, kWksUserError);
        return FALSE;
    }
    WksGrid* grid = WksNewGrid();
    if (grid == nullptr)
        return FALSE;
    auto* view = new (std::nothrow) WksView;
    if (view == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        WksReleaseGrid(grid);
        return FALSE;
    }
    view->grid = grid;
    view->frame = hwnd;
    view->frameStyle = bars;
    if (!grid->AddView(view)) {
        delete view;
        WksReleaseGrid(grid);
        return FALSE;
    }
    // The pointer is stored before the unusable bit is cleared further down, so a frame without
    // that bit has been given its view.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(view));
    if (bars & WS_VSCROLL)
        view->flags |= kWksViewVScroll;
    if (bars & WS_HSCROLL)
        view->flags |= kWksViewHScroll;
    SetWindowLongPtr(hwnd, kFrameStateWord, kFrameCreated);
    // Sent last, when the view is fully linked to its frame and grid and the flags are set.
    view->Notify(131);
    return TRUE;
}

// Undoes FrameNcCreate. The window words are reset first so that the frame keeps no pointer to the
// deleted view, and a later message without a view counts as expected.
void FrameNcDestroy(HWND hwnd, WksView* view) {
    SetWindowLongPtr(hwnd, 0, 0);
    SetWindowLongPtr(hwnd, kFrameStateWord, kFrameCreated | kFrameUnusable);
    // The grid pointer is read out here because the grid is released only after the view that
    // holds it has been deleted.
    WksGrid* grid = view->grid;
    grid->RemoveView(view);
    if (!grid->Views().empty())
        grid->SetUpdatesHeld(!grid->AllRedrawOff());
    delete view;
    WksReleaseGrid(grid);
}

// Creation is handled ahead of the view lookup because no view exists yet. Everything else needs
// one and falls back to default processing without it.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        return FrameNcCreate(hwnd, wParam, lParam);
    WksView* view = WksView::FromFrame(hwnd);
    if (view == nullptr) {
        intptr_t state = GetWindowLongPtr(hwnd, kFrameStateWord);
        // Reports a lost view once: setting the unusable bit afterwards keeps each further message
        // from repeating the report.
        if ((state & kFrameCreated) && !(state & kFrameUnusable)) {
            WKS_REPORT(kWksMsgInternal, kWksUserError);
            SetWindowLongPtr(hwnd, kFrameStateWord, state | kFrameUnusable);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Only the low 16 bits, the part of a window style left to the window class, are passed
        // on. Returning -1 makes the creation fail.
        return view->OnCreate(uint32_t(cs->style) & 0xFFFF) ? 0 : -1;
    }
    case WM_DESTROY:
        view->OnDestroy();
        return 0;
    case WM_NCDESTROY:
        FrameNcDestroy(hwnd, view);
        // The view is already deleted at this point, so only the window handle and the message
        // values may be used.
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
        view->Layout();
        return 0;
    case WM_SETFOCUS:
        // Keyboard input is handled by the draw window, so the frame hands the focus on as soon as
        // it gets it.
        SetFocus(view->drawWindow);
        return 0;
    case WM_WININICHANGE: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        view->OnSettingsChange();
        return r;
    }
    case WM_GETDLGCODE:
        // Asks a surrounding dialog to leave the arrow keys to the grid instead of moving the
        // focus with them.
        return DLGC_WANTARROWS;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Scroll messages that reach the frame are forwarded, so that DrawProc is the one place
        // that turns them into OnScroll calls.
        return SendMessage(view->drawWindow, message, wParam, lParam);
    case WM_HELP: {
        HWND parent = GetParent(hwnd);
        PassHelp(parent, parent, lParam);
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// BeginPaint and EndPaint run even while redraw is off, because the update region must be
// validated or WM_PAINT would keep coming. The plain fill stands in for the background, since the
// class has no brush.
LRESULT DrawPaint(HWND hwnd, WksView* view) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc != nullptr) {
        if (view->flags & kWksViewRedraw)
            view->Paint(dc, ps.rcPaint);
        else
            FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
    }
    EndPaint(hwnd, &ps);
    return 0;
}

// Selection works in client coordinates, while the host is given the original screen position.
// Default processing follows only if the host answers 0.
LRESULT DrawContextMenu(HWND hwnd, WksView* view, WPARAM wParam, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT c = p;
    ScreenToClient(hwnd, &c);
    view->ContextSelect(c.x, c.y);
    int point[2] = {p.x, p.y};
    if (view->Notify(127, point) == 0)
        return DefWindowProc(hwnd, WM_CONTEXTMENU, wParam, lParam);
    return 0;
}

// Translates window messages into view calls. For mouse buttons the host is notified before the
// view acts, so it still sees the state from before the click, and its answer is not used.
LRESULT DrawProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WksView* view = ViewOfDraw(hwnd);
    if (view == nullptr) {
        // Only a draw window without a parent is reported. One whose frame has no view yet, or no
        // longer, goes quietly to default processing.
        if (GetParent(hwnd) == nullptr && message != WM_NCCREATE && message != WM_NCDESTROY)
            WKS_REPORT(kWksMsgInternal, kWksUserError);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Decoded for every message but meaningful only for the mouse ones. The values are signed, so
    // a captured mouse left of or above the window gives negative coordinates.
    int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_PAINT:
        return DrawPaint(hwnd, view);
    case WM_SETFOCUS:
        view->OnFocusGain();
        return 0;
    case WM_KILLFOCUS:
        view->OnFocusLoss(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_KEYDOWN:
        // The low word holds the repeat count of a held key; it is raised to at least 1 so that a
        // key message without a count still acts once.
        view->OnKeyDown(int(wParam), std::max(1, int(LOWORD(uintptr_t(lParam)))));
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYUP:
        view->OnKeyUp(int(wParam));
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_TIMER:
        view->OnTimer(wParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The high word is sign-extended, so 0xFFFF arrives as -1 and not as 65535.
        view->OnScroll(message == WM_VSCROLL, LOWORD(wParam), int(int16_t(HIWORD(wParam))));
        return 0;
    case WM_MOUSEMOVE:
        view->OnMouseMove(x, y);
        return 0;
    case WM_LBUTTONDOWN:
        view->Notify(105);
        view->OnButtonDown(x, y);
        return 0;
    case WM_LBUTTONUP:
        view->Notify(106);
        // Releasing the button ends the mode with 1; losing the capture or a cancel ends it with
        // 0, so the view can tell completion from interruption.
        view->EndMode(1);
        return 0;
    case WM_LBUTTONDBLCLK:
        view->Notify(107);
        view->OnDoubleClick(x, y);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        // The three messages have consecutive numbers, so down, up and double click become codes
        // 108, 109 and 110.
        view->Notify(108 + int(message - WM_RBUTTONDOWN));
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        view->Notify(message == WM_NCLBUTTONDOWN ? 111 : 112);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CONTEXTMENU:
        return DrawContextMenu(hwnd, view, wParam, lParam);
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        view->EndMode(0);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_HELP:
        PassHelp(view->frame, view->frame, lParam);
        return TRUE;
    case WM_GETDLGCODE:
        // Also asks for character messages, which the frame does not do, because the draw window
        // is the one that holds the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// A class that is already registered counts as success, so registering the component's classes
// again does no harm.
bool RegisterOne(const char* name, UINT style, WNDPROC proc, int extra, HICON icon, HCURSOR cursor,
                 HBRUSH brush) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoEx(WksModule(), name, &wc))
        return true;
    // The structure was handed to the failed lookup, so it is reset before the fields are filled
    // in.
    wc = WNDCLASSEX{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = WksModule();
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    return RegisterClassEx(&wc) != 0;
}

} // namespace

HINSTANCE WksModule() {
    return PLAT_THIS_MODULE();
}

HCURSOR WksCursor(unsigned id) {
    // The number itself is passed in the pointer argument, the usual way of naming a resource by
    // its id.
    return LoadCursor(WksModule(), reinterpret_cast<const char*>(uintptr_t(id)));
}

bool WksRegisterWindowClasses() {
    // Must come before the icon lookup below, which searches the entries registered here.
    RegisterResources(WksModule(), kWksResources, sizeof kWksResources / sizeof kWksResources[0]);
    // The address of the resource entry itself serves as the icon handle.
    HICON icon = reinterpret_cast<HICON>(
        const_cast<ResourceEntry*>(FindResource(WksModule(), ResourceType::Icon, kWksIcon)));
    // The 16 extra bytes hold the view pointer and the state word. The frame class is global so
    // that other modules can create frames by name, while the draw class stays local. If the first
    // registration fails the second is not tried.
    return RegisterOne(kWksFrameClass, CS_GLOBALCLASS | CS_DBLCLKS, FrameProc, 16, icon, nullptr, nullptr) &&
           RegisterOne(kWksDrawClass, CS_DBLCLKS, DrawProc, 0, nullptr, nullptr, nullptr);
}
