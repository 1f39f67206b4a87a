// HVMessageBox: the platform's message box rebuilt as a run-time template.
#include <toolbase/MsgBox.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <platform/base/Menu.h>
#include <platform/base/MessageBox.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Responder.h>
#include <toolbase/CallerInstance.h>

#include "BoxIcon.h"
#include "Module.h"

using namespace plat;

namespace {

// Shows a message box by measuring its text, building a dialog template in memory and running it
// as a modal dialog. The call's state lives in a BoxContext on HVMessageBox's stack; it travels as
// the dialog's parameter, is stored in the dialog window, and is found again from there by the
// dialog and icon procedures. Sizes are worked out in pixels and converted to dialog units as
// items are added. For a task-modal box the calling thread's windows are disabled before the
// dialog exists and restored from their recorded states afterwards.
constexpr int kTextWidth = 320;
constexpr int kMarginX = 18;
constexpr int kButtonWidth = 58;
constexpr int kButtonHeight = 28;
// The button width of 58 plus a gap of 16; BuildTemplate takes that 16 off again after the last
// button.
constexpr int kButtonStep = 74;
constexpr int kCheckHeight = 28;
constexpr int kCheckStep = 42;
constexpr int kTextId = 0xFFFF; // -1 in the template's 16 bits
constexpr uint32_t kBoxStyle = 0x80C80080u;
constexpr const char* kIconProcProperty = "HVMessageBox.IconProc";

struct BoxButton {
    int id;
    const char* caption;
};

constexpr BoxButton kBoxOk{IDOK, "OK"}, kBoxCancel{IDCANCEL, "Cancel"}, kBoxAbort{IDABORT, "&Abort"},
    kBoxRetry{IDRETRY, "&Retry"}, kBoxIgnore{IDIGNORE, "&Ignore"}, kBoxYes{IDYES, "&Yes"},
    kBoxNo{IDNO, "&No"}, kBoxHelp{HVMB_IDHELP, "&Help"};

// The buttons of each set; codes past the table show OK.
const std::vector<BoxButton>& ButtonSet(unsigned type) {
    // The index is the button code in the low bits of the type, so the order of the sets is fixed.
    static const std::vector<BoxButton> sets[] = {
        {kBoxOk},
        {kBoxOk, kBoxCancel},
        {kBoxAbort, kBoxRetry, kBoxIgnore},
        {kBoxYes, kBoxNo, kBoxCancel},
        {kBoxYes, kBoxNo},
        {kBoxRetry, kBoxCancel},
    };
    const unsigned code = type & MB_TYPEMASK;
    return sets[code < std::size(sets) ? code : 0];
}

// The platform's icon for the icon field, or null: only the four known
// codes show one.
HICON BoxIcon(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return LoadIcon(nullptr, IDI_HAND);
    case MB_ICONQUESTION:
        return LoadIcon(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION:
        return LoadIcon(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK:
        return LoadIcon(nullptr, IDI_ASTERISK);
    default:
        return nullptr;
    }
}

// What links the running dialog to the call.
struct BoxContext {
    MSGBOXEXTRA* extra = nullptr;
    unsigned flags = 0;
    unsigned type = 0;
    HICON icon = nullptr;
    HMENU systemMenu = nullptr;
    DWORD thread = 0;
    // Filled by the first enumeration, only to size taskWindows for the second.
    size_t taskWindowCount = 0;
    // Each window with its enabled state from before the box, so that one already disabled stays
    // disabled afterwards.
    std::vector<std::pair<HWND, bool>> taskWindows;
};

// ---- measuring and building ----

SIZE MeasureText(HDC dc, const char* text) {
    RECT r{0, 0, kTextWidth, 0};
    DrawText(dc, text, int(std::strlen(text)), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

struct Layout {
    int textW = 0, textH = 0;
};

Layout MeasureBox(const char* text, const char* checkText, bool withCheck) {
    Layout out;
    HDC dc = GetDC(nullptr);
    if (!dc)
        return out;
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const SIZE body = MeasureText(dc, text);
    out.textW = body.cx;
    out.textH = body.cy;
    // The check box text gets 10 pixels more, and the result another 10 for either case: a text
    // 200 wide with a check text 205 wide gives max(200, 215) + 10 = 225.
    if (withCheck)
        out.textW = std::max<int>(out.textW, MeasureText(dc, checkText).cx + 10);
    out.textW += 10;
    // The former font must be back in the context before it is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return out;
}

// Pixels to the dialog units of the system font.
struct Units {
    int x = 8, y = 16;
    // A dialog unit is a quarter of the base width and an eighth of the base height. With the
    // defaults 8 and 16, 320 pixels across become 160 units and 28 pixels down become 14;
    // fractions are dropped.
    int16_t X(int pixels) const { return int16_t(pixels * 4 / x); }
    int16_t Y(int pixels) const { return int16_t(pixels * 8 / y); }
};

void AddItem(DialogTemplateModel& model, const Units& units, const char* cls, uint32_t style, int id, int x,
             int y, int cx, int cy, const char* text) {
    DialogItemModel item;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = units.X(x);
    item.y = units.Y(y);
    item.cx = units.X(cx);
    item.cy = units.Y(cy);
    item.id = uint32_t(id) & 0xFFFF;
    item.className = cls;
    item.text.text = text ? text : "";
    model.items.push_back(std::move(item));
}

// The default button: the first, second or third by the type, the fourth
// with HVMB_DEFBUTTON4; one that is not there falls back to the first.
size_t DefaultButton(unsigned type, unsigned flags, size_t count) {
    size_t index = 0;
    if (flags & HVMB_DEFBUTTON4)
        index = 3;
    else if ((type & MB_DEFMASK) == MB_DEFBUTTON2)
        index = 1;
    else if ((type & MB_DEFMASK) == MB_DEFBUTTON3)
        index = 2;
    // With HVMB_DEFBUTTON4 and two buttons, index 3 is out of range and gives 0; with Abort,
    // Retry, Ignore and Help it picks Help.
    return index < count ? index : 0;
}

void BuildTemplate(DialogTemplateModel& model, const char* text, const char* caption, unsigned type,
                   unsigned flags, const MSGBOXEXTRA* extra, HICON icon) {
    const char* checkText = extra && extra->checkText ? extra->checkText : "";
    const Layout layout = MeasureBox(text, checkText, flags & HVMB_CHECKBOX);
    const LONG base = GetDialogBaseUnits();
    // At least 1 each, because Units divides by them.
    const Units units{std::max(1, int(LOWORD(base))), std::max(1, int(HIWORD(base)))};
    int width = layout.textW + 36;
    int x = kMarginX;
    model.style = kBoxStyle | (type & MB_SYSTEMMODAL ? DS_SYSMODAL : 0);
    model.caption = caption ? caption : "Error";
    // The height of the text band, and then the top of whatever comes below it. The two cases meet
    // at a text height of 34, where both give 70, so short texts keep a minimum band.
    int content = layout.textH >= 34 ? layout.textH + 36 : 70;
    if (icon) {
        const SIZE size = toolbase::IconExtent(icon);
        // The text moves right past the icon: one 32 pixels wide puts it at 68, and the box grows
        // by the same 68. Both icon and text are centred in the band.
        x = size.cx + 36;
        width += size.cx + 36;
        AddItem(model, units, "static", SS_ICON, HVMB_IDICON, kMarginX, (content - size.cy) / 2, size.cx,
                size.cy, "");
    }
    AddItem(model, units, "static", SS_LEFT, kTextId, x, (content - layout.textH) / 2, layout.textW,
            layout.textH, text);
    if (flags & HVMB_CHECKBOX) {
        AddItem(model, units, "button", BS_AUTOCHECKBOX, HVMB_IDCHECK, x, content, layout.textW, kCheckHeight,
                checkText);
        // The check box pushes the buttons down by its own height of 28 and a gap of 14.
        content += kCheckStep;
    }
    std::vector<BoxButton> buttons = ButtonSet(type);
    if (flags & HVMB_HELP)
        buttons.push_back(kBoxHelp);
    // Three buttons take 74 * 3 - 16 = 206 pixels. For a text width of 100 without an icon, width
    // is 136 and 136 - 18 is less than 206, so the box becomes 206 + 18 + 32 = 256 wide and the
    // buttons start at 25, 99 and 173.
    const int row = kButtonStep * int(buttons.size()) - 16;
    if (width - x < row)
        width = row + x + 32;
    // Chosen after Help has been appended, so that Help can be the default too.
    const size_t def = DefaultButton(type, flags, buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
        AddItem(model, units, "button", WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                buttons[i].id, (width - row) / 2 + kButtonStep * int(i), content, kButtonWidth, kButtonHeight,
                buttons[i].caption);
    model.cx = units.X(width);
    // The button height of 28 and 10 pixels below it.
    model.cy = units.Y(content + 38);
}

// ---- the calling thread's other windows ----

void DisableTaskWindows(BoxContext& box) {
    EnumThreadWindows(box.thread, CountTaskWindowsProc, reinterpret_cast<LPARAM>(&box));
    box.taskWindows.reserve(box.taskWindowCount);
    EnumThreadWindows(box.thread, DisableTaskWindowsProc, reinterpret_cast<LPARAM>(&box));
}

// Runs more than once for one box, from BoxCommand and again from HVMessageBox. The list is kept,
// so a repeat sets the same states again; windows destroyed in the meantime are skipped.
void RestoreTaskWindows(BoxContext& box) {
    for (const auto& [window, enabled] : box.taskWindows)
        if (IsWindow(window))
            EnableWindow(window, enabled ? TRUE : FALSE);
}

// ---- the dialog ----

BoxContext* ContextOf(HWND dialog) {
    // Null until InitBox has stored the pointer, so callers must allow for messages that arrive
    // earlier.
    return reinterpret_cast<BoxContext*>(GetWindowLongPtr(dialog, DWLP_USER));
}

void AddMenuItem(HMENU menu, unsigned id, const char* text) {
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, id, text ? text : "");
}

void CentreOnScreen(HWND dialog) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(dialog, &r);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

intptr_t InitBox(HWND dialog, WPARAM wParam, BoxContext& box) {
    // Stored before anything else, since messages sent by the steps below already look the context
    // up.
    SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<intptr_t>(&box));
    // For this message the hook receives the MSGBOXEXTRA as lParam and its answer is ignored,
    // unlike in MsgBoxDlgProc.
    if (box.extra && box.extra->hook)
        box.extra->hook(dialog, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(box.extra));
    if (box.flags & (HVMB_MENUITEM1 | HVMB_MENUITEM2))
        box.systemMenu = GetSystemMenu(dialog, FALSE);
    // A menu flag can only have come from extra, so extra is not null here.
    if (box.systemMenu && (box.flags & HVMB_MENUITEM1))
        AddMenuItem(box.systemMenu, HVMB_IDMENU1, box.extra->menuText1);
    if (box.systemMenu && (box.flags & HVMB_MENUITEM2))
        AddMenuItem(box.systemMenu, HVMB_IDMENU2, box.extra->menuText2);
    if (box.icon)
        if (HWND icon = GetDlgItem(dialog, HVMB_IDICON)) {
            // The old procedure is kept as a property before it is replaced, because IconProc
            // needs it when the window is destroyed.
            SetProp(icon, kIconProcProperty, reinterpret_cast<void*>(GetWindowLongPtr(icon, GWLP_WNDPROC)));
            SetWindowLongPtr(icon, GWLP_WNDPROC, reinterpret_cast<intptr_t>(static_cast<WNDPROC>(&IconProc)));
        }
    CentreOnScreen(dialog);
    // As in the platform's own box, the default button starts with the
    // focus, so that Enter answers it.
    const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID)
        if (HWND button = GetDlgItem(dialog, LOWORD(def))) {
            SetFocus(button);
            // FALSE tells the dialog manager that the focus has been set; TRUE would let it choose
            // the control itself.
            return FALSE;
        }
    return TRUE;
}

void Flip(BoxContext& box, unsigned bit) {
    // Toggles instead of setting, so the caller's starting value counts: a second click brings it
    // back.
    if (box.extra)
        box.extra->state ^= bit;
}

intptr_t BoxCommand(HWND dialog, BoxContext& box, WPARAM wParam) {
    const int id = LOWORD(wParam);
    if (id == HVMB_IDHELP) {
        // Nothing may escape into the dialog loop: a failure of the help
        // call has been reported by then.
        try {
            if (HVCallerInstance* caller = HVGetCallerInstancePtr())
                caller->InvokeHelp(dialog, HVCallerInstance::HELPCMD_CONTEXT,
                                   box.extra ? box.extra->helpContext : 0);
        } catch (...) {
        }
        return TRUE;
    }
    if (id == HVMB_IDCHECK) {
        if (HIWORD(wParam) == BN_CLICKED)
            Flip(box, HVMB_STATE_CHECKED);
        return TRUE;
    }
    // The other windows are enabled before the dialog closes, so that one of them can take the
    // activation when it goes.
    RestoreTaskWindows(box);
    // Every command other than help and the check box ends the box, and its id becomes the result
    // of HVMessageBox.
    EndDialog(dialog, id);
    return TRUE;
}

// systemMenu is set only when a menu item was asked for. The check mark and the state bit change
// together, and true keeps the command from the default handling.
bool MenuCommand(BoxContext& box, WPARAM wParam) {
    const unsigned id = unsigned(wParam);
    if (!box.systemMenu || (id != HVMB_IDMENU1 && id != HVMB_IDMENU2))
        return false;
    const unsigned checked = GetMenuState(box.systemMenu, id, MF_BYCOMMAND) & MF_CHECKED;
    CheckMenuItem(box.systemMenu, id, MF_BYCOMMAND | (checked ? MF_UNCHECKED : MF_CHECKED));
    Flip(box, id == HVMB_IDMENU1 ? HVMB_STATE_MENUITEM1 : HVMB_STATE_MENUITEM2);
    return true;
}

} // namespace

BOOL CountTaskWindowsProc(HWND, LPARAM lParam) {
    ++reinterpret_cast<BoxContext*>(lParam)->taskWindowCount;
    return TRUE;
}

BOOL DisableTaskWindowsProc(HWND hwnd, LPARAM lParam) {
    auto* box = reinterpret_cast<BoxContext*>(lParam);
    // The state must be read before the window is disabled, or each one would be recorded as
    // disabled.
    box->taskWindows.emplace_back(hwnd, IsWindowEnabled(hwnd) != FALSE);
    EnableWindow(hwnd, FALSE);
    return TRUE;
}

// Takes over the icon's static control entirely: it paints from the parent's context, passes only
// the final WM_NCDESTROY on to the old procedure, and answers 0 to the rest.
LRESULT IconProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(hwnd, &ps)) {
            if (BoxContext* box = ContextOf(GetParent(hwnd)))
                toolbase::PaintIcon(dc, 0, 0, box->icon);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // The static's own procedure frees what it keeps.
        auto old = reinterpret_cast<WNDPROC>(GetProp(hwnd, kIconProcProperty));
        RemoveProp(hwnd, kIconProcProperty);
        return old ? CallWindowProc(old, hwnd, message, wParam, lParam) : 0;
    }
    return 0;
}

intptr_t MsgBoxDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Here lParam is the request's param, the BoxContext; later messages find it through the
    // window instead.
    if (message == WM_INITDIALOG)
        return InitBox(dialog, wParam, *reinterpret_cast<BoxContext*>(lParam));
    BoxContext* box = ContextOf(dialog);
    if (!box)
        return FALSE;
    // The hook sees each later message first, and a non-zero answer ends the handling, so a hook
    // can keep a button from closing the box.
    if (box->extra && box->extra->hook)
        if (int answer = box->extra->hook(dialog, message, wParam, lParam))
            return answer;
    switch (message) {
    case WM_COMMAND:
        return BoxCommand(dialog, *box, wParam);
    case WM_SYSCOMMAND:
        return MenuCommand(*box, wParam) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

int HVMessageBox(HWND owner, const char* text, const char* caption, unsigned type, MSGBOXEXTRA* extra) {
    const unsigned flags = extra ? extra->flags : 0;
    // A system-modal stop box without extras goes straight to the platform's box, with no
    // measuring or template.
    if ((type & MB_ICONMASK) == MB_ICONHAND && (type & MB_SYSTEMMODAL) && flags == 0)
        return MessageBoxWindow(owner, text, caption, type);
    // The measuring takes strlen of the text, which must therefore not be null.
    if (!text)
        text = "";
    BoxContext box;
    DialogTemplateModel model;
    try {
        box.extra = extra;
        box.flags = flags;
        box.type = type;
        box.icon = BoxIcon(type);
        box.thread = GetCurrentThreadId();
        BuildTemplate(model, text, caption, type, flags, extra, box.icon);
        // Comes after the template is built, so that a failure there finds the other windows still
        // untouched.
        if (type & MB_TASKMODAL)
            DisableTaskWindows(box);
    } catch (const std::bad_alloc&) {
        // Running out of memory gives 0, which is also what a caller must treat as no answer.
        RestoreTaskWindows(box);
        return 0;
    }
    DialogRequest request;
    request.instance = extra ? extra->hInstance : toolbase::LibraryModule();
    request.model = &model;
    request.owner = owner;
    request.proc = MsgBoxDlgProc;
    // The dialog gets plain addresses of box and model; both stay valid because the call below is
    // modal.
    request.param = reinterpret_cast<LPARAM>(&box);
    request.templateName = "HVMessageBox";
    request.kind = int(ShownKind::MessageBox);
    request.boxText = text;
    request.boxStyle = type;
    const intptr_t result = RunModalDialog(request);
    // Whatever ended the box, the other windows come back as they were.
    RestoreTaskWindows(box);
    return int(result);
}
