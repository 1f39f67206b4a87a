// The SYLK importer's run context and reader.
#pragma once

#include <sheetfilters/WsiFramework.h>

#include <string>
#include <vector>

struct SylkFont {
    int32_t size = 200;
    char faceName[80] = "Arial";
    int32_t style = 4;
};

struct SylkImportContext : WsiImportContext {
    int lineCounter = 0;
    int dialect = 5;
    int row = 0, column = 0;
    bool system1904 = false;
    std::vector<SylkFont> fonts;
    std::vector<std::string> pictures;
    int currentPicture = 0;
    int64_t emptiesSent = 0; // the Empty records of B ranges in this run
    // The cells C records delivered: none yet (-1), else the greatest row
    // and column among them.
    int lastCellRow = -1, lastCellColumn = -1;
    bool boundsCapReported = false;
    std::string line; // the record being read, without its line end
    int profileFlags = 0;
};

int32_t SylkTest(WsiImportContext* context);
int32_t SylkImport(WsiImportContext* context);

// Limits of what one run delivers for ranges a file merely claims.
inline constexpr int64_t kSylkMaxRangeEmpties = int64_t(1) << 24;
inline constexpr int32_t kSylkMaxAddress = 999999999;
inline constexpr int32_t kSylkMaxColumn = 16383;
