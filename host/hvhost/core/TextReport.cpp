/*
 * Lays a report out as plain text and also records the calls, so that Replay can repeat them on
 * another report. Write keeps column_ in terminal columns, which is what lets Tab line up text
 * holding wide or multi-byte characters. When the report is saved, a registered writer that takes
 * the path gets the whole TextReport; otherwise the plain text is written.
 */
#include "TextReport.h"

#include <algorithm>
#include <cstdint>

namespace hvhost {

namespace {

// Code point ranges that terminals draw two columns wide (East Asian wide
// and full-width forms).
struct Range {
    uint32_t first, last;
};
const Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD},
};

// What lies outside the table counts as one column, combining marks and control characters
// included.
int CodePointColumns(uint32_t c) {
    for (const Range& r : kWide)
        if (c >= r.first && c <= r.last)
            return 2;
    return 1;
}

// Decodes the code point starting at text[i] and advances i past it; a
// malformed byte counts as one code point of its own.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // The high bits of the lead byte tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a sequence.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // Also catches a sequence cut off by the end of the text, so the loop below never reads past
    // it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return lead;
    }
    // Keeps the payload bits of the lead. The bytes E4 B8 AD give 4, then 0x138, then 0x4E2D,
    // which is in kWide and takes two columns.
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char next = byte(i + static_cast<size_t>(k));
        // Only the lead is consumed, so the byte that broke the sequence is decoded afresh as a
        // possible start.
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

} // namespace

int TextColumns(const std::string& text) {
    int columns = 0;
    for (size_t i = 0; i < text.size();)
        columns += CodePointColumns(NextCodePoint(text, i));
    return columns;
}

// The call is recorded with the stops as given, in the caller's units and order, while stops_
// holds whole columns, rounded toward zero. A count of zero or less leaves no stops, and Tab then
// uses the default spacing.
void TextReport::SetTabs(const int* stops, int count) {
    calls_.push_back({Call::Tabs, 0, std::vector<int>(stops, stops + (count > 0 ? count : 0)), {}});
    stops_.clear();
    for (int k = 0; k < count; ++k)
        stops_.push_back(stops[k] / kColumnUnits);
    // Tab searches by halves and needs ascending stops.
    std::sort(stops_.begin(), stops_.end());
}

// Moves to the first stop strictly beyond the column, so a tab adds at least one space: with stops
// 10 and 20, column 10 goes to 20. Past the last stop it goes to the next multiple of
// kDefaultTabColumns.
void TextReport::Tab() {
    auto next = std::upper_bound(stops_.begin(), stops_.end(), column_);
    int target = next != stops_.end() ? *next : (column_ / kDefaultTabColumns + 1) * kDefaultTabColumns;
    text_.append(static_cast<size_t>(target - column_), ' ');
    column_ = target;
}

// The text must not be null. The column carries over from one call to the next, so a line may be
// written in pieces, but a UTF-8 sequence split between calls is counted byte by byte.
void TextReport::Write(const char* text) {
    calls_.push_back({Call::Write, 0, {}, text});
    const std::string s = text;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '\t') {
            Tab();
            ++i;
        } else if (c == '\n') {
            text_ += '\n';
            column_ = 0;
            ++i;
        } else {
            size_t start = i;
            uint32_t code = NextCodePoint(s, i);
            // Copies the original bytes, so malformed ones pass through unchanged.
            text_.append(s, start, i - start);
            column_ += CodePointColumns(code);
        }
    }
}

// Tab stops and the recorded calls stay; the clear is itself recorded, so a replay clears at the
// same point.
void TextReport::Clear() {
    calls_.push_back({Call::Clear, 0, {}, {}});
    text_.clear();
    column_ = 0;
}

// Repeats the calls in their order; a new kind of Call needs a case here or it is silently
// dropped.
void TextReport::Replay(grd::CGrdReport& sink) const {
    for (const Kept& k : calls_) {
        switch (k.call) {
        case Call::Push:
            sink.PushFormat();
            break;
        case Call::Pop:
            sink.PopFormat();
            break;
        case Call::FontSize:
            sink.SetFontSize(k.value);
            break;
        case Call::Strong:
            sink.SetStrong(k.value != 0);
            break;
        case Call::Emphasis:
            sink.SetEmphasis(k.value != 0);
            break;
        case Call::Underline:
            sink.SetUnderline(k.value != 0);
            break;
        case Call::Alignment:
            sink.SetAlignment(k.value);
            break;
        case Call::Color:
            sink.SetColor(k.value);
            break;
        case Call::Tabs:
            sink.SetTabs(k.stops.data(), int(k.stops.size()));
            break;
        case Call::Write:
            sink.Write(k.text.c_str());
            break;
        case Call::Clear:
            sink.Clear();
            break;
        }
    }
}

namespace {
// A static inside the function is built on first use, so registrations made by static objects in
// other source files work in any initialization order.
std::vector<ReportFileWriter>& Writers() {
    static std::vector<ReportFileWriter> writers;
    return writers;
}
// The first registered writer that takes the path wins. The pointer holds until another
// registration, which may move the vector.
const ReportFileWriter* WriterFor(const std::string& path) {
    for (const ReportFileWriter& w : Writers())
        if (w.takes(path))
            return &w;
    return nullptr;
}
} // namespace

ReportFileWriterRegistration::ReportFileWriterRegistration(const ReportFileWriter& writer) {
    Writers().push_back(writer);
}

bool WriteReportOutput(const std::string& path, const TextReport& report, std::string& error) {
    const ReportFileWriter* writer = path.empty() || path == "-" ? nullptr : WriterFor(path);
    if (writer == nullptr)
        return WriteOutput(path, report.Text(), error);
    PendingOutput file;
    // Commit is reached only after a complete write; on failure the temporary goes with file.
    return file.Create(path, error) && WriteReportFile(file, report, error) && file.Commit(error);
}

// The writer is chosen by the final name but writes to the temporary; committing is left to the
// caller.
bool WriteReportFile(PendingOutput& file, const TextReport& report, std::string& error) {
    const ReportFileWriter* writer = WriterFor(file.Target());
    if (writer == nullptr)
        return WriteWholeFile(file, report.Text(), error);
    return writer->write(report, file.Temporary(), error);
}

} // namespace hvhost
