// Spin controls whose value lives in the text of their buddy edit: each
// arrow step reads the buddy, moves the number (by a step, or for the
// floating control without a step proportionally toward the nearer end),
// keeps it in range by clamping or wrapping and writes it back through a
// format. Dialogs attach them with DDX_Spin or DDX_SpinPageUnits, which set
// the range on the first exchange; the value itself goes through the edit.
#pragma once

#include <platform/mfc/AfxDlg.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

// What a step does at the ends of the range.
enum WRAP_TYPE {
    WRAP_CLAMP = 0,   // stop at the end
    WRAP_AROUND = 1,  // beyond the upper end to the lower one and back
    WRAP_MODULAR = 2, // the remainder past the end (only for ranges around 0)
};

// Option bit: keep a stepped value as it is instead of rounding it to a
// multiple of the step.
inline constexpr int SPIN_NO_ROUNDING = 1;

class WIDGETRY_API CSpinIntCtrl : public plat::CSpinButtonCtrl {
public:
    CSpinIntCtrl();
    ~CSpinIntCtrl() override;

    void SetRange(int lower, int upper, int step, WRAP_TYPE wrap);
    void GetRange(int& lower, int& upper, int& step, WRAP_TYPE& wrap) const;
    // Writes the value into the buddy; answers what the buddy held before.
    int SetPos(int value);
    // The integer at the start of the buddy's text (0 when there is none).
    int GetPos() const;
    void SetFormat(const plat::CString& format);
    plat::CString GetFormat() const;
    void SetOptions(int options);

    afx_msg plat::BOOL OnDeltapos(plat::NMHDR* header, plat::LRESULT* result);

    int m_nOptions = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nStep = 1;
    WRAP_TYPE m_nWrap = WRAP_CLAMP;
    bool m_bEnabled = false;
    plat::CString m_strFormat;

    // The value one step of `delta` gives from `value`, as OnDeltapos
    // writes it (exposed for the tests and the dialogs that preview a step).
    int Stepped(int value, int delta) const;

protected:
    DECLARE_MESSAGE_MAP()
};

class WIDGETRY_API CSpinDoubleCtrl : public plat::CSpinButtonCtrl {
public:
    CSpinDoubleCtrl();
    ~CSpinDoubleCtrl() override;

    // A step of 0 steps proportionally and always clamps.
    void SetRange(double lower, double upper, double step, WRAP_TYPE wrap);
    void GetRange(double& lower, double& upper, double& step, WRAP_TYPE& wrap) const;
    double SetPos(double value);
    // The number at the start of the buddy's text (0 when there is none).
    double GetPos() const;
    void SetFormat(const plat::CString& format);
    plat::CString GetFormat() const;

    afx_msg plat::BOOL OnDeltapos(plat::NMHDR* header, plat::LRESULT* result);

    double m_dMin = 0;
    double m_dMax = 100;
    double m_dStep = 0;
    WRAP_TYPE m_nWrap = WRAP_CLAMP;
    bool m_bEnabled = false;
    plat::CString m_strFormat;

    double Stepped(double value, int delta) const;

protected:
    DECLARE_MESSAGE_MAP()
};

// On the first exchange (while the control has no window) subclass the
// dialog's control and set its range; no value is exchanged.
WIDGETRY_API void DDX_Spin(plat::CDataExchange* pDX, int id, CSpinIntCtrl& spin, int lower, int upper,
                           int step, WRAP_TYPE wrap);
WIDGETRY_API void DDX_Spin(plat::CDataExchange* pDX, int id, CSpinDoubleCtrl& spin, double lower,
                           double upper, double step, WRAP_TYPE wrap);
// The same for a length in inches shown in the page units: the format
// shows `decimals` digits and the unit, the ends follow the unit.
WIDGETRY_API void DDX_SpinPageUnits(plat::CDataExchange* pDX, int id, CSpinDoubleCtrl& spin, double lower,
                                    double upper, double step, int decimals, WRAP_TYPE wrap);

} // namespace hvc
