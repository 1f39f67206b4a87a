// Small parsers for the options of hvhost's gridding commands.
#pragma once

#include "PointReader.h"

#include <string>
#include <vector>

namespace hvhost {

// Splits "a,b,c" at the commas.
std::vector<std::string> SplitList(const std::string& text);

// A whole-field decimal integer / finite number (C locale).
bool ParseInt(const std::string& text, int& value);
bool ParseDouble(const std::string& text, double& value);

// The value of a --columns option, "X,Y,Z" as three 1-based column numbers;
// false with a message in error otherwise.
bool ParseColumnList(const std::string& text, XyzColumns& columns, std::string& error);

// Writes text to path, or to stdout for an empty path or "-". A file is
// written beside its final name and renamed into place, so a failed write
// leaves an existing file as it was. False with a message in error.
bool WriteOutput(const std::string& path, const std::string& text, std::string& error);

} // namespace hvhost
