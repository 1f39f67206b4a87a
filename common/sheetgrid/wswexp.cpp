// The export driver: loads the worksheet export filter on its first
// operation, handshakes, creates the instance and forwards the two passes'
// calls to the filter's table.
#include "wswexp.h"

#include <cstdio>
#include <cstring>

#include <platform/base/Library.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

#include "fileio.h"
#include "wkserror.h"

namespace {

constexpr uint16_t kWswModuleId = 58;
constexpr uint16_t kWswClass = 8;

enum : int {
    kWswMsgNotFound = 18100,
    kWswMsgCannotLoad = 18101,
    kWswMsgNoInfo = 18102,
    kWswMsgIncompatible = 18103,
    kWswMsgNoInstance = 18104,
    kWswMsgConflict = 18105,
};

} // namespace

// Nothing is loaded yet, so making a filter object cannot fail on a missing library. The name is
// copied, cut to the size of m_library, and a null name becomes empty.
WswFilter::WswFilter(plat::HINSTANCE module, const char* library, HVErrorFunc callback)
    : m_module(module), m_callback(callback) {
    std::snprintf(m_library, sizeof m_library, "%s", library != nullptr ? library : "");
}

// Destroy lives in the library, so the instance goes before the module is freed.
WswFilter::~WswFilter() {
    if (m_instance != nullptr && m_table.Destroy != nullptr)
        m_table.Destroy(m_instance);
    if (m_handle != nullptr)
        plat::FreeModule(m_handle);
}

// The host is asked first with the numbers alone and gets the text only if it wants details. Its
// second answer is ignored, since every report here marks a failure.
void WswFilter::Report(int line, int messageId) {
    if (m_callback == nullptr)
        return;
    _HVERRINFO info{};
    info.wFlags = kWksUserError;
    info.wMessageID = uint16_t(messageId);
    info.wModuleID = kWswModuleId;
    info.wEventID = kWswClass;
    if (m_callback(&info) != HVERR_ANSWER_DETAILS)
        return;
    char text[512];
    // The library's name goes on a second line below the message, so the host can show which
    // filter failed.
    if (const char* resource = WksMessageText(messageId); resource != nullptr)
        std::snprintf(text, sizeof text, "%s\r\n%s", resource, m_library);
    else
        std::snprintf(text, sizeof text, "LoadString of ID (%u) failed!\r\n%s", unsigned(messageId),
                      m_library);
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    info.wFlags = uint16_t(kWksUserError | HVERR_DETAILS);
    info.hInstance = m_module;
    info.pszModule = "WSWLOAD";
    info.pszSourceFile = "wswexp";
    info.nSourceLine = line;
    info.pszMessage = text;
    info.pszHelpFile = caller != nullptr ? caller->GetHelpFileNamePtr() : nullptr;
    m_callback(&info);
}

// For failures after the library is loaded but before an instance exists. Clearing the handle
// keeps the destructor from freeing the module a second time.
bool WswFilter::Refuse(int line, int messageId) {
    Report(line, messageId);
    plat::FreeModule(m_handle);
    m_handle = nullptr;
    return false;
}

// Loads on first use; once an instance exists, further calls return at once.
bool WswFilter::Load() {
    if (m_instance != nullptr)
        return true;
    if (m_failed)
        return false;
    // Set before the work, so that every early return below leaves it standing, and cleared only
    // at the very end. After one failure, later calls give false without another try or a second
    // report.
    m_failed = true;
    char path[256];
    if (!WksLocateFilterLibrary(m_module, m_library, path, sizeof path)) {
        Report(__LINE__, kWswMsgNotFound);
        return false;
    }
    m_handle = plat::LoadModule(path, m_module);
    if (m_handle == nullptr) {
        Report(__LINE__, kWswMsgCannotLoad);
        return false;
    }
    auto info = reinterpret_cast<WswInfoFunction>(plat::GetProcAddress(m_handle, WSW_INFO_NAME));
    if (info == nullptr)
        return Refuse(__LINE__, kWswMsgNoInfo);
    WswInfo block{};
    block.hostVersion = 1;
    std::memset(&m_table, 0, sizeof m_table);
    if (!info(&block, &m_table) || m_table.Create == nullptr || m_table.Destroy == nullptr)
        return Refuse(__LINE__, kWswMsgIncompatible);
    // The filter's limits are copied out because `block` ends with this call. If Create then fails
    // they stay set, but the accessors still give 0 as they ask Load first.
    m_maxRow = block.maxRow;
    m_maxColumn = block.maxColumn;
    m_capabilities = block.capabilities;
    WswCreateParams params{1, m_callback};
    m_instance = m_table.Create(&params);
    if (m_instance == nullptr)
        return Refuse(__LINE__, kWswMsgNoInstance);
    m_failed = false;
    return true;
}

// Asking for a limit can itself load the library. A 0 may therefore mean that loading failed.
int WswFilter::MaxRow() {
    return Load() ? m_maxRow : 0;
}
int WswFilter::MaxColumn() {
    return Load() ? m_maxColumn : 0;
}
int WswFilter::Capabilities() {
    return Load() ? m_capabilities : 0;
}

int WswFilter::BeginExport(const WswExportRequest* q) {
    if (!Load())
        return 0;
    // Exactly one destination must be given: a path, or the memory handle and size together. A
    // path with only memorySize set is a conflict, and so is a memoryHandle alone. Negative
    // positions or counts are refused with the same message, while counts of 0 pass.
    bool file = q->path != nullptr;
    bool memory = q->memoryHandle != nullptr && q->memorySize != nullptr;
    bool anyMemory = q->memoryHandle != nullptr || q->memorySize != nullptr;
    if ((file && anyMemory) || (!file && !memory) || q->firstRow < 0 || q->firstColumn < 0 ||
        q->rowCount < 0 || q->columnCount < 0) {
        Report(__LINE__, kWswMsgConflict);
        return 0;
    }
    return Call(m_table.BeginExport, q);
}

// This and the following calls do not run Load themselves; they take their entries from the table
// Load fills, so a successful BeginExport must come first.
int WswFilter::SheetDefaults(const WswSheetDefaults* d) {
    return Call(m_table.SheetDefaults, d);
}
int WswFilter::RowFormat(const WswRowFormat* r) {
    return Call(m_table.RowFormat, r);
}
// Columns use the same record type as rows.
int WswFilter::ColumnFormat(const WswRowFormat* c) {
    return Call(m_table.ColumnFormat, c);
}
int WswFilter::CellFormat(const WswCell* c) {
    return Call(m_table.CellFormat, c);
}
// The cast gives Call a plain const void pointer in place of a bare nullptr, for an entry that
// carries no data.
int WswFilter::BeginCells() {
    return Call(m_table.BeginCells, static_cast<const void*>(nullptr));
}
int WswFilter::NumberCell(const WswCell* c) {
    return Call(m_table.NumberCell, c);
}
int WswFilter::TextCell(const WswCell* c) {
    return Call(m_table.TextCell, c);
}
int WswFilter::BlankCell(const WswCell* c) {
    return Call(m_table.BlankCell, c);
}
int WswFilter::Selection() {
    return Call(m_table.Selection, static_cast<const void*>(nullptr));
}
// The instance and library are kept, so a further BeginExport on this object starts without
// loading again; the destructor releases them.
int WswFilter::EndExport() {
    return Call(m_table.EndExport, static_cast<const void*>(nullptr));
}
