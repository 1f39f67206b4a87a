// Reads XYZ points from delimited text: fields separated by commas, tabs or
// runs of blanks, an optional header line, three chosen columns. Each point's
// id is its 1-based data line number (blank lines and the header are not
// numbered).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace hvhost {

struct XyzPoint {
    double x, y, z;
    int id;
};

// 1-based column numbers of x, y and z.
using XyzColumns = std::array<int, 3>;
inline constexpr XyzColumns kDefaultColumns{1, 2, 3};

// The fields of one line. With a comma or a tab in the line those separate
// the fields (blanks around a field are trimmed, an empty field stays);
// otherwise runs of blanks do. Double quotes around a field are removed.
std::vector<std::string> SplitFields(const std::string& line);

// A finite number in the C locale's form; the whole field must be used.
bool ParseNumber(const std::string& field, double& value);

struct PointReadResult {
    std::vector<XyzPoint> points;
    bool hasHeader = false;
    std::string error; // empty when the whole file was read
};

// Reads the text of a file. The first non-blank line is a header when a
// chosen column holds text there (or one is missing and the line holds text
// elsewhere); every other non-blank line must hold numbers in all three.
PointReadResult ReadPoints(const std::string& text, const XyzColumns& columns);

// Reads the file at path ("-" is standard input).
PointReadResult ReadPointFile(const std::string& path, const XyzColumns& columns);

} // namespace hvhost
