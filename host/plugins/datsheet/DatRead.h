// The delimited-text importer's run context and reader.
#pragma once

#include <sheetfilters/WsiFramework.h>

#include <string>
#include <vector>

// Messages of this filter besides the framework's.
inline constexpr unsigned DAT_MSG_LINE_TOO_LONG = 13920;
inline constexpr unsigned DAT_MSG_NUL_BYTE = 13921;
inline constexpr unsigned DAT_MSG_OPEN_QUOTE = 13922;

// The longest line (with the line breaks inside its quoted fields) a run
// reads; a longer one ends the run, so no input drives an allocation
// beyond it.
inline constexpr size_t kDatMaxLineBytes = size_t(4) << 20;
// How much of the input the separator is guessed from.
inline constexpr size_t kDatSampleBytes = 64 * 1024;
inline constexpr int kDatSampleLines = 20;

struct DatImportContext : WsiImportContext {
    std::vector<char> chunk; // file input, read a piece at a time
};

// The separator of a sub-type: 4 comma-separated values, 3 tab-separated
// text, else 0 (guessed from the first lines).
char DatSeparatorOfSubType(int32_t subType);
// The separator the first lines of a text use: the one of tab, comma and
// semicolon found the same number of times in the most lines, else blanks
// when every line splits into the same number (at least two) of columns at
// runs of blanks, else comma (one column).
char DatGuessSeparator(const char* text, size_t size, bool complete);

int32_t DatTest(WsiImportContext* context);
int32_t DatImport(WsiImportContext* context);
