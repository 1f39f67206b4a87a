// Date and time format texts from outside (a custom format the user typed,
// or one stored in a label): the first 8 bytes are the date value, the next
// one the format index, the rest the format text. The conversion must hand
// the formatter only the conversions it produces itself, and formatting
// must stay within a bound of the text's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <widgetry/DateTimeFormat.h>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Every '%' of a converted format starts one of the conversions the table
// makes, or is a doubled '%'.
void CheckConversions(const std::string& converted) {
    for (size_t i = 0; i < converted.size(); ++i) {
        if (converted[i] != '%')
            continue;
        Check(i + 1 < converted.size());
        char c = converted[++i];
        if (c == '#') {
            Check(i + 1 < converted.size());
            c = converted[++i];
            Check(std::strchr("dmIH", c) != nullptr);
        } else {
            Check(std::strchr("%dabABmyYMSp", c) != nullptr);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const int index = int(int8_t(data[8]));
    std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    text = text.c_str(); // up to the first NUL, as a C text would be

    const plat::CString converted = hvc::MakeStrftimeFormat(text.c_str());
    CheckConversions(std::string(converted.GetString(), size_t(converted.GetLength())));
    Check(size_t(converted.GetLength()) <= 3 * text.size());

    const plat::COleDateTime when(value);
    const plat::CString shown = hvc::FormatDateTimeByIndex(index, when, text.c_str());
    // The longest output per format letter: a weekday's name from "dddd";
    // an empty text takes the index's own format.
    Check(text.empty() || size_t(shown.GetLength()) <= 4 * text.size() + 16);
    hvc::FormatDateTimeByIndex(index, when, "");
    return 0;
}
