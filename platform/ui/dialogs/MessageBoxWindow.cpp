// Message boxes as dialogs: an icon, the text broken into lines of at most
// 320 pixels, and the row of buttons of the box's type, centred.
#include "ControlKit.h"
#include "DialogRun.h"
#include "SystemTexts.h"

#include <platform/base/Kernel.h>
#include <platform/base/Menu.h>
#include <platform/base/MessageBox.h>
#include <platform/ui/Menu.h>

#include <cstdio>

#include <algorithm>

namespace plat {

namespace {

// BoxProc paints the owner-drawn icon when WM_DRAWITEM carries this id, so BuildBox must give its
// icon item the same one.
constexpr int kIconId = 20;
constexpr int kTextId = 0xFFFF;
constexpr int kTextWidth = 320;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;

// The id is what the box answers when the button is pressed; the caption is the English text that
// BuildBox hands to SystemText.
struct BoxButton {
    int id;
    const char* caption;
};

constexpr BoxButton kOk{IDOK, "OK"}, kCancel{IDCANCEL, "Cancel"}, kAbort{IDABORT, "&Abort"},
    kRetry{IDRETRY, "&Retry"}, kIgnore{IDIGNORE, "&Ignore"}, kYes{IDYES, "&Yes"}, kNo{IDNO, "&No"};

// The order matters twice: BuildBox places the buttons from left to right in it, and the
// default-button bits of the type index into it. A type that matches no case gets a single OK.
std::vector<BoxButton> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE:
        return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL:
        return {kYes, kNo, kCancel};
    case MB_YESNO:
        return {kYes, kNo};
    case MB_RETRYCANCEL:
        return {kRetry, kCancel};
    default:
        return {kOk};
    }
}

// Lives on the stack of MessageBoxWindow and reaches BoxProc as a pointer, which stays good
// because RunModalDialog returns before the box goes out of scope.
struct BoxContext {
    UINT type;
    std::vector<BoxButton> buttons;
};

// Question and information share the accent colour and differ in the glyph alone; a type that is
// neither hand, question nor exclamation gets the "i".
void DrawIcon(HDC hdc, const RECT& r, UINT type) {
    const UINT icon = type & MB_ICONMASK;
    const COLORREF color = icon == MB_ICONHAND          ? RGB(200, 40, 40)
                           : icon == MB_ICONEXCLAMATION ? RGB(230, 170, 0)
                                                        : kit::kAccent;
    const char* glyph = icon == MB_ICONHAND          ? "X"
                        : icon == MB_ICONQUESTION    ? "?"
                        : icon == MB_ICONEXCLAMATION ? "!"
                                                     : "i";
    kit::Disc(hdc, r, color, color);
    LOGFONT lf{};
    // A negative height asks for characters 20 pixels tall, not for a line cell of that height.
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    // Copying at most 31 characters leaves the last byte of the zeroed face name as its
    // terminator.
    std::string("Arial").copy(lf.lfFaceName, 31);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(hdc, font);
    kit::Text(hdc, glyph, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, RGB(255, 255, 255));
    // The font has to leave the DC before it is deleted, so the old one goes back first.
    SelectObject(hdc, old);
    DeleteObject(font);
}

// The context pointer is null until WM_INITDIALOG stores it, so the drawing and command cases test
// it before use.
intptr_t BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<BoxContext*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        box = reinterpret_cast<BoxContext*>(lParam);
        // The low word of the answer is the id of the default button chosen in BuildBox, and that
        // button gets the focus.
        const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        if (HWND button = GetDlgItem(dialog, LOWORD(uintptr_t(def))))
            SetFocus(button);
        // FALSE tells the dialog manager to leave the focus where it was just put.
        return FALSE;
    }
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (box && dis && dis->CtlID == kIconId) {
            kit::Fill(dis->hDC, dis->rcItem, kit::kFace);
            DrawIcon(dis->hDC, dis->rcItem, box->type);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND: {
        if (box == nullptr)
            return FALSE;
        int id = LOWORD(wParam);
        // An id ends the dialog only if the box has that button. Esc in a Yes/No box sends
        // IDCANCEL, which is not known there, so the box stays open.
        const bool known = std::any_of(box->buttons.begin(), box->buttons.end(),
                                       [&](const BoxButton& b) { return b.id == id; });
        // Esc and the close box answer Cancel, or OK in a box whose only
        // button is OK.
        if (!known && id == IDCANCEL && box->buttons.size() == 1 && box->buttons[0].id == IDOK)
            id = IDOK;
        else if (!known)
            return FALSE;
        EndDialog(dialog, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Measures on a memory DC with the template's own font, so the face and point size must be set in
// the model before this is called.
SIZE MeasureText(const char* text, const DialogTemplateModel& t) {
    HDC hdc = CreateCompatibleDC(nullptr);
    LOGFONT lf{};
    // Points become pixels at 96 per inch: 8 points give 8 * 96 / 72 = 10.67, rounded to 11.
    lf.lfHeight = -MulDiv(t.pointSize, 96, 72);
    lf.lfWeight = 400;
    t.face.copy(lf.lfFaceName, 31);
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(hdc, font);
    RECT r{0, 0, kTextWidth, 0};
    // DT_CALCRECT draws nothing and only resizes the rectangle. DT_NOPREFIX matches the
    // SS_NOPREFIX of the text item, so an ampersand is measured as it will be shown.
    DrawText(hdc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(hdc, old);
    DeleteObject(font);
    DeleteDC(hdc);
    // At least one pixel each way, so an empty text still gives an item with a size.
    return {std::max<int32_t>(r.right - r.left, 1), std::max<int32_t>(r.bottom - r.top, 1)};
}

// Pixels to dialog units, rounding up so that nothing shrinks.
int16_t Units(int pixels, int base, int per) {
    // With a base of 8, 75 pixels across give (300 + 7) / 8 = 38 units, or 76 pixels; plain
    // division would give 37 units, one pixel too few.
    return int16_t((pixels * per + base - 1) / base);
}

DialogItemModel Item(const char* cls, const std::string& text, int id, uint32_t style, const RECT& px, int bx,
                     int by) {
    DialogItemModel item;
    item.className = cls;
    item.text.text = text;
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. Position and size are each rounded up on their own.
    item.x = Units(px.left, bx, 4);
    item.y = Units(px.top, by, 8);
    item.cx = Units(px.right - px.left, bx, 4);
    item.cy = Units(px.bottom - px.top, by, 8);
    return item;
}

// Lays the box out in pixels and converts each item to dialog units at the end, since the text can
// be measured only in pixels.
DialogTemplateModel BuildBox(const char* text, const char* caption, UINT type,
                             const std::vector<BoxButton>& buttons) {
    DialogTemplateModel t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // A null caption becomes the system's "Error"; an empty one stays empty.
    t.caption = caption ? caption : SystemText("Error");
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    int bx = 8, by = 16;
    dlg::BaseUnitsOf(t, bx, by);
    const SIZE textSize = MeasureText(text, t);
    const bool icon = (type & MB_ICONMASK) != 0;
    const int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
    const int content = std::max<int>(textSize.cy, icon ? kIconSize : 0);
    const int row = int(buttons.size()) * kButtonWidth + (int(buttons.size()) - 1) * kButtonGap;
    // The wider of text and button row decides. With an icon and a text 40 wide the text needs 56
    // + 40 + 12 = 108, but two buttons need 158 + 24 = 182, so the box is 182 wide.
    const int width = std::max(textLeft + int(textSize.cx) + kMargin, row + 2 * kMargin);
    if (icon)
        t.items.push_back(Item("STATIC", "", kIconId, SS_OWNERDRAW,
                               {kMargin, kMargin + (content - kIconSize) / 2, kMargin + kIconSize,
                                kMargin + (content + kIconSize) / 2},
                               bx, by));
    // The item is 4 pixels wider and 2 taller than measured; a narrower one could break the lines
    // again and cut off the last.
    t.items.push_back(Item("STATIC", text, kTextId, SS_LEFT | SS_NOPREFIX,
                           {textLeft, kMargin + (content - int(textSize.cy)) / 2,
                            textLeft + int(textSize.cx) + 4, kMargin + (content + int(textSize.cy)) / 2 + 2},
                           bx, by));
    // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the row, such as the third button of
    // a Yes/No box, falls back to the first.
    unsigned defIndex = (type & MB_DEFMASK) >> 8;
    if (defIndex >= buttons.size())
        defIndex = 0;
    const int top = kMargin + content + kMargin + 4;
    int x = (width - row) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // WS_GROUP on the first button alone makes the row one group, within which the arrow keys
        // move.
        const uint32_t style =
            WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        t.items.push_back(Item("BUTTON", SystemText(buttons[i].caption), buttons[i].id, style,
                               {x, top, x + kButtonWidth, top + kButtonHeight}, bx, by));
        x += kButtonWidth + kButtonGap;
    }
    t.cx = Units(width, bx, 4);
    t.cy = Units(top + kButtonHeight + kMargin, by, 8);
    return t;
}

BOOL CollectTaskWindow(HWND hwnd, LPARAM lParam) {
    auto* windows = reinterpret_cast<std::vector<HWND>*>(lParam);
    // Windows already disabled are left out, so they stay disabled after the box closes. GetParent
    // also returns the owner of a popup, so owned windows are left out too.
    if (IsWindowEnabled(hwnd) && !GetParent(hwnd))
        windows->push_back(hwnd);
    return TRUE;
}

} // namespace

// Returns the id of the answer, or 0 when the dialog could not be run.
int MessageBoxWindow(HWND owner, const char* text, const char* caption, UINT type) {
    BoxContext box{type, ButtonsOf(type)};
    const DialogTemplateModel t = BuildBox(text ? text : "", caption, type, box.buttons);
    std::vector<HWND> disabled;
    if (type & MB_TASKMODAL) {
        // This happens before the box has a window of its own, otherwise the box would be
        // collected and disabled with the rest.
        EnumThreadWindows(GetCurrentThreadId(), CollectTaskWindow, LPARAM(&disabled));
        for (HWND w : disabled)
            EnableWindow(w, FALSE);
    }
    DialogRequest request;
    request.model = &t;
    request.owner = owner && IsWindow(owner) ? owner : nullptr;
    request.proc = BoxProc;
    request.param = LPARAM(&box);
    request.kind = int(ShownKind::MessageBox);
    request.boxText = text ? text : "";
    request.boxStyle = type;
    const intptr_t result = RunModalDialog(request);
    // A window may have been destroyed while the box was up, hence the test before each is enabled
    // again.
    for (HWND w : disabled)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    return result < 0 ? 0 : int(result);
}

namespace {

// The menu's command items, submenus flattened, as controls of what is shown.
void CollectMenu(HMENU menu, Shown& shown, int depth) {
    const int count = GetMenuItemCount(menu);
    // The depth limit ends the recursion even for a menu that contains itself.
    for (int i = 0; i < count && depth < 8; ++i) {
        if (IsMenuSeparator(menu, i))
            continue;
        char text[256] = {};
        GetMenuString(menu, unsigned(i), text, int(sizeof text), MF_BYPOSITION);
        const unsigned state = GetMenuState(menu, unsigned(i), MF_BYPOSITION);
        // A submenu adds its items but no entry for its own title, so the title cannot be chosen.
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectMenu(sub, shown, depth + 1);
            continue;
        }
        ShownControl item;
        item.id = int(GetMenuItemID(menu, i));
        item.className = "MENUITEM";
        item.text = text;
        item.check = (state & MF_CHECKED) ? 1 : 0;
        item.enabled = !(state & (MF_GRAYED | MF_DISABLED));
        shown.controls.push_back(std::move(item));
    }
}

std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    // Of a doubled ampersand one is kept, a single one is dropped, and the shortcut after a tab is
    // cut off: "&Save\tCtrl+S" becomes "Save" and "A && B" becomes "A & B".
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '&' || (i + 1 < text.size() && text[i + 1] == '&' && ++i))
            out += text[i];
    return out.substr(0, out.find('\t'));
}

// The command an action chooses: an answer or click names it by id, a
// select by its text; anything else dismisses the menu.
UINT ChosenCommand(const Shown& shown, const std::vector<ResponderAction>& actions) {
    // Every path through the body returns, so the first action alone decides.
    for (const auto& a : actions) {
        const ShownControl* item = nullptr;
        if (a.kind == ActionKind::Answer || a.kind == ActionKind::Click) {
            item = shown.Control(a.id);
        } else if (a.kind == ActionKind::Select) {
            // The first match wins, whether the value is written as in the menu or without its
            // mnemonics.
            for (const auto& c : shown.controls)
                if (!item && (c.text == a.value || WithoutMnemonics(c.text) == a.value))
                    item = &c;
        } else {
            return 0;
        }
        if (item && item->enabled)
            return UINT(item->id);
        std::fprintf(stderr, "responder: the popup menu has no enabled item %s\n",
                     a.kind == ActionKind::Select ? a.value.c_str() : std::to_string(a.id).c_str());
        return 0;
    }
    return 0;
}

UINT AnswerPopupMenu(const PopupMenuRequest& request) {
    Shown shown;
    shown.kind = ShownKind::PopupMenu;
    shown.owner = request.owner;
    CollectMenu(request.menu, shown, 0);
    // Holding the pointer across both calls lets the same responder that chose the command hear of
    // the closing.
    std::shared_ptr<Responder> responder = CurrentResponder();
    const UINT chosen = ChosenCommand(shown, responder->Respond(shown));
    shown.result = int(chosen);
    responder->Closed(shown);
    return chosen;
}

} // namespace

namespace dlg {

// Turning the bridge off installs empty responders in place of these two.
void BridgeMessageBoxes(bool on) {
    if (on) {
        SetMessageBoxResponder([](const MessageBoxRequest& r) {
            return MessageBoxWindow(static_cast<HWND>(const_cast<void*>(r.owner)), r.text.c_str(),
                                    r.caption.c_str(), r.style);
        });
        SetPopupMenuResponder(AnswerPopupMenu);
    } else {
        SetMessageBoxResponder({});
        SetPopupMenuResponder({});
    }
}

} // namespace dlg

} // namespace plat
