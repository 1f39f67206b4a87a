// A report sink that renders the library's reports as plain UTF-8 text: tab
// stops become columns (115 host units to a character column; Chinese and
// other wide characters take two columns), sizes, styles and colours are
// not shown.
#pragma once

#include <string>
#include <vector>

#include <meshcore/GrdReport.h>

#include "OutputFile.h"

namespace hvhost {

// Columns a UTF-8 text takes on a terminal.
int TextColumns(const std::string& text);

class TextReport : public grd::CGrdReport {
public:
    // Beyond the last tab stop a tab moves to the next multiple of this.
    static constexpr int kDefaultTabColumns = 8;

    void PushFormat() override { Keep(Call::Push); }
    void PopFormat() override { Keep(Call::Pop); }
    void SetFontSize(int size) override { Keep(Call::FontSize, size); }
    void SetStrong(bool on) override { Keep(Call::Strong, on); }
    void SetEmphasis(bool on) override { Keep(Call::Emphasis, on); }
    void SetUnderline(bool on) override { Keep(Call::Underline, on); }
    void SetAlignment(int alignment) override { Keep(Call::Alignment, alignment); }
    void SetColor(int colour) override { Keep(Call::Color, colour); }
    void SetTabs(const int* stops, int count) override;
    void Write(const char* text) override;
    void Clear() override;

    const std::string& Text() const { return text_; }
    // Makes the same calls, formats included, on another sink.
    void Replay(grd::CGrdReport& sink) const;

private:
    enum class Call {
        Push,
        Pop,
        FontSize,
        Strong,
        Emphasis,
        Underline,
        Alignment,
        Color,
        Tabs,
        Write,
        Clear
    };
    struct Kept {
        Call call;
        int value = 0;
        std::vector<int> stops;
        std::string text;
    };
    void Keep(Call call, int value = 0) { calls_.push_back({call, value, {}, {}}); }
    void Tab();

    std::vector<Kept> calls_;

    std::string text_;
    std::vector<int> stops_; // in columns, ascending
    int column_ = 0;
};

// A writer of formatted report files that an area offers for the names it
// takes (widgetry's report window for "*.rtf"); other files get the text.
struct ReportFileWriter {
    bool (*takes)(const std::string& path);
    bool (*write)(const TextReport& report, const std::string& path, std::string& error);
};
struct ReportFileWriterRegistration {
    explicit ReportFileWriterRegistration(const ReportFileWriter& writer);
};

// The report into the file of path ("-" or empty: standard output, as
// WriteOutput), by the writer that takes its name, else as text.
bool WriteReportOutput(const std::string& path, const TextReport& report, std::string& error);
// The same into a pending output.
bool WriteReportFile(PendingOutput& file, const TextReport& report, std::string& error);

} // namespace hvhost
