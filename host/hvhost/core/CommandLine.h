// Small parsers for the options of hvhost's gridding commands.
#pragma once

#include "OutputFile.h"
#include "PointReader.h"

#include <array>
#include <string>
#include <vector>

namespace hvhost {

// Splits "a,b,c" at the commas.
std::vector<std::string> SplitList(const std::string& text);

// A whole-field decimal integer / finite number (C locale).
bool ParseInt(const std::string& text, int& value);
bool ParseDouble(const std::string& text, double& value);

// How a command reads its data file, from the options every command that
// reads points shares:
//   --columns X,Y,Z   three columns, each a 1-based number or a header name
//   --x COL  --y COL  --z COL   one column each
//   --separator auto|comma|semicolon|tab|blank
struct PointOptions {
    PointFormat format;
    std::array<std::string, 3> chosenBy{"--columns", "--columns", "--columns"}; // for messages
};

// When args[i] is one of those options, takes it and its value (moving i
// on) and answers true; error then says what is wrong with the value.
bool TakePointOption(const std::vector<std::string>& args, size_t& i, PointOptions& options,
                     std::string& error);

// The help lines of those options, for the commands' usage texts.
#define HVHOST_POINT_OPTIONS_HELP                                                                            \
    "  --x COL  --y COL  --z COL\n"                                                                          \
    "                      the columns of x, y and z, each a 1-based number or a\n"                          \
    "                      name in the header line (default 1, 2 and 3)\n"                                   \
    "  --columns X,Y,Z     the three at once, as in 1,2,3 or Easting,Northing,Depth\n"                       \
    "  --separator SEP     auto (the default: found from the first lines), comma,\n"                         \
    "                      semicolon, tab or blank (runs of blanks and tabs)\n"

// Reads the data file into points. Skipped lines are reported on stderr in
// one line. Answers 0 when read, 1 after printing why the file could not be
// read, 2 after a usage error for a column name the header lacks.
int LoadPoints(const char* command, const std::string& path, const PointOptions& options,
               std::vector<XyzPoint>& points);

} // namespace hvhost

namespace grd {
class CData;
}

namespace hvhost {

class DataExclusionFilter;

// The duplicate rule of a data command ("--dup RULE,XTOL,YTOL").
struct DuplicateRule {
    int rule = 0;
    double xTol = 0, yTol = 0;
};

// What a data command reads before its work: the points of a file, then the
// exclusion expression (when given) and the duplicate rule (when given).
struct DataRequest {
    std::string path;
    PointOptions points;
    DataExclusionFilter* exclusion = nullptr;
    std::string expression; // the exclusion's text, recorded with the data set
    const DuplicateRule* duplicates = nullptr;
};

// Reads the data into data and filters it as asked. Answers 0 when done, or
// the exit status after printing why (as LoadPoints, and 1 with "cancelled").
// The data set's filters may throw the library's error ids.
int LoadData(const char* command, const DataRequest& request, grd::CData& data);

} // namespace hvhost
