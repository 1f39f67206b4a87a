// The worksheet component started for the sheet commands, and A1 cell
// references.
#include "SheetSession.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <toolbase/CallerInstance.h>

#include "Command.h"

using namespace plat;

namespace hvsheet {

namespace {

// The workbook importer's note of error values arrived empty: its text
// starts with their count.
constexpr unsigned kWorkbookImporter = 113, kErrorCellsNote = 13921;
int64_t g_errorCells = 0;

// Reports go to stderr; notes (flags 4) stay quiet. The filters, their
// loaders and the worksheet report without text first; asking for the
// details brings it.
int SheetError(const _HVERRINFO* info) {
    if (info == nullptr)
        return 0;
    if ((info->wFlags & HVERR_DETAILS) == 0 && info->pszMessage == nullptr)
        return HVERR_ANSWER_DETAILS;
    if (info->pszMessage != nullptr && info->wModuleID == kWorkbookImporter &&
        info->wMessageID == kErrorCellsNote)
        g_errorCells += std::strtoll(info->pszMessage, nullptr, 10);
    if (info->pszMessage != nullptr && (info->wFlags & 0xF) != 4)
        std::fprintf(stderr, "hvhost sheet: %s\n", info->pszMessage);
    return 0;
}
int SheetMessage(void* record) {
    return SheetError(static_cast<const _HVERRINFO*>(record));
}
int SheetNotify(void*, int, void*) {
    return 0;
}

} // namespace

bool Session::Start(int (*notify)(void*, int, void*)) {
    _HVCALLERINFO caller{nullptr, "hvhost", "", SheetError, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    WksInitRecord init{7,      1, "hvhost", nullptr, SheetMessage, notify != nullptr ? notify : SheetNotify,
                       1 << 22};
    handle = wksInitialize(&init, &table);
    return handle != nullptr;
}

Session::~Session() {
    if (frame != nullptr)
        DestroyWindow(frame);
    if (handle != nullptr)
        table.EndContext(handle);
    TOOLBASETerminate();
}

HWND Session::MakeFrame(unsigned long style, int width, int height) {
    frame = CreateWindowEx(0, "HVWorksheet", "sheet", WS_VISIBLE | DWORD(style), 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
    return frame;
}

int64_t ErrorCellsRead() {
    return g_errorCells;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost sheet: %s\n", message.c_str());
    return hvhost::kFailed;
}

std::string ColumnName(int column) {
    std::string out;
    for (long long n = (long long)column + 1; n > 0; n = (n - 1) / 26)
        out.insert(out.begin(), char('A' + (n - 1) % 26));
    return out;
}

bool ParseCell(const std::string& text, int* row, int* column) {
    size_t i = 0;
    long long c = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
        if (c > 1000000000LL) // a column past any sheet, before the letters overflow
            return false;
    }
    if (i == 0 || i == text.size())
        return false;
    char* end = nullptr;
    long long r = std::strtoll(text.c_str() + i, &end, 10);
    if (*end != '\0' || r < 1 || r > 1000000000LL)
        return false;
    *row = int(r - 1);
    *column = int(c - 1);
    return true;
}

} // namespace hvsheet
