// The modal attribute dialogs as one call each.
#include <cstring>

#include <widgetry/AttribDlgs.h>
#include <widgetry/Bundles.h>

#include "AttribDlgCommon.h"

namespace hvc {

// Without a table the dialog uses the template that has no styles. Its edits go to copies, and b
// and ends are written only after OK, so Cancel returns 0 and leaves both as they were.
int GetLineAttributes(LINEBUNDLE& b, CLineStyleTable* table, LINEENDSTYLE* ends) {
    CLineAttribDlg dlg(int(table != nullptr ? attrib::kLineTemplate : attrib::kLineNoStyleTemplate));
    dlg.m_pTable = table;
    dlg.m_Line = b;
    if (ends != nullptr) {
        dlg.m_bEndStyles = 1;
        std::memcpy(&dlg.m_EndStyle, ends, sizeof(LINEENDSTYLE));
    }
    if (dlg.DoModal() != plat::IDOK)
        return 0;
    b = dlg.m_Line;
    if (ends != nullptr)
        std::memcpy(ends, &dlg.m_EndStyle, sizeof(LINEENDSTYLE));
    return dlg.m_nChangedMask;
}

// The bundle is edited as a copy, but the table is handed over by address, so the dialog works on
// the caller's own table.
int GetFillAttributes(FILLBUNDLE& b, CFillPatternTable& table) {
    CFillAttribDlg dlg;
    dlg.m_pTable = &table;
    dlg.m_Fill = b;
    if (dlg.DoModal() != plat::IDOK)
        return 0;
    b = dlg.m_Fill;
    return dlg.m_nChangedMask;
}

int GetTextAttributes(FONTBUNDLE& b, CFontTable& table, plat::CString* text, bool horizontal, bool vertical,
                      bool) {
    CFontAttribDlg dlg;
    dlg.m_pFontTable = &table;
    dlg.m_FontBundle = b;
    dlg.m_pText = text;
    // Each false flag takes one bit away from the dialog's own default options: 3 becomes 2
    // without horizontal and 1 without vertical.
    if (!horizontal)
        dlg.m_nAlignOptions &= uint8_t(~1u);
    if (!vertical)
        dlg.m_nAlignOptions &= uint8_t(~2u);
    if (dlg.DoModal() != plat::IDOK)
        return 0;
    b = dlg.m_FontBundle;
    return dlg.m_nChangedMask;
}

// As with the other calls, b changes only on OK.
int GetMarkerAttributes(MARKERBUNDLE& b, CFontTable& table, bool showSize) {
    CMarkerAttribDlg dlg;
    dlg.m_pFontTable = &table;
    dlg.m_Marker = b;
    dlg.m_bShowSize = showSize ? 1 : 0;
    if (dlg.DoModal() != plat::IDOK)
        return 0;
    b = dlg.m_Marker;
    return dlg.m_nChangedMask;
}

} // namespace hvc
