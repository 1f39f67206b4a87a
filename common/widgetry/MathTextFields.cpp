// What the math text hands to the editor dialogs and to the date and time
// formats: the text of a date or time field, and editing a text in the text
// editor dialog.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <platform/mfc/AfxTime.h>

namespace hvc {

namespace mtx {

plat::CString FieldText(int kind, int code, const plat::CString& formatText) {
    (void)code;
    (void)formatText;
    // The plain forms until the format table is in: month/day/year and
    // hours:minutes:seconds.
    const plat::COleDateTime now = plat::COleDateTime::GetCurrentTime();
    return now.Format(kind == MTX_DATE ? "%m/%d/%Y" : "%H:%M:%S");
}

} // namespace mtx

bool CMTXArray::Edit(FONTITEM, FONTBUNDLE, plat::CString, BYTE) {
    // Without the text editor dialog the array stays as it is, as after
    // Cancel.
    return false;
}

} // namespace hvc
