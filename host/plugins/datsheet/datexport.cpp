// The delimited-text export filter. It answers the worksheet export
// protocol and writes the cells of the second pass as delimited text, one
// line a row of the range and one field a column: comma-separated values for
// the CSV format, tab-separated text for ASCII data and clipboard text,
// commas for the other text formats. Numbers are written in their shortest
// form that reads back the same, texts as they are (UTF-8), quoted when
// they hold the separator, a quote or a line break, and in the formats whose
// separator the import guesses also when they hold a blank or another
// separator; lines end with LF.
// Styles are not kept. A file goes out through a replacing write; memory
// output is a block of the whole text.
#include <sheetfilters/WswFramework.h>

#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include <platform/base/Files.h>
#include <platform/base/GlobalMemory.h>
#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/PluginInfo.h>

#include "DelimitedText.h"

namespace {

constexpr uint16_t kModuleId = 132;
constexpr uint16_t kModuleClass = WSW_MODULE_CLASS;
constexpr int32_t kLastAddress = 999999999;
constexpr size_t kFlushBytes = 64 * 1024;

enum : unsigned {
    kMsgMemory = 18301,
    kMsgCannotCreate = 18305,
    kMsgCannotWrite = 18306,
    kMsgOutOfOrder = 18313,
};

// 18313: "a cell outside the range, or after the cells that follow it".
constexpr plat::StringEntry kStrings[] = {
    {18202, "Delimited Text"},
    {18203, "DATSHEETEXPORT"},
    {kMsgMemory, "全局内存不足"},
    {kMsgCannotCreate, "不能创建工作表文件"},
    {kMsgCannotWrite, "写工作表文件错误"},
    {kMsgOutOfOrder, "单元格超出范围或次序错误"},
};

struct Instance {
    uint16_t magic = HVPLUGIN_WORKSHEET_EXPORT_MAGIC;
    char separator = dattext::kComma;
    std::string quoted; // what makes a text need quotes
    std::string path;
    plat::ReplacingFile file;
    plat::HGLOBAL* memoryHandle = nullptr;
    uint32_t* memorySize = nullptr;
    int32_t firstRow = 0, firstColumn = 0, rowCount = 0, columnCount = 0;
    int32_t row = 0;    // the row being written, relative to the range
    int32_t fields = 0; // fields written in it
    bool begun = false, writing = false;
    std::string text; // what is not yet in the file, or the whole memory output
};

Instance* Valid(WswHandle h) {
    auto* i = static_cast<Instance*>(h);
    return i && i->magic == HVPLUGIN_WORKSHEET_EXPORT_MAGIC ? i : nullptr;
}

void ReportText(unsigned id, const std::string& detail) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    HVErrorFunc function = caller ? caller->GetErrorFunc() : nullptr;
    if (!function)
        return;
    _HVERRINFO info{};
    info.wFlags = 0x8001;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = kModuleId;
    info.wEventID = kModuleClass;
    if (function(&info) == HVERR_ANSWER_DETAILS) {
        const char* text = plat::FindString(WswModule(), id);
        std::string message = text ? text : "";
        if (!detail.empty())
            message += "\r\n" + detail;
        info.pszMessage = message.c_str();
        info.pszModule = "DATSHEETEXPORT";
        info.pszSourceFile = "datexport";
        info.hInstance = static_cast<plat::HINSTANCE>(WswModule());
        info.wFlags |= HVERR_DETAILS;
        function(&info);
    }
}

// Reports through the caller's error function; nothing it meets goes further.
void Report(unsigned id, const std::string& detail = {}) {
    try {
        ReportText(id, detail);
    } catch (...) {
    }
}

// The separator of a format code.
char SeparatorOf(int32_t formatCode) {
    switch (formatCode) {
    case 4:  // ASCII data
    case 13: // clipboard text
        return dattext::kTab;
    default:
        return dattext::kComma;
    }
}

// Hands the text gathered so far to the file; memory output keeps it all.
bool Flush(Instance& i, bool always) {
    if (i.path.empty() || (!always && i.text.size() < kFlushBytes))
        return true;
    std::string error;
    if (!i.file.Write(i.text, error)) {
        Report(kMsgCannotWrite, error);
        i.file.Abandon();
        return false;
    }
    i.text.clear();
    return true;
}

// Ends the row being written: the fields it lacks, then the line end.
void EndRow(Instance& i) {
    const int32_t missing = i.fields == 0 ? i.columnCount - 1 : i.columnCount - i.fields;
    i.text.append(static_cast<size_t>(missing), i.separator);
    i.text += '\n';
    ++i.row;
    i.fields = 0;
}

// Moves to the cell's place, writing the fields and rows before it; false
// for a cell outside the range or before one already written.
bool MoveTo(Instance& i, const WswCell& c) {
    const int64_t row = int64_t(c.row) - i.firstRow, column = int64_t(c.column) - i.firstColumn;
    if (!i.writing || row < i.row || row >= i.rowCount || column < 0 || column >= i.columnCount ||
        (row == i.row && column < i.fields)) {
        Report(kMsgOutOfOrder, std::to_string(c.row) + "," + std::to_string(c.column));
        return false;
    }
    while (i.row < row)
        EndRow(i);
    const int64_t separators = i.fields == 0 ? column : column - i.fields + 1;
    i.text.append(static_cast<size_t>(separators), i.separator);
    i.fields = static_cast<int32_t>(column + 1);
    return true;
}

template <class Write> int32_t Cell(WswHandle h, const WswCell* c, Write write) {
    Instance* i = Valid(h);
    if (!i || !c)
        return 0;
    try {
        if (!MoveTo(*i, *c))
            return 0;
        write(*i);
    } catch (const std::bad_alloc&) {
        Report(kMsgMemory);
        return 0;
    }
    return Flush(*i, false) ? 1 : 0;
}

WswHandle Create(const WswCreateParams* params) {
    return params ? new (std::nothrow) Instance : nullptr;
}

int32_t Destroy(WswHandle h) {
    Instance* i = Valid(h);
    if (!i)
        return 0;
    i->magic = 0;
    delete i; // an unfinished file's temporary goes with it
    return 1;
}

bool Begin(Instance* i, const WswExportRequest* r) {
    i->file.Abandon();
    i->path = r->path ? r->path : "";
    i->memoryHandle = r->memoryHandle;
    i->memorySize = r->memorySize;
    i->firstRow = r->firstRow;
    i->firstColumn = r->firstColumn;
    // A range without columns has no fields: nothing is written.
    i->rowCount = r->columnCount > 0 ? r->rowCount : 0;
    i->columnCount = r->columnCount;
    i->separator = SeparatorOf(r->formatCode);
    // CSV and clipboard text are read back with their own separators; the
    // others by guessing it from the first lines.
    i->quoted = dattext::QuotedCharacters(i->separator, r->formatCode != 3 && r->formatCode != 13);
    i->row = i->fields = 0;
    i->writing = false;
    i->text.clear();
    i->begun = false;
    if (!i->path.empty()) {
        std::string error;
        if (!i->file.Open(i->path, error)) {
            Report(kMsgCannotCreate, error);
            return false;
        }
    }
    i->begun = true;
    return true;
}

int32_t BeginExport(WswHandle h, const WswExportRequest* r) {
    Instance* i = Valid(h);
    if (!i || !r || (r->path == nullptr) == (r->memoryHandle == nullptr) ||
        (r->memoryHandle != nullptr && r->memorySize == nullptr) || r->rowCount < 0 || r->columnCount < 0)
        return 0;
    try {
        return Begin(i, r) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        Report(kMsgMemory);
        return 0;
    }
}

int32_t SheetDefaults(WswHandle h, const WswSheetDefaults* d) {
    return Valid(h) && d ? 1 : 0;
}
int32_t RowFormat(WswHandle h, const WswRowFormat* r) {
    return Valid(h) && r ? 1 : 0;
}
int32_t ColumnFormat(WswHandle h, const WswRowFormat* c) {
    return Valid(h) && c ? 1 : 0;
}
int32_t CellFormat(WswHandle h, const WswCell* c) {
    return Valid(h) && c ? 1 : 0;
}

int32_t BeginCells(WswHandle h, const void*) {
    Instance* i = Valid(h);
    if (!i || !i->begun)
        return 0;
    i->writing = true;
    return 1;
}

int32_t NumberCell(WswHandle h, const WswCell* c) {
    return Cell(h, c, [c](Instance& i) { i.text += dattext::FormatNumber(c->value); });
}

int32_t TextCell(WswHandle h, const WswCell* c) {
    return Cell(h, c, [c](Instance& i) { dattext::AppendField(i.text, c->text ? c->text : "", i.quoted); });
}

int32_t BlankCell(WswHandle h, const WswCell* c) {
    return Cell(h, c, [](Instance&) {});
}

int32_t Selection(WswHandle h, const void*) {
    return Valid(h) ? 1 : 0;
}

bool ToMemory(Instance& i) {
    // One byte more than the text, a NUL, for readers of clipboard text.
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, i.text.size() + 1);
    void* bytes = block ? plat::GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block)
            plat::GlobalFree(block);
        Report(kMsgMemory);
        return false;
    }
    std::memcpy(bytes, i.text.data(), i.text.size());
    static_cast<char*>(bytes)[i.text.size()] = '\0';
    plat::GlobalUnlock(block);
    *i.memoryHandle = block;
    *i.memorySize = static_cast<uint32_t>(i.text.size());
    return true;
}

bool Finish(Instance& i) {
    while (i.row < i.rowCount)
        EndRow(i);
    if (i.path.empty())
        return ToMemory(i);
    std::string error;
    if (!Flush(i, true))
        return false;
    if (!i.file.Commit(error)) {
        Report(kMsgCannotWrite, error);
        return false;
    }
    return true;
}

int32_t EndExport(WswHandle h, const void*) {
    Instance* i = Valid(h);
    if (!i || !i->writing)
        return 0;
    i->writing = false;
    try {
        return Finish(*i) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        Report(kMsgMemory);
        i->file.Abandon();
        return 0;
    }
}

} // namespace

const WswFilterDescriptor kWswFilter = {
    .moduleId = kModuleId,
    .capabilities = 0,
    .maxRow = kLastAddress,
    .maxColumn = kLastAddress,
    .strings = kStrings,
    .stringCount = std::size(kStrings),
    .slots = {.Create = Create,
              .Destroy = Destroy,
              .QueryInfo = nullptr,
              .BeginExport = BeginExport,
              .SheetDefaults = SheetDefaults,
              .RowFormat = RowFormat,
              .ColumnFormat = ColumnFormat,
              .CellFormat = CellFormat,
              .BeginCells = BeginCells,
              .NumberCell = NumberCell,
              .TextCell = TextCell,
              .BlankCell = BlankCell,
              .Selection = Selection,
              .EndExport = EndExport,
              .Reserved = {}},
};
