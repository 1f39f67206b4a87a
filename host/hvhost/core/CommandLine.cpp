/*
 * Turns the command-line words that describe a point file's columns and separator into a
 * PointOptions. TakePointOption recognises the option, and ParseColumn, TakeColumns and
 * TakeSeparator check its value; what is wrong with a value reaches the caller as text in error.
 * Later options overwrite earlier ones, column by column, and chosenBy remembers which option set
 * each column.
 */
#include "CommandLine.h"

#include "PointReader.h"

#include <charconv>

namespace hvhost {

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        // Empty items are kept: "1,,3" gives three items and an empty text gives one, so callers
        // can count fields.
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

bool ParseInt(const std::string& text, int& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over first.
    if (begin != end && *begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Requiring ptr at the end refuses trailing text such as "12a"; a number too large for int
    // fails through ec.
    return begin != end && ec == std::errc() && ptr == end;
}

bool ParseDouble(const std::string& text, double& value) {
    return ParseNumber(text, value);
}

namespace {

struct SeparatorName {
    const char* name;
    Separator separator;
};
constexpr SeparatorName kSeparators[] = {{"auto", Separator::kAuto},
                                         {"comma", Separator::kComma},
                                         {"semicolon", Separator::kSemicolon},
                                         {"tab", Separator::kTab},
                                         {"blank", Separator::kBlank}};

const char* const kAxisOptions[] = {"--x", "--y", "--z"};

// A column from its number (all digits, from 1 on) or its header name.
bool ParseColumn(const std::string& text, ColumnChoice& choice) {
    // Only pure digits count as a number, so "-1" or "2b" is taken as a header name, while "0" is
    // digits and refused below.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        choice = {0, text};
        return !text.empty();
    }
    int number;
    if (!ParseInt(text, number) || number < 1)
        return false;
    choice = {number, {}};
    return true;
}

std::string ColumnError(const std::string& option, const std::string& text) {
    return option + " takes a column number from 1 on or a header name, not '" + text + "'";
}

bool TakeColumns(const std::string& text, PointOptions& o, std::string& error) {
    std::vector<std::string> items = SplitList(text);
    if (items.size() != 3) {
        error =
            "--columns takes three columns as X,Y,Z (numbers from 1 on or header names), not '" + text + "'";
        return false;
    }
    for (size_t k = 0; k < 3; ++k) {
        // Columns before a bad one stay changed, so the options are usable only while error is
        // empty.
        if (!ParseColumn(items[k], o.format.columns[k])) {
            error = ColumnError("--columns", items[k]);
            return false;
        }
        o.chosenBy[k] = "--columns";
    }
    return true;
}

bool TakeSeparator(const std::string& text, PointOptions& o, std::string& error) {
    for (const SeparatorName& s : kSeparators)
        if (text == s.name) {
            o.format.separator = s.separator;
            return true;
        }
    error = "--separator takes auto, comma, semicolon, tab or blank, not '" + text + "'";
    return false;
}

} // namespace

// False means the argument is not one of these options, with i, o and error untouched. True means
// it was recognised, even when its value is missing or wrong, so the caller must look at error
// next.
bool TakePointOption(const std::vector<std::string>& args, size_t& i, PointOptions& o, std::string& error) {
    const std::string& a = args[i];
    int axis = -1;
    for (int k = 0; k < 3; ++k)
        if (a == kAxisOptions[k])
            axis = k;
    if (axis < 0 && a != "--columns" && a != "--separator")
        return false;
    error.clear();
    if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return true;
    }
    const std::string& value = args[++i];
    if (a == "--columns") {
        TakeColumns(value, o, error);
    } else if (a == "--separator") {
        TakeSeparator(value, o, error);
    } else if (!ParseColumn(value, o.format.columns[static_cast<size_t>(axis)])) {
        error = ColumnError(a, value);
    } else {
        o.chosenBy[static_cast<size_t>(axis)] = a;
    }
    return true;
}

} // namespace hvhost
