// A driving host for worksheet export filters: loads the filter library,
// handshakes as the worksheet does (host version 1) and runs the two passes
// over a small sheet model, as the worksheet calls the slots.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sheetfilters/WswProtocol.h>

namespace testkit {

struct WswSheetCell {
    enum Kind { Number, Text, Blank };
    int32_t row = 0, column = 0;
    Kind kind = Blank;
    int32_t style = -1; // the cell's own style in WswSheet::styles; -1: none, the sheet's
    double value = 0;
    std::string text;
};

struct WswSheet {
    std::string title = "Sheet1";
    int32_t rows = 1, columns = 1;
    double rowHeight = 12.75, columnWidth = 8.43;
    WswStyle defaultStyle = DefaultStyle();
    std::map<int32_t, double> rowHeights, columnWidths;
    std::vector<WswSheetCell> cells; // positions not listed get BlankCell; the first of a position counts
    std::vector<WswStyle> styles;    // the cells' own styles
    int32_t activeRow = 0, activeColumn = 0;
    int32_t selection[4] = {0, 0, 0, 0}; // first row, first column, rows, columns

    static WswStyle DefaultStyle();
    // Reads the text form: "title NAME", "range ROWS COLUMNS", "width C W",
    // "height R H", "number R C V", "text R C TEXT", "bold R C" (the cell's
    // own style with a bold face), "active R C"; '#' starts a comment.
    static bool Parse(const std::string& text, WswSheet& out, std::string& error);
};

class WswFilterHost {
public:
    explicit WswFilterHost(const std::string& module); // a bare name: the build's library folder
    ~WswFilterHost();
    WswFilterHost(const WswFilterHost&) = delete;
    WswFilterHost& operator=(const WswFilterHost&) = delete;

    bool Ready() const { return instance_ != nullptr; }
    const std::string& Error() const { return error_; }
    WswFunctionTable& Table() { return table_; }
    WswHandle Instance() const { return instance_; }
    const WswInfo& Info() const { return info_; }

    // Runs the export; empty on success, else the name of the slot that
    // answered 0. Memory output lands in `memory` when path is empty.
    std::string Export(const WswSheet& sheet, const std::string& path, int32_t formatCode,
                       const char* options = nullptr, std::vector<uint8_t>* memory = nullptr);
    // Ends the instance (as the worksheet does after a failed slot) and
    // opens a fresh one.
    void Reopen();

private:
    void* module_ = nullptr;
    WswFunctionTable table_{};
    WswInfo info_{};
    WswHandle instance_ = nullptr;
    std::string error_;
};

} // namespace testkit
