// What the math text hands to the editor dialogs and to the date and time
// formats: the text of a date or time field, and editing a text in the text
// editor dialog.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <drawcore/drawcore.h>
#include <platform/mfc/AfxTime.h>
#include <platform/ui/Window.h>
#include <widgetry/DateTimeFormat.h>
#include <widgetry/HvcDC.h>
#include <widgetry/MTEditDlg.h>

namespace hvc {

namespace mtx {

plat::CString FieldText(int kind, int code, const plat::CString& formatText) {
    const plat::COleDateTime now = plat::COleDateTime::GetCurrentTime();
    if (kind == MTX_DATE)
        return FormatDateTimeByIndex(code, now, formatText);
    // A time field's code picks one of the four time formats.
    const bool known = code >= 0 && code < kBuiltInDateFormats - kFirstTimeFormat;
    return FormatDateTimeByIndex(known ? kFirstTimeFormat + code : -1, now, plat::CString());
}

} // namespace mtx

bool CMTXArray::Edit(FONTITEM font, FONTBUNDLE bundle, plat::CString text, BYTE flag) {
    CMTEditDlg dlg;
    dlg.m_FontItem = font;
    dlg.m_FontBundle = bundle;
    dlg.m_strSymbolFace = text;
    dlg.m_nAlignOptions = flag;
    dlg.m_MathText = *this;
    if (dlg.DoModal() != plat::IDOK)
        return false;
    plat::HDC screen = plat::GetDC(nullptr);
    {
        HvcDeviceDC dc(screen, IMAGDC_WINDOW, 0, 0);
        if (dc.GetHGDC() != nullptr)
            dlg.m_MathText.CalcPositions(dc, dlg.m_MathText.GetAnchorPt(), false);
    }
    if (screen != nullptr)
        plat::ReleaseDC(nullptr, screen);
    *this = dlg.m_MathText;
    return true;
}

} // namespace hvc
