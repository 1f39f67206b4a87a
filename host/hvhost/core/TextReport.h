// A report sink that renders the library's reports as plain UTF-8 text: tab
// stops become columns (115 host units to a character column; Chinese and
// other wide characters take two columns), sizes, styles and colours are
// not shown.
#pragma once

#include <string>
#include <vector>

#include <meshcore/GrdReport.h>

namespace hvhost {

// Columns a UTF-8 text takes on a terminal.
int TextColumns(const std::string& text);

class TextReport : public grd::CGrdReport {
public:
    // Beyond the last tab stop a tab moves to the next multiple of this.
    static constexpr int kDefaultTabColumns = 8;

    void PushFormat() override {}
    void PopFormat() override {}
    void SetFontSize(int) override {}
    void SetStrong(bool) override {}
    void SetEmphasis(bool) override {}
    void SetUnderline(bool) override {}
    void SetAlignment(int) override {}
    void SetColor(int) override {}
    void SetTabs(const int* stops, int count) override;
    void Write(const char* text) override;
    void Clear() override;

    const std::string& Text() const { return text_; }

private:
    void Tab();

    std::string text_;
    std::vector<int> stops_; // in columns, ascending
    int column_ = 0;
};

} // namespace hvhost
