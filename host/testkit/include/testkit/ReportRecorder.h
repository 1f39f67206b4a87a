// A recording report sink for the gridding library's reports: the plain text
// written and a log of every call, with the character format tracked through
// PushFormat/PopFormat.
#pragma once

#include <string>
#include <vector>

#include <meshcore/GrdReport.h>

namespace testkit {

class ReportRecorder : public grd::CGrdReport {
public:
    struct Format {
        int size = kBodySize;
        bool strong = false;
        bool emphasis = false;
        bool underline = false;
        int color = 0;
        int alignment = 0;
        bool operator==(const Format&) const = default;
    };

    void PushFormat() override;
    void PopFormat() override;
    void SetFontSize(int size) override;
    void SetStrong(bool on) override;
    void SetEmphasis(bool on) override;
    void SetUnderline(bool on) override;
    void SetAlignment(int alignment) override;
    void SetColor(int colour) override;
    void SetTabs(const int* stops, int count) override;
    void Write(const char* text) override;
    void Clear() override;

    // Everything written, in order.
    const std::string& Text() const { return text_; }
    // The text cut at its line feeds (a last line without one included).
    std::vector<std::string> Lines() const;
    // One entry per call, consecutive writes merged into one entry:
    //   "push", "pop", "size 300", "strong on", "emphasis off", "underline on",
    //   "align 1", "color 255", "tabs 2645 4715 ...", "clear", "text:<text>".
    const std::vector<std::string>& Log() const { return log_; }
    // The log joined with ", ".
    std::string LogLine() const;
    const Format& Current() const { return current_; }
    const std::vector<int>& Tabs() const { return tabs_; }
    // PopFormat calls without a saved format.
    int UnbalancedPops() const { return unbalancedPops_; }
    // Forgets the text and the log (the format and the tabs stay).
    void Reset();

private:
    void Note(std::string entry);

    std::string text_;
    std::vector<std::string> log_;
    bool lastWasWrite_ = false;
    Format current_;
    std::vector<Format> saved_;
    std::vector<int> tabs_;
    int unbalancedPops_ = 0;
};

} // namespace testkit
