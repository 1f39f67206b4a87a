// Page units, rounding, and moving numbers and lengths between dialog
// controls and variables with the library's validation messages.
#pragma once

#include <platform/base/Handles.h>
#include <platform/mfc/AfxDlg.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

WIDGETRY_API int PageToLogical(double length);
WIDGETRY_API double LogicalToPage(int length);
WIDGETRY_API double RoundToSignificant(double x, int digits);
WIDGETRY_API double RoundHalfAway(double x);
WIDGETRY_API int RoundToInt(double x);
WIDGETRY_API int RoundToMultiple(int a, int step);
WIDGETRY_API double RoundToStep(double x, double step);

// A number as a dialog field reads it: decimal only, text after it ignored.
WIDGETRY_API bool ReadFieldNumber(const char* text, double& value);

WIDGETRY_API void SetDlgItemDouble(plat::HWND dialog, int id, const char* format, double value);
WIDGETRY_API bool GetDlgItemDouble(plat::HWND dialog, int id, double* value);
WIDGETRY_API void SetDlgItemLength(plat::HWND dialog, int id, int length, int decimals);
WIDGETRY_API bool GetDlgItemLength(plat::HWND dialog, int id, int* length);
WIDGETRY_API bool GetDlgItemDoubleChecked(plat::HWND dialog, int id, double* value, unsigned kind, double lo,
                                          double hi);
WIDGETRY_API bool GetDlgItemLengthChecked(plat::HWND dialog, int id, int* value, int kind, int min, int max);
WIDGETRY_API void EnableDlgItems(plat::HWND dialog, int first, int last, bool enable);
WIDGETRY_API int ShowDlgItems(plat::HWND dialog, int first, int last, int show);

WIDGETRY_API void DDX_Double(plat::CDataExchange* pDX, int id, double* value);
WIDGETRY_API void DDX_Length(plat::CDataExchange* pDX, int id, int* value, int decimals);
WIDGETRY_API void DDX_Length(plat::CDataExchange* pDX, int id, short* value, int decimals);
WIDGETRY_API void DDV_DoubleRange(plat::CDataExchange* pDX, double* value, int kind, double lo, double hi);
WIDGETRY_API void DDV_PageLength(plat::CDataExchange* pDX, int* value, int kind, int min, int max);
// True when x is accepted by the range kind (1 to 9); else the kind's
// message is reported.
WIDGETRY_API bool CheckRange(double x, unsigned kind, double lo, double hi);

// A save dialog that keeps the typed name's extension and the chosen file
// type in step.
class WIDGETRY_API HvcFileDialog : public plat::CFileDialog {
public:
    HvcFileDialog(plat::CWnd* parent, const char* fileName, const char* defaultExtension, const char* filter);

protected:
    void OnTypeChange() override;
    plat::BOOL OnFileNameOK() override;

private:
    // The pattern of file type n (from 1); null past the list.
    const char* FilterPattern(int n) const;
    plat::CString m_defaultExtension;
    plat::CString m_filter; // the pairs, each ended by a zero byte
};

} // namespace hvc
