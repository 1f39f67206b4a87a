// What the attribute table controls share: the labels of their parent
// dialog and the check of their grid size.
#pragma once

#include <platform/mfc/AfxWin.h>
#include <widgetry/LocalUtil.h>

namespace hvc {

// Sets the text of a control of the parent; a missing one is the internal
// error of the unit.
inline void SetParentItemText(const plat::CWnd& control, int id, const char* text, const char* unit) {
    plat::CWnd* parent = control.GetParent();
    plat::CWnd* label = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
    if (label == nullptr)
        HVC_INTERNAL(unit);
    label->SetWindowText(text);
}

inline void CheckGrid(int rows, int columns, const char* unit) {
    if (rows <= 0 || columns <= 0)
        HVC_INTERNAL(unit);
}

} // namespace hvc
