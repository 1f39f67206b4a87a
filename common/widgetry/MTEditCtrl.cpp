// The math-text edit control: its window class, initialisation, the caret
// and selection, the relayout after every edit, keyboard, mouse and focus.
#include <widgetry/MTEditCtrl.h>

#include "MathTextInternal.h"

#include <algorithm>

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/widgetry.h>

namespace hvc {

using plat::CPoint;
using plat::CRect;

namespace {

constexpr const char* kClassName = "HV_MTEditCtrl";

// The high bit of the state means the key is held; the low bit, which is masked off, is the toggle
// state.
bool KeyDown(int vk) {
    return (plat::GetKeyState(vk) & 0x8000) != 0;
}

} // namespace

bool CMTEditCtrl::m_bRegistered = false;

BEGIN_MESSAGE_MAP(CMTEditCtrl, plat::CWnd)
ON_WM_CONTEXTMENU()
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_ACTIVATE()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_GETDLGCODE()
ON_COMMAND_RANGE(ID_MT_ALIGNLEFT, ID_MT_ALIGNRIGHT, &CMTEditCtrl::OnMenuCommand)
ON_COMMAND_RANGE(ID_MT_FONT, ID_MT_RESETPOS, &CMTEditCtrl::OnMenuCommand)
ON_COMMAND_RANGE(ID_MT_BACKGROUND, ID_MT_BACKGROUND, &CMTEditCtrl::OnMenuCommand)
ON_COMMAND_RANGE(ID_MT_DATETIME, ID_MT_DATETIME, &CMTEditCtrl::OnMenuCommand)
ON_COMMAND_RANGE(ID_MT_COPY, ID_MT_PASTE, &CMTEditCtrl::OnMenuCommand)
END_MESSAGE_MAP()

CMTEditCtrl::CMTEditCtrl() {
    // The mode is set through the class, not on one array, and stays on until the destructor
    // switches it off.
    CMTXArray::SetEditMode(true);
}

CMTEditCtrl::~CMTEditCtrl() {
    CMTXArray::SetEditMode(false);
}

bool CMTEditCtrl::Register() {
    plat::WNDCLASS wc{};
    const plat::HINSTANCE module = Globals().module;
    // A class that already exists counts as success, so each dialog can call this before it
    // creates the control.
    if (plat::GetClassInfo(module, kClassName, &wc))
        return true;
    wc.style = plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW;
    // The class itself has only default behaviour. The handlers of this file take over when a
    // CMTEditCtrl is attached to the window, as the dialog's data exchange does.
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = module;
    wc.hCursor = plat::LoadCursor(nullptr, plat::IDC_IBEAM);
    // Without a class brush the system does not erase the background, so painting has to cover the
    // whole client area.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kClassName;
    if (plat::RegisterClass(&wc) == 0)
        plat::AfxThrowResourceException();
    return true;
}

// Keeps a pointer to the caller's text and edits it in place, so the array must outlive the
// control's use of it. The font, bundle and symbol face are copied into members. Layout comes
// before the fit and the scroll bars, and the caret comes last because its place is read from the
// finished layout.
void CMTEditCtrl::Initialize(FONTITEM& font, FONTBUNDLE& bundle, CMTXArray& text, plat::CString symbolFace) {
    plat::CClientDC client(this);
    m_curFont = font;
    m_curBundle = bundle;
    m_symbolFace = symbolFace;
    m_curYOffset = 0;
    RemakeBitmap(client);
    m_pCurText = m_pMainText = &text;
    // An empty text gets one line element that carries the starting attributes. Element 0
    // therefore exists, and caret index 0 means the place right behind it.
    if (text.GetSize() == 0) {
        CMTXElement start;
        start.kind = MTX_LINE;
        start.color = bundle.color;
        start.style = bundle.flags;
        start.height = bundle.height;
        start.fontItem = font;
        text.Add(start);
    }
    {
        // The block ends this device context before the same window DC is saved and prepared
        // below.
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        text.CalcBounds(dc, -1, -1);
        text.CalcPositions(dc, GetTextAnchorPos(nullptr), true);
    }
    const int saved = client.SaveDC();
    PrepareDC(client);
    InitialFit(client);
    SetScrollBars(client);
    client.RestoreDC(saved);
    SetCaretLtr(m_pMainText, 0);
    DisplayCaret(nullptr);
}

void CMTEditCtrl::RemakeBitmap(plat::CDC& dc) {
    CRect client;
    GetClientRect(&client);
    // At least one pixel each way, so a client area that is still empty gives a valid bitmap size.
    const plat::CSize size(std::max(1, client.Width()), std::max(1, client.Height()));
    // The old bitmap has to go first, since the object can hold one handle at a time.
    if (m_bitmap.GetSafeHandle() != nullptr)
        m_bitmap.DeleteObject();
    m_bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy);
    m_bitmapSize = size;
}

bool CMTEditCtrl::HasSelection() const {
    // GetFirstSelected gives -1 when no element is selected.
    return m_pCurText != nullptr && m_pCurText->GetFirstSelected() != -1;
}

bool CMTEditCtrl::IsTextSelected() const {
    return HasSelection();
}

// Fills m_cur, the pattern for the next typed letter and for the caret's shape, from the element
// at index; m_caret itself is not changed. If something is selected but this element is not, the
// first selected element supplies the attributes. The index is clamped, so a position beyond the
// end uses the last element.
void CMTEditCtrl::SetCaretLtr(CMTXArray* text, int index) {
    if (text == nullptr || text->GetSize() == 0)
        return;
    index = std::clamp(index, 0, int(text->GetSize()) - 1);
    const CMTXElement* source = &(*text)[index];
    const int first = text->GetFirstSelected();
    if (first != -1 && !source->selected)
        source = &(*text)[first];
    m_cur.color = source->color;
    m_cur.fontItem = source->fontItem;
    m_cur.style = source->style;
    m_cur.height = source->height;
    m_cur.yOffset = source->yOffset;
    m_cur.pos = source->pos;
    m_cur.glyphBox = source->glyphBox;
    m_cur.fullBox = source->fullBox;
    // The pattern is a plain letter with a sample code, which gives the caret a glyph to measure.
    // OnChar replaces the code with the typed one.
    m_cur.kind = MTX_LETTER;
    m_cur.code = 'A';
    // The caret stands behind its element: position 40 with a full box from 0 to 12 gives 52. When
    // the attributes came from a selected element elsewhere, the position stays at that element's
    // left edge.
    if (first == -1 || (*text)[index].selected)
        m_cur.pos.x += source->fullBox.right - source->fullBox.left;
    // A hit box that ends elsewhere than the full box shifts the caret by the difference: 20
    // against 12 adds 8.
    if (source->hitBox.right != source->fullBox.right)
        m_cur.pos.x += source->hitBox.right - source->fullBox.right;
    // An element with sub-texts lends its size and style, but the face is taken from the first
    // element of the array.
    if (source->subTexts.GetSize() > 0)
        std::memcpy(m_cur.fontItem.face, (*text)[0].fontItem.face, sizeof m_cur.fontItem.face);
    SetFontAttr();
}

void CMTEditCtrl::DisplayCaret(CPoint* point) {
    // A thread has one caret, so it is touched only while this window has the focus. A selection
    // hides it.
    if (plat::GetFocus() != m_hWnd || m_pCurText == nullptr)
        return;
    if (HasSelection()) {
        plat::HideCaret(m_hWnd);
        return;
    }
    plat::CClientDC client(this);
    PrepareDC(client);
    const hvs::tagGPOINT at = GetTextPosition(&m_pCurText->anchor);
    const CRect full = m_cur.GetRect(at, &client, true);
    const CRect glyph = m_cur.GetRect(at, &client, false);
    // Creating a caret replaces the old one and starts hidden, hence the ShowCaret at the end. The
    // rectangle may run upwards, so the height is taken as an absolute value and the top as the
    // smaller edge.
    plat::CreateCaret(m_hWnd, nullptr, 2 * plat::GetSystemMetrics(plat::SM_CXBORDER),
                      std::abs(glyph.Height()));
    if (point != nullptr)
        plat::SetCaretPos(point->x, point->y);
    else
        plat::SetCaretPos(full.left, std::min(glyph.top, glyph.bottom));
    plat::ShowCaret(m_hWnd);
}

// Refreshes m_cur from the element at m_caret before showing the caret, so call it after m_caret
// or the layout has changed.
void CMTEditCtrl::MoveCaret(bool scroll) {
    SetCaretLtr(m_pCurText, m_caret);
    DisplayCaret(nullptr);
    if (!scroll || m_pCurText == nullptr)
        return;
    const CRect r = m_cur.GetHitTestRect(GetTextPosition(&m_pCurText->anchor), nullptr);
    CRect client;
    GetClientRect(&client);
    const CRect l = DevRectToLogRect(client, nullptr);
    // Each test fixes the other coordinate just inside the client area, so one direction is
    // checked at a time. With a client right edge of 300 and a caret at 350, the horizontal call
    // gets 51.
    if (!l.PtInRect(CPoint(r.left, l.top + 1)))
        ScrollToHorzPos(r.left + 1 - l.right);
    if (!l.PtInRect(CPoint(l.left + 1, r.top + r.Height())))
        ScrollToVertPos(r.top + r.Height() - l.bottom + 1);
}

// Lays out the main text again for the elements from `from` to `to`, then brings scroll bars,
// caret and picture up to date in that order.
void CMTEditCtrl::SetupControl(int from, int to) {
    if (m_pMainText == nullptr)
        return;
    plat::CClientDC client(this);
    {
        HvcDeviceDC dc(client.GetSafeHdc(), IMAGDC_WINDOW, 0, 0);
        // The anchor is read before the bounds are recomputed and given back to CalcPositions, so
        // the text is placed from the same point as before.
        const hvs::tagGPOINT anchor = m_pMainText->GetAnchorPos({0, 0}, false);
        m_pMainText->CalcBounds(dc, from, to);
        m_pMainText->CalcPositions(dc, anchor, true);
    }
    const int saved = client.SaveDC();
    PrepareDC(client);
    SetScrollBars(client);
    client.RestoreDC(saved);
    MoveCaret(true);
    Invalidate(plat::FALSE);
}

// The parent handles the message before this returns, which is why the header can live on the
// stack. The parent may read the control's state while doing so, so finish a change before calling
// this.
void CMTEditCtrl::SendNotification(int code) {
    plat::CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    plat::NMHDR header{};
    header.hwndFrom = m_hWnd;
    header.idFrom = plat::UINT_PTR(GetDlgCtrlID());
    header.code = plat::UINT(code);
    parent->SendMessage(plat::WM_NOTIFY, plat::WPARAM(GetDlgCtrlID()),
                        reinterpret_cast<plat::LPARAM>(&header));
}

int CMTEditCtrl::GetSubXPos() const {
    // The offset belongs to the array that holds the caret and may have a fraction, which is
    // dropped here.
    return m_pCurText != nullptr ? mtx::TruncInt(m_pCurText->offset.x) : 0;
}
int CMTEditCtrl::GetSubYPos() const {
    return m_pCurText != nullptr ? mtx::TruncInt(m_pCurText->offset.y) : 0;
}
void CMTEditCtrl::SetSubXPos(int x) {
    if (m_pCurText == nullptr)
        return;
    m_pCurText->offset.x = x;
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}
void CMTEditCtrl::SetSubYPos(int y) {
    if (m_pCurText == nullptr)
        return;
    m_pCurText->offset.y = y;
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

int CMTEditCtrl::GetTextAlignment() const {
    return m_pMainText != nullptr ? m_pMainText->lineJustification : 0;
}
void CMTEditCtrl::SetTextAlignment(int justification) {
    if (m_pMainText == nullptr)
        return;
    // Clamped before it is narrowed: 0, 1 and 2 are what the dialog's left, centre and right
    // buttons send, and -1 becomes 0 instead of 65535.
    m_pMainText->lineJustification = uint16_t(std::clamp(justification, 0, 2));
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
}

// ---------------------------------------------------------------------------
// Keyboard

void CMTEditCtrl::Extend() {
    // Runs after a key has moved m_caret. With Shift held the selection spans from m_anchor to the
    // new caret; otherwise it is dropped. The caller has checked that m_pCurText is set.
    if (KeyDown(plat::VK_SHIFT))
        m_pCurText->SetSelection(m_anchor, m_caret);
    else
        m_pCurText->DeselectAll();
    MoveCaret(true);
    Invalidate(plat::FALSE);
}

// Moves to another line by a hit test at the caret's right edge and the middle of the target line:
// right edge 120 and a line from 40 to 60 test the point (120, 50). The hit test writes the
// element it finds to m_caret. targetLine must exist, which the key handler checks.
void CMTEditCtrl::VerticalMove(int targetLine) {
    plat::CClientDC client(this);
    PrepareDC(client);
    const hvs::tagGPOINT at = GetTextPosition(&m_pCurText->anchor);
    CRect caret = (*m_pCurText)[m_caret].GetRect(at, &client, true);
    const CRect target = (*m_pCurText)[m_pCurText->GetFirstLineLtr(targetLine)].GetRect(at, &client, true);
    // An element without width gets one unit, so the tested point lies just to the right of it.
    if (caret.Width() == 0)
        caret.right += 1;
    const CPoint point(caret.right, (target.top + target.bottom) / 2);
    m_pMainText->HitTest(point, GetTextAnchorPos(&m_pCurText->anchor), plat::CSize(0, 0), m_caret, &client,
                         m_pCurText);
    // With Ctrl the column is given up and the caret goes to the first letter of the line it
    // reached.
    if (KeyDown(plat::VK_CONTROL))
        m_caret = m_pCurText->FirstLetter(m_pCurText->GetLine(m_caret));
    SetCaretLtr(m_pCurText, m_caret);
    Extend();
}

void CMTEditCtrl::OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags) {
    if (m_pCurText == nullptr || m_pCurText->GetSize() == 0) {
        Default();
        return;
    }
    const bool ctrl = KeyDown(plat::VK_CONTROL), alt = KeyDown(plat::VK_MENU);
    const int n = int(m_pCurText->GetSize());
    switch (key) {
    case plat::VK_DELETE: {
        // The undo state is stored before the text changes. Without a selection the element behind
        // the caret goes: with five elements and the caret at 2, element 3 is removed, and at 4
        // nothing is.
        StoreUndo(true);
        if (!m_pCurText->DeleteSelection(m_caret) && m_caret < n - 1)
            m_pCurText->RemoveAt(m_caret + 1);
        Relayout();
        Relayout();
        SendNotification(MTN_TEXTCHANGED);
        break;
    }
    case plat::VK_HOME:
        // With Ctrl the line number is -1 instead of the caret's line.
        m_caret = ctrl ? m_pCurText->FirstLetter(-1) : m_pCurText->FirstLetter(m_pCurText->GetLine(m_caret));
        Extend();
        break;
    case plat::VK_END:
        m_caret = ctrl ? m_pCurText->LastLetter(-1) : m_pCurText->LastLetter(m_pCurText->GetLine(m_caret));
        Extend();
        break;
    case plat::VK_LEFT:
        m_caret = ctrl ? m_pCurText->PrevWord(m_caret) : m_pCurText->PrevLetter(m_caret);
        Extend();
        break;
    case plat::VK_RIGHT: {
        const int next = ctrl ? m_pCurText->NextWord(m_caret) : m_pCurText->NextLetter(m_caret);
        // The search may end at n, one past the last element, and m_caret must remain a valid
        // index.
        if (next != n)
            m_caret = next;
        Extend();
        break;
    }
    case plat::VK_UP:
        // On the first line there is nothing above, so the caret and the selection stay as they
        // are.
        if (m_pCurText->GetLine(m_caret) > 0)
            VerticalMove(m_pCurText->GetLine(m_caret) - 1);
        break;
    case plat::VK_DOWN:
        if (m_pCurText->GetLine(m_caret) + 1 < m_pCurText->GetLineCount())
            VerticalMove(m_pCurText->GetLine(m_caret) + 1);
        break;
    case plat::VK_SHIFT:
        // Pressing Shift marks where a selection starts. An existing selection keeps its anchor,
        // so Shift can be released and pressed again to extend it further.
        if (!alt && !HasSelection())
            m_anchor = m_caret;
        break;
    default:
        // AltGr arrives as Ctrl together with Alt, so that pair is left to text input.
        if (ctrl && !alt) {
            switch (key) {
            case 'X':
                DoCutText();
                break;
            case 'C':
                DoCopyText();
                break;
            case 'V':
                DoPasteText();
                break;
            case 'Z':
                DoUndo();
                break;
            case 'Y':
                DoRedo();
                break;
            case 'A':
                m_pCurText->SelectAll();
                m_caret = m_pCurText->FirstLetter(m_pCurText->GetLine(m_caret));
                MoveCaret(true);
                Invalidate(plat::FALSE);
                break;
            case 'R':
                ResetPosition();
                break;
            case 'B':
            case 'I':
            case 'S':
            case 'U': {
                // The bit is flipped first and the new state is then applied: flags 0x30 with 'I'
                // become 0x10, and SetStyle gets false for 0x20. The dialog reads the same bits
                // for its buttons.
                const int bit = key == 'B' ? 0x10 : key == 'I' ? 0x20 : key == 'S' ? 0x40 : 0x80;
                m_curBundle.flags = uint16_t(m_curBundle.flags ^ bit);
                SetStyle((m_curBundle.flags & bit) != 0, bit);
                SendNotification(MTN_ATTRCHANGED);
                break;
            }
            default:
                break;
            }
        }
        break;
    }
    (void)repeat;
    (void)flags;
    Default();
}

plat::BOOL CMTEditCtrl::PreTranslateMessage(plat::MSG* msg) {
    // Return is taken here, before the dialog can treat it as its default button. TRUE ends the
    // processing of the message.
    if (msg->message == plat::WM_KEYDOWN && msg->wParam == plat::VK_RETURN) {
        InsertReturn();
        return plat::TRUE;
    }
    return plat::CWnd::PreTranslateMessage(msg);
}

void CMTEditCtrl::InsertElement(CMTXElement& element) {
    // The new element goes behind the caret element and becomes the caret element itself: from 4,
    // it lands at 5 and m_caret is 5.
    m_pCurText->InsertAt(m_caret + 1, element);
    ++m_caret;
}

void CMTEditCtrl::OnChar(plat::UINT ch, plat::UINT, plat::UINT) {
    // Ctrl combinations also arrive as control characters. OnKeyDown has dealt with them, so they
    // must not be inserted as text; AltGr characters pass.
    if (KeyDown(plat::VK_CONTROL) && !KeyDown(plat::VK_MENU))
        return;
    if (m_pCurText == nullptr || m_pCurText->GetSize() == 0) {
        Default();
        return;
    }
    StoreUndo(true);
    if (ch == 8) {
        const int before = m_caret;
        // Backspace removes the selection or else the caret element. Element 0 is kept, since it
        // starts the text and the caret needs something to stand behind.
        if (!m_pCurText->DeleteSelection(m_caret) && before > 0) {
            m_pCurText->RemoveAt(before);
            m_caret = m_pCurText->PrevLetter(before);
        }
    } else {
        // Typing replaces the selection. The letter copies the attributes in m_cur but starts
        // unselected and without sub-texts.
        m_pCurText->DeleteSelection(m_caret);
        CMTXElement letter = m_cur;
        letter.selected = false;
        letter.subTexts.RemoveAll();
        letter.code = int32_t(ch);
        InsertElement(letter);
    }
    if (m_pCurText == m_pMainText)
        SetupControl(m_caret, m_caret + 1);
    else
        Relayout();
    Relayout();
    SendNotification(MTN_TEXTCHANGED);
    Default();
}

plat::UINT CMTEditCtrl::OnGetDlgCode() {
    // Without these codes the dialog would use the arrow keys to move between its controls.
    return plat::UINT(Default() | plat::DLGC_WANTARROWS | plat::DLGC_WANTCHARS);
}

// ---------------------------------------------------------------------------
// Mouse and focus

void CMTEditCtrl::OnLButtonDown(plat::UINT flags, CPoint point) {
    // Read before the focus moves: a click that brings the focus only does that and leaves the
    // caret where it was.
    const bool hadFocus = plat::GetFocus() == m_hWnd;
    SetFocus();
    if (!hadFocus || m_pMainText == nullptr)
        return;
    const bool shift = (flags & plat::MK_SHIFT) != 0;
    // The old array must drop its selection before m_pCurText changes, or the highlight would stay
    // behind in a sub-text.
    if (!shift && m_pCurText != nullptr)
        m_pCurText->DeselectAll();
    m_pCurText = m_pMainText;
    plat::CClientDC client(this);
    PrepareDC(client);
    // The scroll positions enter as a negative shift: scrolled by 30 and 80, the origin is (-30,
    // -80).
    const plat::CSize origin(-plat::GetScrollPos(m_hWnd, plat::SB_HORZ),
                             -plat::GetScrollPos(m_hWnd, plat::SB_VERT));
    // The search starts at the main text and may return one of its sub-texts. m_caret is then an
    // index into the returned array, so the two must change together.
    m_pCurText = m_pMainText->HitTest(point, GetTextAnchorPos(nullptr), origin, m_caret, &client, nullptr);
    SetCaretLtr(m_pCurText, m_caret);
    if (shift)
        m_pCurText->SetSelection(m_anchor, m_caret);
    else
        m_anchor = m_caret;
    DisplayCaret(nullptr);
    Invalidate(plat::FALSE);
    // Captured so that a drag goes on outside the window. OnMouseMove demands the capture, so the
    // click that only brought the focus starts no drag.
    SetCapture();
    Default();
}

void CMTEditCtrl::OnMouseMove(plat::UINT flags, CPoint point) {
    if ((flags & plat::MK_LBUTTON) && m_pCurText != nullptr && m_pCurText->GetSize() > 0 &&
        plat::GetCapture() == m_hWnd) {
        plat::CClientDC client(this);
        PrepareDC(client);
        // The search is given the array in which the drag began and its result is not stored, so
        // m_anchor and m_caret stay indexes into the same array.
        m_pMainText->HitTest(point, GetTextAnchorPos(&m_pCurText->anchor), plat::CSize(0, 0), m_caret,
                             &client, m_pCurText);
        SetCaretLtr(m_pCurText, m_caret);
        m_pCurText->SetSelection(m_anchor, m_caret);
        MoveCaret(true);
        Invalidate(plat::FALSE);
    }
    Default();
}

void CMTEditCtrl::OnLButtonUp(plat::UINT, CPoint) {
    plat::ReleaseCapture();
    Default();
}

void CMTEditCtrl::OnLButtonDblClk(plat::UINT, CPoint) {
    // The class asks for double clicks, so the second press arrives here and not in OnLButtonDown.
    // Caret and selection stay as the first press left them.
    Default();
}

void CMTEditCtrl::OnSetFocus(plat::CWnd*) {
    Default();
    DisplayCaret(nullptr);
    Invalidate(plat::FALSE);
}

void CMTEditCtrl::OnKillFocus(plat::CWnd*) {
    // The caret is shared by the thread's windows, so it is given up when the focus leaves and
    // created again by DisplayCaret.
    plat::DestroyCaret();
    Invalidate(plat::TRUE);
    Default();
}

void CMTEditCtrl::OnActivate(plat::UINT state, plat::CWnd*, plat::BOOL) {
    // DisplayCaret checks the focus itself, so activating the window shows no caret while another
    // control is in use.
    if (state == plat::WA_INACTIVE)
        plat::DestroyCaret();
    else if (state == plat::WA_ACTIVE)
        DisplayCaret(nullptr);
    Default();
}

} // namespace hvc
