// The attribute file's sections as lists of entries, and the plain number
// readers of the entries' values (decimal and hexadecimal, no locale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hvc {

struct AttribEntry {
    std::string key;
    std::string value;
    bool hasEquals = false;
};

// The entries of a section of file (null: the attribute file). A section
// that fills the read buffer is reported (17871) and gives false.
bool ReadAttribSection(const char* section, const char* file, const char* unit,
                       std::vector<AttribEntry>& entries);
// Replaces the section with the lines; a file that cannot be written is
// reported (17833) and gives false, the old file left as it was.
bool WriteAttribSection(const char* section, const std::vector<std::string>& lines, const char* file,
                        const char* unit);

// Reads a decimal integer after blanks (an optional sign); false when there
// are no digits. Values beyond 64 bits saturate.
bool ScanDecimal(std::string_view& text, int64_t& value);
// Reads hexadecimal digits after blanks (an optional "0x"); the low 64 bits.
bool ScanHex(std::string_view& text, uint64_t& value);
void SkipBlanks(std::string_view& text);
// A decimal number ("1.5", "-2e3"); hexadecimal, infinities and NaN do not
// read.
bool ScanPlainDouble(std::string_view& text, double& value);

} // namespace hvc
