// For the project's own host program, outside the function table: the cells
// a worksheet holds a value or an own style in, visited without walking the
// empty ones between them (a sheet with A1 and a far cell has two).
#pragma once

#include <sheetgrid/sheetgrid_export.h>

extern "C" {

// Calls visit(context, row, column) for each held cell of the frame's grid,
// column by column and down each column, until visit returns 0. Returns the
// count of cells visited, or -1 when `frame` is not a worksheet window
// (reported 10106) or `visit` is null (10109).
SHEETGRID_API long long wksVisitStoredCells(void* frame, int (*visit)(void* context, int row, int column),
                                            void* context);

} // extern "C"
