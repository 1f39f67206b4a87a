// What the sheet commands share: the worksheet component started for one
// command, and cell references in the A1 notation.
#pragma once

#include <cstdint>
#include <string>

#include <platform/ui/Ui.h>
#include <sheetgrid/Worksheet.h>

namespace hvsheet {

// The component started for one command, ended on every way out. Reports
// go to stderr; notifications to `notify` when given.
struct Session {
    WksFunctionTable table{};
    void* handle = nullptr;
    plat::HWND frame = nullptr;
    bool Start(int (*notify)(void*, int, void*) = nullptr);
    ~Session();
    // A worksheet window of the given style and size.
    plat::HWND MakeFrame(unsigned long style, int width, int height);
};

// The error values (#DIV/0!, #VALUE!, ...) the workbook importer reported
// delivering as empty cells since the session started.
int64_t ErrorCellsRead();

// Says the failure on stderr; the command's exit status.
int Fail(const std::string& message);

std::string ColumnName(int column);
// "B3" is row 2, column 1.
bool ParseCell(const std::string& text, int* row, int* column);

} // namespace hvsheet
