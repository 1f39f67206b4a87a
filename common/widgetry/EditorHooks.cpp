// The pattern editor behind the pattern palette's custom button.
#include "EditorHooks.h"

namespace hvc {

bool RunPatternEditor(int&, CFillPatternTable&, int) {
    return false;
}

} // namespace hvc
