// Tooltips: tools are windows or areas of a window; mouse messages relayed
// to the tip (TTM_RELAYEVENT) start the hover delay on the tick clock, and
// when it runs out the tip asks for its text (TTN_NEEDTEXT for a callback
// text) and shows it beside the pointer.
#include "ControlKit.h"

#include <platform/base/Text.h>
#include <platform/ui/Input.h>

#include <algorithm>

namespace plat {

namespace {

constexpr uintptr_t kHoverTimer = 1;

// One registered area or window. The text is the tip's own copy; with callback set it stays empty
// and the owner is asked when the tip is about to show.
struct Tool {
    TOOLINFO info{};
    std::string text;
    bool callback = false;
};

struct TipState {
    std::vector<Tool> tools;
    bool active = true;
    UINT initialDelay = 0; // 0: the double-click time
    // hovered is the tool under the pointer, set as soon as it is entered; shown is the tool whose
    // tip is visible, set after the delay. Both are indexes into tools, or -1.
    int hovered = -1;
    int shown = -1;
    // Screen position of the latest relayed mouse move.
    POINT at{0, 0};
};

// A TTF_IDISHWND tool is a whole window, whose handle is in uId. Other tools are rectangles in
// client coordinates of their owner, with right and bottom exclusive.
bool Contains(const Tool& tool, HWND hwnd, POINT client) {
    if (tool.info.uFlags & TTF_IDISHWND)
        return reinterpret_cast<HWND>(tool.info.uId) == hwnd;
    const RECT& r = tool.info.rect;
    return tool.info.hwnd == hwnd && client.x >= r.left && client.x < r.right && client.y >= r.top &&
           client.y < r.bottom;
}

// A tool is identified by its owner window and uId together; rectangle and text play no part.
int Find(const TipState& s, const TOOLINFO* info) {
    if (info == nullptr)
        return -1;
    for (size_t i = 0; i < s.tools.size(); ++i)
        if (s.tools[i].info.hwnd == info->hwnd && s.tools[i].info.uId == info->uId)
            return int(i);
    return -1;
}

// Also cancels a delay still running, so it is called even when no tip is visible. The owner hears
// TTN_POP just for a tip that was shown. hovered is left to the caller.
void Pop(HWND tip, TipState& s) {
    KillTimer(tip, kHoverTimer);
    if (s.shown >= 0) {
        NMHDR hdr{tip, 0, TTN_POP};
        SendMessage(s.tools[size_t(s.shown)].info.hwnd, WM_NOTIFY, 0, LPARAM(&hdr));
        ShowWindow(tip, SW_HIDE);
    }
    s.shown = -1;
}

std::string TextOf(HWND tip, Tool& tool) {
    if (!tool.callback)
        return tool.text;
    NMTTDISPINFO info{};
    info.hdr = {tip, tool.info.uId, TTN_NEEDTEXT};
    info.uFlags = tool.info.uFlags;
    info.lParam = tool.info.lParam;
    SendMessage(tool.info.hwnd, WM_NOTIFY, WPARAM(tool.info.uId), LPARAM(&info));
    // The owner may point lpszText at a string of its own or fill szText. The callback marker and
    // resource ids are not string addresses and must not be read as such.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(info.lpszText))
        return info.lpszText;
    // Ends the text even if the owner filled the buffer to its last character.
    info.szText[sizeof info.szText - 1] = 0;
    return info.szText;
}

// Runs when the hover delay ends. A callback owner is asked anew for each showing, so its text may
// change between them; an empty answer shows nothing.
void Show(HWND tip, TipState& s) {
    if (s.hovered < 0 || !s.active)
        return;
    Tool& tool = s.tools[size_t(s.hovered)];
    const std::string text = TextOf(tip, tool);
    if (text.empty())
        return;
    // WM_PAINT draws the window text, not the tool's, so it has to be set here.
    SetWindowText(tip, text.c_str());
    HDC hdc = GetDC(tip);
    // Measured in the font WM_PAINT draws with, so that the window fits the text.
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(tip));
    SIZE size{0, 0};
    GetTextExtentPoint32(hdc, text.c_str(), int(text.size()), &size);
    SelectObject(hdc, old);
    ReleaseDC(tip, hdc);
    // Placed 12 right of and 20 below the pointer, with a margin around the text: 60 by 13 gives a
    // window of 70 by 19. SWP_NOACTIVATE leaves the focus where it was.
    SetWindowPos(tip, HWND_TOPMOST, s.at.x + 12, s.at.y + 20, size.cx + 10, size.cy + 6,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.shown = s.hovered;
    NMHDR hdr{tip, tool.info.uId, TTN_SHOW};
    SendMessage(tool.info.hwnd, WM_NOTIFY, 0, LPARAM(&hdr));
}

void Relay(HWND tip, TipState& s, const MSG* msg) {
    if (msg == nullptr || !s.active)
        return;
    if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN) {
        // Forgetting the hovered tool lets the next move over it start a fresh delay.
        Pop(tip, s);
        s.hovered = -1;
        return;
    }
    if (msg->message != WM_MOUSEMOVE)
        return;
    POINT client{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    // Where tools overlap, the one added first wins.
    int over = -1;
    for (size_t i = 0; i < s.tools.size() && over < 0; ++i)
        if (Contains(s.tools[i], msg->hwnd, client))
            over = int(i);
    // Updated even while the tool stays the same, so the tip appears where the pointer is when the
    // delay ends, not where it entered.
    s.at = client;
    ClientToScreen(msg->hwnd, &s.at);
    // Moves within one tool do not restart the delay; it counts from the moment of entry.
    if (over == s.hovered)
        return;
    Pop(tip, s);
    s.hovered = over;
    if (over >= 0)
        SetTimer(tip, kHoverTimer, s.initialDelay ? s.initialDelay : GetDoubleClickTime(), nullptr);
}

LRESULT TipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<TipState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    TipState* s = kit::StateOf<TipState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<TipState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCHITTEST:
        // Lets mouse input pass to the window beneath, so the tip does not come between the
        // pointer and its tool.
        return HTTRANSPARENT;
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        kit::Fill(hdc, r, RGB(255, 255, 225));
        kit::Frame(hdc, r, kit::kBorder);
        HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
        kit::Text(hdc, kit::TextOf(hwnd), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                  kit::kText);
        SelectObject(hdc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kHoverTimer) {
            // Timers repeat until killed; this makes the hover delay fire once.
            KillTimer(hwnd, kHoverTimer);
            Show(hwnd, *s);
        }
        return 0;
    case TTM_ADDTOOL: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
        if (info == nullptr || info->cbSize < sizeof(TOOLINFO) - sizeof(LPARAM) || s->tools.size() >= 10000)
            return FALSE;
        Tool tool;
        tool.info = *info;
        // The marker is checked before the string is copied, since it is not a real address. The
        // caller's pointer is then dropped and its buffer need not outlive the call.
        tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
        if (!tool.callback && info->lpszText && !IS_INTRESOURCE(info->lpszText))
            tool.text = info->lpszText;
        tool.info.lpszText = nullptr;
        s->tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOL: {
        const int at = Find(*s, reinterpret_cast<const TOOLINFO*>(lParam));
        if (at >= 0) {
            // Pop must come before the erase, because it looks up the owner through the shown
            // index.
            if (s->shown == at || s->hovered == at) {
                Pop(hwnd, *s);
                s->hovered = -1;
            }
            s->tools.erase(s->tools.begin() + at);
        }
        return 0;
    }
    case TTM_UPDATETIPTEXT: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
        const int at = Find(*s, info);
        if (at >= 0) {
            // Changes the stored text; a tip already visible keeps its window text until it is
            // shown again.
            Tool& tool = s->tools[size_t(at)];
            tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
            tool.text =
                !tool.callback && info->lpszText && !IS_INTRESOURCE(info->lpszText) ? info->lpszText : "";
        }
        return 0;
    }
    case TTM_GETTEXT: {
        auto* info = reinterpret_cast<TOOLINFO*>(lParam);
        const int at = Find(*s, info);
        // wParam is the buffer's size, taken as 80 when zero. For a callback tool the stored text
        // is empty, and the owner is not asked.
        if (at >= 0 && info->lpszText)
            CopyTruncated(info->lpszText, wParam ? size_t(wParam) : 80, s->tools[size_t(at)].text.c_str());
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return LRESULT(s->tools.size());
    case TTM_RELAYEVENT:
        Relay(hwnd, *s, reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_ACTIVATE:
        s->active = wParam != 0;
        if (!s->active)
            Pop(hwnd, *s);
        return 0;
    case TTM_SETDELAYTIME:
        // A delay of 0 brings back the double-click time. The other delay kinds are accepted
        // without effect.
        if (wParam == TTDT_INITIAL || wParam == TTDT_AUTOMATIC)
            s->initialDelay = UINT(LOWORD(uintptr_t(lParam)));
        return 0;
    case TTM_POP:
        Pop(hwnd, *s);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterTooltips() {
    RegisterControlClass(TOOLTIPS_CLASS, TipProc, CS_SAVEBITS);
}
} // namespace kit

} // namespace plat
