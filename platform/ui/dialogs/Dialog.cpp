/*
 * Builds dialogs from template models, supplies their default message handling, runs them modally
 * and moves the focus on keyboard input. The creating entry points turn a resource or a memory
 * block into a model and pass it in a DialogRequest to CreateDialogFromModel, either directly or
 * through RunModalDialog. That function files a DialogState under the new window; DefDlgProc,
 * EndDialog and the modal code share it until WM_NCDESTROY erases it. EndDialog just records the
 * result and hides the window, and RunModalDialog destroys it afterwards. A dialog procedure can
 * destroy its dialog during a call, so windows and state are checked again after such calls.
 */
#include "ControlKit.h"
#include "DialogRun.h"

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Responder.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace plat {

namespace {

// What is remembered per dialog window beyond the window's own extra bytes. The initial base units
// stay in force when no template font is measured.
struct DialogState {
    HFONT font = nullptr;
    // True only for a font made from the template; the stock font used otherwise must not be
    // deleted.
    bool ownsFont = false;
    // Pixels per 4 horizontal dialog units; baseY is pixels per 8 vertical ones.
    int baseX = 8;
    int baseY = 16;
    WORD defId = IDOK;
    // May outlive the control it names, so WM_SETFOCUS checks it before use.
    HWND savedFocus = nullptr;
    bool modal = false;
    // Set by EndDialog, possibly as early as WM_INITDIALOG, and read through dlg::Ended.
    bool ended = false;
    intptr_t result = 0;
    // The window RunModalDialog disabled, or null if it disabled none or the window is enabled
    // again.
    HWND disabledOwner = nullptr;
};

// The states are held by pointer, so a DialogState* stays valid while other dialogs come and go,
// until its own entry is erased.
std::map<HWND, std::unique_ptr<DialogState>>& States() {
    static std::map<HWND, std::unique_ptr<DialogState>> states;
    return states;
}

// Null for a window that is no dialog of ours, for one already destroyed, and for a dialog still
// inside its CreateWindowEx call.
DialogState* StateOf(HWND dialog) {
    auto it = States().find(dialog);
    return it == States().end() ? nullptr : it->second.get();
}

// Messages whose answer a dialog procedure returns itself rather than
// through DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// Looks at the window's own style bits, not at its parents; CollectControls deals with hidden or
// disabled containers.
bool Tabbable(HWND hwnd) {
    const DWORD style = kit::StyleOf(hwnd);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The dialog's controls in tab order: children in z-order, the children of a
// WS_EX_CONTROLPARENT child in its place.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const DWORD ex = DWORD(GetWindowLong(child, GWL_EXSTYLE));
        // A usable container is replaced by its children. A hidden or disabled one is listed
        // itself, which keeps its children out of the tab order, and Tabbable then rejects it.
        if ((ex & WS_EX_CONTROLPARENT) && Tabbable(child))
            CollectControls(child, out);
        else
            out.push_back(child);
    }
}

void SelectAllIfEdit(HWND control) {
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
}

void FocusControl(HWND dialog, HWND control) {
    if (control == nullptr)
        return;
    // Selecting first means the field already shows its whole text selected when the focus
    // arrives.
    SelectAllIfEdit(control);
    SetFocus(control);
    // The state is looked up after SetFocus because focus handlers run inside that call and may
    // destroy the dialog.
    if (DialogState* s = StateOf(dialog))
        s->savedFocus = control;
}

HWND FirstTabStop(HWND dialog) {
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

// Needs s.font to be set. If measuring fails, the base units keep their earlier values.
void MeasureBaseUnits(DialogState& s) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, s.font);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{0, 0};
    GetTextExtentPoint32(hdc, kAlphabet, 52, &size);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    if (size.cx > 0 && tm.tmHeight > 0) {
        // The average width of the 52 letters, rounded: a width of 338 gives 338 / 26 = 13, then
        // (13 + 1) / 2 = 7, where 338 / 52 is 6.5.
        s.baseX = (size.cx / 26 + 1) / 2;
        s.baseY = tm.tmHeight;
    }
}

HFONT MakeDialogFont(const DialogTemplateModel& t) {
    LOGFONT lf{};
    // A negative height asks for character height without internal leading. 8 points give 8 * 96 /
    // 72 = 10.67, rounded to -11.
    lf.lfHeight = -MulDiv(t.pointSize ? t.pointSize : 8, 96, 72);
    lf.lfWeight = t.weight ? t.weight : 400;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = t.charSet;
    const std::string face = t.face.empty() ? "MS Shell Dlg" : t.face;
    // copy adds no terminator; the zeroed LOGFONT and the byte held back supply it, and a longer
    // face name is cut.
    face.copy(lf.lfFaceName, sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

// Scales the two edges rather than the size, so items that touch in the template touch on screen.
// With baseX 7, an item at x 1 with width 1 runs from pixel 2 to 4, and a neighbour at x 2 starts
// at 4.
RECT DialogUnitsToPixels(const DialogState& s, int x, int y, int cx, int cy) {
    return {MulDiv(x, s.baseX, 4), MulDiv(y, s.baseY, 8), MulDiv(x + cx, s.baseX, 4),
            MulDiv(y + cy, s.baseY, 8)};
}

// The control's text: an ordinal text names a resource by number.
std::string ItemText(const DialogItemModel& item) {
    return item.text.IsOrdinal() ? "#" + std::to_string(item.text.ordinal) : item.text.text;
}

// The dialog's state must be filed before this runs, because defId is written through it. On
// failure the controls already made remain, and the caller removes them by destroying the dialog.
bool CreateItems(HWND dialog, const DialogTemplateModel& t, const DialogState& s, HINSTANCE instance) {
    for (const auto& item : t.items) {
        const RECT r = DialogUnitsToPixels(s, item.x, item.y, item.cx, item.cy);
        const std::string text = ItemText(item);
        // WS_CHILD is forced and WS_POPUP removed because CreateWindowEx takes the menu argument
        // as a control id only for child windows.
        HWND control =
            CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), text.c_str(),
                           (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, dialog, reinterpret_cast<HMENU>(uintptr_t(item.id)), instance,
                           item.creationData.empty() ? nullptr : (void*)item.creationData.data());
        if (control == nullptr) {
            if (!(t.style & DS_NOFAILCREATE))
                return false;
            continue;
        }
        SendMessage(control, WM_SETFONT, WPARAM(s.font), FALSE);
        // The style bits alone are not enough: the same value means centred text for a static or
        // edit control. The reply to WM_GETDLGCODE confirms a real default button; if there are
        // several, the last one wins.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            StateOf(dialog)->defId = WORD(item.id);
    }
    return true;
}

// Where a dialog goes: its template position from the owner's client
// origin, or centred with DS_CENTER.
POINT DialogOrigin(const DialogTemplateModel& t, HWND owner, const RECT& frame, const RECT& pixels) {
    POINT origin{pixels.left, pixels.top};
    const bool child = (t.style & WS_CHILD) != 0;
    // A child dialog's position is already relative to its parent, and DS_ABSALIGN asks for screen
    // coordinates.
    if (!child && owner && !(t.style & DS_ABSALIGN))
        ClientToScreen(owner, &origin);
    // Centring replaces the template position. With an owner from x 100 to 900 and a frame 400
    // wide, x becomes 100 + (800 - 400) / 2 = 300.
    if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (owner && !child)
            GetWindowRect(owner, &around);
        origin.x = around.left + ((around.right - around.left) - (frame.right - frame.left)) / 2;
        origin.y = around.top + ((around.bottom - around.top) - (frame.bottom - frame.top)) / 2;
    }
    return origin;
}

} // namespace

namespace dlg {

bool IsDialog(HWND hwnd) {
    return StateOf(hwnd) != nullptr;
}

// Leaves result untouched unless the dialog has ended, so the caller's initial value stands for
// one that is still running or already gone.
bool Ended(HWND dialog, intptr_t& result) {
    DialogState* s = StateOf(dialog);
    if (s == nullptr || !s->ended)
        return false;
    result = s->result;
    return true;
}

// Hands the disabled owner over to the state, so that EndDialog can enable it before the dialog is
// hidden.
void SetModal(HWND dialog, HWND disabledOwner) {
    if (DialogState* s = StateOf(dialog)) {
        s->modal = true;
        s->disabledOwner = disabledOwner;
    }
}

// Measures without creating a window. The font lives only for the measurement, and without one the
// result is 8 x 16.
void BaseUnitsOf(const DialogTemplateModel& t, int& baseX, int& baseY) {
    DialogState s;
    s.font = (t.style & DS_SETFONT) ? MakeDialogFont(t) : nullptr;
    if (s.font) {
        MeasureBaseUnits(s);
        DeleteObject(s.font);
    }
    baseX = s.baseX;
    baseY = s.baseY;
}

// The dialog keeps ownership of the font, so the handle may be dead once the dialog is destroyed.
HFONT DialogFont(HWND dialog) {
    DialogState* s = StateOf(dialog);
    return s ? s->font : nullptr;
}

} // namespace dlg

// Offers a message to the dialog procedure first and applies the defaults below only when that
// returns 0.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWLP_DLGPROC));
    if (proc) {
        // Cleared so that an answer left by an earlier message is not returned for this one. A
        // nested message clears it as well, so a procedure should set DWLP_MSGRESULT just before
        // it returns.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        const intptr_t handled = proc(dialog, message, wParam, lParam);
        // If the procedure destroyed the dialog, its extra bytes can no longer be read, and the
        // answer is 0.
        if (handled && IsWindow(dialog))
            return AnswersDirectly(message) ? handled : GetWindowLongPtr(dialog, DWLP_MSGRESULT);
        if (handled)
            return 0;
    }
    // Fetched after the procedure has run, since that may have destroyed the dialog. It is also
    // null while the window is being created.
    DialogState* s = StateOf(dialog);
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(dialog, &r);
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself so that its procedure can choose the brush; the default answer
        // of 0 leads to the plain face.
        auto brush = reinterpret_cast<HBRUSH>(SendMessage(dialog, WM_CTLCOLORDLG, wParam, LPARAM(dialog)));
        if (brush)
            FillRect(hdc, &r, brush);
        else
            kit::Fill(hdc, r, kit::kFace);
        return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
        return 0; // the controls' own colours
    case WM_GETFONT:
        return s ? LRESULT(s->font) : 0;
    // The font is fixed at creation; this message only tells the dialog procedure about it.
    case WM_SETFONT:
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // A disabled Cancel button blocks closing, while a dialog without one still gets the
        // IDCANCEL command. Posting lets WM_CLOSE return before the command can end the dialog.
        if (cancel == nullptr || IsWindowEnabled(cancel))
            PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
        return 0;
    }
    case WM_SETFOCUS:
        if (s) {
            // The focus should rest on a control, not on the dialog itself. The saved one is used
            // only if it still exists inside this dialog.
            HWND target = s->savedFocus && IsWindow(s->savedFocus) && IsChild(dialog, s->savedFocus)
                              ? s->savedFocus
                              : FirstTabStop(dialog);
            if (target)
                SetFocus(target);
        }
        return 0;
    case WM_ACTIVATE:
        // Losing activation records the focused control; gaining it runs the WM_SETFOCUS case
        // above to restore it.
        if (s && LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(dialog, focus))
                s->savedFocus = focus;
        } else if (s) {
            SendMessage(dialog, WM_SETFOCUS, 0, 0);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        // With lParam nonzero, wParam is the window to focus; otherwise it is a direction flag,
        // nonzero meaning the previous tab stop.
        HWND target =
            lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        FocusControl(dialog, target);
        return 0;
    }
    case DM_GETDEFID:
        // DC_HASDEFID in the high word marks the id as valid; FocusTaken and IsDialogMessage test
        // for it.
        return s ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (s) {
            // The old button is made plain before the new one is styled. If both are the same
            // button, it therefore still ends up as the default.
            HWND old = GetDlgItem(dialog, s->defId);
            s->defId = WORD(wParam);
            if (old && (SendMessage(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
                SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            // An owner-drawn button answers Enter as a push button does but
            // keeps its style: restyled, it would no longer be drawn by its owner.
            HWND now = GetDlgItem(dialog, s->defId);
            if (now && (SendMessage(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) &&
                (kit::StyleOf(now) & BS_TYPEMASK) != BS_OWNERDRAW)
                SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
        return 1;
    case WM_NCDESTROY: {
        auto it = States().find(dialog);
        if (it != States().end()) {
            // The font goes with the state, so controls must not paint with it after this point;
            // child windows are destroyed before their parent gets this message.
            if (it->second->ownsFont && it->second->font)
                DeleteObject(it->second->font);
            States().erase(it);
        }
        return DefWindowProc(dialog, message, wParam, lParam);
    }
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

namespace kit {

void RegisterDialogClass() {
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProc;
    // Room for the DWLP_ slots that DefDlgProc reads. A template that names its own class needs a
    // class that reserves them too.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kDialogClassName;
    RegisterClass(&wc);
}

} // namespace kit

// Returns null if the window or a required control cannot be created, or if the dialog procedure
// destroys the dialog during WM_INITDIALOG.
HWND CreateDialogFromModel(const DialogRequest& request) {
    RegisterStandardClasses();
    if (request.model == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DialogTemplateModel& t = *request.model;
    auto state = std::make_unique<DialogState>();
    if (t.style & DS_SETFONT) {
        state->font = MakeDialogFont(t);
        state->ownsFont = state->font != nullptr;
    }
    // With the stock font nothing is measured, so the 8 x 16 base units of a fresh DialogState
    // apply.
    if (state->font == nullptr)
        state->font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    else
        MeasureBaseUnits(*state);

    const RECT pixels = DialogUnitsToPixels(*state, t.x, t.y, t.cx, t.cy);
    // Visibility is held back until the controls exist and WM_INITDIALOG has run, so that no
    // half-built dialog appears.
    DWORD style = t.style & ~WS_VISIBLE;
    DWORD exStyle = t.exStyle;
    if (t.style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (t.style & DS_CONTEXTHELP)
        exStyle |= WS_EX_CONTEXTHELP;
    // Such a dialog is a page inside another one: it loses its caption and popup style, and
    // WS_EX_CONTROLPARENT makes CollectControls step into it.
    if (t.style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // The template size is the client area; AdjustWindowRectEx adds the borders and caption around
    // it.
    RECT frame{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const POINT origin = DialogOrigin(t, request.owner, frame, pixels);
    const std::string className = t.className.Empty() ? kDialogClassName : t.className.text;

    HWND dialog = CreateWindowEx(exStyle, className.c_str(), t.caption.c_str(), style, origin.x, origin.y,
                                 frame.right - frame.left, frame.bottom - frame.top, request.owner, nullptr,
                                 request.instance, nullptr);
    if (dialog == nullptr)
        return nullptr;
    DialogState* s = state.get();
    // The handle is the key, so the state can be filed only now. Messages sent during
    // CreateWindowEx have met neither state nor dialog procedure.
    States()[dialog] = std::move(state);
    SetWindowLongPtr(dialog, DWLP_DLGPROC, intptr_t(request.proc));
    SetWindowLongPtr(dialog, DWLP_USER, 0);
    if (t.style & DS_SETFONT)
        SendMessage(dialog, WM_SETFONT, WPARAM(s->font), FALSE);
    if (!CreateItems(dialog, t, *s, request.instance)) {
        // WM_NCDESTROY then erases the state and its font, so s must not be used after this.
        DestroyWindow(dialog);
        return nullptr;
    }
    HWND first = FirstTabStop(dialog);
    // A nonzero answer asks for the default focus; zero means that the procedure set the focus
    // itself. The first tab stop is looked up again because the procedure may have enabled, hidden
    // or removed controls.
    if (SendMessage(dialog, WM_INITDIALOG, WPARAM(first), request.param) && IsWindow(dialog)) {
        first = FirstTabStop(dialog);
        FocusControl(dialog, first);
    }
    if (!IsWindow(dialog))
        return nullptr;
    // Brings the look of the default button in line with wherever the focus ended up.
    if (HWND focus = GetFocus(); focus && IsChild(dialog, focus))
        kit::FocusTaken(focus);
    if (t.style & WS_VISIBLE) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

// Does not destroy the window. The modal loop's owner does that after reading the result, so a
// modeless dialog ended this way stays hidden until its creator destroys it.
BOOL EndDialog(HWND dialog, intptr_t result) {
    DialogState* s = StateOf(dialog);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    // The owner comes back before the dialog goes, so activation returns
    // to it rather than to some other window.
    if (s->disabledOwner) {
        EnableWindow(s->disabledOwner, TRUE);
        s->disabledOwner = nullptr;
    }
    // Read before hiding, because hiding an active window moves the activation elsewhere.
    const bool wasActive = GetActiveWindow() == dialog;
    ShowWindow(dialog, SW_HIDE);
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (wasActive && owner && IsWindowEnabled(owner) && IsWindowVisible(owner))
        SetActiveWindow(owner);
    return TRUE;
}

namespace {

HWND ModalOwner(HWND owner) {
    if (owner == nullptr || !IsWindow(owner))
        return nullptr;
    // Disabling just a child control would leave the rest of its window usable, so the top-level
    // window is taken.
    HWND root = GetAncestor(owner, GA_ROOT);
    return root ? root : owner;
}

} // namespace

// Returns -1 if the dialog could not be created, and 0 if it was destroyed without EndDialog.
intptr_t RunModalDialog(const DialogRequest& request) {
    DialogRequest visible = request;
    HWND owner = ModalOwner(request.owner);
    visible.owner = owner;
    HWND dialog = CreateDialogFromModel(visible);
    if (dialog == nullptr)
        return -1;
    intptr_t result = 0;
    // A dialog that called EndDialog during WM_INITDIALOG is never shown, and its owner is never
    // disabled.
    if (!dlg::Ended(dialog, result)) {
        // An owner that was already disabled is not recorded, so that closing this dialog does not
        // enable a window someone else had disabled.
        HWND disabled = owner && IsWindowEnabled(owner) ? owner : nullptr;
        if (disabled)
            EnableWindow(disabled, FALSE);
        dlg::SetModal(dialog, disabled);
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
        Shown shown = dlg::Snapshot(dialog, ShownKind(request.kind));
        // The record names the window the caller passed, not the top-level window that was
        // disabled for it.
        shown.owner = request.owner;
        shown.templateId = request.templateId;
        if (request.templateName)
            shown.templateName = request.templateName;
        if (request.boxText)
            shown.text = request.boxText;
        shown.style = request.boxStyle;
        dlg::RunLoop(dialog, shown);
        dlg::Ended(dialog, result);
        // Covers a loop that stopped without EndDialog; normally EndDialog has already enabled the
        // owner and cleared the field.
        if (DialogState* s = StateOf(dialog); s && s->disabledOwner) {
            EnableWindow(s->disabledOwner, TRUE);
            s->disabledOwner = nullptr;
        }
        shown.result = int(result);
        // Destroyed only after the owner is enabled again, so activation can return to it.
        DestroyWindow(dialog);
        CurrentResponder()->Closed(shown);
        return result;
    }
    DestroyWindow(dialog);
    return result;
}

namespace {

bool LoadTemplate(HINSTANCE instance, const char* name, DialogTemplateModel& model, unsigned& id,
                  std::string& named) {
    if (!LoadDialogTemplate(instance, name, model)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // A name may be a number packed into the pointer. It must then not be read as a string, so
    // either id or named is filled.
    if (IS_INTRESOURCE(name))
        id = unsigned(uintptr_t(name));
    else
        named = name;
    return true;
}

} // namespace

intptr_t DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplateModel model;
    unsigned id = 0;
    std::string named;
    if (!LoadTemplate(instance, name, model, id, named))
        return -1;
    // The request points at these locals, which is sound because RunModalDialog returns only after
    // the dialog is finished.
    DialogRequest request{instance, &model, owner, proc, param, id, named.empty() ? nullptr : named.c_str()};
    return RunModalDialog(request);
}

intptr_t DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, size_t size, HWND owner,
                                DLGPROC proc, LPARAM param) {
    DialogTemplateModel model;
    // The size goes along because the block itself carries no length; an unreadable template gives
    // -1, as a failed creation does.
    if (!ReadDialogTemplate(dialogTemplate, size, model)) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    DialogRequest request{instance, &model, owner, proc, param};
    return RunModalDialog(request);
}

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplateModel model;
    unsigned id = 0;
    std::string named;
    if (!LoadTemplate(instance, name, model, id, named))
        return nullptr;
    DialogRequest request{instance, &model, owner, proc, param, id};
    return CreateDialogFromModel(request);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, size_t size, HWND owner,
                               DLGPROC proc, LPARAM param) {
    DialogTemplateModel model;
    if (!ReadDialogTemplate(dialogTemplate, size, model)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The model can be a local although the dialog lives on: the dialog's state keeps no pointer
    // to it.
    DialogRequest request{instance, &model, owner, proc, param};
    return CreateDialogFromModel(request);
}

// Walks the list from CollectControls in a circle. An unknown or null control starts the search at
// the first entry, or at the last one when going back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    const size_t n = controls.size();
    if (n == 0)
        return nullptr;
    size_t at = std::find(controls.begin(), controls.end(), control) - controls.begin();
    const bool found = at < n;
    for (size_t step = 1; step <= n; ++step) {
        size_t i;
        if (!found)
            i = previous ? n - step : step - 1;
        else
            i = previous ? (at + n - step) % n : (at + step) % n;
        HWND c = controls[i];
        if (Tabbable(c) && (kit::StyleOf(c) & WS_TABSTOP))
            return c;
    }
    return found ? control : nullptr;
}

// Moves inside one group and wraps at its ends, skipping hidden and disabled controls; WS_TABSTOP
// plays no part. A control that is not in the list yields the first tab stop instead.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls;
    CollectControls(dialog, controls);
    const size_t n = controls.size();
    size_t at = std::find(controls.begin(), controls.end(), control) - controls.begin();
    if (at >= n)
        return GetNextDlgTabItem(dialog, nullptr, FALSE);
    // The group runs from a WS_GROUP control to the one before the next.
    size_t first = at;
    while (first > 0 && !(kit::StyleOf(controls[first]) & WS_GROUP))
        --first;
    // Starts after the control itself, so that its own WS_GROUP bit does not end the group at
    // once.
    size_t last = at + 1;
    while (last < n && !(kit::StyleOf(controls[last]) & WS_GROUP))
        ++last;
    const size_t size = last - first;
    for (size_t step = 1; step < size; ++step) {
        // For a group at 2 to 4 with the focus on 4, the next index is 2 + (2 + 1) % 3 = 2, the
        // first of the group.
        const size_t i = first + (previous ? (at - first + size - step) % size : (at - first + step) % size);
        if (Tabbable(controls[i]))
            return controls[i];
    }
    return control;
}

// TRUE means the message has been used up, including by dispatching it here, so the caller must
// not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (msg == nullptr || !IsWindow(dialog) || !(msg->hwnd == dialog || IsChild(dialog, msg->hwnd)))
        return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The key goes along with the question, so a control can claim some keys and leave others
        // to the dialog.
        const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
        const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
        HWND focus = GetFocus();
        switch (msg->wParam) {
        case VK_TAB:
            if (!(code & DLGC_WANTTAB) && !wantsAll) {
                const bool back = GetKeyState(VK_SHIFT) < 0;
                FocusControl(dialog, GetNextDlgTabItem(dialog, focus, back));
                if (HWND f = GetFocus())
                    kit::FocusTaken(f);
                return TRUE;
            }
            break;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (!(code & DLGC_WANTARROWS) && !wantsAll) {
                const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, focus, back);
                if (next && next != focus) {
                    FocusControl(dialog, next);
                    // Radio buttons are clicked as well as focused, so the arrow keys move the
                    // selection with the focus.
                    if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                        SendMessage(next, BM_CLICK, 0, 0);
                    kit::FocusTaken(next);
                }
                // The key is used up even if the group has nowhere to move to.
                return TRUE;
            }
            break;
        case VK_RETURN:
            if (!wantsAll) {
                int id = 0;
                HWND button = nullptr;
                // A focused push button takes Enter ahead of the dialog's default button.
                if (focus &&
                    (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                    button = focus;
                    id = GetDlgCtrlID(focus);
                } else {
                    const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
                    id = HIWORD(uintptr_t(def)) == DC_HASDEFID ? LOWORD(uintptr_t(def)) : IDOK;
                    button = GetDlgItem(dialog, id);
                }
                // If the button is disabled, Enter is swallowed without a command; an id with no
                // control still sends one, with a null handle.
                if (button == nullptr || IsWindowEnabled(button))
                    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if (!wantsAll) {
                HWND cancel = GetDlgItem(dialog, IDCANCEL);
                if (cancel == nullptr || IsWindowEnabled(cancel))
                    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    // Reached by messages other than key presses and by keys the focused control claimed.
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// Converts in place with the dialog's own base units: at 7 x 13, a size of 40 x 14 units from the
// origin becomes 70 x 23 pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* s = StateOf(dialog);
    if (s == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect =
        DialogUnitsToPixels(*s, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    // Fixed values, horizontal in the low word; a dialog with its own font needs MapDialogRect.
    return LONG(MAKELPARAM(8, 16));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits read differently by sign: 0xFFFFFFFF becomes "-1" or "4294967295".
    const std::string text = isSigned ? std::to_string(int32_t(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

// Accepts blanks, a sign if isSigned, digits and blanks, with nothing else after them. Failure
// returns 0, which only *translated tells apart from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return 0;
    std::string text = GetWindowTextString(control);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFll)
            return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i != text.size())
        return 0;
    if (negative)
        value = -value;
    if (isSigned ? (value < INT32_MIN || value > INT32_MAX) : false)
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number comes back as its 32-bit pattern: " -12 " gives 0xFFFFFFF4, which the
    // caller casts to int.
    return UINT(uint32_t(int64_t(value)));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr)
        return FALSE;
    SendMessage(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // A missing button gives 0, the same as an unchecked one.
    return button ? UINT(SendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}

// Covers first to last inclusive and skips ids without a control. A check id outside the range
// clears the buttons found; FALSE means that none was found.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    bool any = false;
    for (int id = first; id <= last; ++id)
        if (HWND button = GetDlgItem(dialog, id)) {
            SendMessage(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
            any = true;
        }
    return any ? TRUE : FALSE;
}

} // namespace plat
