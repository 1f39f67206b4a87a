// hvhost label date: a date/time format as the insert date/time dialog and
// the date fields use it.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "LabelSubcommand.h"
#include <platform/mfc/AfxTime.h>
#include <widgetry/DateTimeFormat.h>

namespace hvhost::label {
namespace {

// "YYYY-MM-DD HH:MM:SS", each field in its calendar range.
bool ParseInstant(const std::string& text, plat::COleDateTime& when) {
    // "2024-05-06 07:08:09" has 19 characters. The length test refuses shortened fields, and the
    // trailing %c catches what the length lets through: "2024-5-06 07:08:09x" is also 19 long, but
    // converts 7 items instead of 6.
    int y, mo, d, h, mi, s;
    char rest;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &rest) != 6)
        return false;
    // SetDateTime gives 0 only for a valid date, so 31 February is refused here.
    return when.SetDateTime(y, mo, d, h, mi, s) == 0;
}

int Date(const Args& args) {
    std::string format;
    // Kept apart from the text because an empty FORMAT argument is accepted.
    bool haveFormat = false;
    plat::COleDateTime when = plat::COleDateTime::GetCurrentTime();
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--at") {
            if (i + 1 >= args.size())
                return UsageError(kName, "--at needs a time \"YYYY-MM-DD HH:MM:SS\"");
            // The increment moves i onto the value, so the message below quotes the value and not
            // the option.
            if (!ParseInstant(args[++i], when))
                return UsageError(kName, "--at '" + args[i] + "' is not a time \"YYYY-MM-DD HH:MM:SS\"");
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            return UsageError(kName, "unknown option '" + args[i] + "'");
        } else if (haveFormat) {
            return UsageError(kName, "date takes one FORMAT or INDEX");
        } else {
            format = args[i];
            haveFormat = true;
        }
    }
    if (!haveFormat)
        return UsageError(kName, "date needs a FORMAT or an INDEX");
    // -1 stands for a format given as text. An argument of digits alone is taken as an index, so
    // "12" means format 12 and never the literal text; a sign makes it text again.
    int index = -1;
    plat::CString text(format.c_str());
    if (!format.empty() && format.find_first_not_of("0123456789") == std::string::npos) {
        if (!ParseInt(format, index))
            return UsageError(kName, "index '" + format + "' is out of range");
        text = hvc::GetDateFormatText(index);
    }
    std::printf("format: %s\n", text.GetString());
    std::printf("converted: %s\n", hvc::MakeStrftimeFormat(text).GetString());
    std::printf("text: %s\n", hvc::FormatDateTimeByIndex(index, when, text).GetString());
    return kOk;
}

// Constructing this object at startup puts date into the table that Run searches.
const Subcommand sub{"date", Date};

} // namespace
} // namespace hvhost::label
