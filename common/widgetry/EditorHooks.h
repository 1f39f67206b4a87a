// The editors the drop-down buttons lead on to from their palettes' custom
// button. Each runs modally with no parent and answers whether the user
// ended it with OK, the value it ended on in the argument.
#pragma once

#include <widgetry/Tables.h>

namespace hvc {

bool RunColorEditor(COLORREF& colour);
bool RunLineStyleEditor(int& style, CLineStyleTable& table);
// page: the sheet's first page (1 the vector page).
bool RunPatternEditor(int& pattern, CFillPatternTable& table, int page);

} // namespace hvc
