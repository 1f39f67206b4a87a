// The MIF/MID importer's own parts: the run's state, the tokenizer over the
// input stream, the header with its CoordSys clause, the attribute rows of
// the .MID file, and the object pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <hviframework/HviFramework.h>

namespace mif {

inline constexpr uint16_t kModuleId = 134;
inline constexpr const char* kVersion = "5.00.32";
inline constexpr unsigned kKeyAreasToCurves = 2002;
inline constexpr unsigned kKeyPrimaryField = 2003;
inline constexpr unsigned kKeySecondaryField = 2004;
inline constexpr unsigned kKeyIgnoreStyles = 2005;
inline constexpr unsigned kOptionsHelpId = 20599;

inline constexpr uint32_t kAreasToCurves = 0x01;
inline constexpr uint32_t kIgnoreStyles = 0x02;

inline constexpr size_t kMaxToken = 512;
inline constexpr double kFloatMax = 3.4028234663852886e38;

struct MifImportContext : HviImportContext {
    uint32_t options = 0;
    uint32_t workingOptions = 0;

    // Header.
    int version = 300;
    std::string charset;
    std::string delimiter = "\t";
    std::vector<std::string> columns;                                  // UTF-8
    double extent[4] = {kFloatMax, kFloatMax, -kFloatMax, -kFloatMax}; // x min, y min, x max, y max
    double transform[4] = {1, 1, 0, 0};
    bool boundsPass = false;
    int32_t primaryField = -1, secondaryField = -1;

    // Tokenizer.
    std::string token;
    int lookAhead = -1;
    bool quoted = false; // the current token came from quotes
    uint32_t tokens = 0;

    // CoordSys.
    bool projectionPresent = false;
    Geoxform::PROJDATA projection{};
    Geoxform::DatumType datum = 3;

    // Attribute file: the current row split into fields (raw bytes).
    std::FILE* attributes = nullptr;
    std::vector<std::string> fields;

    // Point buffers reused by the objects.
    std::vector<double> points;
    std::vector<int32_t> counts;
};

// ---- tokenizer (mifimp.cpp) ----

void PrimeTokenizer(MifImportContext* c);
void Advance(MifImportContext* c);
void SkipLine(MifImportContext* c);
void SkipNewlines(MifImportContext* c);
bool AtEnd(const MifImportContext* c);
bool TokenIs(const MifImportContext* c, const char* keyword);
bool IsNewline(const MifImportContext* c);
// The leading decimal number of the current token (0 when none).
double TokenNumber(const MifImportContext* c);
// A figure as a whole number, held to the range of int (a file can write
// any figure; 0 for what is not a number).
int WholeNumber(double value);
inline int TokenInt(const MifImportContext* c) {
    return WholeNumber(TokenNumber(c));
}
// The bytes of the input not yet read, the look-ahead included.
uint64_t BytesLeft(const MifImportContext* c);
// Text of the file as UTF-8 by the header's character set.
std::string FileText(const MifImportContext* c, const std::string& bytes);

// ---- header and attribute file (mifimp.cpp) ----

// Reads the header from the start of the input up to "Data"; false when the
// header does not reach it or a clause is malformed.
bool ReadHeader(MifImportContext* c);
bool OpenAttributeFile(MifImportContext* c);
void CloseAttributeFile(MifImportContext* c);
// The next row of the attribute file into the context's fields.
void ReadAttributeRow(MifImportContext* c);
// Field i of the current row: trimmed, UTF-8; empty beyond the row.
std::string Field(const MifImportContext* c, int32_t index);

// ---- CoordSys (MifCoordSys.cpp) ----

// The clause after "CoordSys" on the current line: false when it fails.
bool ReadCoordSys(MifImportContext* c);

// ---- objects (MifObjects.cpp) ----

int32_t ObjectPass(MifImportContext* c);

// A message reported with the input's path; its id is the result.
int32_t Fail(MifImportContext* c, uint16_t id);

} // namespace mif
