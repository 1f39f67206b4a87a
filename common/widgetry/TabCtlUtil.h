// What the attribute table controls and their editors share: the labels
// of their parent dialog, the check of their grid size, and the enabling of
// the editors' buttons.
#pragma once

#include <platform/mfc/AfxWin.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Window.h>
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

// Enables or greys a button of a dialog; a button that goes grey under the
// keyboard hands the focus on, or the dialog's keys (Esc, Enter) would find
// no one to take them.
inline void EnableDialogButton(plat::HWND dialog, int id, bool enable) {
    const plat::HWND button = plat::GetDlgItem(dialog, id);
    if (button == nullptr)
        return;
    if (!enable && plat::GetFocus() == button) {
        const plat::HWND next = plat::GetNextDlgTabItem(dialog, button, plat::FALSE);
        if (next != nullptr && next != button)
            plat::SetFocus(next);
    }
    plat::EnableWindow(button, enable);
}

} // namespace hvc
