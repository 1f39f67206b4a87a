// Text helpers the file readers and writers share: formatting into a string,
// the parts of a path, commas in text lines, and the pseudo-angle of a
// direction. Paths may use '/' or '\' as separators; ':' separates a drive
// only in the second position ("C:name").
#pragma once

#include <string>

namespace grd {

// Formats into out. The text may be at most 8191 bytes; a longer one (or a
// format error) gives false and leaves out unchanged.
bool FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The file-name part of path: what follows the last separator (the whole
// path without one, the terminating null of an empty path).
const char* GetFileNamePart(const char* path);

// The last '.' of the file-name part, or null when it has none.
const char* FindExtension(const char* path);

// Appends extension (which brings its own '.') to a path without one; with
// replace, replaces an existing extension. An empty path stays empty.
void ChangeExtension(std::string& path, const char* extension, bool replace);

// What ScanNumbers answers for a text of blanks alone.
constexpr int kNoNumbers = -1;

// Reads up to count numbers separated by blanks (line ends included) from
// the start of text, with '.' as the decimal point whatever the locale: how
// many were read, or kNoNumbers when the text holds blanks alone.
int ScanNumbers(const char* text, double* values, int count);

// Turns every ',' outside a double-quoted stretch into a blank, in place.
void CommasToBlanks(char* text);
void CommasToBlanks(std::string& text);

// The pseudo-angle of the direction (cos a, sin a): a value in [0, 4) that
// grows with the angle, 0 along +x, 1 along +y, 2 along -x, 3 along -y.
double AngleToPseudoAngle(double radians);

} // namespace grd
