// What the math text hands to the editor dialogs and to the date and time
// formats: the text of a date or time field, and editing a text in the text
// editor dialog.
#include <widgetry/MathText.h>

#include "MathTextInternal.h"

#include <platform/mfc/AfxTime.h>
#include <widgetry/DateTimeFormat.h>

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

bool CMTXArray::Edit(FONTITEM, FONTBUNDLE, plat::CString, BYTE) {
    // Without the text editor dialog the array stays as it is, as after
    // Cancel.
    return false;
}

} // namespace hvc
