// Property sheets and wizards over the dialog manager, and the tab control
// whose tabs name the pages.
#include "ControlKit.h"
#include "DialogRun.h"
#include "SystemTexts.h"

#include <platform/base/LastError.h>
#include <platform/base/Text.h>
#include <platform/ui/PropSheet.h>

#include <algorithm>
#include <memory>

namespace plat {

// What a page handle points to. PageTitle and LoadPage read the title and the in-memory template
// from the copies here, so the caller's buffers for those may go once the page is created.
struct PropSheetPageObject {
    PROPSHEETPAGE page{};
    std::string title;
    std::vector<uint8_t> indirect; // a copy of an in-memory template
};

namespace {

// ---- the tab control ----

struct TabState {
    // Each tab's label and the caller's value for it, in display order.
    std::vector<std::pair<std::string, LPARAM>> items;
    // Index of the selected tab, or -1 when there are no tabs.
    int current = -1;
};

// Also the y coordinate at which the tabs end and the body begins, so painting, hit testing and
// TCM_ADJUSTRECT all move together when the font changes.
int TabHeight(HWND hwnd) {
    return kit::FontHeight(kit::ControlFont(hwnd)) + 8;
}

// Worked out afresh on each call, so nothing has to be updated when a label or the font changes.
// Labels 30 and 40 pixels wide give tabs from 2 to 48 and from 48 to 104.
std::vector<RECT> TabRects(HWND hwnd, const TabState& s) {
    HDC hdc = GetDC(hwnd);
    // The widths hold only for the font the tabs are painted with, so it is selected before
    // measuring.
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    std::vector<RECT> rects;
    int x = 2;
    for (const auto& item : s.items) {
        SIZE size{0, 0};
        GetTextExtentPoint32(hdc, item.first.c_str(), int(item.first.size()), &size);
        rects.push_back({x, 2, x + size.cx + 16, TabHeight(hwnd)});
        x += size.cx + 16;
    }
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return rects;
}

void PaintTabs(HWND hwnd, HDC hdc, const TabState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORDLG, r);
    HGDIOBJ old = SelectObject(hdc, kit::ControlFont(hwnd));
    const int h = TabHeight(hwnd);
    // The body is painted before the tabs, because the selected tab must paint over part of its
    // top border.
    RECT body{r.left, h, r.right, r.bottom};
    kit::Fill(hdc, body, kit::kField);
    kit::Frame(hdc, body, kit::kLightBorder);
    const std::vector<RECT> rects = TabRects(hwnd, s);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT t = rects[i];
        const bool selected = int(i) == s.current;
        // The selected tab rises 2 pixels above the others.
        if (selected)
            t.top -= 2;
        kit::Fill(hdc, {t.left, t.top, t.right, t.bottom + (selected ? 1 : 0)},
                  selected ? kit::kField : kit::kFace);
        kit::Frame(hdc, {t.left, t.top, t.right, t.bottom + 1}, kit::kLightBorder);
        // Wipes the border between the selected tab and the body, so that the two look like one
        // surface.
        if (selected)
            kit::Fill(hdc, {t.left + 1, t.bottom, t.right - 1, t.bottom + 1}, kit::kField);
        kit::Text(hdc, s.items[i].first, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, kit::kText);
    }
    SelectObject(hdc, old);
}

// The header can live on the stack because SendMessage returns only after the parent has handled
// it; the parent's answer is passed back for ClickTab to read.
LRESULT NotifyTab(HWND hwnd, UINT code) {
    NMHDR hdr{hwnd, uintptr_t(GetDlgCtrlID(hwnd)), code};
    return SendMessage(GetParent(hwnd), WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(&hdr));
}

// A click on a tab asks first (TCN_SELCHANGING may refuse), then tells.
void ClickTab(HWND hwnd, TabState& s, int index) {
    // The range test also stops the arrow keys at both ends: Left on the first tab asks for index
    // -1 and nothing happens.
    if (index < 0 || index >= int(s.items.size()) || index == s.current)
        return;
    if (NotifyTab(hwnd, TCN_SELCHANGING))
        return;
    // The selection must change before TCN_SELCHANGE goes out, since the sheet answers that notice
    // by asking for TCM_GETCURSEL.
    s.current = index;
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyTab(hwnd, TCN_SELCHANGE);
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state is made with the window; messages that come before it, or after WM_NCDESTROY has
    // deleted it, get the default handling.
    if (message == WM_NCCREATE) {
        kit::MakeState<TabState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    TabState* s = kit::StateOf<TabState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<TabState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_GETDLGCODE:
        // Without this the dialog manager would use the arrow keys to move the focus, and
        // WM_KEYDOWN would not see them.
        return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
        // Claims the background as erased, since PaintTabs fills the whole client area itself and
        // a separate erase would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        PaintTabs(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCHITTEST: {
        // Below the tabs lies the page (a sibling under the control):
        // clicks there are the page's.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        // Stays 0 when there are no tabs, which makes the whole client area transparent to the
        // mouse.
        LONG tabsBottom = 0;
        for (const RECT& r : TabRects(hwnd, *s))
            tabsBottom = std::max(tabsBottom, r.bottom);
        return p.y >= tabsBottom ? HTTRANSPARENT : HTCLIENT;
    }
    case WM_LBUTTONDOWN: {
        const std::vector<RECT> rects = TabRects(hwnd, *s);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The right edge is excluded, so the border between two neighbours belongs to the
        // right-hand one and a click hits at most one tab.
        for (size_t i = 0; i < rects.size(); ++i)
            if (x >= rects[i].left && x < rects[i].right && y >= 0 && y < rects[i].bottom)
                ClickTab(hwnd, *s, int(i));
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_RIGHT)
            ClickTab(hwnd, *s, s->current + (wParam == VK_LEFT ? -1 : 1));
        return 0;
    case TCM_GETITEMCOUNT:
        return LRESULT(s->items.size());
    case TCM_INSERTITEM: {
        const auto* item = reinterpret_cast<const TCITEM*>(lParam);
        if (item == nullptr)
            return -1;
        // An index past the end appends.
        const size_t at = std::min(size_t(wParam), s->items.size());
        // The mask says which fields the caller filled in; the others are not read and become an
        // empty label or 0.
        s->items.insert(s->items.begin() + long(at),
                        {(item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "",
                         (item->mask & TCIF_PARAM) ? item->lParam : 0});
        // The first tab inserted becomes the selected one, with no notice sent. Later, a tab
        // inserted at or before the selected one pushes it along: with 1 selected, an insertion at
        // 0 makes it 2, still the same tab.
        if (s->current < 0)
            s->current = 0;
        else if (int(at) <= s->current && s->items.size() > 1)
            ++s->current;
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(at);
    }
    case TCM_DELETEITEM:
        if (wParam >= s->items.size())
            return FALSE;
        s->items.erase(s->items.begin() + long(wParam));
        // Deleting the only tab brings the index back to -1.
        if (s->current >= int(s->items.size()))
            s->current = int(s->items.size()) - 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case TCM_DELETEALLITEMS:
        s->items.clear();
        s->current = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return TRUE;
    case TCM_GETITEM: {
        auto* item = reinterpret_cast<TCITEM*>(lParam);
        if (item == nullptr || wParam >= s->items.size())
            return FALSE;
        // The text is copied into the caller's buffer, cut to its size; with no buffer or no size
        // it is skipped and the call still succeeds.
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0)
            CopyTruncated(item->pszText, size_t(item->cchTextMax), s->items[wParam].first.c_str());
        if (item->mask & TCIF_PARAM)
            item->lParam = s->items[wParam].second;
        return TRUE;
    }
    case TCM_GETCURSEL:
        return s->current;
    // Returns the previous index and sends no notice, so Activate can move the tab to its page
    // without being called again through WM_NOTIFY.
    case TCM_SETCURSEL: {
        const int old = s->current;
        if (wParam >= s->items.size())
            return -1;
        s->current = int(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    // TRUE turns a page rectangle into that of the control around it, FALSE does the reverse. With
    // tabs 24 high, FALSE turns a control of 200 by 150 at the origin into 4, 28, 196, 146.
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (r == nullptr)
            return 0;
        const int h = TabHeight(hwnd);
        if (wParam) {
            r->top -= h + 4;
            r->left -= 4;
            r->right += 4;
            r->bottom += 4;
        } else {
            r->top += h + 4;
            r->left += 4;
            r->right -= 4;
            r->bottom -= 4;
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- the sheet ----

constexpr int kGap = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// The window is made the first time the page is to be shown, so a null one means the user has not
// reached it. The model is kept from the first successful load.
struct Page {
    PropSheetPageObject* object = nullptr;
    HWND window = nullptr;
    DialogTemplateModel model;
    bool loaded = false;
};

// One sheet's whole state. SheetProc holds its address in DWLP_USER, so it must not move while the
// window exists.
struct Sheet {
    DWORD flags = 0;
    bool wizard = false;
    HWND window = nullptr;
    HWND tab = nullptr;
    std::vector<Page> pages;
    // Index of the page shown, or -1 before the first one is activated and briefly while a tab
    // change is under way.
    int current = -1;
    // Set by Close; it ends the modal loop and makes PSM_GETCURRENTPAGEHWND answer null.
    bool closed = false;
    // Remembers that an Apply went through, so that a later Cancel still reports a change.
    bool applied = false;
    intptr_t result = 0;
    // Where pages go, in client pixels of the sheet. SheetModel estimates it, and with a tab
    // control BuildSheet replaces it by the measured one.
    RECT pageArea{0, 0, 0, 0};
    // Windows of the pages with changes not yet applied; the Apply button is disabled when the
    // last one leaves.
    std::vector<HWND> changed;
};

// Null until WM_INITDIALOG has stored the pointer.
Sheet* SheetOf(HWND hwnd) {
    return reinterpret_cast<Sheet*>(GetWindowLongPtr(hwnd, DWLP_USER));
}

// Success is remembered but failure is not, so a template that could not be read is tried again at
// the next call.
bool LoadPage(Page& p) {
    if (p.loaded)
        return true;
    const PROPSHEETPAGE& psp = p.object->page;
    if (psp.dwFlags & PSP_DLGINDIRECT)
        p.loaded = ReadDialogTemplate(p.object->indirect.data(), p.object->indirect.size(), p.model);
    else
        p.loaded = LoadDialogTemplate(psp.hInstance, psp.pszTemplate, p.model);
    return p.loaded;
}

// The page's own title comes first, then the caption of its template; a template that cannot be
// loaded gives an empty title.
std::string PageTitle(Page& p) {
    if ((p.object->page.dwFlags & PSP_USETITLE) && !p.object->title.empty())
        return p.object->title;
    return LoadPage(p) ? p.model.caption : std::string();
}

LRESULT NotifyPage(HWND page, HWND sheet, UINT code, LPARAM lParam = 0) {
    PSHNOTIFY n{{sheet, 0, code}, lParam};
    // A page answers through this slot. Clearing it first makes a page that sets nothing answer 0,
    // which the callers take as consent, and not whatever an earlier message left behind.
    SetWindowLongPtr(page, DWLP_MSGRESULT, 0);
    return SendMessage(page, WM_NOTIFY, 0, LPARAM(&n));
}

HWND MakePage(Sheet& s, Page& p) {
    if (p.window)
        return p.window;
    if (!LoadPage(p))
        return nullptr;
    // The styles are changed in a copy, so the cached model keeps what the template said.
    DialogTemplateModel model = p.model;
    // The page becomes a child without frame or caption. It also loses WS_VISIBLE, so it stays
    // hidden until Activate has its answer to PSN_SETACTIVE.
    model.style = (model.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) |
                  WS_CHILD | DS_CONTROL;
    model.x = 0;
    model.y = 0;
    if (p.object->page.pfnCallback && (p.object->page.dwFlags & PSP_USECALLBACK))
        p.object->page.pfnCallback(nullptr, PSPCB_CREATE, &p.object->page);
    DialogRequest request;
    request.instance = p.object->page.hInstance;
    request.model = &model;
    request.owner = s.window;
    request.proc = p.object->page.pfnDlgProc;
    // The page's procedure gets the stored PROPSHEETPAGE with WM_INITDIALOG, so the object must
    // outlive the page's window.
    request.param = LPARAM(&p.object->page);
    p.window = CreateDialogFromModel(request);
    if (p.window)
        SetWindowPos(p.window, nullptr, s.pageArea.left, s.pageArea.top, s.pageArea.right - s.pageArea.left,
                     s.pageArea.bottom - s.pageArea.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return p.window;
}

void ShowButton(HWND sheet, int id, bool show, bool enable = true) {
    // A button the sheet was built without is passed over, so callers need not know whether it
    // has, say, an Apply button.
    if (HWND b = GetDlgItem(sheet, id)) {
        ShowWindow(b, show ? SW_SHOWNA : SW_HIDE);
        EnableWindow(b, enable ? TRUE : FALSE);
    }
}

// The sheet's default button, when it can take the focus.
HWND DefaultButton(const Sheet& s) {
    const LRESULT def = SendMessage(s.window, DM_GETDEFID, 0, 0);
    // The high word says whether there is a default at all; the low word means nothing without it.
    if (HIWORD(uintptr_t(def)) != DC_HASDEFID)
        return nullptr;
    HWND button = GetDlgItem(s.window, LOWORD(uintptr_t(def)));
    return button && IsWindowVisible(button) && IsWindowEnabled(button) ? button : nullptr;
}

// Leaves the current page (it may refuse) and shows page `index`; a
// wizard's page that answers -1 to PSN_SETACTIVE is passed over in the
// direction of travel.
bool Activate(Sheet& s, int index, int direction = 1) {
    // Checked before the current page is told anything, so the -1 of IndexOfTemplate fails here
    // with no side effect.
    if (index < 0 || index >= int(s.pages.size()))
        return false;
    // Activating the page already shown sends it no PSN_KILLACTIVE. After a tab click the current
    // index is -1 here, as the page was asked during TCN_SELCHANGING.
    if (s.current >= 0 && s.current != index && s.pages[size_t(s.current)].window) {
        if (NotifyPage(s.pages[size_t(s.current)].window, s.window, PSN_KILLACTIVE))
            return false;
    }
    // One try for each page at most, so pages that all decline cannot keep the loop going.
    for (int tries = 0; tries < int(s.pages.size()); ++tries) {
        HWND page = MakePage(s, s.pages[size_t(index)]);
        if (page == nullptr)
            return false;
        const LRESULT answer = NotifyPage(page, s.window, PSN_SETACTIVE);
        // Going forward from 0, a page 1 that declines leads to 2; going back from 2 it leads to
        // 0. Running off either end fails and the old page stays.
        if (answer == -1 && s.wizard) {
            index += direction;
            if (index < 0 || index >= int(s.pages.size()))
                return false;
            continue;
        }
        // The old page is hidden only once the new one exists and has accepted.
        if (s.current >= 0 && s.current != index && s.pages[size_t(s.current)].window)
            ShowWindow(s.pages[size_t(s.current)].window, SW_HIDE);
        s.current = index;
        ShowWindow(page, SW_SHOWNA);
        if (s.tab)
            SendMessage(s.tab, TCM_SETCURSEL, WPARAM(index), 0);
        // The focus goes to the page's first tab stop; a page without one
        // hands it to the sheet's default button, never leaving it on the
        // page just hidden.
        HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
        if (first == nullptr)
            first = DefaultButton(s);
        if (first)
            SetFocus(first);
        return true;
    }
    return false;
}

int IndexOfTemplate(Sheet& s, LRESULT id) {
    // A numeric template is its id stored in the pointer, so comparing the pointers as numbers
    // finds it. In-memory templates are left out because their pointer is the address of data.
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (!(s.pages[i].object->page.dwFlags & PSP_DLGINDIRECT) &&
            uintptr_t(s.pages[i].object->page.pszTemplate) == uintptr_t(id))
            return int(i);
    return -1;
}

// PSN_APPLY to every page made so far; false when one refuses.
bool Apply(Sheet& s, bool closing) {
    // The current page may veto the whole step here, before any page has been told to apply.
    if (s.current >= 0 && NotifyPage(s.pages[size_t(s.current)].window, s.window, PSN_KILLACTIVE))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        // A page without a window has not been shown and so has nothing to apply.
        if (!s.pages[i].window)
            continue;
        const LRESULT answer = NotifyPage(s.pages[i].window, s.window, PSN_APPLY, closing ? TRUE : FALSE);
        // PSNRET_INVALID brings the refusing page to the front, the other value leaves the current
        // one. Pages earlier in the list have already applied by then.
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            if (answer == PSNRET_INVALID)
                Activate(s, int(i));
            return false;
        }
    }
    // Reached only when no page refused, so after a refusal the list of changes and the Apply
    // button stay as they were.
    s.changed.clear();
    s.applied = true;
    ShowButton(s.window, ID_APPLY_NOW, !(s.flags & PSH_NOAPPLYNOW), false);
    return true;
}

// Only hides and marks the sheet. The window is destroyed later, by PropertySheet after its loop
// or by the owner of a modeless sheet.
void Close(Sheet& s, intptr_t result) {
    s.closed = true;
    s.result = result;
    ShowWindow(s.window, SW_HIDE);
}

// The current page may refuse. Otherwise each page that has a window gets PSN_RESET, and the
// result is 1 if an Apply went through earlier, else 0.
void Cancel(Sheet& s) {
    if (s.current >= 0 && NotifyPage(s.pages[size_t(s.current)].window, s.window, PSN_QUERYCANCEL))
        return;
    for (auto& p : s.pages)
        if (p.window)
            NotifyPage(p.window, s.window, PSN_RESET);
    Close(s, s.applied ? 1 : 0);
}

void WizardStep(Sheet& s, UINT code, int direction) {
    if (s.current < 0)
        return;
    const LRESULT answer = NotifyPage(s.pages[size_t(s.current)].window, s.window, code);
    if (answer == -1)
        return;
    // An answer of 0 means the neighbouring page, -1 was handled above, and anything else is the
    // template id of the page to go to. Back on page 0 gives -1 and does nothing.
    const int target = answer == 0 ? s.current + direction : IndexOfTemplate(s, answer);
    if (target >= 0)
        Activate(s, target, direction);
}

// The current page has its say through PSN_WIZFINISH and can keep the wizard open; it is therefore
// left out of the PSN_APPLY round, which goes to the other pages that have windows.
void Finish(Sheet& s) {
    if (s.current >= 0 && NotifyPage(s.pages[size_t(s.current)].window, s.window, PSN_WIZFINISH))
        return;
    for (auto& p : s.pages)
        if (p.window && &p != &s.pages[size_t(s.current)])
            NotifyPage(p.window, s.window, PSN_APPLY, TRUE);
    Close(s, 1);
}

void SetWizardButtons(Sheet& s, LPARAM flags) {
    EnableWindow(GetDlgItem(s.window, ID_WIZBACK), (flags & PSWIZB_BACK) ? TRUE : FALSE);
    // PSWIZB_DISABLEDFINISH also puts Finish in the place of Next, but leaves it greyed. Without
    // PSH_WIZARDHASFINISH, PSWIZB_BACK with PSWIZB_FINISH enables Back, hides Next and makes
    // Finish the default.
    const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    const bool alwaysFinish = (s.flags & PSH_WIZARDHASFINISH) != 0;
    ShowButton(s.window, ID_WIZNEXT, !finish || alwaysFinish, (flags & PSWIZB_NEXT) != 0);
    ShowButton(s.window, ID_WIZFINISH, finish || alwaysFinish, (flags & PSWIZB_FINISH) != 0 || alwaysFinish);
    SendMessage(s.window, DM_SETDEFID, finish ? ID_WIZFINISH : ID_WIZNEXT, 0);
}

void Press(Sheet& s, WPARAM button) {
    // Indexed by the PSBTN_ values, so the order is fixed: PSBTN_BACK is 0 and PSBTN_HELP is 6.
    static const int kIds[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
    if (button >= sizeof kIds / sizeof kIds[0])
        return;
    HWND b = GetDlgItem(s.window, kIds[button]);
    // A disabled button cannot be pressed this way either. The command is posted, not sent, so a
    // page may ask for it from inside a notification and have that finish first.
    if (b && IsWindowEnabled(b))
        PostMessage(s.window, WM_COMMAND, MAKEWPARAM(kIds[button], BN_CLICKED), LPARAM(b));
}

// The return value is the message's answer, which SheetProc puts into DWLP_MSGRESULT.
LRESULT SheetMessage(Sheet& s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PSM_CHANGED:
        if (std::find(s.changed.begin(), s.changed.end(), HWND(wParam)) == s.changed.end())
            s.changed.push_back(HWND(wParam));
        EnableWindow(GetDlgItem(s.window, ID_APPLY_NOW), TRUE);
        return TRUE;
    case PSM_UNCHANGED:
        // Apply stays enabled while another page still has changes: if two pages reported some and
        // one takes them back, the other keeps the button alive.
        s.changed.erase(std::remove(s.changed.begin(), s.changed.end(), HWND(wParam)), s.changed.end());
        if (s.changed.empty())
            EnableWindow(GetDlgItem(s.window, ID_APPLY_NOW), FALSE);
        return TRUE;
    case PSM_SETCURSEL: {
        int index = int(wParam);
        // A page handle in lParam takes precedence over the index in wParam; a handle not in this
        // sheet leaves the index in force.
        if (lParam)
            for (size_t i = 0; i < s.pages.size(); ++i)
                if (s.pages[i].object == reinterpret_cast<HPROPSHEETPAGE>(lParam))
                    index = int(i);
        return Activate(s, index) ? TRUE : FALSE;
    }
    case PSM_SETCURSELID:
        return Activate(s, IndexOfTemplate(s, lParam)) ? TRUE : FALSE;
    case PSM_SETWIZBUTTONS:
        if (s.wizard) // a plain sheet has no wizard buttons to set
            SetWizardButtons(s, lParam);
        return TRUE;
    case PSM_PRESSBUTTON:
        Press(s, wParam);
        return TRUE;
    case PSM_SETFINISHTEXT: {
        if (!s.wizard)
            return FALSE;
        HWND finish = GetDlgItem(s.window, ID_WIZFINISH);
        if (finish && lParam)
            SetWindowText(finish, reinterpret_cast<const char*>(lParam));
        // Once there is nothing to go back to or on to, Finish is left alone with Cancel and any
        // Help button, and becomes the default.
        ShowButton(s.window, ID_WIZBACK, false);
        ShowButton(s.window, ID_WIZNEXT, false);
        ShowButton(s.window, ID_WIZFINISH, true, true);
        SendMessage(s.window, DM_SETDEFID, ID_WIZFINISH, 0);
        return TRUE;
    }
    case PSM_CANCELTOCLOSE:
        EnableWindow(GetDlgItem(s.window, IDCANCEL), FALSE);
        SetWindowText(GetDlgItem(s.window, IDOK), SystemText("Close"));
        return TRUE;
    case PSM_QUERYSIBLINGS:
        // The pages are asked in order, and the first answer other than 0 ends the round.
        for (auto& p : s.pages)
            if (p.window)
                if (LRESULT r = SendMessage(p.window, PSM_QUERYSIBLINGS, wParam, lParam))
                    return r;
        return 0;
    case PSM_APPLY:
        return Apply(s, false) ? TRUE : FALSE;
    case PSM_SETTITLE:
        SetWindowText(s.window, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case PSM_GETTABCONTROL:
        return LRESULT(s.tab);
    case PSM_GETCURRENTPAGEHWND:
        // Null once OK or Cancel closed it: the owner of a modeless sheet
        // destroys it then.
        return s.current >= 0 && !s.closed ? LRESULT(s.pages[size_t(s.current)].window) : 0;
    // For the owner of a modeless sheet, whose own message loop must offer the sheet its keyboard
    // messages.
    case PSM_ISDIALOGMESSAGE:
        return IsDialogMessage(s.window, reinterpret_cast<MSG*>(lParam));
    default:
        return 0;
    }
}

void FreePages(Sheet& s);

intptr_t SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(hwnd, DWLP_USER, lParam);
        // No page exists yet at this point; Activate sets the focus later, so the dialog manager
        // is told not to.
        return FALSE;
    }
    Sheet* s = SheetOf(hwnd);
    if (s == nullptr)
        return FALSE;
    if (message == WM_NCDESTROY && (s->flags & PSH_MODELESS)) {
        // A modeless sheet lives as long as its window.
        SetWindowLongPtr(hwnd, DWLP_USER, 0);
        FreePages(*s);
        delete s;
        return FALSE;
    }
    // A range test, so a message numbered outside these two bounds never gets to SheetMessage. The
    // return value of a dialog procedure only says "handled"; the real answer travels in
    // DWLP_MSGRESULT.
    if (message >= PSM_SETCURSEL && message <= PSM_GETCURRENTPAGEHWND) {
        SetWindowLongPtr(hwnd, DWLP_MSGRESULT, SheetMessage(*s, message, wParam, lParam));
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == s->tab) {
            // The tab's question is passed on to the current page as PSN_KILLACTIVE, and a nonzero
            // answer keeps the tab where it is.
            if (hdr->code == TCN_SELCHANGING) {
                const bool refuse = s->current >= 0 && NotifyPage(s->pages[size_t(s->current)].window, hwnd,
                                                                  PSN_KILLACTIVE) != 0;
                SetWindowLongPtr(hwnd, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
                return TRUE;
            }
            if (hdr->code == TCN_SELCHANGE) {
                // The tab control has already moved its selection, so it knows the page that is
                // wanted.
                const int index = int(SendMessage(s->tab, TCM_GETCURSEL, 0, 0));
                const int from = s->current;
                s->current = -1; // already left through TCN_SELCHANGING
                if (from >= 0 && s->pages[size_t(from)].window)
                    ShowWindow(s->pages[size_t(from)].window, SW_HIDE);
                // When the new page cannot be shown, the old one reappears and the tab goes back
                // to it, so that tab and page agree.
                if (!Activate(*s, index)) {
                    s->current = from;
                    if (from >= 0)
                        ShowWindow(s->pages[size_t(from)].window, SW_SHOWNA);
                    SendMessage(s->tab, TCM_SETCURSEL, WPARAM(from), 0);
                }
            }
        }
        return FALSE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDOK:
            // OK closes the sheet only if no page refuses; Apply runs the same steps but leaves it
            // open.
            if (Apply(*s, true))
                Close(*s, 1);
            return TRUE;
        case IDCANCEL:
            Cancel(*s);
            return TRUE;
        case ID_APPLY_NOW:
            Apply(*s, false);
            return TRUE;
        case ID_WIZBACK:
            WizardStep(*s, PSN_WIZBACK, -1);
            return TRUE;
        case ID_WIZNEXT:
            WizardStep(*s, PSN_WIZNEXT, 1);
            return TRUE;
        case ID_WIZFINISH:
            Finish(*s);
            return TRUE;
        case IDHELP:
            if (s->current >= 0)
                NotifyPage(s->pages[size_t(s->current)].window, hwnd, PSN_HELP);
            return TRUE;
        default:
            return FALSE;
        }
    }
    return FALSE;
}

// The largest page in sheet pixels, with the dialog font's units.
SIZE LargestPage(Sheet& s) {
    // The smallest page area, used when the pages are smaller or their templates cannot be loaded.
    SIZE most{160, 90};
    for (auto& p : s.pages) {
        if (!LoadPage(p))
            continue;
        int bx = 8, by = 16;
        dlg::BaseUnitsOf(p.model, bx, by);
        // Each page is converted with the units of its own font: 200 units at a base width of 6
        // are 300 pixels.
        most.cx = std::max<int32_t>(most.cx, p.model.cx * bx / 4);
        most.cy = std::max<int32_t>(most.cy, p.model.cy * by / 8);
    }
    return most;
}

DialogItemModel PixelItem(const char* cls, const char* text, int id, uint32_t style, RECT r, int bx, int by) {
    DialogItemModel item;
    item.className = cls;
    item.text.text = text;
    item.id = uint32_t(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    // These divisions round down, unlike the ones for message boxes: at a base width of 8, 75
    // pixels become 37 units, or 74 pixels.
    item.x = int16_t(r.left * 4 / bx);
    item.y = int16_t(r.top * 8 / by);
    item.cx = int16_t((r.right - r.left) * 4 / bx);
    item.cy = int16_t((r.bottom - r.top) * 8 / by);
    return item;
}

// Works in pixels from the largest page outwards and leaves the page area in the sheet. For a page
// of 300 by 200 with tabs the area is 11, 35, 311, 235, the sheet is 322 wide and the buttons
// start at 246.
DialogTemplateModel SheetModel(Sheet& s, const PROPSHEETHEADER& h, int& bx, int& by) {
    DialogTemplateModel t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    t.caption = h.pszCaption ? h.pszCaption : "";
    if ((h.dwFlags & PSH_PROPTITLE) && !s.wizard)
        t.caption = EnglishSystemTexts() ? "Properties for " + t.caption : t.caption + " 属性";
    dlg::BaseUnitsOf(t, bx, by);
    const SIZE page = LargestPage(s);
    const int tabTop = s.wizard ? 0 : kGap;
    const int tabHeight = s.wizard ? 0 : 24;
    s.pageArea = {kGap + (s.wizard ? 0 : 4), tabTop + tabHeight + 4, kGap + (s.wizard ? 0 : 4) + page.cx,
                  tabTop + tabHeight + 4 + page.cy};
    const int width = s.pageArea.right + kGap + (s.wizard ? 0 : 4);
    const int buttonsTop = s.pageArea.bottom + kGap + 4;
    // The pages are siblings lying over the tab control; WS_CLIPSIBLINGS keeps it from painting
    // over them.
    if (!s.wizard)
        t.items.push_back(PixelItem(WC_TABCONTROL, "", ID_TABCONTROL, WS_CLIPSIBLINGS,
                                    {kGap, kGap, width - kGap, s.pageArea.bottom + 4}, bx, by));
    else
        t.items.push_back(PixelItem("STATIC", "", -1, SS_ETCHEDHORZ,
                                    {0, buttonsTop - kGap, width, buttonsTop - kGap + 2}, bx, by));
    struct B {
        int id;
        const char* text;
        bool shown;
    };
    std::vector<B> buttons;
    if (s.wizard)
        buttons = {{ID_WIZBACK, "< &Back", true},
                   {ID_WIZNEXT, "&Next >", true},
                   {ID_WIZFINISH, "Finish", false},
                   {IDCANCEL, "Cancel", true}};
    else
        buttons = {{IDOK, "OK", true},
                   {IDCANCEL, "Cancel", true},
                   {ID_APPLY_NOW, "&Apply", !(h.dwFlags & PSH_NOAPPLYNOW)}};
    if (h.dwFlags & PSH_HASHELP)
        buttons.push_back({IDHELP, "Help", true});
    // Right-aligned, in tab order from left to right; the wizard's Finish
    // shares Next's place.
    std::vector<int> lefts(buttons.size());
    // Places the buttons from the right, and one that is not shown takes no room. At a width of
    // 322, Apply starts at 240, Cancel at 158 and OK at 76.
    int x = width - kGap;
    for (size_t i = buttons.size(); i-- > 0;) {
        const bool sharesNext = s.wizard && buttons[i].id == ID_WIZFINISH;
        if (sharesNext)
            continue;
        if (!buttons[i].shown)
            continue;
        x -= kButtonWidth;
        lefts[i] = x;
        x -= kGap;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const bool sharesNext = s.wizard && buttons[i].id == ID_WIZFINISH;
        // Relies on Finish coming directly after Next in the list above.
        if (sharesNext)
            lefts[i] = lefts[i - 1];
        else if (!buttons[i].shown)
            continue;
        const int left = lefts[i];
        const uint32_t style =
            WS_TABSTOP | (buttons[i].id == (s.wizard ? ID_WIZNEXT : IDOK) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        DialogItemModel item =
            PixelItem("BUTTON", SystemText(buttons[i].text), buttons[i].id, style,
                      {left, buttonsTop, left + kButtonWidth, buttonsTop + kButtonHeight}, bx, by);
        // Of the buttons not shown only Finish gets this far; it is created hidden so that
        // SetWizardButtons can bring it up later. An unwanted Apply is not created at all.
        if (!buttons[i].shown)
            item.style &= ~WS_VISIBLE;
        // Nothing has changed yet; PSM_CHANGED enables it.
        if (buttons[i].id == ID_APPLY_NOW)
            item.style |= WS_DISABLED;
        t.items.push_back(item);
    }
    // One unit more makes up for the rounding down, so the last pixels of the layout are not cut
    // off.
    t.cx = int16_t(width * 4 / bx + 1);
    t.cy = int16_t((buttonsTop + kButtonHeight + kGap) * 8 / by + 1);
    return t;
}

// Descriptions are turned into page objects here, while handles are taken over as they are. After
// a failure the pages gathered so far stay in the sheet for PropertySheet to free.
bool CollectPages(Sheet& s, const PROPSHEETHEADER& h) {
    for (UINT i = 0; i < h.nPages; ++i) {
        Page p;
        if (h.dwFlags & PSH_PROPSHEETPAGE) {
            if (h.ppsp == nullptr)
                return false;
            p.object = CreatePropertySheetPage(&h.ppsp[i]);
        } else {
            if (h.phpage == nullptr)
                return false;
            p.object = h.phpage[i];
        }
        if (p.object == nullptr)
            return false;
        s.pages.push_back(std::move(p));
    }
    return !s.pages.empty();
}

void FreePages(Sheet& s) {
    // The sheet owns its pages, those it was handed as handles too.
    for (auto& p : s.pages)
        DestroyPropertySheetPage(p.object);
    // Emptying the list makes a second call harmless.
    s.pages.clear();
}

// The order counts: window, measured page area, tabs, the caller's callback, then the first page,
// which MakePage fits into the area found here.
HWND BuildSheet(Sheet& s, const PROPSHEETHEADER& h) {
    int bx = 8, by = 16;
    const DialogTemplateModel t = SheetModel(s, h, bx, by);
    DialogRequest request;
    request.instance = h.hInstance;
    request.model = &t;
    request.owner = h.hwndParent;
    request.proc = SheetProc;
    request.param = LPARAM(&s);
    s.window = CreateDialogFromModel(request);
    if (s.window == nullptr)
        return nullptr;
    // Null in a wizard, which has no tab control; SheetModel's page area then stands.
    s.tab = GetDlgItem(s.window, ID_TABCONTROL);
    // The page area follows the tab control's real size.
    if (s.tab) {
        RECT r;
        GetWindowRect(s.tab, &r);
        POINT origin{r.left, r.top};
        ScreenToClient(s.window, &origin);
        RECT inner{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)};
        SendMessage(s.tab, TCM_ADJUSTRECT, FALSE, LPARAM(&inner));
        s.pageArea = inner;
        for (auto& p : s.pages) {
            const std::string title = PageTitle(p);
            // The cast is harmless, as the control only reads the label and keeps its own copy.
            TCITEM item{TCIF_TEXT, 0, 0, const_cast<char*>(title.c_str()), 0, 0, 0};
            SendMessage(s.tab, TCM_INSERTITEM, SendMessage(s.tab, TCM_GETITEMCOUNT, 0, 0), LPARAM(&item));
        }
    }
    if (h.pfnCallback && (h.dwFlags & PSH_USECALLBACK))
        h.pfnCallback(s.window, PSCB_INITIALIZED, 0);
    // A start page out of range becomes the first.
    const UINT start = h.nStartPage < s.pages.size() ? h.nStartPage : 0;
    if (!Activate(s, int(start))) {
        DestroyWindow(s.window);
        s.window = nullptr;
        return nullptr;
    }
    if (s.wizard)
        SetWizardButtons(s, (start > 0 ? PSWIZB_BACK : 0) | PSWIZB_NEXT);
    return s.window;
}

} // namespace

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page) {
    // The size must cover at least the first two DWORD fields, and a page without a procedure is
    // refused.
    if (page == nullptr || page->dwSize < sizeof(DWORD) * 2 || page->pfnDlgProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_unique<PropSheetPageObject>();
    object->page = *page;
    // A title given as a resource id is not copied, which makes PageTitle use the template's
    // caption.
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle))
        object->title = page->pszTitle;
    if (page->dwFlags & PSP_DLGINDIRECT) {
        if (page->pszTemplate == nullptr || page->templateSize == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(page->pszTemplate);
        object->indirect.assign(bytes, bytes + page->templateSize);
    }
    // Ownership goes to the caller, until the handle is given to a sheet or to
    // DestroyPropertySheetPage.
    return object.release();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    if (page == nullptr)
        return FALSE;
    // The callback runs before the delete, while the page it is given still exists.
    if (page->page.pfnCallback && (page->page.dwFlags & PSP_USECALLBACK))
        page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
    delete page;
    return TRUE;
}

// A modal sheet returns 1 when changes were applied and 0 when not; a modeless one returns its
// window at once. A bad header or page makes it return -1.
intptr_t PropertySheet(const PROPSHEETHEADER* header) {
    RegisterStandardClasses();
    if (header == nullptr || header->nPages == 0 || header->nPages > 1000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto s = std::make_unique<Sheet>();
    s->flags = header->dwFlags;
    s->wizard = (header->dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0;
    if (!CollectPages(*s, *header)) {
        FreePages(*s);
        return -1;
    }
    // The owner is raised to its top-level window, because disabling just a child would leave the
    // rest of that window open to input.
    HWND owner = header->hwndParent && IsWindow(header->hwndParent) ? GetAncestor(header->hwndParent, GA_ROOT)
                                                                    : nullptr;
    PROPSHEETHEADER h = *header;
    h.hwndParent = owner;
    if (header->dwFlags & PSH_MODELESS) {
        // The sheet lives as long as its window; it is freed with it.
        Sheet* kept = s.release();
        HWND window = BuildSheet(*kept, h);
        if (window == nullptr) {
            FreePages(*kept);
            delete kept;
            return 0;
        }
        ShowWindow(window, SW_SHOWNORMAL);
        return intptr_t(window);
    }
    HWND window = BuildSheet(*s, h);
    if (window == nullptr) {
        FreePages(*s);
        return -1;
    }
    // An owner that was already disabled is not touched, so it is not enabled by mistake at the
    // end.
    HWND disabled = owner && IsWindowEnabled(owner) ? owner : nullptr;
    if (disabled)
        EnableWindow(disabled, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    Shown shown = dlg::Snapshot(window, s->wizard ? ShownKind::Wizard : ShownKind::PropertySheet);
    shown.owner = header->hwndParent;
    Sheet* raw = s.get();
    // The loop is over when Close has marked the sheet or when something else has destroyed its
    // window.
    dlg::RunLoop(
        window, shown, [raw] { return raw->closed || !IsWindow(raw->window); },
        [raw] {
            // A page may refuse the Cancel, but this callback has to end the sheet, so it is then
            // closed with result 0.
            Cancel(*raw);
            if (!raw->closed)
                Close(*raw, 0);
        });
    // The owner is enabled before the sheet is destroyed, so that the activation can return to it
    // and not to some other window.
    if (disabled)
        EnableWindow(disabled, TRUE);
    shown.result = int(s->result);
    // The windows go before the pages, since each page's window was given a pointer into its page
    // object.
    DestroyWindow(window);
    FreePages(*s);
    CurrentResponder()->Closed(shown);
    return s->result;
}

namespace kit {
// SheetModel names this class for its tab control, so it must be registered before a sheet with
// tabs is built.
void RegisterTabControl() {
    RegisterControlClass(WC_TABCONTROL, TabProc);
}
} // namespace kit

} // namespace plat
