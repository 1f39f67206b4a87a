// The driver of one export run: the export filter's library, instance and
// table, loaded on the first operation and released with the driver.
#pragma once

#include <platform/base/Module.h>
#include <sheetfilters/WswProtocol.h>

class WswFilter {
public:
    WswFilter(plat::HINSTANCE module, const char* library, HVErrorFunc callback);
    ~WswFilter();
    WswFilter(const WswFilter&) = delete;
    WswFilter& operator=(const WswFilter&) = delete;

    // Loads the filter when it is not loaded; false after a report.
    bool Load();
    int MaxRow();
    int MaxColumn();
    int Capabilities();

    // Each answers the filter's slot, or 0 when the filter cannot be loaded.
    int BeginExport(const WswExportRequest* request);
    int SheetDefaults(const WswSheetDefaults* defaults);
    int RowFormat(const WswRowFormat* row);
    int ColumnFormat(const WswRowFormat* column);
    int CellFormat(const WswCell* cell);
    int BeginCells();
    int NumberCell(const WswCell* cell);
    int TextCell(const WswCell* cell);
    int BlankCell(const WswCell* cell);
    int Selection();
    int EndExport();

private:
    template <typename Slot, typename Arg> int Call(Slot slot, Arg arg) {
        if (!Load() || slot == nullptr)
            return 0;
        return slot(m_instance, arg);
    }
    void Report(int line, int messageId);
    bool Refuse(int line, int messageId);

    plat::HINSTANCE m_module;
    char m_library[256];
    HVErrorFunc m_callback;
    plat::ModuleHandle m_handle = nullptr;
    WswHandle m_instance = nullptr;
    WswFunctionTable m_table{};
    int m_maxRow = 0, m_maxColumn = 0, m_capabilities = 0;
    bool m_failed = false;
};
