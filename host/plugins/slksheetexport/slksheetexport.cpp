// The SYLK export stand-in. It answers the worksheet export protocol and
// writes the cells of the second pass as SYLK: an ID record, the column
// widths (F;W), one C record a value (numbers, and texts quoted with ";"
// doubled, line breaks as the ESC escape), and E. Styles are not kept. Output is a replacing write of the
// target, or a memory block of the whole file.
#include <sheetfilters/WswFramework.h>

#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include <platform/base/Files.h>
#include <platform/base/GlobalMemory.h>
#include <platform/base/Numbers.h>
#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/PluginInfo.h>

namespace {

constexpr uint16_t kModuleId = 131;
constexpr uint16_t kModuleClass = WSW_MODULE_CLASS;

constexpr plat::StringEntry kStrings[] = {
    {18202, "Microsoft SYLK"},
    {18203, "SLKSHEETEXPORT"},
    {18305, "不能创建工作表文件"},
    {18306, "写工作表文件错误"},
};

struct Instance {
    uint16_t magic = HVPLUGIN_WORKSHEET_EXPORT_MAGIC;
    std::string path;
    plat::HGLOBAL* memoryHandle = nullptr;
    uint32_t* memorySize = nullptr;
    bool writing = false;
    std::string text;
};

Instance* Valid(WswHandle h) {
    auto* i = static_cast<Instance*>(h);
    return i && i->magic == HVPLUGIN_WORKSHEET_EXPORT_MAGIC ? i : nullptr;
}

void Report(unsigned id) {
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
        info.pszMessage = text ? text : "";
        info.pszModule = "SLKSHEETEXPORT";
        info.pszSourceFile = "slksheetexport";
        info.hInstance = static_cast<plat::HINSTANCE>(WswModule());
        info.wFlags |= HVERR_DETAILS;
        function(&info);
    }
}

// The shortest text that reads back as the same double, plain where that
// is shorter ("-20", "0.1", "1e+300").
std::string Number(double v) {
    return plat::FormatDouble(v);
}

// A text as a quoted K value: ";" doubled, a line break (LF, CR LF or a
// lone CR) as the escape readers take for one, since a record ends with its
// line, and no other control character (an ESC would start an escape).
std::string QuotedText(const char* p) {
    std::string quoted = "\"";
    for (; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p[1] == '\n')
                ++p;
            quoted += "\x1b :";
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t')
            continue;
        quoted += *p;
        if (*p == ';')
            quoted += ';';
    }
    return quoted + "\"";
}

WswHandle Create(const WswCreateParams* params) {
    return params ? new (std::nothrow) Instance : nullptr;
}

int32_t Destroy(WswHandle h) {
    Instance* i = Valid(h);
    if (!i)
        return 0;
    i->magic = 0;
    delete i;
    return 1;
}

int32_t BeginExport(WswHandle h, const WswExportRequest* r) {
    Instance* i = Valid(h);
    if (!i || !r || (r->path == nullptr) == (r->memoryHandle == nullptr))
        return 0;
    i->path = r->path ? r->path : "";
    i->memoryHandle = r->memoryHandle;
    i->memorySize = r->memorySize;
    i->writing = false;
    i->text = "ID;PHVIWKS1\r\n";
    return 1;
}

int32_t SheetDefaults(WswHandle h, const WswSheetDefaults* d) {
    return Valid(h) && d ? 1 : 0;
}
int32_t RowFormat(WswHandle h, const WswRowFormat* r) {
    return Valid(h) && r ? 1 : 0;
}

int32_t ColumnFormat(WswHandle h, const WswRowFormat* c) {
    Instance* i = Valid(h);
    if (!i || !c)
        return 0;
    if (i->writing && (c->flags & WSW_ROW_SIZE)) {
        const std::string column = std::to_string(c->index + 1);
        i->text +=
            "F;W" + column + " " + column + " " + std::to_string(static_cast<int>(c->size + 0.5)) + "\r\n";
    }
    return 1;
}

int32_t CellFormat(WswHandle h, const WswCell* c) {
    return Valid(h) && c ? 1 : 0;
}

int32_t BeginCells(WswHandle h, const void*) {
    Instance* i = Valid(h);
    if (!i)
        return 0;
    i->writing = true;
    return 1;
}

std::string Position(const WswCell& c) {
    return "C;Y" + std::to_string(c.row + 1) + ";X" + std::to_string(c.column + 1) + ";K";
}

int32_t NumberCell(WswHandle h, const WswCell* c) {
    Instance* i = Valid(h);
    if (!i || !c || !i->writing)
        return 0;
    i->text += Position(*c) + Number(c->value) + "\r\n";
    return 1;
}

int32_t TextCell(WswHandle h, const WswCell* c) {
    Instance* i = Valid(h);
    if (!i || !c || !i->writing)
        return 0;
    i->text += Position(*c) + QuotedText(c->text ? c->text : "") + "\r\n";
    return 1;
}

int32_t BlankCell(WswHandle h, const WswCell* c) {
    return Valid(h) && c ? 1 : 0;
}
int32_t Selection(WswHandle h, const void*) {
    return Valid(h) ? 1 : 0;
}

int32_t EndExport(WswHandle h, const void*) {
    Instance* i = Valid(h);
    if (!i || !i->writing)
        return 0;
    i->text += "E\r\n";
    if (!i->path.empty()) {
        std::string error;
        if (!plat::WriteFileReplacing(i->path, i->text, error)) {
            Report(18306);
            return 0;
        }
        return 1;
    }
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, i->text.size());
    void* bytes = block ? plat::GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block)
            plat::GlobalFree(block);
        return 0;
    }
    std::memcpy(bytes, i->text.data(), i->text.size());
    plat::GlobalUnlock(block);
    *i->memoryHandle = block;
    *i->memorySize = static_cast<uint32_t>(i->text.size());
    return 1;
}

} // namespace

const WswFilterDescriptor kWswFilter = {
    .moduleId = kModuleId,
    .capabilities = 0,
    .maxRow = 9999998,
    .maxColumn = 16383,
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
