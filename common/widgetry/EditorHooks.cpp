// The editors behind the palettes' custom buttons.
#include "EditorHooks.h"

namespace hvc {

bool RunColorEditor(COLORREF&) {
    return false;
}

bool RunLineStyleEditor(int&, CLineStyleTable&) {
    return false;
}

bool RunPatternEditor(int&, CFillPatternTable&, int) {
    return false;
}

} // namespace hvc
