// The line reader and the quote-aware token splitter of the georeference
// file readers, and the companion-file names they share.
#pragma once

#include <cstdio>
#include <string>

namespace Geoxform {

// Reads one line (at most `length` characters, CR dropped) into
// buffer[length + 1]. 0 only when nothing was read before the end of the
// file; a last line without a line break still counts as a line.
int ReadLine(FILE* file, char* buffer, int length);

// The next token of `text` (quoted tokens without their quotes) into
// token[length + 1]; the position after it and the blanks that follow, or
// null at the end of the text.
const char* NextToken(const char* text, char* token, int length);

// The path without its extension, and the extension without the dot.
std::string DropExtension(const char* path);
std::string Extension(const char* path);

// Opens a companion file for reading: the name as given, then with its
// extension in upper case, then in lower case.
FILE* OpenCompanion(const std::string& name);

// "%.15lG" of a number.
std::string FormatNumber(double v);

} // namespace Geoxform
