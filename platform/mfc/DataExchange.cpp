// The data exchange between dialog controls and members: DDX_ moves a value
// one way or the other, DDV_ checks it after it was saved. A value that does
// not convert or lies outside its range gets the framework's prompt, the
// focus goes back to its control, and the exchange ends with a
// CUserException that UpdateData turns into FALSE.
#include <platform/mfc/AfxDlg.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace plat {

namespace {

// Moves values between a dialog's controls and its members, with m_bSaveAndValidate choosing the
// direction. An exchange first looks up its control through CDataExchange, which remembers it as
// the last one; a check that follows relies on that memory, so a DDV_ call belongs directly after
// the DDX_ call for the same control. When saving fails, FailWithPrompt shows the message and Fail
// throws, so the remaining exchanges do not run, while members saved earlier keep their new
// values. Templates carry the shared number handling, and the public functions pick the type,
// prompt and precision.
struct PromptText {
    UINT id;
    const char* text;
};

// What the user reads when a module of the chain has no text of its own.
constexpr PromptText kPrompts[] = {
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
    {AFX_IDP_PARSE_RADIO_BUTTON, "Please select a button."},
    {AFX_IDP_PARSE_BYTE, "Please enter an integer between 0 and 255."},
    {AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
};

// A string resource with this id takes precedence, so a module can replace or translate a prompt.
// An id found in neither place gives an empty text.
CString PromptTemplate(UINT nIDPrompt) {
    CString text;
    if (AfxLoadString(nIDPrompt, text))
        return text;
    for (const PromptText& p : kPrompts)
        if (p.id == nIDPrompt)
            return CString(p.text);
    return CString();
}

// Never returns, so callers need no return after it and their member keeps its old value. The
// message box comes first, because Fail throws after setting the focus.
[[noreturn]] void FailWithPrompt(CDataExchange* pDX, UINT nIDPrompt, LPCTSTR lpsz1 = nullptr,
                                 LPCTSTR lpsz2 = nullptr) {
    AfxMessageBox(AfxFormatPrompt(nIDPrompt, lpsz1, lpsz2), MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

CString TextOfWindow(HWND hWnd) {
    return CString(::plat::GetWindowTextString(hWnd));
}

// The text without blanks at either end.
std::string_view Trimmed(const CString& text) {
    std::string_view v(text.str());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// A whole decimal integer, with an optional sign; false for anything else.
bool ParseInteger(const CString& text, long long& value) {
    std::string_view v = Trimmed(text);
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed by hand.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // Both tests are needed: for "12a" the conversion succeeds but stops at the "a", and for a
    // number too large for long long only the error code tells.
    return ec == std::errc() && end == v.data() + v.size();
}

// A whole number in the C locale's form.
bool ParseReal(const CString& text, double& value) {
    std::string_view v = Trimmed(text);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The end test also rejects a decimal comma: "1,5" stops after the 1.
    return ec == std::errc() && end == v.data() + v.size();
}

// Parses into long long and then compares with the limits of T, so one parser serves the signed
// types. For a short, 40000 parses but exceeds 32767 and brings up the prompt instead of wrapping
// round.
template <class T> void ExchangeSigned(CDataExchange* pDX, int nIDC, T& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format("%lld", static_cast<long long>(value));
        ::plat::SetWindowText(control, text);
        return;
    }
    long long parsed = 0;
    if (!ParseInteger(TextOfWindow(control), parsed) || parsed < std::numeric_limits<T>::min() ||
        parsed > std::numeric_limits<T>::max())
        FailWithPrompt(pDX, AFX_IDP_PARSE_INT);
    value = T(parsed);
}

// The signed parser covers the whole UINT range and lets "-1" be recognised and refused. The
// prompt is a parameter because BYTE names its limits; 300 in a BYTE field fails against 255.
template <class T> void ExchangeUnsigned(CDataExchange* pDX, int nIDC, T& value, UINT nIDPrompt) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format("%llu", static_cast<unsigned long long>(value));
        ::plat::SetWindowText(control, text);
        return;
    }
    long long parsed = 0;
    if (!ParseInteger(TextOfWindow(control), parsed) || parsed < 0 ||
        static_cast<unsigned long long>(parsed) > std::numeric_limits<T>::max())
        FailWithPrompt(pDX, nIDPrompt);
    value = T(parsed);
}

// digits is the precision the type can really hold. A float 0.1 widened to double would show as
// 0.100000001490116 with 15 digits, but shows as 0.1 with six.
template <class T> void ExchangeReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate) {
        CString text;
        text.Format("%.*g", digits, double(value));
        ::plat::SetWindowText(control, text);
        return;
    }
    double parsed = 0;
    // Narrowing a double beyond FLT_MAX to float would be undefined, so 1e39 is refused for a
    // float member. For double the size test switches this check off.
    if (!ParseReal(TextOfWindow(control), parsed) ||
        (sizeof(T) < sizeof(double) && (parsed > double(FLT_MAX) || parsed < -double(FLT_MAX))))
        FailWithPrompt(pDX, AFX_IDP_PARSE_REAL);
    value = T(parsed);
}

// The form must match T after the usual promotion, since snprintf can't check its arguments.
// Loading passes without a test, so a member may start outside its range.
template <class T> void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, const char* form) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char lo[64], hi[64];
    std::snprintf(lo, sizeof lo, form, minVal);
    std::snprintf(hi, sizeof hi, form, maxVal);
    FailWithPrompt(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}

template <class T> void CheckRealRange(CDataExchange* pDX, T value, T minVal, T maxVal, int digits) {
    // A NaN fails both comparisons and so is refused like a value out of range.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    char lo[64], hi[64];
    std::snprintf(lo, sizeof lo, "%.*g", digits, double(minVal));
    std::snprintf(hi, sizeof hi, "%.*g", digits, double(maxVal));
    FailWithPrompt(pDX, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
}

// The buttons of the group that starts at `first`: it and its siblings up
// to the next one with WS_GROUP.
std::vector<HWND> RadioGroup(HWND first) {
    std::vector<HWND> group;
    for (HWND b = first; b; b = ::plat::GetWindow(b, GW_HWNDNEXT)) {
        // The first button normally carries WS_GROUP itself, so it is exempt; otherwise the group
        // would end before it began.
        if (b != first && (::plat::GetWindowLong(b, GWL_STYLE) & WS_GROUP))
            break;
        // Labels and other controls between the buttons are passed over and take no index: radio,
        // label, radio gives indices 0 and 1.
        if (::plat::SendMessage(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            group.push_back(b);
    }
    return group;
}

// Reads the length first to size the buffer, with one byte for the terminator, and then trims to
// the count copied. A bad index gives an empty string.
CString ListText(HWND control, UINT lenMessage, UINT textMessage, int index) {
    const LRESULT length = ::plat::SendMessage(control, lenMessage, WPARAM(index), 0);
    if (length < 0)
        return CString();
    std::string text(size_t(length) + 1, '\0');
    const LRESULT got = ::plat::SendMessage(control, textMessage, WPARAM(index), LPARAM(text.data()));
    text.resize(got > 0 ? size_t(got) : 0);
    return CString(std::move(text));
}

// The low two bits hold the combo type, where CBS_DROPDOWNLIST is 3, both bits set. It must be
// compared as a number, as a single-bit test would also match CBS_SIMPLE or CBS_DROPDOWN.
bool ComboHasEdit(HWND control) {
    return (::plat::GetWindowLong(control, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST;
}

void ExchangeComboString(CDataExchange* pDX, int nIDC, CString& value, UINT findMessage) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // With an edit field the user may have typed something that isn't in the list, so the
        // field's text counts and not the selection.
        if (ComboHasEdit(control)) {
            value = TextOfWindow(control);
            return;
        }
        const int sel = int(::plat::SendMessage(control, CB_GETCURSEL, 0, 0));
        value = sel >= 0 ? ListText(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, sel) : CString();
        return;
    }
    // Starting at -1 searches the whole list. With CB_SELECTSTRING a prefix is enough, so "Re" may
    // select "Red"; a value not in the list goes into the edit field, or clears the selection if
    // there is none.
    const LRESULT found = ::plat::SendMessage(control, findMessage, WPARAM(-1), LPARAM(value.GetString()));
    if (found >= 0)
        ::plat::SendMessage(control, CB_SETCURSEL, WPARAM(found), 0);
    else if (ComboHasEdit(control))
        ::plat::SetWindowText(control, value);
    else
        ::plat::SendMessage(control, CB_SETCURSEL, WPARAM(-1), 0);
}

void ExchangeListString(CDataExchange* pDX, int nIDC, CString& value, UINT findMessage) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        const int sel = int(::plat::SendMessage(control, LB_GETCURSEL, 0, 0));
        value = sel >= 0 ? ListText(control, LB_GETTEXTLEN, LB_GETTEXT, sel) : CString();
        return;
    }
    // An empty value skips the search and clears the selection. A failed search also gives a
    // negative result, which clears it too.
    const LRESULT found =
        value.IsEmpty() ? -1
                        : ::plat::SendMessage(control, findMessage, WPARAM(-1), LPARAM(value.GetString()));
    ::plat::SendMessage(control, LB_SETCURSEL, WPARAM(found), 0);
}

} // namespace

// Fills in %1 and %2 in a single pass, so a "%2" inside an inserted argument stays as it is. With
// "1" and "10", "between %1 and %2." becomes "between 1 and 10." A null argument inserts nothing,
// and other percent signs are copied.
CString AfxFormatPrompt(UINT nIDPrompt, LPCTSTR lpsz1, LPCTSTR lpsz2) {
    CString text = PromptTemplate(nIDPrompt);
    CString out;
    const std::string& t = text.str();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == '1' || t[i + 1] == '2')) {
            LPCTSTR arg = t[i + 1] == '1' ? lpsz1 : lpsz2;
            out += arg ? arg : "";
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// ---- CDataExchange ----

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// A missing control throws before anything is recorded, so m_idLastControl still names the
// previous one. The edit flag is cleared in case that one was an edit control.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND control = m_pDlgWnd ? ::plat::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!control)
        AfxThrowNotSupportedException();
    m_idLastControl = control;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND control = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which has just cleared the flag.
    m_bEditLastControl = TRUE;
    return control;
}

// Returns the user to the control at fault, but only when saving and if its window still exists.
// In an edit control the whole text is selected so that typing replaces it. The exception is
// thrown in every case.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_idLastControl && ::plat::IsWindow(m_idLastControl)) {
        ::plat::SetFocus(m_idLastControl);
        if (m_bEditLastControl)
            ::plat::SendMessage(m_idLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

// ---- DDX ----

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND control = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = TextOfWindow(control);
    else
        ::plat::SetWindowText(control, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ExchangeSigned(pDX, nIDC, value);
}
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
    ExchangeSigned(pDX, nIDC, value);
}
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) {
    ExchangeSigned(pDX, nIDC, value);
}
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ExchangeUnsigned(pDX, nIDC, value, AFX_IDP_PARSE_UINT);
}
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    ExchangeUnsigned(pDX, nIDC, value, AFX_IDP_PARSE_BYTE);
}
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
    ExchangeReal(pDX, nIDC, value, FLT_DIG);
}
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) {
    ExchangeReal(pDX, nIDC, value, DBL_DIG);
}

// Values other than 0, 1 and 2, the unchecked, checked and indeterminate states, are shown as
// unchecked: a member of 5 sends 0.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = int(::plat::SendMessage(control, BM_GETCHECK, 0, 0));
    else
        ::plat::SendMessage(control, BM_SETCHECK, WPARAM(value < 0 || value > 2 ? 0 : value), 0);
}

// nIDC must be the first button of the group, as the index counts from it. When saving, -1 means
// that no button is checked; when loading, -1 or an index past the end unchecks them all.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND first = pDX->PrepareCtrl(nIDC);
    const std::vector<HWND> group = RadioGroup(first);
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (::plat::SendMessage(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = int(i);
        return;
    }
    for (size_t i = 0; i < group.size(); ++i)
        ::plat::SendMessage(group[i], BM_SETCHECK, int(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

// -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(::plat::SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        ::plat::SendMessage(control, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    ExchangeComboString(pDX, nIDC, value, CB_SELECTSTRING);
}

// The exact message only finds the item; the helper then selects it with CB_SETCURSEL.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    ExchangeComboString(pDX, nIDC, value, CB_FINDSTRINGEXACT);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND control = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(::plat::SendMessage(control, LB_GETCURSEL, 0, 0));
    else
        ::plat::SendMessage(control, LB_SETCURSEL, WPARAM(index), 0);
}

// Loading accepts a prefix, so saving afterwards may return a longer string than the member held
// before.
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    ExchangeListString(pDX, nIDC, value, LB_FINDSTRING);
}

void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    ExchangeListString(pDX, nIDC, value, LB_FINDSTRINGEXACT);
}

// Attaches the member to the control on the first exchange, whatever its direction. Later
// exchanges find the handle set and return, as subclassing must happen just once; they leave the
// last control as it was.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (rControl.m_hWnd)
        return;
    HWND control = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(control))
        AfxThrowNotSupportedException();
}

// ---- DDV ----

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "%d");
}
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "%u");
}
void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    CheckRange(pDX, value, minVal, maxVal, "%ld");
}
// T is given as unsigned so that the arguments match "%u"; deduced as BYTE they would be promoted
// to int. The short version below names int for a like reason.
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    CheckRange<unsigned>(pDX, value, minVal, maxVal, "%u");
}
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) {
    CheckRange<int>(pDX, value, minVal, maxVal, "%d");
}
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal) {
    CheckRealRange(pDX, value, minVal, maxVal, FLT_DIG);
}
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    CheckRealRange(pDX, value, minVal, maxVal, DBL_DIG);
}

// While loading, it only limits what can be typed into the last prepared edit control, so it must
// come right after that control's DDX_Text. While saving, it checks the length of the value
// itself.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (!pDX->m_bSaveAndValidate) {
        if (pDX->m_idLastControl && pDX->m_bEditLastControl)
            ::plat::SendMessage(pDX->m_idLastControl, EM_LIMITTEXT, WPARAM(nChars), 0);
        return;
    }
    if (value.GetLength() <= nChars)
        return;
    // Room for any 32-bit int: "-2147483648" needs 11 characters and the terminator.
    char limit[16];
    std::snprintf(limit, sizeof limit, "%d", nChars);
    FailWithPrompt(pDX, AFX_IDP_PARSE_STRING_SIZE, limit);
}

} // namespace plat
