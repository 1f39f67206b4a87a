// The MIF reader's ground floor: the tokenizer over the framework's input
// stream, the header up to "Data", and the attribute rows of the .MID file
// with their fields.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "MifImport.h"

#include <platform/base/Files.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>
#include <strings.h>

namespace mif {

namespace {

// Turns the input bytes into tokens, reads the header from them and splits attribute rows into
// fields. NextChar keeps one byte in lookAhead and drops carriage returns, Advance builds the
// current token from it, and the other functions test or skip that token. After a seek
// PrimeTokenizer must run before the first Advance, as ReadHeader does; it ends with "Data" still
// current for the object pass. Attribute rows come from a separate file: ReadAttributeRow fills
// the fields, and Field converts one to UTF-8 when asked.
void NextChar(MifImportContext* c) {
    int ch;
    do {
        ch = HviStreamGetChar(c);
    } while (ch == '\r');
    c->lookAhead = ch;
}

// A negative value is the end of the input. A quote also ends a word, so abc"def" gives two
// tokens.
bool EndsWord(int ch) {
    return ch < 0 || ch == '"' || ch == '\n' || ch == '(' || ch == ')' || ch == ',' || ch == ' ' ||
           ch == '\t';
}

void Append(MifImportContext* c, int ch) {
    // Bytes past the limit are dropped but still read, so a long token is cut short and the next
    // one starts in the right place.
    if (c->token.size() < kMaxToken)
        c->token += char(ch);
}

// Character sets the header may name, as the font character sets the
// framework converts from.
struct CharsetName {
    const char* name;
    int charset;
};
constexpr CharsetName kCharsets[] = {
    {"WindowsLatin1", 0},     {"WindowsSimpChinese", 134}, {"WindowsTradChinese", 136},
    {"WindowsJapanese", 128}, {"WindowsKorean", 129},
};

int ColumnCountLimit(const MifImportContext* c) {
    // Each column takes a line of at least a name and a newline.
    const uint64_t limit = BytesLeft(c) / 2 + 1;
    return limit > 0x7FFFFFFF ? 0x7FFFFFFF : int(limit);
}

bool ReadColumns(MifImportContext* c) {
    Advance(c);
    const double n = TokenNumber(c);
    // The figure is compared as a double, before the cast, since a value out of range for int
    // could not be converted.
    if (n > ColumnCountLimit(c))
        return false;
    const int count = n > 0 ? int(n) : 0;
    SkipLine(c);
    c->columns.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (AtEnd(c))
            return false;
        // The first token of the line is the name, and SkipLine drops the column type after it.
        c->columns.push_back(FileText(c, c->token));
        SkipLine(c);
    }
    return true;
}

void ReadTransform(MifImportContext* c) {
    for (double& value : c->transform) {
        Advance(c);
        // Commas between the four figures are optional: "1,-1,0,0" and "1 -1 0 0" read the same.
        if (TokenIs(c, ","))
            Advance(c);
        value = TokenNumber(c);
    }
}

// One header line by its first token: 1 go on, 0 "Data" reached, -1 failed.
int HeaderLine(MifImportContext* c) {
    if (TokenIs(c, "data"))
        return 0;
    if (TokenIs(c, "version")) {
        Advance(c);
        if (AtEnd(c))
            return -1;
        c->version = TokenInt(c);
    } else if (TokenIs(c, "charset")) {
        Advance(c);
        c->charset = c->token;
    } else if (TokenIs(c, "delimiter")) {
        Advance(c);
        // A missing or longer delimiter keeps the tab set by ReadHeader.
        if (!IsNewline(c) && !c->token.empty() && c->token.size() <= 2)
            c->delimiter = c->token;
    } else if (TokenIs(c, "coordsys")) {
        return ReadCoordSys(c) ? 1 : -1;
    } else if (TokenIs(c, "transform")) {
        ReadTransform(c);
    } else if (TokenIs(c, "columns")) {
        // ReadColumns has already moved past its own lines, so this returns without the SkipLine
        // below, which would swallow the next header line, often "Data" itself.
        return ReadColumns(c) ? 1 : -1;
    }
    // Lines with an unknown keyword also end up here and are passed over.
    SkipLine(c);
    return 1;
}

char Delimiter(const MifImportContext* c) {
    return c->delimiter.empty() ? '\t' : c->delimiter[0];
}

bool IsBlank(char ch, char delimiter) {
    // A tab that is the delimiter does not count as blank, so two tabs in a row still enclose an
    // empty field.
    return (ch == ' ' || ch == '\t') && ch != delimiter;
}

// Splits a row: a field that opens with a quote runs to its closing quote
// (a doubled quote stands for one), whatever delimiters it holds.
void SplitRow(MifImportContext* c, const std::string& row) {
    const char delimiter = Delimiter(c);
    c->fields.clear();
    size_t at = 0;
    while (true) {
        std::string value;
        while (at < row.size() && IsBlank(row[at], delimiter))
            ++at;
        if (at < row.size() && row[at] == '"') {
            for (++at; at < row.size(); ++at) {
                if (row[at] == '"') {
                    // The row "a ""b""",5 gives the fields a "b" and 5.
                    if (at + 1 < row.size() && row[at + 1] == '"') {
                        value += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += row[at];
            }
        }
        // This takes a whole unquoted field, and also whatever stands between a closing quote and
        // the delimiter.
        while (at < row.size() && row[at] != delimiter)
            value += row[at++];
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        c->fields.push_back(std::move(value));
        // The test comes after the push, so an empty row gives one empty field and "a," gives two.
        if (at >= row.size())
            break;
        ++at; // the delimiter
    }
}

} // namespace

// ---- tokenizer ----

void PrimeTokenizer(MifImportContext* c) {
    NextChar(c);
    c->token.clear();
    c->quoted = false;
}

void Advance(MifImportContext* c) {
    // Pending messages are dispatched every few thousand tokens: often
    // enough for the status dialog, rarely enough to cost nothing.
    if ((++c->tokens & 0xFFF) == 0)
        HviPumpMessages(c);
    c->token.clear();
    c->quoted = false;
    // At the end of the input the token stays empty and unquoted, which is what AtEnd looks for.
    if (c->lookAhead < 0)
        return;
    while (c->lookAhead == ' ' || c->lookAhead == '\t')
        NextChar(c);
    const int first = c->lookAhead;
    if (first < 0)
        return;
    if (first == '"') {
        c->quoted = true;
        NextChar(c);
        // A newline stops an unclosed string and remains as the next token, so a missing quote
        // cannot run into the following lines.
        while (c->lookAhead >= 0 && c->lookAhead != '"' && c->lookAhead != '\n') {
            Append(c, c->lookAhead);
            NextChar(c);
        }
        if (c->lookAhead == '"')
            NextChar(c);
        return;
    }
    if (first == ',' || first == '(' || first == ')' || first == '\n') {
        c->token = char(first);
        NextChar(c);
        return;
    }
    // Blanks, quotes and the single-character tokens are handled above, so at least one byte is
    // consumed here and callers' loops move on.
    while (!EndsWord(c->lookAhead)) {
        Append(c, c->lookAhead);
        NextChar(c);
    }
}

void SkipLine(MifImportContext* c) {
    while (!AtEnd(c) && !IsNewline(c))
        Advance(c);
    // Steps over the newline, leaving the first token of the next line current. When the current
    // token is already a newline, only that one is passed.
    Advance(c);
}

void SkipNewlines(MifImportContext* c) {
    while (IsNewline(c))
        Advance(c);
}

bool AtEnd(const MifImportContext* c) {
    // All three tests are needed: the last word is still current when lookAhead is already
    // negative, and an empty quoted string is a real token.
    return c->token.empty() && !c->quoted && c->lookAhead < 0;
}

bool TokenIs(const MifImportContext* c, const char* keyword) {
    return !c->quoted && strcasecmp(c->token.c_str(), keyword) == 0;
}

bool IsNewline(const MifImportContext* c) {
    return !c->quoted && c->token == "\n";
}

double TokenNumber(const MifImportContext* c) {
    std::string_view text = c->token;
    if (text.empty())
        return 0;
    const char first = text[0];
    // Words such as "inf" or "nan" give 0 here and do not reach ScanDouble.
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' || first == '.'))
        return 0;
    double value = 0;
    return plat::ScanDouble(text, value) ? value : 0;
}

int WholeNumber(double value) {
    // Only NaN differs from itself. The clamp comes before the cast, so 3000000000 gives
    // 2147483647.
    if (!(value == value))
        return 0;
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

uint64_t BytesLeft(const MifImportContext* c) {
    // The comparison keeps the unsigned subtraction from wrapping round.
    const uint64_t rest = c->inputSize > c->inputPosition ? c->inputSize - c->inputPosition : 0;
    return rest + (c->lookAhead >= 0 ? 1 : 0);
}

std::string FileText(const MifImportContext* c, const std::string& bytes) {
    // Names are compared without regard to case; an empty or unlisted name goes to the undeclared
    // conversion.
    for (const CharsetName& entry : kCharsets)
        if (strcasecmp(c->charset.c_str(), entry.name) == 0)
            return HviTextFromCharset(bytes.data(), bytes.size(), entry.charset);
    return HviTextUndeclared(bytes.data(), bytes.size());
}

// ---- header ----

bool ReadHeader(MifImportContext* c) {
    // Columns are appended while reading, so a second run over the same input would double them
    // without this.
    c->columns.clear();
    if (!HviStreamSeek(c, 0))
        return false;
    PrimeTokenizer(c);
    Advance(c);
    c->version = 300;
    c->charset.clear();
    c->delimiter = "\t";
    c->transform[0] = c->transform[1] = 1;
    c->transform[2] = c->transform[3] = 0;
    while (!AtEnd(c)) {
        const int line = HeaderLine(c);
        // A result of 0 means "Data" was reached and -1 that a clause failed. Running out of input
        // before "Data" also returns false.
        if (line <= 0)
            return line == 0;
    }
    return false;
}

// ---- attribute file ----

bool OpenAttributeFile(MifImportContext* c) {
    CloseAttributeFile(c);
    // Input held in memory or without a path has no file beside it to look for.
    if (c->memoryData != nullptr || c->path[0] == '\0')
        return false;
    const std::optional<std::string> path = plat::FindCompanion(plat::ReplaceExtension(c->path, ".MID"));
    if (!path)
        return false;
    c->attributes = plat::OpenInputStream(*path);
    return c->attributes != nullptr;
}

void CloseAttributeFile(MifImportContext* c) {
    if (c->attributes != nullptr)
        std::fclose(c->attributes);
    // Clearing the pointer makes a second call harmless.
    c->attributes = nullptr;
    c->fields.clear();
}

void ReadAttributeRow(MifImportContext* c) {
    c->fields.clear();
    if (c->attributes == nullptr)
        return;
    std::string row;
    int ch;
    // A row ends at a newline, a zero byte or the end of the file. Quotes are looked at only
    // afterwards in SplitRow, so a quoted field cannot span lines.
    while ((ch = std::getc(c->attributes)) != EOF && ch != '\n' && ch != 0)
        if (ch != '\r')
            row += char(ch);
    SplitRow(c, row);
}

std::string Field(const MifImportContext* c, int32_t index) {
    // An index of -1, the default of primaryField and secondaryField, gives an empty text.
    if (index < 0 || size_t(index) >= c->fields.size())
        return {};
    return FileText(c, c->fields[size_t(index)]);
}

} // namespace mif
