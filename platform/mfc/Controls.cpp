// The control wrappers: thin calls on the control's messages, and the
// owner-drawn items a parent reflects back to the control's object.
#include <platform/mfc/AfxDlg.h>

#include <algorithm>
#include <functional>
#include <string>

namespace plat {

// Turns typed C++ calls into window messages sent to the control's own window and casts the
// answers back, so selections, texts and ranges live in that window and not in these objects. A
// call therefore needs an object that already has its window. Error results such as LB_ERR or
// CB_ERR come back to the caller unchanged, and it is up to the caller to test them. Traffic also
// runs the other way: an owner-drawn control's messages arrive at OnChildNotify, which hands them
// to the object's item methods, and other messages go on to CWnd.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

namespace {

// The image kind STM_ and BM_ image messages take for a bitmap.
constexpr WPARAM kImageBitmap = 0;

// WS_CHILD is added here, so callers pass only the remaining styles. WS_VISIBLE is not added:
// without it in dwStyle the control is created hidden.
BOOL CreateControl(CWnd& wnd, LPCTSTR className, LPCTSTR text, DWORD dwStyle, const RECT& rect,
                   CWnd* pParentWnd, UINT nID) {
    return wnd.CreateEx(0, className, text, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Fetches an item's text in two steps, length first and then the characters, so the caller needs
// no buffer. List and combo boxes share it because their message pairs take the same parameters
// and differ only in number.
CString ItemString(const CWnd& wnd, UINT lenMessage, UINT textMessage, int index) {
    const LRESULT length = wnd.SendMessage(lenMessage, WPARAM(index));
    // LB_ERR and CB_ERR are negative, so a bad index gives an empty string, which looks the same
    // as an item whose text is empty.
    if (length < 0)
        return CString();
    // The control writes a terminating null after the text, hence one extra byte: for "Blue" the
    // length is 4 and the buffer 5.
    std::string text(size_t(length) + 1, '\0');
    const LRESULT got = wnd.SendMessage(textMessage, WPARAM(index), LPARAM(text.data()));
    // Cuts the buffer to the count that was really copied. This drops the terminator, and an error
    // result leaves the string empty.
    text.resize(got > 0 ? size_t(got) : 0);
    return CString(std::move(text));
}

// The owner-drawn item messages a list or combo box takes from its parent.
BOOL OwnerDrawnItem(UINT message, LPARAM lParam, LRESULT* pResult,
                    const std::function<void(DRAWITEMSTRUCT*)>& draw,
                    const std::function<void(MEASUREITEMSTRUCT*)>& measure,
                    const std::function<int(COMPAREITEMSTRUCT*)>& compare,
                    const std::function<void(DELETEITEMSTRUCT*)>& remove) {
    // Returning TRUE means the message was one of the four item messages; FALSE lets the caller
    // pass it on to the base class.
    switch (message) {
    case WM_DRAWITEM:
        draw(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MEASUREITEM:
        measure(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        break;
    case WM_COMPAREITEM: {
        const int order = compare(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
        // Returns at once because the comparison result is itself the answer. Falling through to
        // the common ending would replace an order of -1 or 0 with TRUE, which is 1, and break the
        // sorting.
        if (pResult)
            *pResult = order;
        return TRUE;
    }
    case WM_DELETEITEM:
        remove(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        break;
    default:
        return FALSE;
    }
    // Drawing, measuring and deleting have no result of their own, so TRUE merely reports that the
    // message was processed.
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

} // namespace

// ---- CStatic ----

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}
// Returns the handle of the bitmap shown before, or null if there was none. The wrapper deletes
// neither bitmap, so a caller that owns the old one needs this result to free it.
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, kImageBitmap, LPARAM(hBitmap)));
}
HBITMAP CStatic::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, kImageBitmap, 0));
}
// Draws nothing, yet OnChildNotify still reports WM_DRAWITEM as handled, so an owner-drawn static
// that keeps this body stays blank.
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

// ---- CButton ----

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}
// The result is a set of BST_ bits covering check, pushed and focus state together; GetCheck gives
// the check state alone.
UINT CButton::GetState() const {
    return UINT(SendMessage(BM_GETSTATE));
}
void CButton::SetState(BOOL bHighlight) {
    SendMessage(BM_SETSTATE, WPARAM(bHighlight));
}
int CButton::GetCheck() const {
    return int(SendMessage(BM_GETCHECK));
}
void CButton::SetCheck(int nCheck) {
    SendMessage(BM_SETCHECK, WPARAM(nCheck));
}
// The button's own BS_ bits sit in the low 16 bits of the window style, below the WS_ bits. A
// visible child check box with style 0x50000003 gives 3, BS_AUTOCHECKBOX.
UINT CButton::GetButtonStyle() const {
    return UINT(GetStyle() & 0xFFFF);
}
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
    SendMessage(BM_SETSTYLE, nStyle, LPARAM(bRedraw));
}
// As with CStatic, the previous bitmap's handle comes back and nothing is deleted here.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, kImageBitmap, LPARAM(hBitmap)));
}
HBITMAP CButton::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, kImageBitmap, 0));
}
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
// Only drawing is taken over. Other reflected messages keep the base class's handling and its
// result.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

// ---- CEdit ----

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "EDIT", "", dwStyle, rect, pParentWnd, nID);
}
BOOL CEdit::CanUndo() const {
    return BOOL(SendMessage(EM_CANUNDO));
}
int CEdit::GetLineCount() const {
    return int(SendMessage(EM_GETLINECOUNT));
}
BOOL CEdit::GetModify() const {
    return BOOL(SendMessage(EM_GETMODIFY));
}
void CEdit::SetModify(BOOL bModified) {
    SendMessage(EM_SETMODIFY, WPARAM(bModified));
}
// Uses the pointer form of EM_GETSEL, which delivers full 32-bit positions. Both start at 0, so
// the caller gets an empty selection at 0 if the control writes nothing.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    DWORD from = 0, to = 0;
    SendMessage(EM_GETSEL, WPARAM(&from), LPARAM(&to));
    nStartChar = int(from);
    nEndChar = int(to);
}
// Packs the start into the low word and the end into the high word, so it suits only positions up
// to 65535. Longer texts need the overload with two references.
DWORD CEdit::GetSel() const {
    return DWORD(SendMessage(EM_GETSEL));
}
// SetSel(0, -1) selects the whole text, and a start of -1 removes the selection. Unless bNoScroll
// is set, a second message scrolls the caret into view, since EM_SETSEL alone does not.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    SendMessage(EM_SETSEL, WPARAM(intptr_t(nStartChar)), nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET);
}
// Takes the packed form that GetSel() returns. The words are widened without sign, so 0xFFFF here
// means position 65535 and not the special value -1.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    SetSel(int(LOWORD(dwSelection)), int(HIWORD(dwSelection)), bNoScroll);
}
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    SendMessage(EM_REPLACESEL, WPARAM(bCanUndo), LPARAM(lpszNewText));
}
int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const {
    // The size word below takes up two bytes of the buffer, so anything shorter than that is
    // refused before it is written to.
    if (!lpszBuffer || nMaxLength < 2)
        return 0;
    // The first word of the buffer carries its size in.
    *reinterpret_cast<WORD*>(lpszBuffer) = WORD(std::min(nMaxLength, 0xFFFF));
    // Returns the number of characters copied. EM_GETLINE adds no terminating null, so the caller
    // has to use this count to find the end of the line.
    return int(SendMessage(EM_GETLINE, WPARAM(nIndex), LPARAM(lpszBuffer)));
}
// A line of -1 asks for the line that holds the caret.
int CEdit::LineIndex(int nLine) const {
    return int(SendMessage(EM_LINEINDEX, WPARAM(intptr_t(nLine))));
}
// Despite the parameter's name, EM_LINELENGTH takes a character index and measures the line
// containing it. For a line number, convert it first with LineIndex. An index of -1 counts the
// unselected characters on the lines the selection touches.
int CEdit::LineLength(int nLine) const {
    return int(SendMessage(EM_LINELENGTH, WPARAM(intptr_t(nLine))));
}
int CEdit::LineFromChar(int nIndex) const {
    return int(SendMessage(EM_LINEFROMCHAR, WPARAM(intptr_t(nIndex))));
}
// Limits what the user can type or paste. Text set by the program may be longer, and text already
// present is not cut.
void CEdit::LimitText(int nChars) {
    SendMessage(EM_LIMITTEXT, WPARAM(nChars));
}
UINT CEdit::GetLimitText() const {
    return UINT(SendMessage(EM_GETLIMITTEXT));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    return BOOL(SendMessage(EM_SETREADONLY, WPARAM(bReadOnly)));
}
// Goes through uint8_t because a plain char may be signed: 0xB7 would otherwise be sign-extended
// and reach the control as a huge value. A character of 0 shows the text in clear again.
void CEdit::SetPasswordChar(TCHAR ch) {
    SendMessage(EM_SETPASSWORDCHAR, WPARAM(uint8_t(ch)));
}
void CEdit::EmptyUndoBuffer() {
    SendMessage(EM_EMPTYUNDOBUFFER);
}
BOOL CEdit::Undo() {
    return BOOL(SendMessage(EM_UNDO));
}
// Deletes the selected text only, without touching the clipboard; Cut deletes it as well but puts
// a copy there first.
void CEdit::Clear() {
    SendMessage(WM_CLEAR);
}
void CEdit::Copy() {
    SendMessage(WM_COPY);
}
void CEdit::Cut() {
    SendMessage(WM_CUT);
}
void CEdit::Paste() {
    SendMessage(WM_PASTE);
}

// ---- CListBox ----

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "LISTBOX", "", dwStyle, rect, pParentWnd, nID);
}
int CListBox::GetCount() const {
    return int(SendMessage(LB_GETCOUNT));
}
int CListBox::GetCurSel() const {
    return int(SendMessage(LB_GETCURSEL));
}
// An index of -1 clears the selection, and LB_ERR is then the normal answer, not a failure. The
// control sends its parent no LBN_SELCHANGE for a change made this way, so dependent state has to
// be updated by the caller.
int CListBox::SetCurSel(int nSelect) {
    return int(SendMessage(LB_SETCURSEL, WPARAM(intptr_t(nSelect))));
}
// Three outcomes: above zero for a selected item, zero for an unselected one, LB_ERR (-1) for a
// bad index. A plain truth test would take the error for a selection.
int CListBox::GetSel(int nIndex) const {
    return int(SendMessage(LB_GETSEL, WPARAM(nIndex)));
}
// For multiple-selection lists. The flag travels in wParam and the index in lParam, the reverse of
// most list messages; an index of -1 applies the flag to all items.
int CListBox::SetSel(int nIndex, BOOL bSelect) {
    return int(SendMessage(LB_SETSEL, WPARAM(bSelect), nIndex));
}
int CListBox::GetSelCount() const {
    return int(SendMessage(LB_GETSELCOUNT));
}
// rgIndex must have room for nMaxItems ints. The result is the number filled in, or LB_ERR for a
// single-selection list.
int CListBox::GetSelItems(int nMaxItems, int* rgIndex) const {
    return int(SendMessage(LB_GETSELITEMS, WPARAM(nMaxItems), LPARAM(rgIndex)));
}
int CListBox::GetTopIndex() const {
    return int(SendMessage(LB_GETTOPINDEX));
}
int CListBox::SetTopIndex(int nIndex) {
    return int(SendMessage(LB_SETTOPINDEX, WPARAM(nIndex)));
}
// An error comes back as LB_ERR cast to DWORD_PTR, so it can't be told from an item whose stored
// data is -1.
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(nIndex)));
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return int(SendMessage(LB_SETITEMDATA, WPARAM(nIndex), LPARAM(dwItemData)));
}
int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const {
    return int(SendMessage(LB_GETITEMRECT, WPARAM(nIndex), LPARAM(lpRect)));
}
// The buffer's size isn't passed on, so the caller must provide GetTextLen(nIndex) + 1 characters.
// The CString overload sizes its own buffer.
int CListBox::GetText(int nIndex, LPTSTR lpszBuffer) const {
    return int(SendMessage(LB_GETTEXT, WPARAM(nIndex), LPARAM(lpszBuffer)));
}
void CListBox::GetText(int nIndex, CString& rString) const {
    rString = ItemString(*this, LB_GETTEXTLEN, LB_GETTEXT, nIndex);
}
int CListBox::GetTextLen(int nIndex) const {
    return int(SendMessage(LB_GETTEXTLEN, WPARAM(nIndex)));
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return int(SendMessage(LB_SETITEMHEIGHT, WPARAM(nIndex), LPARAM(cyItemHeight)));
}
int CListBox::GetItemHeight(int nIndex) const {
    return int(SendMessage(LB_GETITEMHEIGHT, WPARAM(nIndex)));
}
// Matches by prefix without regard to case. The search begins after nStartAfter and wraps round to
// the top; -1 searches the whole list from its first item.
int CListBox::FindString(int nStartAfter, LPCTSTR lpszItem) const {
    return int(SendMessage(LB_FINDSTRING, WPARAM(intptr_t(nStartAfter)), LPARAM(lpszItem)));
}
int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(intptr_t(nIndexStart)), LPARAM(lpszFind)));
}
// Searches like FindString, then also selects the item it finds. If nothing matches, the current
// selection stays.
int CListBox::SelectString(int nStartAfter, LPCTSTR lpszItem) {
    return int(SendMessage(LB_SELECTSTRING, WPARAM(intptr_t(nStartAfter)), LPARAM(lpszItem)));
}
// Returns the new item's index, which in a sorted list need not be the last. Keep this result when
// calling SetItemData for the item.
int CListBox::AddString(LPCTSTR lpszItem) {
    return int(SendMessage(LB_ADDSTRING, 0, LPARAM(lpszItem)));
}
// Returns the number of items left. The items behind the deleted one move up, so a loop that
// deletes several should run from the highest index down.
int CListBox::DeleteString(UINT nIndex) {
    return int(SendMessage(LB_DELETESTRING, nIndex));
}
// Puts the item exactly at nIndex, even in a list with LBS_SORT, so it can break the sorted order.
// An index of -1 appends.
int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
    return int(SendMessage(LB_INSERTSTRING, WPARAM(intptr_t(nIndex)), LPARAM(lpszItem)));
}
void CListBox::ResetContent() {
    SendMessage(LB_RESETCONTENT);
}
void CListBox::SetColumnWidth(int cxWidth) {
    SendMessage(LB_SETCOLUMNWIDTH, WPARAM(cxWidth));
}
// The stops are in dialog template units and must be in ascending order. They take effect only in
// a list created with LBS_USETABSTOPS.
BOOL CListBox::SetTabStops(int nTabStops, const int* rgTabStops) {
    return BOOL(SendMessage(LB_SETTABSTOPS, WPARAM(nTabStops), LPARAM(rgTabStops)));
}
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// Calls every pair of items equal, so a sorted owner-drawn list without strings gets no meaningful
// order from this body.
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // The lambdas bind the shared dispatcher to this object's own methods. It tells handled
    // messages apart by its return value, so what it declines still reaches CWnd.
    if (OwnerDrawnItem(
            message, lParam, pResult, [this](DRAWITEMSTRUCT* p) { DrawItem(p); },
            [this](MEASUREITEMSTRUCT* p) { MeasureItem(p); },
            [this](COMPAREITEMSTRUCT* p) { return CompareItem(p); },
            [this](DELETEITEMSTRUCT* p) { DeleteItem(p); }))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CComboBox ----

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, "COMBOBOX", "", dwStyle, rect, pParentWnd, nID);
}
int CComboBox::GetCount() const {
    return int(SendMessage(CB_GETCOUNT));
}
int CComboBox::GetCurSel() const {
    return int(SendMessage(CB_GETCURSEL));
}
// As in the list box, -1 clears the selection and the parent gets no CBN_SELCHANGE for a change
// made by the program.
int CComboBox::SetCurSel(int nSelect) {
    return int(SendMessage(CB_SETCURSEL, WPARAM(intptr_t(nSelect))));
}
DWORD CComboBox::GetEditSel() const {
    return DWORD(SendMessage(CB_GETEDITSEL));
}
// Both positions are squeezed into 16-bit words. SetEditSel(0, -1) packs to 0xFFFF0000, and the
// control reads the high word as -1, meaning up to the end of the text.
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar) {
    return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar)));
}
BOOL CComboBox::LimitText(int nMaxChars) {
    return BOOL(SendMessage(CB_LIMITTEXT, WPARAM(nMaxChars)));
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(nIndex)));
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return int(SendMessage(CB_SETITEMDATA, WPARAM(nIndex), LPARAM(dwItemData)));
}
// Copies without knowing the buffer's size, so it must hold GetLBTextLen(nIndex) + 1 characters.
int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
    return int(SendMessage(CB_GETLBTEXT, WPARAM(nIndex), LPARAM(lpszText)));
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    rString = ItemString(*this, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex);
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(nIndex)));
}
// An index of -1 sets the height of the selection field instead of a list item. Without
// CBS_OWNERDRAWVARIABLE all list items share one height, set through index 0.
int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
    return int(SendMessage(CB_SETITEMHEIGHT, WPARAM(intptr_t(nIndex)), LPARAM(cyItemHeight)));
}
int CComboBox::GetItemHeight(int nIndex) const {
    return int(SendMessage(CB_GETITEMHEIGHT, WPARAM(intptr_t(nIndex))));
}
int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const {
    return int(SendMessage(CB_FINDSTRING, WPARAM(intptr_t(nStartAfter)), LPARAM(lpszString)));
}
int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(intptr_t(nIndexStart)), LPARAM(lpszFind)));
}
int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString) {
    return int(SendMessage(CB_SELECTSTRING, WPARAM(intptr_t(nStartAfter)), LPARAM(lpszString)));
}
int CComboBox::AddString(LPCTSTR lpszString) {
    return int(SendMessage(CB_ADDSTRING, 0, LPARAM(lpszString)));
}
int CComboBox::DeleteString(UINT nIndex) {
    return int(SendMessage(CB_DELETESTRING, nIndex));
}
int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(intptr_t(nIndex)), LPARAM(lpszString)));
}
// Empties the list and also the text in the edit field, if the combo box has one.
void CComboBox::ResetContent() {
    SendMessage(CB_RESETCONTENT);
}
void CComboBox::ShowDropDown(BOOL bShowIt) {
    SendMessage(CB_SHOWDROPDOWN, WPARAM(bShowIt));
}
BOOL CComboBox::GetDroppedState() const {
    return BOOL(SendMessage(CB_GETDROPPEDSTATE));
}
// The rectangle is in screen coordinates and covers the combo box with its list dropped down.
void CComboBox::GetDroppedControlRect(LPRECT lprect) const {
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, LPARAM(lprect));
}
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) {
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Same dispatch as in CListBox, covering both the list items and the selection field of an
    // owner-drawn combo box.
    if (OwnerDrawnItem(
            message, lParam, pResult, [this](DRAWITEMSTRUCT* p) { DrawItem(p); },
            [this](MEASUREITEMSTRUCT* p) { MeasureItem(p); },
            [this](COMPAREITEMSTRUCT* p) { return CompareItem(p); },
            [this](DELETEITEMSTRUCT* p) { DeleteItem(p); }))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CSpinButtonCtrl ----

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, UPDOWN_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
// Accepts null, which is sent as a null window handle. The result is the previous buddy, wrapped
// by FromHandle.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    return FromHandle(
        reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, WPARAM(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)));
}
// The upper limit goes into the low word, the opposite of a progress bar's range: SetRange(0, 100)
// sends 0x00000064. Swapping the two would reverse the direction of the arrows.
void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, WPARAM(intptr_t(nLower)), nUpper);
}
// The control writes straight into the caller's two ints.
void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const {
    SendMessage(UDM_GETRANGE32, WPARAM(&nLower), LPARAM(&nUpper));
}
// The old position comes back in the low word. The cast to short restores its sign: 0xFFFB becomes
// -5, where a plain widening would give 65531.
int CSpinButtonCtrl::SetPos(int nPos) {
    return int(short(LOWORD(uintptr_t(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))))));
}
// Returns the whole answer, with the position in the low word and an error flag in the high word.
// GetPos32 reports the two separately.
int CSpinButtonCtrl::GetPos() const {
    return int(SendMessage(UDM_GETPOS));
}
int CSpinButtonCtrl::SetPos32(int nPos) {
    return int(SendMessage(UDM_SETPOS32, 0, nPos));
}
int CSpinButtonCtrl::GetPos32(BOOL* lpbError) const {
    return int(SendMessage(UDM_GETPOS32, 0, LPARAM(lpbError)));
}
// Accepts 10 or 16 and returns the previous base; 0 means the given base was invalid.
int CSpinButtonCtrl::SetBase(int nBase) {
    return int(SendMessage(UDM_SETBASE, WPARAM(nBase)));
}
BOOL CSpinButtonCtrl::SetAccel(int nAccel, const UDACCEL* pAccel) {
    return BOOL(SendMessage(UDM_SETACCEL, WPARAM(nAccel), LPARAM(pAccel)));
}

// ---- CProgressCtrl ----

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, PROGRESS_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
// Here the lower limit is in the low word, unlike the spin button: SetRange(0, 100) sends
// 0x00640000.
void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper));
}
void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, WPARAM(intptr_t(nLower)), nUpper);
}
// Returns the position before the change, as OffsetPos and StepIt also do.
int CProgressCtrl::SetPos(int nPos) {
    return int(SendMessage(PBM_SETPOS, WPARAM(intptr_t(nPos))));
}
int CProgressCtrl::GetPos() const {
    return int(SendMessage(PBM_GETPOS));
}
int CProgressCtrl::OffsetPos(int nPos) {
    return int(SendMessage(PBM_DELTAPOS, WPARAM(intptr_t(nPos))));
}
int CProgressCtrl::SetStep(int nStep) {
    return int(SendMessage(PBM_SETSTEP, WPARAM(intptr_t(nStep))));
}
// Advances by the amount given to SetStep. With a step of 25 at position 0 it moves the bar to 25
// and returns 0; going past the maximum starts the bar over from the beginning.
int CProgressCtrl::StepIt() {
    return int(SendMessage(PBM_STEPIT));
}

// ---- CHeaderCtrl ----

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, WC_HEADER, "", dwStyle, rect, pParentWnd, nID);
}
int CHeaderCtrl::GetItemCount() const {
    return int(SendMessage(HDM_GETITEMCOUNT));
}
int CHeaderCtrl::InsertItem(int nPos, HDITEM* phdi) {
    return int(SendMessage(HDM_INSERTITEM, WPARAM(nPos), LPARAM(phdi)));
}
BOOL CHeaderCtrl::DeleteItem(int nPos) {
    return BOOL(SendMessage(HDM_DELETEITEM, WPARAM(nPos)));
}
// The caller fills in the mask first to say which fields it wants. For text it must also supply a
// buffer and its size.
BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* pHeaderItem) const {
    return BOOL(SendMessage(HDM_GETITEM, WPARAM(nPos), LPARAM(pHeaderItem)));
}
BOOL CHeaderCtrl::SetItem(int nPos, HDITEM* pHeaderItem) {
    return BOOL(SendMessage(HDM_SETITEM, WPARAM(nPos), LPARAM(pHeaderItem)));
}
// Only calculates: the control fills in the WINDOWPOS for a header that fits the given rectangle
// and lowers the rectangle's top by the header's height. The caller still has to apply that
// position.
BOOL CHeaderCtrl::Layout(HDLAYOUT* pHeaderLayout) {
    return BOOL(SendMessage(HDM_LAYOUT, 0, LPARAM(pHeaderLayout)));
}
BOOL CHeaderCtrl::GetItemRect(int nIndex, LPRECT lpRect) const {
    return BOOL(SendMessage(HDM_GETITEMRECT, WPARAM(nIndex), LPARAM(lpRect)));
}

// ---- CToolTipCtrl ----

namespace {

// Builds the key by which the control knows a tool, the pair of hwnd and uId. Adding, updating,
// reading and deleting all use this one function, because a pair built differently would not find
// the tool again.
TOOLINFO ToolOf(CWnd* pWnd, UINT_PTR nIDTool, const CWnd& tip) {
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    HWND hWnd = pWnd ? pWnd->m_hWnd : nullptr;
    // An id of 0 makes the whole window the tool. For a button B in a dialog D the pair is (D, B),
    // while B with id 5 gives (B, 5).
    if (nIDTool == 0) {
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = hWnd ? ::plat::GetParent(hWnd) : nullptr;
        // A window without a parent stands in as its own owner.
        if (!ti.hwnd)
            ti.hwnd = hWnd;
        ti.uId = reinterpret_cast<uintptr_t>(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uId = nIDTool;
    }
    (void)tip;
    return ti;
}

} // namespace

// Doesn't use CreateControl, because a tooltip is a popup and not a child. Its size starts at
// zero, as the control sizes itself to its text when it shows, and topmost keeps it above other
// windows.
BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | dwStyle, 0, 0, 0, 0,
                    pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    if (!pWnd)
        return FALSE;
    TOOLINFO ti = ToolOf(pWnd, nIDTool, *this);
    // Matters only for a nonzero nIDTool. With TTF_IDISHWND the control ignores the rectangle and
    // uses the entire window.
    if (lpRectTool)
        ti.rect = *lpRectTool;
    // The cast is there because the structure's text field is not const; when adding a tool the
    // control only reads it.
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    return BOOL(SendMessage(TTM_ADDTOOL, 0, LPARAM(&ti)));
}
void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti = ToolOf(pWnd, nIDTool, *this);
    SendMessage(TTM_DELTOOL, 0, LPARAM(&ti));
}
// pWnd and nIDTool must be the ones given to AddTool, or the control finds no such tool and the
// text stays as it was.
void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    TOOLINFO ti = ToolOf(pWnd, nIDTool, *this);
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, LPARAM(&ti));
}
void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
    TOOLINFO ti = ToolOf(pWnd, nIDTool, *this);
    // Zero-filled so that str becomes empty when the control writes nothing, for example for an
    // unknown tool.
    char text[1024] = {};
    ti.lpszText = text;
    SendMessage(TTM_GETTEXT, WPARAM(sizeof text), LPARAM(&ti));
    str = text;
}
int CToolTipCtrl::GetToolCount() const {
    return int(SendMessage(TTM_GETTOOLCOUNT));
}
void CToolTipCtrl::Activate(BOOL bActivate) {
    SendMessage(TTM_ACTIVATE, WPARAM(bActivate));
}
// The automatic setting derives all three delays from one value: 500 ms before showing gives 5000
// ms on display and 100 ms when moving to the next tool.
void CToolTipCtrl::SetDelayTime(UINT nDelay) {
    SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, LPARAM(nDelay));
}
// ToolOf doesn't set TTF_SUBCLASS, so the control doesn't see the tools' mouse messages by itself.
// They have to be relayed here before dispatch for tips to appear.
void CToolTipCtrl::RelayEvent(MSG* lpMsg) {
    SendMessage(TTM_RELAYEVENT, 0, LPARAM(lpMsg));
}
void CToolTipCtrl::Pop() {
    SendMessage(TTM_POP);
}

// ---- CTabCtrl ----

int CTabCtrl::GetItemCount() const {
    return int(SendMessage(TCM_GETITEMCOUNT));
}
int CTabCtrl::GetCurSel() const {
    return int(SendMessage(TCM_GETCURSEL));
}
// Returns the previously selected tab, or -1. The control sends no TCN_SELCHANGING or
// TCN_SELCHANGE for it, so the caller has to switch the visible page itself.
int CTabCtrl::SetCurSel(int nItem) {
    return int(SendMessage(TCM_SETCURSEL, WPARAM(nItem)));
}
BOOL CTabCtrl::GetItem(int nItem, TCITEM* pTabCtrlItem) const {
    return BOOL(SendMessage(TCM_GETITEM, WPARAM(nItem), LPARAM(pTabCtrlItem)));
}
BOOL CTabCtrl::SetItem(int nItem, TCITEM* pTabCtrlItem) {
    return BOOL(SendMessage(TCM_SETITEM, WPARAM(nItem), LPARAM(pTabCtrlItem)));
}
// The mask names the text alone, so the control disregards the zeros in the other fields. Returns
// the new tab's index, or -1 on failure.
LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
    TCITEM item{TCIF_TEXT, 0, 0, const_cast<LPTSTR>(lpszItem), 0, 0, 0};
    return LONG(SendMessage(TCM_INSERTITEM, WPARAM(nItem), LPARAM(&item)));
}
BOOL CTabCtrl::DeleteItem(int nItem) {
    return BOOL(SendMessage(TCM_DELETEITEM, WPARAM(nItem)));
}

// ---- CAnimateCtrl ----

BOOL CAnimateCtrl::Open(LPCTSTR lpszFileName) {
    // A null name closes the clip that is open.
    return BOOL(SendMessage(ACM_OPEN, 0, LPARAM(lpszFileName)));
}
// The frames share one 16-bit pair, so they stop at 65535. Play(0, UINT(-1), 1) sends 0xFFFF0000
// and plays once from the first frame to the last; an nRep of UINT(-1) repeats until Stop.
BOOL CAnimateCtrl::Play(UINT nFrom, UINT nTo, UINT nRep) {
    return BOOL(SendMessage(ACM_PLAY, WPARAM(nRep), MAKELPARAM(int(nFrom), int(nTo))));
}
BOOL CAnimateCtrl::Stop() {
    return BOOL(SendMessage(ACM_STOP));
}

// ---- CRichEditCtrl ----

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(*this, RICHEDIT_CLASS, "", dwStyle, rect, pParentWnd, nID);
}
void CRichEditCtrl::GetSel(CHARRANGE& cr) const {
    SendMessage(EM_EXGETSEL, 0, LPARAM(&cr));
}
void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const {
    CHARRANGE cr{0, 0};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}
// SetSel(0, -1) selects everything. The result is the selection actually set, which may differ
// from the one asked for.
int CRichEditCtrl::SetSel(long nStartChar, long nEndChar) {
    CHARRANGE cr{LONG(nStartChar), LONG(nEndChar)};
    return SetSel(cr);
}
int CRichEditCtrl::SetSel(CHARRANGE& cr) {
    return int(SendMessage(EM_EXSETSEL, 0, LPARAM(&cr)));
}
void CRichEditCtrl::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
    SendMessage(EM_REPLACESEL, WPARAM(bCanUndo), LPARAM(lpszNewText));
}
CString CRichEditCtrl::GetSelText() const {
    CHARRANGE cr{0, 0};
    GetSel(cr);
    // With equal ends there is just a caret and nothing to copy.
    if (cr.cpMax <= cr.cpMin)
        return CString();
    // Up to four bytes a character in UTF-8.
    std::string text(size_t(cr.cpMax - cr.cpMin) * 4 + 1, '\0');
    // EM_GETSELTEXT isn't told the buffer's size, so the estimate above has to be large enough: 10
    // selected characters get 41 bytes, terminator included.
    const LRESULT got = SendMessage(EM_GETSELTEXT, 0, LPARAM(text.data()));
    text.resize(got > 0 ? size_t(got) : 0);
    return CString(std::move(text));
}
long CRichEditCtrl::GetTextLength() const {
    return long(SendMessage(WM_GETTEXTLENGTH));
}
// The flags choose how to count, such as in characters or bytes, and the code page must fit them.
// An invalid combination returns E_INVALIDARG, not a length.
long CRichEditCtrl::GetTextLengthEx(DWORD dwFlags, UINT uCodePage) const {
    GETTEXTLENGTHEX gtl{dwFlags, uCodePage};
    return long(SendMessage(EM_GETTEXTLENGTHEX, WPARAM(&gtl)));
}
// The control reads cbSize to learn which version of the structure it got, so it is set before
// sending. The result is the mask of attributes that are the same throughout the selection.
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof cf;
    return DWORD(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf)));
}
// Applies only the attributes named in cf.dwMask, so the caller must set the mask. The size is
// that of CHARFORMAT itself, which keeps a larger derived structure's extra fields out of play.
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
    cf.cbSize = sizeof cf;
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
    cf.cbSize = sizeof cf;
    return DWORD(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, LPARAM(&cf)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
    cf.cbSize = sizeof cf;
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&cf)));
}
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const {
    pf.cbSize = sizeof pf;
    return DWORD(SendMessage(EM_GETPARAFORMAT, 0, LPARAM(&pf)));
}
// As with character formats, only the fields named in dwMask change, for the paragraphs the
// selection touches.
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) {
    pf.cbSize = sizeof pf;
    return BOOL(SendMessage(EM_SETPARAFORMAT, 0, LPARAM(&pf)));
}
// The control pulls the data by calling es.pfnCallback repeatedly until it supplies no more bytes.
// Errors are left in es.dwError, so check that as well as the returned count.
long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es) {
    return long(SendMessage(EM_STREAMIN, WPARAM(nFormat), LPARAM(&es)));
}
long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es) {
    return long(SendMessage(EM_STREAMOUT, WPARAM(nFormat), LPARAM(&es)));
}
// Returns the index just after the last character that fitted, which is the cpMin for the next
// page. After the last page, call it with a null pfr so that the control frees its cached
// formatting data.
long CRichEditCtrl::FormatRange(FORMATRANGE* pfr, BOOL bDisplay) {
    return long(SendMessage(EM_FORMATRANGE, WPARAM(bDisplay), LPARAM(pfr)));
}
// Returns the start of the match or -1, and puts the match's full range into pFindText->chrgText.
long CRichEditCtrl::FindText(DWORD dwFlags, FINDTEXTEX* pFindText) const {
    return long(SendMessage(EM_FINDTEXTEX, dwFlags, LPARAM(pFindText)));
}
void CRichEditCtrl::HideSelection(BOOL bHide, BOOL bPerm) {
    SendMessage(EM_HIDESELECTION, WPARAM(bHide), LPARAM(bPerm));
}
void CRichEditCtrl::LimitText(long nChars) {
    SendMessage(EM_EXLIMITTEXT, 0, nChars);
}
// Returns the old mask so it can be restored. The control starts with no events enabled, so
// notifications such as EN_CHANGE need their bit set here first.
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) {
    return DWORD(SendMessage(EM_SETEVENTMASK, 0, LPARAM(dwEventMask)));
}
BOOL CRichEditCtrl::SetTargetDevice(HDC hDC, long lLineWidth) {
    return BOOL(SendMessage(EM_SETTARGETDEVICE, WPARAM(hDC), lLineWidth));
}
// With bSysColor nonzero the control takes the system's window colour and ignores cr. Returns the
// previous colour.
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
    return COLORREF(SendMessage(EM_SETBKGNDCOLOR, WPARAM(bSysColor), LPARAM(cr)));
}
// A format of 0 asks whether any format now on the clipboard can be pasted.
BOOL CRichEditCtrl::CanPaste(UINT nFormat) const {
    return BOOL(SendMessage(EM_CANPASTE, nFormat));
}
BOOL CRichEditCtrl::CanUndo() const {
    return BOOL(SendMessage(EM_CANUNDO));
}
BOOL CRichEditCtrl::Undo() {
    return BOOL(SendMessage(EM_UNDO));
}
void CRichEditCtrl::EmptyUndoBuffer() {
    SendMessage(EM_EMPTYUNDOBUFFER);
}
BOOL CRichEditCtrl::GetModify() const {
    return BOOL(SendMessage(EM_GETMODIFY));
}
void CRichEditCtrl::SetModify(BOOL bModified) {
    SendMessage(EM_SETMODIFY, WPARAM(bModified));
}
BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly) {
    return BOOL(SendMessage(EM_SETREADONLY, WPARAM(bReadOnly)));
}
int CRichEditCtrl::GetLineCount() const {
    return int(SendMessage(EM_GETLINECOUNT));
}
// Uses the extended message because its index travels in lParam as a full 32-bit value, beyond the
// 64K range of the plain edit message.
long CRichEditCtrl::LineFromChar(long nIndex) const {
    return long(SendMessage(EM_EXLINEFROMCHAR, 0, nIndex));
}
int CRichEditCtrl::LineIndex(int nLine) const {
    return int(SendMessage(EM_LINEINDEX, WPARAM(intptr_t(nLine))));
}
void CRichEditCtrl::Clear() {
    SendMessage(WM_CLEAR);
}
void CRichEditCtrl::Copy() {
    SendMessage(WM_COPY);
}
void CRichEditCtrl::Cut() {
    SendMessage(WM_CUT);
}
void CRichEditCtrl::Paste() {
    SendMessage(WM_PASTE);
}

} // namespace plat
