/*
 * Turns the report calls into two parallel results, the plain text and a log of entries, while
 * keeping the current format up to date. Calls other than Write go through Note, which ends a run
 * of writes; Write itself extends the last entry as long as lastWasWrite_ holds.
 */
#include <testkit/ReportRecorder.h>

namespace testkit {

namespace {
const char* OnOff(bool on) {
    return on ? " on" : " off";
}
} // namespace

void ReportRecorder::Note(std::string entry) {
    log_.push_back(std::move(entry));
    lastWasWrite_ = false;
}

void ReportRecorder::PushFormat() {
    saved_.push_back(current_);
    Note("push");
}

void ReportRecorder::PopFormat() {
    // A pop with nothing saved is counted and leaves the current format as it is, but still
    // appears in the log.
    if (saved_.empty()) {
        ++unbalancedPops_;
    } else {
        current_ = saved_.back();
        saved_.pop_back();
    }
    Note("pop");
}

void ReportRecorder::SetFontSize(int size) {
    current_.size = size;
    Note("size " + std::to_string(size));
}

void ReportRecorder::SetStrong(bool on) {
    current_.strong = on;
    Note(std::string("strong") + OnOff(on));
}

void ReportRecorder::SetEmphasis(bool on) {
    current_.emphasis = on;
    Note(std::string("emphasis") + OnOff(on));
}

void ReportRecorder::SetUnderline(bool on) {
    current_.underline = on;
    Note(std::string("underline") + OnOff(on));
}

void ReportRecorder::SetAlignment(int alignment) {
    current_.alignment = alignment;
    Note("align " + std::to_string(alignment));
}

void ReportRecorder::SetColor(int colour) {
    current_.color = colour;
    Note("color " + std::to_string(colour));
}

void ReportRecorder::SetTabs(const int* stops, int count) {
    // A zero or negative count gives an empty range, which clears the tabs and logs just "tabs".
    tabs_.assign(stops, stops + (count > 0 ? count : 0));
    std::string entry = "tabs";
    for (int stop : tabs_)
        entry += " " + std::to_string(stop);
    Note(entry);
}

void ReportRecorder::Write(const char* text) {
    text_ += text;
    // Writing "a" and "b", then SetStrong(true), then "c" logs "text:ab", "strong on", "text:c".
    if (lastWasWrite_) {
        log_.back() += text;
    } else {
        log_.push_back(std::string("text:") + text);
        lastWasWrite_ = true;
    }
}

void ReportRecorder::Clear() {
    Note("clear");
}

std::vector<std::string> ReportRecorder::Lines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a", since start then equals the size;
    // empty text gives no lines.
    while (start < text_.size()) {
        size_t end = text_.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text_.substr(start));
            break;
        }
        lines.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string ReportRecorder::LogLine() const {
    std::string line;
    for (const auto& entry : log_) {
        if (!line.empty())
            line += ", ";
        line += entry;
    }
    return line;
}

void ReportRecorder::Reset() {
    text_.clear();
    log_.clear();
    // Must go with the cleared log: otherwise the next Write would append to log_.back() of an
    // empty vector.
    lastWasWrite_ = false;
}

} // namespace testkit
