// A worksheet export filter for tests: writes one line per call of the two
// passes into the target file or memory block. It holds 100 rows and 10
// columns and keeps no formatting, so every formatted export is asked about.
#include <cstdio>
#include <cstring>
#include <string>

#include <platform/base/GlobalMemory.h>
#include <sheetfilters/WswProtocol.h>

namespace {

// Lives from Create to Destroy and gathers the log in memory; nothing is written before End.
// request is borrowed from the host and must stay valid from Begin to End, which finds its target
// through it.
struct Instance {
    const WswExportRequest* request = nullptr;
    std::string log;
};

Instance* Of(WswHandle h) {
    return static_cast<Instance*>(h);
}

void Line(WswHandle h, const std::string& text) {
    Of(h)->log += text + "\n";
}

// snprintf bounds the line, so a format text too long for the 400 bytes is cut.
std::string StyleText(const WswStyle& s) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "kind=%d dec=%d opt=%d align=%d fill=%d,%d font=%d '%s'",
                  s.numberKind, s.decimals, s.options, s.alignment, s.hasFill, s.fillColour,
                  int(s.font.lfHeight), s.formatString);
    return buffer;
}

WswHandle Create(const WswCreateParams*) {
    return new Instance;
}
int32_t Destroy(WswHandle h) {
    delete Of(h);
    return 1;
}
int32_t Begin(WswHandle h, const WswExportRequest* q) {
    Of(h)->request = q;
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "begin %d %d %d %d active %d %d selection %d %d %d %d title '%s'",
                  q->firstRow, q->firstColumn, q->rowCount, q->columnCount, q->activeRow, q->activeColumn,
                  q->selectionFirstRow, q->selectionFirstColumn, q->selectionRowCount,
                  q->selectionColumnCount, q->title != nullptr ? q->title : "");
    Line(h, buffer);
    return 1;
}
int32_t Defaults(WswHandle h, const WswSheetDefaults* d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "defaults %.2f %.2f ", d->rowHeight, d->columnWidth);
    Line(h, buffer + StyleText(d->style));
    return 1;
}
// Rows and columns come in the same record and differ only in the first word. The style is read
// only under WSW_ROW_STYLE; without the flag the line ends after the size.
int32_t RowLike(WswHandle h, const char* what, const WswRowFormat* r) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %d flags %d size %.2f ", what, r->index, r->flags, r->size);
    Line(h, buffer + ((r->flags & WSW_ROW_STYLE) ? StyleText(r->style) : std::string()));
    return 1;
}
int32_t Row(WswHandle h, const WswRowFormat* r) {
    return RowLike(h, "row", r);
}
int32_t Column(WswHandle h, const WswRowFormat* r) {
    return RowLike(h, "column", r);
}
// Joins position, style source and value to one line; a style is added only when the cell has its
// own. The caller passes value with its leading " = ", or empty for lines that carry none.
int32_t CellLike(WswHandle h, const char* what, const WswCell* c, const std::string& value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %d %d source %d", what, c->row, c->column, c->styleSource);
    std::string text = buffer + value;
    if (c->flags & WSW_CELL_OWN_STYLE)
        text += " " + StyleText(c->style);
    Line(h, text);
    return 1;
}
int32_t CellFormat(WswHandle h, const WswCell* c) {
    return CellLike(h, "format", c, "");
}
int32_t Number(WswHandle h, const WswCell* c) {
    char buffer[40];
    // 17 significant digits name a double exactly: 2.5 stays 2.5, while 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, " = %.17g", c->value);
    return CellLike(h, "number", c, buffer);
}
int32_t Text(WswHandle h, const WswCell* c) {
    return CellLike(h, "text", c, std::string(" = '") + (c->text != nullptr ? c->text : "") + "'");
}
int32_t Blank(WswHandle h, const WswCell* c) {
    return CellLike(h, "blank", c, "");
}
// Parts the log's two passes: format lines come before this one, cell contents after it.
int32_t Cells(WswHandle h, const void*) {
    Line(h, "cells");
    return 1;
}
int32_t Selection(WswHandle h, const void*) {
    Line(h, "selection");
    return 1;
}
// Hands over the whole log, to the file when the request has a path and to a new memory block
// otherwise. Answers 0 when the target cannot be opened, allocated or fully written.
int32_t End(WswHandle h, const void*) {
    Instance& i = *Of(h);
    i.log += "end\n";
    const WswExportRequest& q = *i.request;
    if (q.path != nullptr) {
        FILE* f = std::fopen(q.path, "wb");
        if (f == nullptr)
            return 0;
        bool ok = std::fwrite(i.log.data(), 1, i.log.size(), f) == i.log.size();
        // fclose stands first in the condition so that the file is closed after a short write too;
        // a failure while flushing also counts.
        return std::fclose(f) == 0 && ok;
    }
    plat::HGLOBAL block = plat::GlobalAlloc(0, i.log.size());
    void* p = block != nullptr ? plat::GlobalLock(block) : nullptr;
    if (p == nullptr)
        return 0;
    // No NUL is added, so the reader must go by memorySize. The block then belongs to the caller,
    // who frees it.
    std::memcpy(p, i.log.data(), i.log.size());
    plat::GlobalUnlock(block);
    *q.memoryHandle = block;
    *q.memorySize = uint32_t(i.log.size());
    return 1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t WSW_INFO(WswInfo* info, WswFunctionTable* table) {
    if (info == nullptr || info->hostVersion != 1)
        return 0;
    info->filterVersion = 1;
    // The limits are the last zero-based indices: 99 and 9 admit 100 rows and 10 columns.
    info->maxRow = 99;
    info->maxColumn = 9;
    info->capabilities = 0;
    // Without a table only the info record is filled in. The memset leaves slots not set below
    // null.
    if (table != nullptr) {
        std::memset(table, 0, sizeof *table);
        table->Create = &Create;
        table->Destroy = &Destroy;
        table->BeginExport = &Begin;
        table->SheetDefaults = &Defaults;
        table->RowFormat = &Row;
        table->ColumnFormat = &Column;
        table->CellFormat = &CellFormat;
        table->BeginCells = &Cells;
        table->NumberCell = &Number;
        table->TextCell = &Text;
        table->BlankCell = &Blank;
        table->Selection = &Selection;
        table->EndExport = &End;
    }
    return 1;
}
