// The rules both delimited-text worksheet filters share, so that what the
// export writes is what the import reads back: which fields are numbers,
// how numbers are spelt, and which texts must be quoted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dattext {

// Field separators. Blanks is a run of spaces and tabs (columns of numbers
// as measuring programs write them); it is only ever read.
inline constexpr char kComma = ',';
inline constexpr char kTab = '\t';
inline constexpr char kSemicolon = ';';
inline constexpr char kBlanks = ' ';

// True when the whole field is a decimal number of the C locale (an
// optional sign, digits with an optional point, an optional exponent) whose
// value a double holds: "0x1A", "inf", "1,5", " 12" and "1e999" are texts,
// and so is a nonzero number too small to be anything but zero.
bool ParseNumber(std::string_view field, double& value);

// The shortest text that reads back as the same double.
std::string FormatNumber(double value);

// The characters that make a text need quotes: the separator, a quote and
// the line breaks; for text whose separator is guessed when it is read
// back, also every other separator the guess may take, blanks among them,
// so that one column of texts stays one column.
std::string QuotedCharacters(char separator, bool guessedOnRead);

// Appends the text as one field: as it is, or in quotes with its quotes
// doubled when it holds one of `quoted`.
void AppendField(std::string& out, std::string_view text, std::string_view quoted);

} // namespace dattext
