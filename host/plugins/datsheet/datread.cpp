// The delimited-text reader: one line a row, fields split at the separator,
// quoted fields with doubled quotes and with separators and line breaks of
// their own; one record a field: Empty, Number or Text.
#include "DatRead.h"

#include <cstring>
#include <string>

#include "DelimitedText.h"

namespace {

constexpr const char* kReadUnit = "datread";
constexpr int32_t kFilePiece = 64 * 1024;
constexpr int kCtrlZ = 0x1A; // the end of a text, as on the clipboard
constexpr int kEnd = -1;
constexpr int kReadError = -2;

// The input's bytes: a memory block read in place (up to its first NUL or
// Ctrl-Z), or the file a piece at a time.
class Input {
public:
    explicit Input(DatImportContext* c) : c_(c) {}

    // Reads the first piece; false on a read error.
    bool Start() {
        if (c_->memoryInput) {
            const auto* data = reinterpret_cast<const char*>(c_->memoryData);
            size_t size = data ? static_cast<size_t>(c_->memorySize) : 0;
            for (int stop : {0, kCtrlZ})
                if (const void* at = size ? std::memchr(data, stop, size) : nullptr)
                    size = static_cast<size_t>(static_cast<const char*>(at) - data);
            data_ = data;
            size_ = size;
            return true;
        }
        return Refill() != kReadError;
    }

    int Next() {
        if (pos_ == size_) {
            const int filled = Refill();
            if (filled <= 0)
                return filled;
        }
        return static_cast<unsigned char>(data_[pos_++]);
    }

    // The bytes at hand from the cursor on, and whether they run to the end
    // of the input.
    const char* Window(size_t& size, bool& complete) const {
        size = size_ - pos_;
        complete = c_->memoryInput || size_ < static_cast<size_t>(kFilePiece);
        return data_ + pos_;
    }
    void Skip(size_t n) { pos_ += n; }
    int32_t Offset() const { return static_cast<int32_t>(base_ + pos_); }

private:
    // 1 with a new piece, kEnd, or kReadError.
    int Refill() {
        if (c_->memoryInput)
            return kEnd;
        base_ += size_;
        pos_ = size_ = 0;
        const int32_t n = WsiReadBlock(c_, c_->chunk.data(), kFilePiece);
        if (n < 0)
            return kReadError;
        if (n == 0)
            return kEnd;
        data_ = c_->chunk.data();
        size_ = static_cast<size_t>(n);
        return 1;
    }

    DatImportContext* c_;
    const char* data_ = nullptr;
    size_t size_ = 0, pos_ = 0;
    int64_t base_ = 0;
};

class Reader {
public:
    Reader(DatImportContext* c, Input& in, char separator)
        : c_(c), in_(in), separator_(separator), blanks_(separator == dattext::kBlanks) {}

    int32_t Run();

private:
    enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };

    bool IsSeparator(int ch) const { return blanks_ ? ch == ' ' || ch == '\t' : ch == separator_; }
    int32_t Fail(unsigned id, int line) {
        WsiReportRunMessage(c_, kReadUnit, __LINE__, id, line, WSI_FLAGS_ERROR);
        return static_cast<int32_t>(id);
    }
    int32_t EndField();
    int32_t EndRow();
    int32_t Step(int ch);

    DatImportContext* c_;
    Input& in_;
    char separator_;
    bool blanks_;
    State state_ = State::FieldStart;
    std::string field_, converted_;
    int32_t row_ = 0, column_ = 0;
    int line_ = 1, quoteLine_ = 1;
    size_t lineBytes_ = 0;
    bool afterCr_ = false;
    bool textWarned_ = false;
};

int32_t Reader::EndField() {
    c_->inputPosition = in_.Offset();
    int32_t type = WSI_RECORD_EMPTY;
    double value = 0;
    const char* text = nullptr;
    if (!field_.empty()) {
        const std::string* bytes = &field_;
        for (unsigned char b : field_) {
            if (b < 0x80)
                continue;
            // A field whose bytes are not UTF-8 is read as Windows-1252,
            // which is said once a run.
            WsiBytesToUtf8(field_.data(), field_.size(), converted_);
            if (converted_ != field_) {
                bytes = &converted_;
                if (!textWarned_)
                    WsiReportRunMessage(c_, kReadUnit, __LINE__, WSI_MSG_TEXT_CONVERSION, line_,
                                        WSI_FLAGS_WARNING);
                textWarned_ = true;
            }
            break;
        }
        if (dattext::ParseNumber(*bytes, value)) {
            type = WSI_RECORD_NUMBER;
        } else {
            type = WSI_RECORD_TEXT;
            text = bytes->c_str();
        }
    }
    const int32_t result = WsiSendCell(c_, type, row_, column_, value, text);
    field_.clear();
    ++column_;
    return result;
}

int32_t Reader::EndRow() {
    ++row_;
    column_ = 0;
    ++line_;
    lineBytes_ = 0;
    state_ = State::FieldStart;
    WsiUpdateStatus(c_);
    WsiPumpMessages(c_);
    return c_->cancelled ? WSI_RESULT_STATUS_CANCELLED : WSI_RESULT_OK;
}

int32_t Reader::Step(int ch) {
    // CR LF, LF and a lone CR each end a line; the LF of a CR LF pair is
    // passed over (inside quotes it turns the CR kept into an LF).
    const bool secondHalf = ch == '\n' && afterCr_;
    afterCr_ = ch == '\r';
    const bool lineBreak = ch == '\n' || ch == '\r';
    switch (state_) {
    case State::FieldStart:
        if (secondHalf)
            return WSI_RESULT_OK;
        if (blanks_ && IsSeparator(ch))
            return WSI_RESULT_OK;
        if (ch == '"') {
            state_ = State::Quoted;
            quoteLine_ = line_;
            return WSI_RESULT_OK;
        }
        if (IsSeparator(ch))
            return EndField();
        if (lineBreak) {
            // "a," ends with an empty field; a line with nothing is a row
            // without cells.
            if (column_ > 0 && !blanks_)
                if (const int32_t r = EndField(); r != WSI_RESULT_OK)
                    return r;
            return EndRow();
        }
        field_ += static_cast<char>(ch);
        state_ = State::Plain;
        return WSI_RESULT_OK;
    case State::Plain:
    case State::QuoteInQuoted:
        if (secondHalf)
            return WSI_RESULT_OK;
        if (state_ == State::QuoteInQuoted && ch == '"') {
            field_ += '"';
            state_ = State::Quoted;
            return WSI_RESULT_OK;
        }
        if (IsSeparator(ch) || lineBreak) {
            state_ = State::FieldStart;
            if (const int32_t r = EndField(); r != WSI_RESULT_OK || !lineBreak)
                return r;
            return EndRow();
        }
        // Text after a closing quote, or a quote inside an unquoted field,
        // belongs to the field.
        field_ += static_cast<char>(ch);
        state_ = State::Plain;
        return WSI_RESULT_OK;
    case State::Quoted:
        if (ch == '"') {
            state_ = State::QuoteInQuoted;
        } else if (secondHalf) {
            field_.back() = '\n';
        } else {
            if (lineBreak)
                ++line_;
            field_ += static_cast<char>(ch);
        }
        return WSI_RESULT_OK;
    }
    return WSI_RESULT_OK;
}

int32_t Reader::Run() {
    for (;;) {
        const int ch = in_.Next();
        if (ch == kReadError)
            return Fail(WSI_MSG_READ, line_);
        if (ch == kEnd)
            break;
        // A Ctrl-Z that ends a file is the old end-of-text mark; anywhere
        // else in a file it is a character of its field (memory input
        // already ends at the first one).
        if (ch == kCtrlZ && in_.Offset() == c_->inputSize)
            break;
        if (ch == 0)
            return Fail(DAT_MSG_NUL_BYTE, line_);
        if (++lineBytes_ > kDatMaxLineBytes)
            return Fail(DAT_MSG_LINE_TOO_LONG, line_);
        if (const int32_t r = Step(ch); r != WSI_RESULT_OK)
            return r;
    }
    switch (state_) {
    case State::FieldStart:
        return column_ > 0 && !blanks_ ? EndField() : WSI_RESULT_OK;
    case State::Quoted:
        // What the quote opened is kept as the field's text.
        WsiReportRunMessage(c_, kReadUnit, __LINE__, DAT_MSG_OPEN_QUOTE, quoteLine_, WSI_FLAGS_WARNING);
        return EndField();
    default:
        return EndField();
    }
}

struct SeparatorCount {
    char separator;
    int linesWith = 0;  // lines holding it
    int lastCount = -1; // its count in the last line holding it
    bool steady = true; // the same count in every line
};

// Counts, outside quotes, the separators of each complete line of the text.
int CountSeparators(const char* text, size_t size, bool complete, SeparatorCount* counts, int kinds) {
    int lines = 0;
    int perLine[3] = {};
    bool quoted = false, empty = true;
    auto endLine = [&] {
        if (empty)
            return;
        ++lines;
        for (int k = 0; k < kinds; ++k) {
            if (perLine[k] == 0) {
                counts[k].steady = false;
                continue;
            }
            ++counts[k].linesWith;
            if (counts[k].lastCount >= 0 && counts[k].lastCount != perLine[k])
                counts[k].steady = false;
            counts[k].lastCount = perLine[k];
            perLine[k] = 0;
        }
        empty = true;
    };
    for (size_t i = 0; i < size && lines < kDatSampleLines; ++i) {
        const char ch = text[i];
        if (ch == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (ch == '\n' || ch == '\r') {
            endLine();
            continue;
        }
        empty = false;
        for (int k = 0; k < kinds; ++k)
            perLine[k] += ch == counts[k].separator;
    }
    if (complete && !quoted)
        endLine();
    return lines;
}

// True when every complete line splits into the same number (two or more)
// of columns at runs of blanks.
bool SplitsAtBlanks(const char* text, size_t size, bool complete) {
    int lines = 0, columns = -1, inLine = 0;
    bool inField = false, quoted = false;
    auto endLine = [&] {
        if (inLine == 0)
            return true;
        ++lines;
        if (columns >= 0 && columns != inLine)
            return false;
        columns = inLine;
        inLine = 0;
        return true;
    };
    for (size_t i = 0; i < size && lines < kDatSampleLines; ++i) {
        const char ch = text[i];
        if (ch == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (ch == '\n' || ch == '\r') {
            inField = false;
            if (!endLine())
                return false;
        } else if (ch == ' ' || ch == '\t') {
            inField = false;
        } else if (!inField) {
            inField = true;
            ++inLine;
        }
    }
    if (complete && !quoted && !endLine())
        return false;
    return lines > 0 && columns >= 2;
}

int32_t Begin(DatImportContext* c, char separator) {
    WsiRecord begin{};
    begin.type = WSI_RECORD_BEGIN;
    begin.begin.moduleId = kWsiHooks.moduleId;
    begin.begin.context = c;
    begin.begin.inputSize = c->inputSize;
    begin.begin.formatVersion = static_cast<unsigned char>(separator);
    c->inputPosition = 0;
    return WsiSendRecord(c, &begin);
}

} // namespace

char DatSeparatorOfSubType(int32_t subType) {
    switch (subType) {
    case 4:
        return dattext::kComma;
    case 3:
        return dattext::kTab;
    default:
        return 0;
    }
}

char DatGuessSeparator(const char* text, size_t size, bool complete) {
    if (size > kDatSampleBytes) {
        size = kDatSampleBytes;
        complete = false;
    }
    SeparatorCount counts[] = {{dattext::kTab}, {dattext::kComma}, {dattext::kSemicolon}};
    const int lines = CountSeparators(text, size, complete, counts, 3);
    const SeparatorCount* best = nullptr;
    for (const SeparatorCount& k : counts) {
        if (k.linesWith == 0)
            continue;
        const bool everyLine = k.steady && k.linesWith == lines;
        const bool bestEveryLine = best && best->steady && best->linesWith == lines;
        if (!best || (everyLine && !bestEveryLine) ||
            (everyLine == bestEveryLine && k.linesWith > best->linesWith))
            best = &k;
    }
    if (best)
        return best->separator;
    return SplitsAtBlanks(text, size, complete) ? dattext::kBlanks : dattext::kComma;
}

int32_t DatTest(WsiImportContext* base) {
    auto* c = static_cast<DatImportContext*>(base);
    if (!WsiOpenInput(c)) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_CANNOT_OPEN, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    }
    const bool text = WsiLooksLikeText(c);
    WsiCloseInput(c);
    c->inputPosition = 0;
    return text ? WSI_RESULT_OK : WSI_RESULT_OTHER_FORMAT;
}

int32_t DatImport(WsiImportContext* base) {
    auto* c = static_cast<DatImportContext*>(base);
    if (!WsiOpenInput(c)) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_CANNOT_OPEN, -1, WSI_FLAGS_ERROR);
        return WSI_MSG_CANNOT_OPEN;
    }
    Input in(c);
    int32_t result = WSI_RESULT_OK;
    if (!in.Start()) {
        WsiReportRunMessage(c, kReadUnit, __LINE__, WSI_MSG_READ, 1, WSI_FLAGS_ERROR);
        result = WSI_MSG_READ;
    } else {
        size_t size = 0;
        bool complete = false;
        const char* window = in.Window(size, complete);
        if (size >= 3 && std::memcmp(window, "\xEF\xBB\xBF", 3) == 0) {
            in.Skip(3);
            window = in.Window(size, complete);
        }
        // The guess looks at the text up to a NUL or Ctrl-Z, where reading stops.
        for (int stop : {0, kCtrlZ})
            if (const void* at = size ? std::memchr(window, stop, size) : nullptr) {
                size = static_cast<size_t>(static_cast<const char*>(at) - window);
                complete = true;
            }
        char separator = DatSeparatorOfSubType(c->subType);
        if (separator == 0)
            separator = DatGuessSeparator(window, size, complete);
        result = Begin(c, separator);
        if (result == WSI_RESULT_OK)
            result = Reader(c, in, separator).Run();
        if (result == WSI_RESULT_OK)
            result = WsiSendSheetInfo(c, 0, 0, 0, 0, 0, 0, 0);
    }
    WsiCloseInput(c);
    return result;
}
