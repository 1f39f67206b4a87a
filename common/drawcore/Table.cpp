// The static client table, assembled from the slots each unit offers.
#include "Internal.h"
#include "bxfengine.h"

namespace drawcore {

namespace {
IMAFNTAB BuildTable() {
    IMAFNTAB t{};
    FillTypeManagerSlots(t);
    FillTextSlots(t);
    FillTextOutSlots(t);
    FillInstanceSlots(t);
    FillProcessorSlots(t);
    FillGdcSlots(t);
    FillMatrixSlots(t);
    FillClipSlots(t);
    FillExportSlots(t);
    FillLineSlots(t);
    FillFillSlots(t);
    FillAreaSlots(t);
    FillMarkerSlots(t);
    FillMathTextSlots(t);
    FillBitmapSlots(t);
    FillTransformBitmapSlot(t);
    return t;
}
} // namespace

const IMAFNTAB& StaticTable() {
    static const IMAFNTAB table = BuildTable();
    return table;
}

} // namespace drawcore
