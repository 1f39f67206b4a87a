/*
 * Turns an opaque frame pointer into its view or grid, and failed checks into a report, a grid
 * error and a value the slot can return.
 */
#include "slotcheck.h"

#include "wkserror.h"

WksGrid* WksSlotGrid(void* frame) {
    WksView* v = WksView::FromFrame(static_cast<plat::HWND>(frame));
    if (v == nullptr) {
        WKS_REPORT(10106, kWksCheckFailed);
        return nullptr;
    }
    return v->grid;
}

WksView* WksSlotView(void* frame) {
    WksView* v = WksView::FromFrame(static_cast<plat::HWND>(frame));
    if (v == nullptr)
        WKS_REPORT(10112, kWksCheckFailed);
    return v;
}

bool WksSlotRefuse(WksGrid* grid, int message, int code) {
    WKS_REPORT(message, kWksCheckFailed);
    if (grid != nullptr)
        grid->SetError(code);
    return false;
}

bool WksSlotBusy(WksView* view) {
    // Unlike a refused check, a busy view sets the error without a report.
    if (view->EndEdits())
        return false;
    view->grid->SetError(kWksErrBusy);
    return true;
}
