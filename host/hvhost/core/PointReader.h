// Reads XYZ points from delimited text: fields separated by commas,
// semicolons, tabs or runs of blanks (found from the first lines unless
// chosen), an optional header line, three columns chosen by number or by
// their names in the header. Lines without numbers in all three columns are
// skipped and counted. Each point's id is its 1-based data line number
// (blank lines and the header are not numbered; skipped lines are).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace hvhost {

struct XyzPoint {
    double x, y, z;
    int id;
};

enum class Separator { kAuto, kComma, kSemicolon, kTab, kBlank };

// A column chosen by its 1-based number, or else by its name in the header.
struct ColumnChoice {
    int number = 0;
    std::string name;
};

struct PointFormat {
    std::array<ColumnChoice, 3> columns{{{1, {}}, {2, {}}, {3, {}}}}; // x, y, z
    Separator separator = Separator::kAuto;
};

// The fields of one line. With a separator character, each one ends a
// field (blanks around a field are trimmed, an empty field stays); with
// kBlank, runs of blanks and tabs do. A field in double quotes may hold
// separators, and "" inside it is one quote. kAuto counts as kBlank.
std::vector<std::string> SplitFields(std::string_view line, Separator separator);

// A finite number in the C locale's form; the whole field must be used.
bool ParseNumber(std::string_view field, double& value);

struct PointReadResult {
    std::vector<XyzPoint> points;
    bool hasHeader = false;
    Separator separator = Separator::kBlank; // the one used
    std::array<int, 3> columns{};            // the 1-based columns read
    int skipped = 0;                         // data lines without three numbers
    int firstSkippedLine = 0;                // line number in the file of the first
    std::string firstSkipReason;             // and what was wrong with it
    std::string error;                       // empty when the file was read
    int unknownColumn = -1; // the axis (0 x, 1 y, 2 z) whose name the header lacks, if that is the error
};

// Reads the text of a file. With a column chosen by name, the first
// non-blank line is the header. Otherwise it is a header when none of the
// chosen columns holds a number there and some field holds text.
PointReadResult ReadPoints(std::string_view text, const PointFormat& format);

// Reads the file at path ("-" is standard input).
PointReadResult ReadPointFile(const std::string& path, const PointFormat& format);

} // namespace hvhost
