// The component's single context: the host's settings, the grid list, the
// filter table and the counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sheetgrid/Worksheet.h>

class WksGrid;

struct WksContext {
    static constexpr uint32_t kMagic = 0xDECAF;
    uint32_t magic = 0;
    int lastFilterCode = 0;
    int gridCounter = 100;
    int32_t hostValue = 0;
    int hostVersion = -1;
    char applicationName[40] = "";
    char helpFile[256] = "";
    int (*messageCallback)(void*) = nullptr;
    int (*notifyCallback)(void*, int, void*) = nullptr;
    uint32_t undoThreshold = 0;
    std::vector<WksGrid*> grids;
    int undoLevels = 10;
    std::vector<WksFilterEntry> filters;
    bool dateTimeSupport = false;
};

WksContext& WksTheContext();
bool WksValidContext(const void* handle);
// A grid numbered from the context's counter, registered in its list.
WksGrid* WksCreateGrid(WksContext& context, void* host);
int WksDestroyGrid(WksContext& context, WksGrid* grid);

// Filter table (slots 55, 56, 75).
bool WksValidFormatCode(int code);
int WksFilterOfCode(int code, WksFilterEntry* out);
int WksListFormatCodes(int* out);
int WksAddFilter(WksFilterEntry* entry);
// The text dialect an import of the code reads.
int WksTextSubType(int code);
