// Date and time formats: the 27 built-in formats (string resources 17941 to
// 17967; 23 to 26 are the time formats), the user's custom formats kept in
// the application's profile under the section "<prefix>Custom Date Formats",
// and the conversion of a format into the strftime style of
// COleDateTime::Format.
#pragma once

#include <platform/mfc/AfxString.h>
#include <platform/mfc/AfxTime.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

inline constexpr int kBuiltInDateFormats = 27;
// A time field's code 0..3 is formatted by this index plus the code.
inline constexpr int kFirstTimeFormat = 23;
inline constexpr unsigned kFirstDateFormatString = 17941;
// What formatting takes for a custom format whose key is missing.
inline constexpr const char* kDefaultCustomDateFormat = "M/d/y";

// The format letters (d, m, y, h, n, s, t in runs, any case) as strftime
// conversions; '%' becomes "%%" and everything else is copied.
WIDGETRY_API plat::CString MakeStrftimeFormat(const plat::CString& format);

// `when` in the format of `index` (0..26 built-in, 27 + k custom k), or in
// formatText when that is not empty. Without a text a negative index
// formats as "".
WIDGETRY_API plat::CString FormatDateTimeByIndex(int index, plat::COleDateTime when,
                                                 const plat::CString& formatText);

// The format text of an index as formatting takes it (a missing custom key
// gives kDefaultCustomDateFormat); empty for a negative index.
WIDGETRY_API plat::CString GetDateFormatText(int index);
// The list text of built-in format 0..26 ("m/d/yy" ...); null otherwise.
WIDGETRY_API const char* GetDateFormatListText(int index);

// The custom formats in the application's profile; without an application
// there are none and nothing is written.
WIDGETRY_API plat::CString CustomDateFormatSection();
WIDGETRY_API int GetCustomDateFormatCount();

} // namespace hvc
