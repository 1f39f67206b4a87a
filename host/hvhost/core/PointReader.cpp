#include "PointReader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hvhost {

namespace {

// The separator is found from this many non-blank lines at the start.
constexpr int kDetectionLines = 10;
// A field quoted in a message is cut to this many bytes.
constexpr size_t kQuotedFieldBytes = 40;
// Header names listed when a chosen name is not among them.
constexpr size_t kListedNames = 12;
// The longest line read: a data line is short, a longer one means the input
// is no data file (and reading it whole could take all memory).
constexpr size_t kMaxLineBytes = size_t{1} << 20;
// The start of a stream is taken for binary when at least this many of its
// bytes, and more than this percentage, are control characters text has no
// use for.
constexpr size_t kBinaryBytesSeen = 32;
constexpr size_t kBinaryPercent = 2;

const char* const kAxisNames[] = {"X", "Y", "Z"};

// The candidates in the order that wins a tie: a semicolon file may use
// decimal commas, and a tab file may hold commas or semicolons in its text.
struct SeparatorChar {
    Separator separator;
    char c;
};
constexpr SeparatorChar kDelimiters[] = {
    {Separator::kTab, '\t'}, {Separator::kSemicolon, ';'}, {Separator::kComma, ','}};

char CharOf(Separator separator) {
    for (const SeparatorChar& d : kDelimiters)
        if (d.separator == separator)
            return d.c;
    return 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\f' || c == '\v';
}

bool IsBlankLine(std::string_view line) {
    for (char c : line)
        if (!IsBlank(c) && c != '\t')
            return false;
    return true;
}

// Splits into fields, reusing the vector's storage.
void SplitInto(std::string_view line, Separator separator, std::vector<std::string>& fields) {
    fields.clear();
    const char delimiter = CharOf(separator);
    auto trimmed = [delimiter](char c) { return IsBlank(c) || (c == '\t' && delimiter != '\t'); };
    auto ends = [&](char c) { return delimiter != 0 ? c == delimiter : trimmed(c); };
    const size_t n = line.size();
    size_t i = 0;
    while (true) {
        while (i < n && trimmed(line[i]))
            ++i;
        if (delimiter == 0 && i == n)
            break;
        std::string field;
        if (i < n && line[i] == '"') {
            for (++i; i < n; ++i) {
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < n && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        }
        const size_t start = i;
        while (i < n && !ends(line[i]))
            ++i;
        size_t end = i;
        while (end > start && trimmed(line[end - 1]))
            --end;
        field.append(line.substr(start, end - start));
        fields.push_back(std::move(field));
        if (delimiter != 0) {
            if (i >= n)
                break;
            ++i;
        }
    }
}

// Which delimiters the line holds outside double quotes.
// Whether a field between tabs is two or more numbers apart by blanks
// ("1.5  2.5"): the line then separates its columns by blanks and tabs alike.
bool NumbersApartByBlanks(std::string_view field) {
    int numbers = 0;
    size_t at = 0;
    while (at < field.size()) {
        while (at < field.size() && IsBlank(field[at]))
            ++at;
        size_t end = at;
        while (end < field.size() && !IsBlank(field[end]))
            ++end;
        if (end == at)
            break;
        double value = 0;
        if (!ParseNumber(field.substr(at, end - at), value))
            return false;
        ++numbers;
        at = end;
    }
    return numbers >= 2;
}

// The delimiters a line holds outside quotes; mixed tells whether one of its
// tab-separated fields is numbers apart by blanks.
std::array<bool, 3> DelimitersIn(std::string_view line, bool& mixed) {
    std::array<bool, 3> found{};
    bool quoted = false;
    mixed = false;
    size_t fieldStart = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : '\t';
        if (c == '"')
            quoted = !quoted;
        if (c == '\t' && !quoted) {
            mixed = mixed || NumbersApartByBlanks(line.substr(fieldStart, i - fieldStart));
            fieldStart = i + 1;
        }
        for (size_t k = 0; k < 3 && !quoted && i < line.size(); ++k)
            found[k] = found[k] || c == kDelimiters[k].c;
    }
    return found;
}

// Calls visit(lineNumber, line) for every line (split at LF; a CR before it
// is trimmed with the blanks) until it returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    long long number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!visit(++number, text.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

// The delimiter found in the most of the first non-blank lines; blanks when none is.
Separator DetectSeparator(std::string_view text) {
    std::array<int, 3> lines{};
    int seen = 0;
    bool mixedLines = false;
    ForEachLine(text, [&](long long, std::string_view line) {
        if (IsBlankLine(line))
            return true;
        bool mixed = false;
        std::array<bool, 3> found = DelimitersIn(line, mixed);
        mixedLines = mixedLines || mixed;
        for (size_t k = 0; k < 3; ++k)
            lines[k] += found[k] ? 1 : 0;
        return ++seen < kDetectionLines;
    });
    // Blanks between numbers beside the tabs: the tabs are blanks too.
    if (mixedLines)
        lines[0] = 0;
    size_t best = 0;
    for (size_t k = 1; k < 3; ++k)
        if (lines[k] > lines[best])
            best = k;
    return lines[best] > 0 ? kDelimiters[best].separator : Separator::kBlank;
}

// At most kQuotedFieldBytes of a field, not cutting a UTF-8 sequence.
// Control characters (a NUL among them) as \xHH, so that the message stays
// one whole, readable line.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string Quoted(const std::string& field) {
    if (field.size() <= kQuotedFieldBytes)
        return "'" + Escaped(field) + "'";
    size_t cut = kQuotedFieldBytes;
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + Escaped(std::string_view(field).substr(0, cut)) + "...'";
}

bool SameName(const std::string& a, const std::string& b, bool anyCase) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (anyCase) {
            x = static_cast<char>(x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x);
            y = static_cast<char>(y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
        }
        if (x != y)
            return false;
    }
    return true;
}

// The 1-based column of a header name: an exact match, else one in any
// letter case; 0 when there is none.
int FindName(const std::vector<std::string>& header, const std::string& name) {
    for (bool anyCase : {false, true})
        for (size_t i = 0; i < header.size(); ++i)
            if (SameName(header[i], name, anyCase))
                return static_cast<int>(i) + 1;
    return 0;
}

std::string NotInHeader(const std::vector<std::string>& header, const std::string& name) {
    std::string names;
    for (size_t i = 0; i < header.size() && i < kListedNames; ++i)
        names += (i > 0 ? ", " : "") + Quoted(header[i]);
    if (header.size() > kListedNames)
        names += ", ...";
    return "no column named " + Quoted(name) + " in the header (" + names + ")";
}

// Fills the chosen columns' numbers; false with the axis of a name the header lacks.
bool ResolveNames(const std::vector<std::string>& header, const PointFormat& format,
                  PointReadResult& result) {
    for (size_t k = 0; k < 3; ++k) {
        const ColumnChoice& choice = format.columns[k];
        if (choice.name.empty())
            continue;
        result.columns[k] = FindName(header, choice.name);
        if (result.columns[k] == 0) {
            result.error = NotInHeader(header, choice.name);
            result.unknownColumn = static_cast<int>(k);
            return false;
        }
    }
    return true;
}

bool NamesAColumn(const PointFormat& format) {
    for (const ColumnChoice& choice : format.columns)
        if (!choice.name.empty())
            return true;
    return false;
}

// A first line is a header when none of the chosen columns holds a number
// there and some field holds text. A line with a number in a chosen column
// is data, however damaged.
bool IsHeader(const std::vector<std::string>& fields, const std::array<int, 3>& columns) {
    double value;
    for (int column : columns) {
        size_t index = static_cast<size_t>(column - 1);
        if (index < fields.size() && ParseNumber(fields[index], value))
            return false;
    }
    for (const std::string& field : fields)
        if (!field.empty() && !ParseNumber(field, value))
            return true;
    return false;
}

// Reads the chosen fields into values; "" when all three are numbers, else
// what is wrong with the first that is not.
std::string ParseColumns(const std::vector<std::string>& fields, const std::array<int, 3>& columns,
                         double (&values)[3]) {
    for (size_t k = 0; k < 3; ++k) {
        const size_t column = static_cast<size_t>(columns[k]);
        const std::string what = std::string(kAxisNames[k]) + " (column " + std::to_string(column) + ")";
        if (column > fields.size())
            return what + " is missing";
        if (!ParseNumber(fields[column - 1], values[k]))
            return what + " is not a number: " + Quoted(fields[column - 1]);
    }
    return {};
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

} // namespace

std::vector<std::string> SplitFields(std::string_view line, Separator separator) {
    std::vector<std::string> fields;
    SplitInto(line, separator, fields);
    return fields;
}

bool ParseNumber(std::string_view field, double& value) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

namespace {

// Turns lines into points: the header decision, the chosen columns, the
// skipped lines. Lines come one by one, so a file never has to be held whole.
class PointCollector {
public:
    PointCollector(const PointFormat& format, Separator separator) : format_(format) {
        result_.separator = separator;
        for (size_t k = 0; k < 3; ++k)
            result_.columns[k] = format.columns[k].name.empty() ? format.columns[k].number : 0;
        named_ = NamesAColumn(format);
    }

    // False when reading stops (the error is then set).
    bool Line(long long lineNumber, std::string_view line) {
        if (IsBlankLine(line))
            return true;
        SplitInto(line, result_.separator, fields_);
        if (first_) {
            first_ = false;
            result_.hasHeader = named_ || IsHeader(fields_, result_.columns);
            if (result_.hasHeader)
                return !named_ || ResolveNames(fields_, format_, result_);
        }
        if (dataLines_ == INT_MAX || lineNumber >= INT_MAX) {
            result_.error = "line " + std::to_string(lineNumber) + ": too many lines";
            return false;
        }
        const int id = ++dataLines_;
        double values[3];
        std::string problem = ParseColumns(fields_, result_.columns, values);
        if (problem.empty()) {
            result_.points.push_back({values[0], values[1], values[2], id});
        } else if (result_.skipped++ == 0) {
            result_.firstSkippedLine = static_cast<int>(lineNumber);
            result_.firstSkipReason = std::move(problem);
        }
        return true;
    }

    PointReadResult& Result() { return result_; }

private:
    const PointFormat& format_;
    PointReadResult result_;
    std::vector<std::string> fields_;
    bool named_ = false, first_ = true;
    int dataLines_ = 0;
};

PointReadResult Failed(std::string error) {
    PointReadResult failed;
    failed.error = std::move(error);
    return failed;
}

// Bytes that text has no use for: control characters other than the line
// and field separators.
bool IsBinaryByte(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != '\v') ||
           byte == 0x7F;
}

// Whether the start of a stream is no text: many bytes that text has no use
// for. A stray control character in a line is that line's problem, and the
// line is skipped with a message; a stream of them is no data file at all.
bool LooksBinary(std::string_view start) {
    const auto count = static_cast<size_t>(std::count_if(
        start.begin(), start.end(), [](char c) { return IsBinaryByte(static_cast<unsigned char>(c)); }));
    return count >= kBinaryBytesSeen && count * 100 > start.size() * kBinaryPercent;
}

// Reads a stream in lines of at most kMaxLineBytes, without holding more
// than one line and a buffer.
class LineStream {
public:
    explicit LineStream(std::FILE* in) : in_(in) {}

    // 1 with the next line (its LF removed), 0 at the end, -1 after an error
    // (error set; a line too long is one).
    int Next(std::string& line, long long number, std::string& error) {
        line.clear();
        while (true) {
            if (position_ == buffer_.size() && !Fill(error))
                return !error.empty() ? -1 : line.empty() ? 0 : 1;
            const size_t end = buffer_.find('\n', position_);
            const size_t stop = end == std::string::npos ? buffer_.size() : end;
            if (line.size() + (stop - position_) > kMaxLineBytes) {
                error = "line " + std::to_string(number) + " is longer than " +
                        std::to_string(kMaxLineBytes) + " bytes: not a data file of text lines";
                return -1;
            }
            line.append(buffer_, position_, stop - position_);
            position_ = end == std::string::npos ? buffer_.size() : end + 1;
            if (end != std::string::npos)
                return 1;
        }
    }
    // The first bytes read, for a look at what the stream is.
    std::string_view Start() {
        std::string error;
        if (buffer_.empty())
            Fill(error);
        return buffer_;
    }

private:
    // False at the end (error empty) or after a read error.
    bool Fill(std::string& error) {
        buffer_.resize(kBlockBytes);
        const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), in_);
        buffer_.resize(n);
        position_ = 0;
        if (n > 0)
            return true;
        if (std::ferror(in_))
            error = std::strerror(errno);
        return false;
    }

    static constexpr size_t kBlockBytes = 65536;
    std::FILE* in_;
    std::string buffer_;
    size_t position_ = 0;
};

} // namespace

PointReadResult ReadPoints(std::string_view text, const PointFormat& format) {
    text = WithoutByteOrderMark(text);
    PointCollector collector(format,
                             format.separator == Separator::kAuto ? DetectSeparator(text) : format.separator);
    // One point a line at most: no regrowing on a million-line file.
    collector.Result().points.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    ForEachLine(
        text, [&](long long lineNumber, std::string_view line) { return collector.Line(lineNumber, line); });
    return std::move(collector.Result());
}

PointReadResult ReadPointFile(const std::string& path, const PointFormat& format) {
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return Failed("cannot open " + path + ": " + std::strerror(errno));
    struct Closer {
        std::FILE* file;
        ~Closer() {
            if (file != stdin)
                std::fclose(file);
        }
    } closer{in};
    LineStream stream(in);
    if (LooksBinary(stream.Start()))
        return Failed("not a text file (control characters in its first bytes)");
    // The separator is found from the first lines, which wait for it.
    std::vector<std::string> head;
    std::string line, error, headText;
    long long number = 0;
    int status;
    int nonBlank = 0;
    while (nonBlank < kDetectionLines && (status = stream.Next(line, number + 1, error)) == 1) {
        ++number;
        nonBlank += IsBlankLine(line) ? 0 : 1;
        head.push_back(line);
        headText += line + '\n';
    }
    if (!error.empty())
        return Failed("cannot read " + path + ": " + error);
    if (!head.empty())
        head.front() = std::string(WithoutByteOrderMark(head.front()));
    const Separator separator = format.separator == Separator::kAuto
                                    ? DetectSeparator(WithoutByteOrderMark(headText))
                                    : format.separator;
    PointCollector collector(format, separator);
    for (size_t k = 0; k < head.size(); ++k)
        if (!collector.Line(static_cast<long long>(k) + 1, head[k]))
            return std::move(collector.Result());
    while ((status = stream.Next(line, number + 1, error)) == 1)
        if (!collector.Line(++number, line))
            return std::move(collector.Result());
    if (status < 0)
        return Failed("cannot read " + path + ": " + error);
    return std::move(collector.Result());
}

} // namespace hvhost
