// The line reader and the quote-aware token splitter of the georeference
// file readers, and the companion-file names, numbers and replacing writes
// they share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// Opens a companion file for reading: the name as given, else the first
// entry of its folder equal to it ignoring case.
FILE* OpenCompanion(const std::string& name);

// The world file written beside a data file, and the names it is looked for
// under when read, in order.
std::string WorldFileName(const char* dataFile);
std::vector<std::string> WorldFileCandidates(const char* dataFile);

// "%.15lG" of a number, whatever the locale.
std::string FormatNumber(double v);

// The number at the start of text (after blanks), 0 when there is none: the
// lenient reading the georeference files have always had, whatever the
// locale. The int form clamps to the range of int32_t.
double LeadingNumber(std::string_view text);
int32_t LeadingInt(std::string_view text);
// Reads the number at the start of text and moves text past it; 0 and text
// unchanged when there is none.
double NextNumber(std::string_view& text);

// Writes text as the whole file at path through a replacing write: an
// earlier file stays as it was unless every byte reached the new one.
bool WriteWholeFile(const std::string& path, std::string_view text);

} // namespace Geoxform
