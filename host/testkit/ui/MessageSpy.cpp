/*
 * Watches the messages delivered to windows and writes each as a line made of window name, message
 * name and the parameters that matter for it. The constructor installs an observer that passes
 * each message to Record, which learns window names, applies the filters and adds the line. Take
 * hands the lines over and starts a new list. Names and filters can be changed between messages
 * and affect only the lines written afterwards.
 */
#include <testkit/MessageSpy.h>

#include <platform/ui/ScrollBar.h>

#include <cstdio>

namespace testkit {

using namespace plat;

namespace {

struct MessageNameEntry {
    UINT message;
    const char* name;
};

constexpr MessageNameEntry kNames[] = {
    {WM_NULL, "WM_NULL"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_ENABLE, "WM_ENABLE"},
    {WM_SETREDRAW, "WM_SETREDRAW"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"},
    {WM_CANCELMODE, "WM_CANCELMODE"},
    {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
    {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
    {WM_SETFONT, "WM_SETFONT"},
    {WM_GETFONT, "WM_GETFONT"},
    {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
    {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
    {WM_NOTIFY, "WM_NOTIFY"},
    {WM_HELP, "WM_HELP"},
    {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
    {WM_STYLECHANGING, "WM_STYLECHANGING"},
    {WM_STYLECHANGED, "WM_STYLECHANGED"},
    {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"},
    {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
    {WM_NCHITTEST, "WM_NCHITTEST"},
    {WM_NCPAINT, "WM_NCPAINT"},
    {WM_NCACTIVATE, "WM_NCACTIVATE"},
    {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
    {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
    {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
    {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
    {WM_NCRBUTTONDOWN, "WM_NCRBUTTONDOWN"},
    {WM_NCRBUTTONUP, "WM_NCRBUTTONUP"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
    {WM_SYSKEYUP, "WM_SYSKEYUP"},
    {WM_SYSCHAR, "WM_SYSCHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_TIMER, "WM_TIMER"},
    {WM_HSCROLL, "WM_HSCROLL"},
    {WM_VSCROLL, "WM_VSCROLL"},
    {WM_INITMENU, "WM_INITMENU"},
    {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
    {WM_MENUSELECT, "WM_MENUSELECT"},
    {WM_UNINITMENUPOPUP, "WM_UNINITMENUPOPUP"},
    {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
    {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
    {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
    {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
    {WM_MBUTTONUP, "WM_MBUTTONUP"},
    {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
    {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
    {WM_ENTERMENULOOP, "WM_ENTERMENULOOP"},
    {WM_EXITMENULOOP, "WM_EXITMENULOOP"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    {WM_DESTROYCLIPBOARD, "WM_DESTROYCLIPBOARD"},
    {WM_RENDERFORMAT, "WM_RENDERFORMAT"},
};

// Pads to at least four digits: 0x1F gives 0x001F.
std::string Hex(uintptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04lX", static_cast<unsigned long>(v));
    return buf;
}

std::string Num(long long v) {
    return std::to_string(v);
}

} // namespace

MessageSpy::MessageSpy() {
    // Left out by default; Keep brings one of them back.
    for (UINT m : {WM_NCHITTEST, WM_SETCURSOR, WM_GETMINMAXINFO, WM_GETTEXT, WM_GETTEXTLENGTH, WM_GETFONT,
                   WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORDLG, WM_GETDLGCODE})
        ignored_.insert(m);
    // The observer holds a pointer to this spy, so the spy must stay where it is while installed.
    // The observer it replaces isn't called meanwhile, and spies that overlap have to end in
    // reverse order for the right one to be put back.
    previous_ = SetMessageObserver([this](const DeliveredMessage& m) { Record(m); });
}

MessageSpy::~MessageSpy() {
    SetMessageObserver(previous_);
}

// Replaces any earlier name, including one learned from the window's title.
void MessageSpy::Name(HWND hwnd, const std::string& name) {
    names_[hwnd] = name;
}

void MessageSpy::Keep(UINT message) {
    ignored_.erase(message);
}

void MessageSpy::Ignore(UINT message) {
    ignored_.insert(message);
}

// Replaces the earlier choice; an empty list lifts the limit, because Record treats an empty set
// as all windows.
void MessageSpy::Only(std::initializer_list<HWND> windows) {
    only_ = std::set<HWND>(windows);
}

std::vector<std::string> MessageSpy::Take() {
    std::vector<std::string> out;
    // The swap leaves the member empty, so a call returns just the lines since the one before.
    out.swap(lines_);
    return out;
}

std::string MessageSpy::MessageName(UINT message) {
    for (const auto& e : kNames)
        if (e.message == message)
            return e.name;
    // Private messages are shown by their offset: WM_USER is 0x0400, so 0x0405 becomes WM_USER+5.
    // From WM_APP on, and for other messages not in the table, the hexadecimal value is shown.
    if (message >= WM_USER && message < WM_APP)
        return "WM_USER+" + Num(message - WM_USER);
    return Hex(message);
}

std::string MessageSpy::WindowName(HWND hwnd) const {
    if (!hwnd)
        return "0";
    auto it = names_.find(hwnd);
    if (it != names_.end())
        return it->second;
    // An unnamed window shows its handle with # in place of 0x, as in #001F.
    return "#" + Hex(reinterpret_cast<uintptr_t>(hwnd)).substr(2);
}

// Picks the parameters by message, as the meaning of wParam and lParam differs from one to the
// next. An empty result makes Record write the line without them.
std::string MessageSpy::Params(const DeliveredMessage& m) const {
    auto win = [&](uintptr_t v) { return WindowName(reinterpret_cast<HWND>(v)); };
    // Both halves are read as signed 16-bit values, since positions can lie left of or above the
    // origin: lParam 0xFFFF0005 gives 5 and -1.
    auto lo = [](uintptr_t v) { return Num(int16_t(LOWORD(v))); };
    auto hi = [](uintptr_t v) { return Num(int16_t(HIWORD(v))); };
    switch (m.message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return win(m.wParam);
    case WM_CAPTURECHANGED:
        return win(uintptr_t(m.lParam));
    case WM_ACTIVATE: {
        static const char* const kStates[] = {"WA_INACTIVE", "WA_ACTIVE", "WA_CLICKACTIVE"};
        WORD state = LOWORD(m.wParam);
        // The test keeps the index within the three names; another state shows as a question mark.
        return std::string(state < 3 ? kStates[state] : "?") + " " + win(uintptr_t(m.lParam));
    }
    case WM_NCACTIVATE:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
        return Num(m.wParam ? 1 : 0);
    case WM_SIZE:
        return lo(uintptr_t(m.lParam)) + "x" + hi(uintptr_t(m.lParam));
    case WM_MOVE:
        return lo(uintptr_t(m.lParam)) + "," + hi(uintptr_t(m.lParam));
    case WM_PARENTNOTIFY:
        // The low word of wParam is the child's event. For creation and destruction lParam is the
        // child window, otherwise it holds the mouse position.
        return MessageName(LOWORD(m.wParam)) + " " +
               (LOWORD(m.wParam) == WM_CREATE || LOWORD(m.wParam) == WM_DESTROY
                    ? win(uintptr_t(m.lParam))
                    : lo(uintptr_t(m.lParam)) + "," + hi(uintptr_t(m.lParam)));
    case WM_TIMER:
        return Num(static_cast<long long>(m.wParam));
    case WM_COMMAND:
        return Num(LOWORD(m.wParam)) + " " + Num(HIWORD(m.wParam));
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself, so they are masked off: 0xF012 shows as
        // 0xF010, plain SC_MOVE.
        return Hex(m.wParam & 0xFFF0);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return Num(LOWORD(m.wParam)) + " " + hi(m.wParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return Hex(m.wParam);
    case WM_CHAR:
    case WM_SYSCHAR:
        // Printable ASCII stands for itself; the rest is shown in hexadecimal, so Enter appears as
        // 0x000D and can't break the line.
        return m.wParam >= 0x20 && m.wParam < 0x7F ? std::string(1, char(m.wParam)) : Hex(m.wParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CONTEXTMENU:
        // A context menu opened by keyboard has lParam -1 and shows as -1,-1.
        return lo(uintptr_t(m.lParam)) + "," + hi(uintptr_t(m.lParam));
    case WM_MOUSEACTIVATE:
        // The low word is the hit-test code, which can be negative, and the high word is the mouse
        // message behind it.
        return win(m.wParam) + " " + lo(uintptr_t(m.lParam)) + " " + MessageName(HIWORD(uintptr_t(m.lParam)));
    case WM_SETCURSOR:
        return win(m.wParam) + " " + lo(uintptr_t(m.lParam)) + " " + MessageName(HIWORD(uintptr_t(m.lParam)));
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
        return Num(static_cast<long long>(m.wParam));
    default:
        return {};
    }
}

void MessageSpy::Record(const DeliveredMessage& m) {
    // Comes before the filters, so a window gets its title as name even if this message or this
    // window is left out. A name given earlier stays. lpszName may be a resource number instead of
    // a pointer, so that is tested before its first character is read.
    if (m.message == WM_NCCREATE && m.lParam) {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(m.lParam);
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName) && cs->lpszName[0] && !names_.count(m.hwnd))
            names_[m.hwnd] = cs->lpszName;
    }
    if (ignored_.count(m.message) || (!only_.empty() && !only_.count(m.hwnd)))
        return;
    std::string line = WindowName(m.hwnd) + " " + MessageName(m.message);
    std::string params = Params(m);
    if (!params.empty())
        line += " " + params;
    lines_.push_back(line);
}

} // namespace testkit
