/*
 * Turns an up-down button into a stepper for the number written in its buddy window, once for int
 * and once for double. The controls store no position: GetPos reads the number at the start of the
 * buddy's text and SetPos writes a new text, so what the user types counts at the next step. A
 * click reaches OnDeltapos, which gives the current value and the signed delta to Stepped and
 * writes back the result. SetRange needs an existing window to set the acceleration, which is why
 * the DDX functions attach the control first.
 */
#include <widgetry/Spin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <platform/base/Numbers.h>
#include <platform/ui/Window.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Units.h>
#include <widgetry/widgetry.h>

namespace hvc {

using plat::CSpinButtonCtrl;

namespace {

// The up-down's own range is wide so that it always produces steps.
constexpr int kUpDownRange = 16383;
// Seconds held and the increment from then on.
const plat::UDACCEL kIntAccel[] = {{1, 1}, {2, 2}, {3, 5}, {4, 10}};
const plat::UDACCEL kDoubleAccel[] = {{1, 1}, {2, 2}, {3, 5}, {4, 10}, {5, 20}, {6, 50}, {7, 100}};
constexpr double kEpsilon = 2.220446049250313e-16;
constexpr int kProportionalDigits = 3;
constexpr int kTextSize = 80;

// Whether format holds exactly one conversion, of one of `kinds`, with
// nothing but flags, a width and a precision: a format the caller gets
// wrong must not read arguments that are not there.
bool SafeFormat(const char* format, const char* kinds) {
    if (format == nullptr)
        return false;
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero of its string, so the end of the format has to be
        // tested separately, here and below.
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // "l" before a floating conversion changes nothing ("%lg").
        if (*p == 'l' && std::strchr(kinds, 'g') != nullptr)
            ++p;
        if (*p == '\0' || std::strchr(kinds, *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

constexpr const char* kIntKinds = "di";
constexpr const char* kDoubleKinds = "eEfFgG";
constexpr const char* kIntDefault = "%d";
constexpr const char* kDoubleDefault = "%.4G";

plat::HWND BuddyOf(const CSpinButtonCtrl& spin) {
    if (spin.m_hWnd == nullptr)
        return nullptr;
    return reinterpret_cast<plat::HWND>(plat::SendMessage(spin.m_hWnd, plat::UDM_GETBUDDY, 0, 0));
}

// Without a window or a buddy the text is empty, and the position then reads as 0.
std::string BuddyText(const CSpinButtonCtrl& spin) {
    plat::HWND buddy = BuddyOf(spin);
    return buddy != nullptr ? plat::GetWindowTextString(buddy) : std::string();
}

// The integer at the start of text, as atoi reads it but saturated at the
// ends of int instead of overflowing.
int LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    // One more than the largest int, so that a negative number can still reach the smallest.
    // Capping at every digit keeps v far from overflow however long the text is: "99999999999"
    // gives 2147483647, and "12 in" gives 12.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), kLimit);
    v = negative ? -v : v;
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The number at the start of text in the C locale; 0 when there is none.
double LeadingDouble(std::string_view text) {
    double v = 0;
    if (!plat::ScanDouble(text, v))
        return 0;
    return v;
}

int SaturatedInt(int64_t v) {
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Rounds v to the nearest multiple of m, halves away from zero; v stays
// when either is 0.
int64_t NearestMultiple(int64_t v, int64_t m) {
    if (v == 0 || m == 0)
        return v;
    return m * int64_t(RoundHalfAway(double(v) / double(m)));
}

void SetUpDown(CSpinButtonCtrl& spin, const plat::UDACCEL* accel, int count) {
    if (spin.m_hWnd == nullptr)
        return;
    spin.SetRange32(-kUpDownRange, kUpDownRange);
    spin.SetAccel(count, accel);
}

} // namespace

// ---- integer spin ----

BEGIN_MESSAGE_MAP(CSpinIntCtrl, CSpinButtonCtrl)
ON_NOTIFY_REFLECT_EX(plat::UDN_DELTAPOS, &CSpinIntCtrl::OnDeltapos)
END_MESSAGE_MAP()

CSpinIntCtrl::CSpinIntCtrl() : m_strFormat(kIntDefault) {}

CSpinIntCtrl::~CSpinIntCtrl() = default;

void CSpinIntCtrl::SetRange(int lower, int upper, int step, WRAP_TYPE wrap) {
    SetUpDown(*this, kIntAccel, int(std::size(kIntAccel)));
    m_nMin = lower;
    m_nMax = upper;
    m_nStep = step;
    // The modular type divides by upper and by -lower, so 0 must lie strictly between the limits.
    // Any other range falls back to WRAP_AROUND.
    if (wrap == WRAP_MODULAR && !(lower < 0 && upper > 0))
        wrap = WRAP_AROUND;
    m_nWrap = wrap;
    // An empty or inverted range switches stepping off, while SetPos goes on working.
    m_bEnabled = lower < upper;
}

void CSpinIntCtrl::GetRange(int& lower, int& upper, int& step, WRAP_TYPE& wrap) const {
    lower = m_nMin;
    upper = m_nMax;
    step = m_nStep;
    wrap = m_nWrap;
}

// Writes value without checking it against the range, which only Stepped applies, and returns the
// previous position. An unsuitable format is replaced by the default for this call. GetPos reads
// the number back from the start of the text, so the format should put nothing before it.
int CSpinIntCtrl::SetPos(int value) {
    const int old = GetPos();
    if (plat::HWND buddy = BuddyOf(*this)) {
        char text[kTextSize];
        const char* format =
            SafeFormat(m_strFormat.GetString(), kIntKinds) ? m_strFormat.GetString() : kIntDefault;
        plat::FormatCTo(text, sizeof text, format, value);
        plat::SetWindowText(buddy, text);
    }
    return old;
}

int CSpinIntCtrl::GetPos() const {
    return LeadingInt(BuddyText(*this));
}

void CSpinIntCtrl::SetFormat(const plat::CString& format) {
    m_strFormat = format;
}

plat::CString CSpinIntCtrl::GetFormat() const {
    return m_strFormat;
}

void CSpinIntCtrl::SetOptions(int options) {
    m_nOptions = options;
}

int CSpinIntCtrl::Stepped(int value, int delta) const {
    const int64_t move = int64_t(m_nStep) * delta;
    // Calculated in 64 bits, so neither the product nor the sum can overflow. With step 5 and
    // delta 1, 13 moves to 18 and is rounded to 20; SPIN_NO_ROUNDING leaves it at 18.
    int64_t v = int64_t(value) + move;
    if (!(m_nOptions & SPIN_NO_ROUNDING))
        v = NearestMultiple(v, move);
    v = SaturatedInt(v);
    const int64_t lower = m_nMin, upper = m_nMax;
    switch (m_nWrap) {
    case WRAP_CLAMP:
        if (v >= upper)
            v = upper;
        if (v <= lower)
            v = lower;
        break;
    case WRAP_AROUND:
        // Passing one end lands exactly on the other, and the excess is not carried over.
        if (v > upper)
            v = lower;
        else if (v < lower)
            v = upper;
        break;
    case WRAP_MODULAR:
        // SetRange keeps this type only for lower < 0 < upper.
        if (v > upper && upper > 0)
            v = (v - upper) % upper;
        else if (v < lower && lower < 0)
            v = -((lower - v) % -lower);
        break;
    }
    return int(v);
}

plat::BOOL CSpinIntCtrl::OnDeltapos(plat::NMHDR* header, plat::LRESULT* result) {
    *result = 1; // the up-down's own position never moves
    // TRUE ends the handling here. FALSE, after a step, lets the parent receive the notification
    // as well, when the buddy already shows the new value.
    if (!m_bEnabled)
        return plat::TRUE;
    const auto* ud = reinterpret_cast<const plat::NMUPDOWN*>(header);
    SetPos(Stepped(GetPos(), ud->iDelta));
    return plat::FALSE;
}

// ---- floating spin ----

BEGIN_MESSAGE_MAP(CSpinDoubleCtrl, CSpinButtonCtrl)
ON_NOTIFY_REFLECT_EX(plat::UDN_DELTAPOS, &CSpinDoubleCtrl::OnDeltapos)
END_MESSAGE_MAP()

CSpinDoubleCtrl::CSpinDoubleCtrl() : m_strFormat(kDoubleDefault) {}

CSpinDoubleCtrl::~CSpinDoubleCtrl() = default;

void CSpinDoubleCtrl::SetRange(double lower, double upper, double step, WRAP_TYPE wrap) {
    SetUpDown(*this, kDoubleAccel, int(std::size(kDoubleAccel)));
    m_dMin = lower;
    m_dMax = upper;
    m_dStep = step;
    if (wrap == WRAP_MODULAR && !(lower < 0 && upper > 0))
        wrap = WRAP_AROUND;
    // A step of 0 selects the proportional stepping in Stepped, which is used only with clamping.
    if (step == 0)
        wrap = WRAP_CLAMP;
    m_nWrap = wrap;
    m_bEnabled = lower < upper;
}

void CSpinDoubleCtrl::GetRange(double& lower, double& upper, double& step, WRAP_TYPE& wrap) const {
    lower = m_dMin;
    upper = m_dMax;
    step = m_dStep;
    wrap = m_nWrap;
}

double CSpinDoubleCtrl::SetPos(double value) {
    const double old = GetPos();
    if (plat::HWND buddy = BuddyOf(*this)) {
        char text[kTextSize];
        const char* format =
            SafeFormat(m_strFormat.GetString(), kDoubleKinds) ? m_strFormat.GetString() : kDoubleDefault;
        plat::FormatCTo(text, sizeof text, format, value);
        plat::SetWindowText(buddy, text);
    }
    return old;
}

double CSpinDoubleCtrl::GetPos() const {
    return LeadingDouble(BuddyText(*this));
}

void CSpinDoubleCtrl::SetFormat(const plat::CString& format) {
    m_strFormat = format;
}

plat::CString CSpinDoubleCtrl::GetFormat() const {
    return m_strFormat;
}

double CSpinDoubleCtrl::Stepped(double x, int delta) const {
    const double lower = m_dMin, upper = m_dMax;
    const double d = delta;
    double v;
    if (m_dStep != 0) {
        v = RoundToStep(x + d * m_dStep, d * m_dStep);
    } else {
        // Without a fixed step, the distance to the nearer limit grows or shrinks by 10 percent
        // per unit of delta, so steps get finer towards both ends. Over 0 to 100, one step up
        // takes 10 to 11 and 80 to 81.8; one step down takes 80 to 78.
        const double lo = x - lower, hi = upper - x, mid = (lower + upper) / 2;
        if (delta > 0) {
            // At the limit the distance is 0 and no factor could change it, so the value is set
            // just inside the range instead.
            if (!(lo > DBL_MIN))
                v = lower + std::max(std::fabs(lower * kEpsilon), kEpsilon);
            else if (lo < hi)
                v = std::min(lower + lo * std::pow(1.1, d), mid);
            else
                v = upper - hi * std::pow(1.1, -d);
        } else {
            if (!(hi > DBL_MIN))
                v = upper - std::max(std::fabs(upper * kEpsilon), kEpsilon);
            else if (hi < lo)
                v = std::max(upper - hi * std::pow(1.1, -d), mid);
            else
                v = lower + lo * std::pow(1.1, d);
        }
        v = RoundToSignificant(v, kProportionalDigits);
    }
    switch (m_nWrap) {
    case WRAP_CLAMP:
        if (v >= upper)
            v = upper;
        if (v <= lower)
            v = lower;
        break;
    case WRAP_AROUND:
        if (v > upper)
            v = lower;
        else if (v < lower)
            v = upper;
        break;
    case WRAP_MODULAR:
        if (v > upper)
            v = std::fmod(v - upper, upper);
        else if (v < lower)
            v = -std::fmod(lower - v, -lower);
        break;
    }
    return v;
}

plat::BOOL CSpinDoubleCtrl::OnDeltapos(plat::NMHDR* header, plat::LRESULT* result) {
    *result = 1;
    if (!m_bEnabled)
        return plat::TRUE;
    const double x = GetPos();
    // A text that reads as infinity or not a number is left for the user.
    if (!std::isfinite(x))
        return plat::FALSE;
    const auto* ud = reinterpret_cast<const plat::NMUPDOWN*>(header);
    SetPos(Stepped(x, ud->iDelta));
    return plat::FALSE;
}

// ---- data exchange ----

void DDX_Spin(plat::CDataExchange* pDX, int id, CSpinIntCtrl& spin, int lower, int upper, int step,
              WRAP_TYPE wrap) {
    // Only the first exchange attaches the control and sets its range. Later calls find a window
    // and do nothing, and the value itself is not exchanged here.
    if (spin.m_hWnd != nullptr)
        return;
    plat::DDX_Control(pDX, id, spin);
    spin.SetRange(lower, upper, step, wrap);
}

void DDX_Spin(plat::CDataExchange* pDX, int id, CSpinDoubleCtrl& spin, double lower, double upper,
              double step, WRAP_TYPE wrap) {
    if (spin.m_hWnd != nullptr)
        return;
    plat::DDX_Control(pDX, id, spin);
    spin.SetRange(lower, upper, step, wrap);
}

// Like DDX_Spin, with a format that carries the unit: 2 decimals in inches give "%.2f in". The
// limits come in inches and are converted for centimetres, so 0.5 becomes 1.27, while step is
// taken as given in the unit shown.
void DDX_SpinPageUnits(plat::CDataExchange* pDX, int id, CSpinDoubleCtrl& spin, double lower, double upper,
                       double step, int decimals, WRAP_TYPE wrap) {
    if (spin.m_hWnd != nullptr)
        return;
    plat::DDX_Control(pDX, id, spin);
    // Keeps the number to one digit, so the finished format fits its 16 bytes.
    if (decimals < 0 || decimals > 9)
        decimals = 2;
    char format[16];
    switch (Globals().pageUnits) {
    case 1:
        plat::FormatCTo(format, sizeof format, "%%.%df in", decimals);
        break;
    case 2:
        plat::FormatCTo(format, sizeof format, "%%.%df cm", decimals);
        lower *= 2.54;
        upper *= 2.54;
        break;
    default:
        return;
    }
    spin.SetFormat(format);
    spin.SetRange(lower, upper, step, wrap);
}

} // namespace hvc
