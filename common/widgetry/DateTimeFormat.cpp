// The date and time formats and their formatting.
#include <widgetry/DateTimeFormat.h>

#include <cstdio>
#include <cstring>

#include <platform/base/StringTable.h>
#include <platform/mfc/AfxApp.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace date_time_formats {

// What the dialog lists for the built-in formats, in index order.
const char* const kListTexts[kBuiltInDateFormats] = {
    "m/d/yy",        "mm/dd/yy", "mmm dd,yyyy", "mmmm dd,yyyy",
    "d-mmm-yy",      "d-mmm",    "mmm-yy",      "mmm-yyyy",
    "mmmm-yyyy",     "yyyy",     "yy",          "mmmm",
    "mmm",           "mm",       "m",           "dddd",
    "ddd",           "dd",       "d",           "d/m/yy",
    "dd/mm/yy",      "yy/mm/dd", "yyyy-mm-dd",  "h:nn AM/PM",
    "h:nn:ss AM/PM", "hh:nn",    "hh:nn:ss",
};

// The runs of format letters that mean something; any other run of these
// letters stands for its letter once.
struct Run {
    const char* letters;
    const char* conversion;
};
// In the Microsoft runtime the # flag drops leading zeros, so the fifth day is "5" for "d" and
// "05" for "dd". Minutes are "nn" because "mm" is the month.
const Run kRuns[] = {
    {"d", "%#d"}, {"dd", "%d"},  {"ddd", "%a"},  {"dddd", "%A"}, {"m", "%#m"},
    {"mm", "%m"}, {"mmm", "%b"}, {"mmmm", "%B"}, {"yy", "%y"},   {"yyyy", "%Y"},
    {"h", "%#I"}, {"hh", "%#H"}, {"nn", "%M"},   {"ss", "%S"},   {"tt", "%p"},
};

bool IsFormatLetter(char c) {
    // strchr also finds the terminating zero, so a zero character has to be ruled out separately.
    return std::strchr("dmyhnst", c) != nullptr && c != 0;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

const char* Conversion(const std::string& run) {
    for (const Run& r : kRuns)
        if (run == r.letters)
            return r.conversion;
    return nullptr;
}

plat::CString CustomKey(int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%i", k);
    return plat::CString(key);
}

} // namespace date_time_formats
using namespace date_time_formats;

plat::CString MakeStrftimeFormat(const plat::CString& format) {
    // Lower-casing first makes the format letters independent of case: "DD/MM/YYYY" becomes
    // "%d/%m/%Y".
    std::string text(format.GetString(), size_t(format.GetLength()));
    for (char& c : text)
        c = Lower(c);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!IsFormatLetter(c)) {
            // A user's '%' is text, never the start of a conversion.
            out += c == '%' ? "%%" : std::string(1, c);
            ++i;
            continue;
        }
        // Takes the whole run of one letter before the lookup, so "mmmm" is not read as two "mm".
        // "d-mmm-yy" gives "%#d-%b-%y".
        size_t end = i + 1;
        while (end < text.size() && text[end] == c)
            ++end;
        const char* conversion = Conversion(text.substr(i, end - i));
        out += conversion != nullptr ? std::string(conversion) : std::string(1, c);
        i = end;
    }
    return plat::CString(out.c_str());
}

plat::CString CustomDateFormatSection() {
    return Globals().profilePrefix + "Custom Date Formats";
}

// Without an application object there is no profile to read, and the count is zero.
int GetCustomDateFormatCount() {
    // A count no dialog could have written reads as none.
    constexpr int kMostFormats = 10000;
    plat::CWinApp* app = plat::AfxGetApp();
    if (app == nullptr)
        return 0;
    // The cast turns a very large stored value negative, which the next line also treats as none.
    const int count = int(app->GetProfileInt(CustomDateFormatSection(), "Count", 0));
    return count < 0 || count > kMostFormats ? 0 : count;
}

// Built-in indexes come first and are read from the module's string table; later ones are custom
// formats in the profile, numbered from key "0". A negative index gives an empty text, and a
// missing custom entry gives the default format.
plat::CString GetDateFormatText(int index) {
    if (index < 0)
        return plat::CString();
    if (index < kBuiltInDateFormats) {
        const char* text = plat::FindString(Globals().module, kFirstDateFormatString + unsigned(index));
        return plat::CString(text != nullptr ? text : "");
    }
    plat::CWinApp* app = plat::AfxGetApp();
    if (app == nullptr)
        return plat::CString(kDefaultCustomDateFormat);
    return app->GetProfileString(CustomDateFormatSection(), CustomKey(index - kBuiltInDateFormats),
                                 kDefaultCustomDateFormat);
}

// Supplies display text only; formatting by index takes its text from GetDateFormatText. The
// result is null for custom formats, so callers must test it.
const char* GetDateFormatListText(int index) {
    return index >= 0 && index < kBuiltInDateFormats ? kListTexts[index] : nullptr;
}

// A format text that is not empty overrides the index. If neither yields a format, the result is
// empty and the date is not formatted.
plat::CString FormatDateTimeByIndex(int index, plat::COleDateTime when, const plat::CString& formatText) {
    const plat::CString format = formatText.IsEmpty() ? GetDateFormatText(index) : formatText;
    if (format.IsEmpty())
        return plat::CString();
    return when.Format(MakeStrftimeFormat(format));
}

} // namespace hvc
