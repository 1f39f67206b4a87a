/*
 * Turns delimited text into points with x, y, z and a running number. ReadPointFile loads the
 * whole input and hands it to ReadPoints, which cuts it into lines, splits each into fields and
 * converts the three chosen columns. The first line that isn't blank may be a header; any other
 * line that can't be read stops the work with a message naming line and column. Failures travel in
 * the result's error text, so callers check that before using the points.
 */
#include "PointReader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hvhost {

namespace {

// The tab is left out because it separates fields; trimming it would hide empty ones.
bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    std::string field = s.substr(begin, end - begin);
    // Quotes come off after the trimming, so blanks inside them stay. The size test keeps a lone
    // quote from counting as a pair.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return field;
}

bool IsBlankLine(const std::string& line) {
    for (char c : line)
        if (!IsBlank(c) && c != '\t')
            return false;
    return true;
}

// Splits text into lines at LF; a CR before it belongs to the line and is
// trimmed with the blanks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept so that line numbers in messages stay right, while a final LF adds no
    // extra line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reads the chosen fields into values. Returns -1 when all three are
// numbers, else the axis (0 x, 1 y, 2 z) of the first that is missing or not
// a number.
int ParseColumns(const std::vector<std::string>& fields, const XyzColumns& columns, double (&values)[3]) {
    for (int k = 0; k < 3; ++k) {
        // Column numbers start at 1, field indexes at 0.
        size_t index = static_cast<size_t>(columns[static_cast<size_t>(k)] - 1);
        if (index >= fields.size() || !ParseNumber(fields[index], values[k]))
            return k;
    }
    return -1;
}

const char* const kAxisNames[] = {"X", "Y", "Z"};

// A first line is a header when it names its columns: a chosen column holds
// text, or one is missing from a line that holds text somewhere. A line of
// numbers alone is data, even when it lacks a chosen column.
bool IsHeader(const std::vector<std::string>& fields, const XyzColumns& columns) {
    bool missing = false;
    double value;
    for (int column : columns) {
        size_t index = static_cast<size_t>(column - 1);
        if (index >= fields.size())
            missing = true;
        else if (!ParseNumber(fields[index], value))
            return true;
    }
    // With columns 1, 2, 3, the line "5,7" lacks one but holds only numbers, so it is reported as
    // faulty data rather than skipped.
    if (!missing)
        return false;
    for (const std::string& field : fields)
        if (!ParseNumber(field, value))
            return true;
    return false;
}

} // namespace

// One comma or tab anywhere makes these the only separators, and empty fields count: "1,,3" has
// three. Otherwise runs of blanks separate and no field is empty. Quotes don't protect a separator
// inside them.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    bool delimited = line.find_first_of(",\t") != std::string::npos;
    if (delimited) {
        size_t start = 0;
        while (true) {
            size_t end = line.find_first_of(",\t", start);
            fields.push_back(
                Trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return fields;
    }
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > start)
            fields.push_back(Trim(line.substr(start, i - start)));
    }
    return fields;
}

bool ParseNumber(const std::string& field, double& value) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    // from_chars doesn't accept a leading plus.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole field must be used up, so "12m" fails. from_chars also reads "inf" and "nan",
    // which the last test turns away; value may be changed even then.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

PointReadResult ReadPoints(const std::string& text, const XyzColumns& columns) {
    PointReadResult result;
    int lineNumber = 0;
    bool first = true;
    for (const std::string& line : Lines(text)) {
        ++lineNumber;
        if (IsBlankLine(line))
            continue;
        std::vector<std::string> fields = SplitFields(line);
        double values[3];
        int bad = ParseColumns(fields, columns, values);
        // Only reached with a column that failed, so a first line with three good numbers is data
        // whatever its other fields hold.
        if (bad >= 0 && first && IsHeader(fields, columns)) {
            result.hasHeader = true;
            first = false;
            continue;
        }
        first = false;
        if (bad >= 0) {
            size_t column = static_cast<size_t>(columns[static_cast<size_t>(bad)]);
            result.error =
                "line " + std::to_string(lineNumber) + ": " + kAxisNames[bad] + " (column " +
                std::to_string(column) + ") " +
                (column > fields.size() ? "is missing" : "is not a number: '" + fields[column - 1] + "'");
            // Points read so far stay in the result beside the error.
            return result;
        }
        if (result.points.size() >= static_cast<size_t>(INT_MAX)) {
            result.error = "line " + std::to_string(lineNumber) + ": too many points";
            return result;
        }
        // Counts points, not lines: blank lines and a header leave no gap. The check above keeps
        // the number within an int.
        int id = static_cast<int>(result.points.size()) + 1;
        result.points.push_back({values[0], values[1], values[2], id});
    }
    return result;
}

PointReadResult ReadPointFile(const std::string& path, const XyzColumns& columns) {
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        PointReadResult failed;
        failed.error = "cannot open " + path + ": " + std::strerror(errno);
        return failed;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    bool readError = std::ferror(in) != 0;
    // Saved before fclose, which may change errno.
    int error = errno;
    if (in != stdin)
        std::fclose(in);
    if (readError) {
        PointReadResult failed;
        failed.error = "cannot read " + path + ": " + std::strerror(error);
        return failed;
    }
    return ReadPoints(text, columns);
}

} // namespace hvhost
