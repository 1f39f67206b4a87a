// The outer layer of the export filter: its descriptor, instances, reports,
// the option lookup and the guard every slot runs in.
#include "Wsw.h"

#include <iterator>

#include <cctype>
#include <cstring>
#include <exception>
#include <new>
#include <strings.h>

#include <platform/base/Library.h>
#include <platform/base/MessageBox.h>
#include <platform/base/Sound.h>
#include <platform/base/StringTable.h>
#include <platform/base/Text.h>
#include <sheetfilters/WswFramework.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/PluginInfo.h>

namespace {

constexpr uint16_t kModuleId = 130;
constexpr uint16_t kModuleClass = WSW_MODULE_CLASS;
constexpr int32_t kCapabilities = 0x1FFF;
constexpr const char* kVersion = "8.00.08";

// LoadText finds an entry by its number. WswReport puts its argument in place of the first "%s",
// so 18308 with the argument "biff7" shows 'biff7' at its end; an entry without "%s" drops the
// argument.
constexpr plat::StringEntry kExportStrings[] = {
    {2000, "FileFormat"},
    {12600, "文本转换错误"},
    {18202, "Microsoft Excel"},
    {18203, "XLSSHEETEXPORT"},
    {18301, "全局内存不足"},
    {18302, "工作表输出滤波器内部冲突"},
    {18303, "非法工作表输出滤波器实例句柄"},
    {18305, "不能创建工作表文件"},
    {18306, "写工作表文件错误"},
    {18307, "选项字符串语法错误: '%s'"},
    {18308, "非法工作表输出选项 '%s'"},
    {18309, "意外错误: '%s'"},
    {18310, "拒绝方法: 文件被锁定或没有足够的权限"},
    {18311, "不能创建文件因为其他应用程序已经锁定该文件"},
    {18312, "文本超过 %s 个字符，已被截断"},
};

// The instance ring: a sentinel node, newest first.
struct ModuleState {
    // The pointers start out null and an empty ring has the sentinel pointing to itself both ways,
    // so Attach must run EmptyList before Create links through sentinel.next.
    WswInstance sentinel{};
    int liveCount = 0;
};
ModuleState g_module;

std::string LoadText(unsigned id) {
    const char* text = plat::FindString(WswModule(), id);
    if (text)
        return text;
    // A missing string still yields a text with its number, so a report is not left without a
    // message.
    return plat::Format("Loadstring Failed! ID = %u ", id);
}

void EmptyList() {
    g_module.sentinel.next = g_module.sentinel.previous = &g_module.sentinel;
    g_module.liveCount = 0;
}

// Leaves the node's own pointers and liveCount as they are; the caller frees the node and keeps
// the count. The ring has no null ends, so the first and last node need no special case.
void Unlink(WswInstance* i) {
    i->previous->next = i->next;
    i->next->previous = i->previous;
}

void FreeInstance(WswInstance* i) {
    i->magic = 0;
    delete i;
}

void ReleaseInstances() {
    // Takes the first node anew each time, since the node just handled is gone and its next
    // pointer with it. The null test covers a ring that EmptyList has not set up yet.
    while (g_module.sentinel.next && g_module.sentinel.next != &g_module.sentinel) {
        WswInstance* i = g_module.sentinel.next;
        Unlink(i);
        FreeInstance(i);
    }
    EmptyList();
}

// Accepts a handle if it is not null, carries the magic and still owns a context. Otherwise it
// shows a message box itself, because WswReport takes its module numbers from an instance and
// there is none to trust with that here.
WswInstance* Validate(WswHandle handle) {
    auto* i = static_cast<WswInstance*>(handle);
    if (i && i->magic == HVPLUGIN_WORKSHEET_EXPORT_MAGIC && i->context)
        return i;
    const char* text = plat::FindString(WswModule(), WSW_MSG_BAD_INSTANCE);
    plat::MessageBeep(plat::MB_ICONEXCLAMATION);
    plat::MessageBox(nullptr, text ? text : "Invalid Worksheet Write Filter instance handle", "Error",
                     plat::MB_TASKMODAL | plat::MB_ICONEXCLAMATION);
    return nullptr;
}

// Runs one slot: the context's work, its failures and anything raised
// inside become a report and the answer 0.
template <class Work> int32_t Guard(WswHandle handle, Work work) {
    WswInstance* i = Validate(handle);
    if (!i)
        return 0;
    try {
        work(*i->context);
        return 1;
    } catch (const WswFailure&) {
        // WswFail has already sent its report before it throws, so a second one here would show
        // the same failure twice.
        return 0;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one, or a memory shortage would be reported as an unexpected error.
        WswReport(i, "xlsinter", __LINE__, WSW_MSG_MEMORY, nullptr, WSW_FLAGS_ERROR);
    } catch (const std::exception& e) {
        WswReport(i, "xlsinter", __LINE__, WSW_MSG_UNEXPECTED, e.what(), WSW_FLAGS_ERROR);
    } catch (...) {
        WswReport(i, "xlsinter", __LINE__, WSW_MSG_UNEXPECTED, "No further information available",
                  WSW_FLAGS_ERROR);
    }
    return 0;
}

void ReportVersion(WswInstance* i) {
    std::string path = plat::ModuleFileName(WswModule());
    plat::Utf8Truncate(path, 255);
    const std::string text = std::string("Version: ") + kVersion + "\r\n" + path;
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    HVErrorFunc function = caller ? caller->GetErrorFunc() : nullptr;
    if (!function)
        return;
    // The caller is asked in two steps: a first call with flags and module numbers, then a second
    // with the texts if it answers that it wants details. The string behind pszMessage has to live
    // until the second call returns.
    _HVERRINFO info{};
    info.wFlags = 4;
    info.wModuleID = i->moduleId;
    info.wEventID = i->moduleClass;
    if (function(&info) == HVERR_ANSWER_DETAILS) {
        info.hInstance = static_cast<plat::HINSTANCE>(WswModule());
        info.pszModule = WswShortName();
        info.pszSourceFile = "wswcom";
        info.nSourceLine = __LINE__;
        info.pszMessage = text.c_str();
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags |= HVERR_DETAILS;
        function(&info);
    }
}

// Runs outside Guard, as there is no instance yet to report through: a null request, a failed
// allocation or a context that cannot be built all give a null handle.
WswHandle Create(const WswCreateParams* params) {
    if (!params)
        return nullptr;
    auto* i = new (std::nothrow) WswInstance{};
    if (!i)
        return nullptr;
    i->magic = HVPLUGIN_WORKSHEET_EXPORT_MAGIC;
    i->messageCallback = params->messageCallback;
    i->version = params->version;
    // The module numbers must be set before ReportVersion, which copies them into its report.
    i->moduleClass = kModuleClass;
    i->moduleId = kModuleId;
    try {
        i->context = std::make_unique<XlsExportContext>(i);
    } catch (...) {
        delete i;
        return nullptr;
    }
    ReportVersion(i);
    // The new node goes in right behind the sentinel. The old first node must be told of it before
    // sentinel.next is overwritten: with A in the ring, adding B gives sentinel, B, A.
    i->next = g_module.sentinel.next;
    i->previous = &g_module.sentinel;
    g_module.sentinel.next->previous = i;
    g_module.sentinel.next = i;
    ++g_module.liveCount;
    return i;
}

int32_t Destroy(WswHandle handle) {
    WswInstance* i = Validate(handle);
    if (!i)
        return 0;
    // The context goes first, and with it an output that was begun but not ended; the node is then
    // unlinked and freed.
    i->context.reset();
    Unlink(i);
    FreeInstance(i);
    // The comparison sees the count before the decrement: with one instance left it is 1, drops to
    // 0, and ReleaseInstances puts the ring back into its empty state.
    if (g_module.liveCount-- == 1)
        ReleaseInstances();
    return 1;
}

int32_t BeginExport(WswHandle h, const WswExportRequest* r) {
    return Guard(h, [r](XlsExportContext& c) {
        // The exception is caught by Guard, so a null request becomes an "unexpected error" report
        // with this text and the answer 0.
        if (!r)
            throw std::invalid_argument("no request");
        c.BeginExport(*r);
    });
}
// Binds a context method that takes one record to Guard. The null check sits inside the guarded
// work, so a missing record is reported like other failures and the method can rely on its
// reference.
template <class Record, class Slot> int32_t Run(WswHandle h, const Record* record, Slot slot) {
    return Guard(h, [record, slot](XlsExportContext& c) {
        if (!record)
            throw std::invalid_argument("no record");
        (c.*slot)(*record);
    });
}
int32_t SheetDefaults(WswHandle h, const WswSheetDefaults* d) {
    return Run(h, d, &XlsExportContext::SheetDefaults);
}
int32_t RowFormat(WswHandle h, const WswRowFormat* r) {
    return Run(h, r, &XlsExportContext::RowFormat);
}
// Columns share the row record; its index is then a column number.
int32_t ColumnFormat(WswHandle h, const WswRowFormat* r) {
    return Run(h, r, &XlsExportContext::ColumnFormat);
}
int32_t CellFormat(WswHandle h, const WswCell* c) {
    return Run(h, c, &XlsExportContext::CellFormat);
}
int32_t BeginCells(WswHandle h, const void*) {
    return Guard(h, [](XlsExportContext& c) { c.BeginCells(); });
}
int32_t NumberCell(WswHandle h, const WswCell* c) {
    return Run(h, c, &XlsExportContext::NumberCell);
}
int32_t TextCell(WswHandle h, const WswCell* c) {
    return Run(h, c, &XlsExportContext::TextCell);
}
int32_t BlankCell(WswHandle h, const WswCell* c) {
    return Run(h, c, &XlsExportContext::BlankCell);
}
int32_t Selection(WswHandle h, const void*) {
    return Guard(h, [](XlsExportContext& c) { c.Selection(); });
}
int32_t EndExport(WswHandle h, const void*) {
    return Guard(h, [](XlsExportContext& c) { c.EndExport(); });
}

bool Attach() {
    EmptyList();
    return true;
}

void Detach() {
    // Frees the instances the caller did not destroy.
    if (g_module.liveCount > 0)
        ReleaseInstances();
}

} // namespace

// The limits are the highest zero-based row and column, the same 65535 and 255 that the context
// checks before it writes a row, column or cell.
const WswFilterDescriptor kWswFilter = {
    .moduleId = kModuleId,
    .capabilities = kCapabilities,
    .maxRow = 65535,
    .maxColumn = 255,
    .strings = kExportStrings,
    .stringCount = std::size(kExportStrings),
    .shortNameRequired = true,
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
    .attach = Attach,
    .detach = Detach,
};

// Returns whether the work may go on: false for a failure, for a caller that answers abort, or
// when there is no caller at all. Without an error function a warning passes and a failure does
// not.
bool WswReport(const WswInstance* instance, const char* unit, int line, unsigned id, const char* argument,
               uint16_t flags) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller)
        return false;
    HVErrorFunc function = caller->GetErrorFunc();
    const bool fails = (flags & HVERR_FAILURE) != 0;
    if (!function)
        return !fails;
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = instance ? instance->moduleId : kModuleId;
    info.wEventID = instance ? instance->moduleClass : kModuleClass;
    int answer = function(&info);
    if (answer == HVERR_ANSWER_DETAILS) {
        std::string text = LoadText(id);
        const size_t at = text.find("%s");
        // The argument goes in as plain text and not through a formatter, so a percent sign in it
        // has no effect. A null argument just removes the "%s".
        if (at != std::string::npos)
            text.replace(at, 2, argument ? argument : "");
        info.hInstance = static_cast<plat::HINSTANCE>(WswModule());
        info.pszModule = WswShortName();
        info.pszSourceFile = unit;
        info.nSourceLine = line;
        info.pszMessage = text.c_str();
        info.pszHelpFile = caller->GetHelpFileNamePtr();
        info.wFlags = static_cast<uint16_t>(info.wFlags | HVERR_DETAILS);
        // Has to stay within this block, since info points into the local text.
        answer = function(&info);
    }
    if (answer == HVERR_ANSWER_ABORT)
        return false;
    return !fails;
}

// Does not return: the answer to the report is ignored and WswFailure unwinds to Guard. Callers
// rely on this and put no return or break after it.
void WswFail(const WswInstance* instance, const char* unit, int line, unsigned id, const char* argument) {
    WswReport(instance, unit, line, id, argument, WSW_FLAGS_ERROR);
    throw WswFailure{id};
}

// Finds the first entry whose name matches key in any letter case and gives its value in lower
// case: "fileformat=BIFF5" yields "biff5". Malformed entries on the way are reported but do not
// stop the search, and a matching "FileFormat=" returns true with an empty value, which the caller
// has to judge.
bool WswGetOption(const WswInstance* instance, const std::vector<std::string>& entries, const char* key,
                  std::string& out) {
    out.clear();
    for (const std::string& full : entries) {
        std::string entry = full.substr(0, 255);
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
        if (value.empty() || value.find('=') != std::string::npos)
            WswReport(instance, "wswcom", __LINE__, WSW_MSG_OPTION_SYNTAX, entry.c_str(), WSW_FLAGS_ERROR);
        if (strcasecmp(name.c_str(), key) != 0)
            continue;
        // tolower is undefined for negative values other than EOF, so bytes from 0x80 up have to
        // pass through unsigned char.
        for (char ch : value)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return true;
    }
    return false;
}
