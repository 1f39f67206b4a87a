/*
 * Converts between stored integer lengths and the page units a user sees, rounds numbers, and
 * moves both through dialog fields. Lengths are shown by dividing by UnitFactor and read back by
 * multiplying, so both directions depend on the global page unit. Range checks share a kind number
 * from 1 to 9, which picks the comparison in Accepts and the message in kRangeKinds. The save
 * dialog at the end keeps the typed extension and the chosen filter in step.
 */
#include <widgetry/Units.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "AttribFile.h"
#include <platform/base/Numbers.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr const char* kUnitsUnit = "LocalUtil";
// 1000 units to the inch divided by 2.54 centimetres.
constexpr double kLogicalPerCentimetre = 393.70078740157476;
constexpr int kFieldSize = 80;
constexpr unsigned kNoCheck = 1;
constexpr unsigned kLastKind = 9;

// Message and which bounds it shows, by range kind (index 0 unused, 1 none).
struct RangeKind {
    unsigned short message;
    int bounds; // 0 none, 1 lo, 2 hi, 3 both
};
// Indexed by the same kind that Accepts switches on, so a change to one needs the same change in
// the other. Kind 4, for example, tests both bounds and shows both.
const RangeKind kRangeKinds[] = {
    {0, 0},     {0, 0},     {17839, 1}, {17838, 1}, {17845, 3},
    {17844, 3}, {17843, 3}, {17842, 3}, {17841, 2}, {17840, 2},
};

// Kind 9 is the default branch, so callers keep other values out beforehand. A NaN fails each
// comparison and is refused by every kind but 1.
bool Accepts(double x, unsigned kind, double lo, double hi) {
    switch (kind) {
    case 1:
        return true;
    case 2:
        return x >= lo;
    case 3:
        return x > lo;
    case 4:
        return lo <= x && x <= hi;
    case 5:
        return lo <= x && x < hi;
    case 6:
        return lo < x && x <= hi;
    case 7:
        return lo < x && x < hi;
    case 8:
        return x <= hi;
    default:
        return x < hi;
    }
}

// Reports the kind's range message through the given reporter.
template <class Report> void ReportRange(unsigned kind, double lo, double hi, Report report) {
    const RangeKind& k = kRangeKinds[kind];
    // A single bound goes first, whether it is the lower or the upper one; the second argument is
    // then only a filler.
    if (k.bounds == 1)
        report(k.message, lo, 0.0);
    else if (k.bounds == 2)
        report(k.message, hi, 0.0);
    else
        report(k.message, lo, hi);
}

// 1 stands for inches and 2 for centimetres; any other setting is an internal error, not a
// default.
double UnitFactor() {
    int units = Globals().pageUnits;
    if (units == 1)
        return 1000.0;
    if (units == 2)
        return kLogicalPerCentimetre;
    HVC_INTERNAL(kUnitsUnit);
}

std::string ItemText(plat::HWND dialog, int id) {
    char text[256] = "";
    plat::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

} // namespace

int PageToLogical(double length) {
    double v = length * UnitFactor();
    if (v < -2147483648.0)
        return int(-2147483647 - 1);
    if (v > 2147483647.0)
        return 2147483647;
    return RoundToInt(v);
}

double LogicalToPage(int length) {
    return length / UnitFactor();
}

double RoundHalfAway(double x) {
    return std::round(x);
}

int RoundToInt(double x) {
    // Adding a half and cutting off the fraction rounds halves away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    double r = x >= 0 ? x + 0.5 : x - 0.5;
    // Tested before the cast, because converting a double outside the int range is undefined.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return int(-2147483647 - 1);
    return int(r);
}

double RoundToSignificant(double x, int digits) {
    // Zero has no logarithm, so it is returned as it is, along with values that are not finite and
    // digit counts outside 1 to 15.
    if (digits < 1 || digits > 15 || x == 0 || !std::isfinite(x))
        return x;
    // The decimal exponent of x. For 0.012345 and 3 digits it is -2, the scale is 10^4, and 123.45
    // rounds to 123, giving 0.0123.
    double d = std::floor(std::log2(std::fabs(x)) * std::log10(2.0));
    double e = std::pow(10.0, digits - 1 - d);
    return RoundHalfAway(x * e) / e;
}

int RoundToMultiple(int a, int step) {
    if (a == 0 || step == 0)
        return a;
    // With step 5, 17 gives 3.4, then 3, then 15; -13 gives -2.6, then -3, then -15.
    return step * RoundToInt(double(a) / step);
}

double RoundToStep(double x, double step) {
    if (x == 0 || step == 0)
        return x;
    double q = x / step;
    // The two branches mirror each other so that halves go away from zero: with step 5, 7.5 gives
    // 10 and -7.5 gives -10.
    return q > 0 ? step * std::floor(q + 0.5) : step * std::ceil(q - 0.5);
}

// Text after the number is accepted, so a field showing "2.50 cm" can be read back. On failure
// value is left alone.
bool ReadFieldNumber(const char* text, double& value) {
    std::string_view t(text);
    double v = 0;
    if (!ScanPlainDouble(t, v))
        return false;
    // "0x1A" would read as a hexadecimal number through the C library.
    if (!t.empty() && (t.front() == 'x' || t.front() == 'X'))
        return false;
    value = v;
    return true;
}

void SetDlgItemDouble(plat::HWND dialog, int id, const char* format, double value) {
    char text[kFieldSize];
    plat::FormatCTo(text, sizeof text, format != nullptr ? format : "%G", value);
    plat::SetDlgItemText(dialog, id, text);
}

bool GetDlgItemDouble(plat::HWND dialog, int id, double* value) {
    std::string text = ItemText(dialog, id);
    // Text of 79 bytes or more is refused, like an empty field; *value then keeps what it had.
    if (text.empty() || text.size() >= kFieldSize - 1)
        return false;
    double v = 0;
    if (!ReadFieldNumber(text.c_str(), v))
        return false;
    *value = v;
    return true;
}

void SetDlgItemLength(plat::HWND dialog, int id, int length, int decimals) {
    // Anything outside 0 to 9 decimals falls back to 2.
    if (decimals < 0 || decimals > 9)
        decimals = 2;
    const char* unit = Globals().pageUnits == 2 ? "cm" : "in";
    double page = LogicalToPage(length);
    char text[kFieldSize];
    plat::FormatCTo(text, sizeof text, "%.*f %s", decimals, page, unit);
    plat::SetDlgItemText(dialog, id, text);
}

// Only an empty field returns false. Text without a number gives length 0 and true.
bool GetDlgItemLength(plat::HWND dialog, int id, int* length) {
    *length = 0;
    std::string text = ItemText(dialog, id);
    if (text.empty())
        return false;
    double v = 0;
    if (!ReadFieldNumber(text.c_str(), v))
        v = 0;
    *length = PageToLogical(v);
    return true;
}

bool GetDlgItemDoubleChecked(plat::HWND dialog, int id, double* value, unsigned kind, double lo, double hi) {
    double v = 0;
    bool read = GetDlgItemDouble(dialog, id, &v);
    // Kind 1 has no range to report, so an unreadable field gets the plain number message.
    if (kind == kNoCheck && !read) {
        HVC_SOURCE(kUnitsUnit);
        return SignalControlError(dialog, id, kMsgIllegalNumber);
    }
    // An unreadable field gets the range message too. With kind 4 and bounds 1 to 5, both "abc"
    // and "6" are answered with message 17845. Kinds outside 1 to 9 are not checked, and an
    // unreadable field then gives 0.
    if (kind > kNoCheck && kind <= kLastKind && (!read || !Accepts(v, kind, lo, hi))) {
        HVC_SOURCE(kUnitsUnit);
        ReportRange(kind, lo, hi, [&](unsigned short msg, double a, double b) {
            SignalControlError(dialog, id, msg, a, b);
        });
        return false;
    }
    *value = v;
    return true;
}

bool GetDlgItemLengthChecked(plat::HWND dialog, int id, int* value, int kind, int min, int max) {
    double v = 0;
    // The bounds are converted to page units, so the comparison and the message use the numbers
    // the user types: a minimum of 1000 shows as 1 in inches.
    if (!GetDlgItemDoubleChecked(dialog, id, &v, unsigned(kind), LogicalToPage(min), LogicalToPage(max)))
        return false;
    *value = PageToLogical(v);
    return true;
}

// Both ends are included, and ids without a control are skipped, so a range may have gaps.
void EnableDlgItems(plat::HWND dialog, int first, int last, bool enable) {
    for (int id = first; id <= last; ++id) {
        plat::HWND item = plat::GetDlgItem(dialog, id);
        if (item != nullptr)
            plat::EnableWindow(item, enable);
    }
}

// The result is that of the last control found, or 0 if the range has none.
int ShowDlgItems(plat::HWND dialog, int first, int last, int show) {
    int result = 0;
    for (int id = first; id <= last; ++id) {
        plat::HWND item = plat::GetDlgItem(dialog, id);
        if (item != nullptr)
            result = plat::ShowWindow(item, show);
    }
    return result;
}

bool CheckRange(double x, unsigned kind, double lo, double hi) {
    // Stricter than the field check: the kind indexes kRangeKinds, so a wrong one is an internal
    // error here.
    if (kind < 1 || kind > kLastKind)
        HVC_INTERNAL(kUnitsUnit);
    if (Accepts(x, kind, lo, hi))
        return true;
    HVC_SOURCE(kUnitsUnit);
    ReportRange(kind, lo, hi,
                [](unsigned short msg, double a, double b) { SignalError(kUserError, msg, a, b); });
    return false;
}

void DDX_Double(plat::CDataExchange* pDX, int id, double* value) {
    plat::HWND control = pDX->PrepareEditCtrl(id);
    plat::HWND dialog = plat::GetParent(control);
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemDouble(dialog, id, "%G", *value);
        return;
    }
    // A failed read leaves *value alone, and Fail throws, which ends the whole exchange.
    if (!GetDlgItemDouble(dialog, id, value)) {
        HVC_SOURCE(kUnitsUnit);
        SignalError(kUserError, kMsgIllegalNumber);
        pDX->Fail();
    }
}

void DDX_Length(plat::CDataExchange* pDX, int id, int* value, int decimals) {
    plat::HWND control = pDX->PrepareEditCtrl(id);
    plat::HWND dialog = plat::GetParent(control);
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemLength(dialog, id, *value, decimals);
        return;
    }
    double page = 0;
    if (!GetDlgItemDouble(dialog, id, &page)) {
        HVC_SOURCE(kUnitsUnit);
        SignalError(kUserError, kMsgIllegalNumber);
        // Fail throws, so the zero in page is not stored as a length.
        pDX->Fail();
    }
    *value = PageToLogical(page);
}

// Goes through an int in both directions; when the field is being filled, the same value is
// written back.
void DDX_Length(plat::CDataExchange* pDX, int id, short* value, int decimals) {
    int wide = *value;
    DDX_Length(pDX, id, &wide, decimals);
    *value = short(wide);
}

void DDV_DoubleRange(plat::CDataExchange* pDX, double* value, int kind, double lo, double hi) {
    if (!CheckRange(*value, unsigned(kind), lo, hi))
        pDX->Fail();
}

void DDV_PageLength(plat::CDataExchange* pDX, int* value, int kind, int min, int max) {
    double page = LogicalToPage(*value);
    DDV_DoubleRange(pDX, &page, kind, LogicalToPage(min), LogicalToPage(max));
}

// ---- the save dialog ----

namespace {
constexpr int kFileNameBox = 1152;
}

HvcFileDialog::HvcFileDialog(plat::CWnd* parent, const char* fileName, const char* defaultExtension,
                             const char* filter)
    : plat::CFileDialog(plat::FALSE, defaultExtension, fileName,
                        plat::OFN_HIDEREADONLY | plat::OFN_OVERWRITEPROMPT | plat::OFN_PATHMUSTEXIST, filter,
                        parent),
      m_defaultExtension(defaultExtension != nullptr ? defaultExtension : "") {
    // The filter as zero-separated pairs, as the dialog keeps it.
    if (filter != nullptr) {
        std::string pairs(filter);
        for (char& c : pairs)
            if (c == '|')
                c = '\0';
        // The length is given because the text now has zeros inside; built from a plain pointer it
        // would end at the first one.
        m_filter = plat::CString(std::string_view(pairs.data(), pairs.size()));
    }
}

// Parts alternate between name and pattern, counted from 0, so the pattern of filter n is part 2n
// - 1: filter 2 is part 3. An empty part or the end gives null, which callers use to stop. The
// result points into m_filter and ends at the next zero.
const char* HvcFileDialog::FilterPattern(int n) const {
    const std::string& f = m_filter.str();
    size_t at = 0;
    for (int s = 0; at < f.size(); ++s) {
        size_t end = f.find('\0', at);
        if (end == std::string::npos)
            end = f.size();
        if (end == at)
            return nullptr;
        if (s == 2 * n - 1)
            return f.c_str() + at;
        at = end + 1;
    }
    return nullptr;
}

void HvcFileDialog::OnTypeChange() {
    plat::HWND dialog = GetFileDialogWindow();
    std::string name = ItemText(dialog, kFileNameBox);
    // A name typed in quotes is left exactly as it is.
    if (name.find('"') != std::string::npos)
        return;
    const char* pattern = FilterPattern(int(m_ofn.nFilterIndex));
    if (pattern == nullptr)
        return;
    if (pattern[0] != '*')
        HVC_INTERNAL(kUnitsUnit);
    // From "*.lbt" the default extension is "lbt", while the name box below gets ".lbt" with its
    // dot.
    m_defaultExtension = std::strlen(pattern) >= 2 ? pattern + 2 : "";
    // Points into m_defaultExtension, so it has to be set again each time that string changes.
    m_ofn.lpstrDefExt = m_defaultExtension;
    plat::CString typed(name);
    SetFileExtension(typed, pattern + 1, true);
    plat::SetDlgItemText(dialog, kFileNameBox, typed);
}

// Returns FALSE on every path, which lets the dialog accept the name; its work is to make the
// filter index follow the typed extension.
plat::BOOL HvcFileDialog::OnFileNameOK() {
    plat::HWND dialog = GetFileDialogWindow();
    std::string name = ItemText(dialog, kFileNameBox);
    const char* extension = FindFileExtension(name.c_str());
    if (name.find('"') != std::string::npos || extension == nullptr)
        return plat::FALSE;
    for (int n = 1;; ++n) {
        const char* pattern = FilterPattern(n);
        if (pattern == nullptr)
            break;
        if (pattern[0] != '*')
            HVC_INTERNAL(kUnitsUnit);
        // Skips "*." in the pattern and the dot in the name, ignoring case: "a.LBT" selects the
        // "*.lbt" filter. Without a match the chosen filter stays.
        if (std::strlen(pattern) >= 2 && strcasecmp(pattern + 2, extension + 1) == 0) {
            m_ofn.nFilterIndex = plat::DWORD(n);
            break;
        }
    }
    return plat::FALSE;
}

} // namespace hvc
